// kifu shogi FILE
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "shogi/engine/csa.h"
#include "shogi/engine/game.h"
#include "shogi/engine/kif.h"
#include "tools/kifu.h"

namespace kifu {

namespace {

// The Shogi program refuses record files beyond this size too.
constexpr std::uintmax_t kMaxRecordBytes = 16 * 1024 * 1024;

// Gives the English wording of a fault; runShogi prints it together with the quoted line and
// shogi::describe's own text in parentheses.
const char* englishReason(shogi::KifFault fault) {
    using shogi::KifFault;
    switch (fault) {
        case KifFault::kBadDestination: return "no destination cell or 同";
        case KifFault::kSameOnFirstMove: return "同 on the first move";
        case KifFault::kUnknownPiece: return "no piece name";
        case KifFault::kBadSource: return "no source cell, or not the mover's piece there";
        case KifFault::kNotInHand: return "drop of a piece not in hand";
        case KifFault::kIllegalMove: return "illegal move";
        case KifFault::kCapturesKing: return "move captures a king";
        case KifFault::kUnknownHandicap: return "unknown handicap";
        case KifFault::kBoardDiagram: return "position diagram incomplete or unreadable";
        case KifFault::kImpossiblePosition: return "impossible position diagram";
        case KifFault::kWrongSide: return "move of the side not to move";
        case KifFault::kUnreadableLine: return "unreadable line";
        case KifFault::kNotARecord: return "not a KIF record";
    }
    // Fallback for a fault value that none of the cases name.
    return "bad line";
}

// Each value other than kRead maps to its own message in runShogi, and all of them exit with 1.
enum class ReadStatus { kRead, kMissing, kUnreadable, kTooLarge };

ReadStatus readWholeFile(const std::string& path, std::string& bytes) {
    std::error_code ec;
    // The error_code overloads report failures instead of throwing; the type is checked first so
    // that a missing file is told apart from every other failure.
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) return ReadStatus::kMissing;
    // Directories and other non-regular files count as unreadable.
    if (ec || !std::filesystem::is_regular_file(status)) return ReadStatus::kUnreadable;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return ReadStatus::kUnreadable;
    // The size is checked before anything is read; the limit is 16777216 bytes, and a file of
    // exactly that size still passes.
    if (size > kMaxRecordBytes) return ReadStatus::kTooLarge;
    std::ifstream in(path, std::ios::binary);
    if (!in) return ReadStatus::kUnreadable;
    bytes.resize(static_cast<std::size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    // A file that shrank while being read keeps what was there.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    // A short read sets eof and fail, which gcount has already handled above, so only bad() counts
    // as a read error.
    if (in.bad()) return ReadStatus::kUnreadable;
    return ReadStatus::kRead;
}

// The move-list line is the move number right-aligned and a space before the
// move text; the text alone is what follows them.
std::string_view moveText(std::string_view line) {
    // Example: "  12 ▲７六歩" loses two spaces, the digits "12" and one space, and "▲７六歩" is
    // returned; a line with no number loses only its leading spaces.
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    // Only one space is skipped, so any further spaces stay part of the text.
    if (i < line.size() && line[i] == ' ') ++i;
    return line.substr(i);
}

}  // namespace

// Exit codes: 2 for wrong usage or a refused or unreplayed move, 1 for a file that cannot be had,
// 0 otherwise.
int runShogi(int argc, char** argv, std::ostream& out, std::ostream& err) {
    if (argc != 1) {
        err << "usage: kifu shogi FILE\n";
        return 2;
    }
    const std::string path = argv[0];
    std::string bytes;
    switch (readWholeFile(path, bytes)) {
        case ReadStatus::kRead: break;
        case ReadStatus::kMissing: err << "kifu: " << path << ": no such file\n"; return 1;
        case ReadStatus::kUnreadable: err << "kifu: " << path << ": cannot be read\n"; return 1;
        case ReadStatus::kTooLarge: err << "kifu: " << path << ": too large for a record\n"; return 1;
    }

    // Only the file name, without its directories, is passed, and its extension takes part in
    // choosing KIF or CSA as kifu.h describes.
    const std::string name = std::filesystem::path(path).filename().string();
    const shogi::KifRecord kif = shogi::readRecordFile(name, bytes);
    shogi::Game game;
    // The game is loaded even when the record holds an error, so the moves before the bad line and
    // their position are still printed.
    game.load(kif);

    const std::vector<std::string>& lines = game.moveList();
    // Entry 0 of the move list is never printed; printing starts at index 1, and each later entry
    // is stripped of its number.
    for (std::size_t n = 1; n < lines.size(); ++n) out << moveText(lines[n]) << '\n';
    out << game.sfen() << '\n';

    if (kif.error) {
        err << "kifu: " << path << ':' << kif.error->line << ": ";
        // A move of 0 means the bad line is not a move, such as a header or diagram line, and the
        // "move N refused" part is left out.
        if (kif.error->move > 0) err << "move " << kif.error->move << " refused: ";
        err << englishReason(kif.error->fault) << ": \"" << kif.error->text << "\" ("
            << shogi::describe(kif.error->fault) << ")\n";
        return 2;
    }
    // The reader checks every move it takes; a move the game could not replay
    // after all would otherwise vanish from the output without a word.
    if (game.record().size() != static_cast<int>(kif.moves.size())) {
        // The first move not replayed is numbered size()+1: with 40 moves read but 38 replayed,
        // the message names move 39.
        err << "kifu: " << path << ": move " << game.record().size() + 1 << " could not be replayed\n";
        return 2;
    }
    return 0;
}

}  // namespace kifu
