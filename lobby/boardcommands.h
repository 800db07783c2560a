#pragma once
// The texts that travel between the lobby and a board program, and what the
// lobby makes of them: every command from a board becomes exactly one game
// traffic frame for the server, and every game frame from the server becomes one
// command text for the board. Plain C++ (UTF-8 texts); the link converts to and
// from Shift-JIS at its edge.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lobby/roommodel.h"
#include "shared/protocol/frames.h"
#include "shared/protocol/memberrecord.h"

namespace lobby {

// The lines of a command, split as the link's receivers split them.
std::vector<std::string> splitCommandLines(std::string_view text);

// --- Board to server -----------------------------------------------------------------

// What a command from a board program asks of the lobby.
struct BoardCommand {
    enum class Kind { Other, Move, Move2, Chat, Score, GameLast, Toi, Look, RetryGame, Ready };
    Kind kind = Kind::Other;
    // The type-22 frame for the command's topic.
    protocol::GameTraffic traffic;
    // GAMELAST: the word of line 2 ("WIN", "LOOSE", "DRAW" or anything else).
    std::string resultWord;
    // RTGAME: line 2 as a number (0 when it is none).
    std::int32_t retryValue = 0;
};

// Reads a board's command for `topic`. The command word is compared exactly, in
// the order MOVE, MOVE2, CHAT, SCORE, GAMELAST, TOI, LOOK, RTGAME, ONEGAISHIMASU.
// A word that needs two lines and has one, or an unknown word, gives a frame that
// ends after the topic. RTGAME's frame text is left for the caller, who knows the
// game header.
BoardCommand readBoardCommand(std::string_view topic, std::string_view text);

// The value byte of a GAMELAST frame: for "WIN" 0 when line 3 is "OK", else 1; 0
// for "LOOSE" and "DRAW"; 1 for any other word.
std::uint8_t gameLastValue(std::string_view word, std::string_view line3);

// Books a finished game in the own record for the room's game: "WIN" adds a win
// and a rating point, "LOOSE" a loss and takes a point, anything else changes
// nothing. A count that is not a number counts as 0.
void bookResult(protocol::MemberRecord& record, Room room, std::string_view word);

// The colour the own board plays in a game whose White is `whiteName`.
std::string_view ownColourTag(std::string_view ownName, std::string_view whiteName);  // "PL[B]" / "PL[W]"

// --- Server to board ------------------------------------------------------------------

// "OPEN", own name, then the game text with the colour tag the caller placed.
std::string openCommand(std::string_view ownName, std::string_view gameText);
std::string startCommand(std::int32_t colour, std::string_view header);
std::string guestCommand(std::int32_t value, std::string_view ownName, std::string_view gameText);
std::string guestResendCommand(std::string_view gameText);
std::string moveCommand(std::string_view text);
std::string chatCommand(bool fromSpectator, std::string_view time, std::string_view senderName, std::string_view text);
std::string chatSysCommand(std::string_view text);

inline constexpr std::string_view kEndGameCommand = "ENDIGOGAME\r\n";
inline constexpr std::string_view kOpponentGoneCommand = "ERR";
inline constexpr std::string_view kConnectionLostCommand = "ERR2\r\n";
inline constexpr std::string_view kReconnectText = "RECONNECT";

}  // namespace lobby
