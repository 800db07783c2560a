#include "lobby/boardcommands.h"

#include <string>

#include "shared/link/commands.h"
#include "shared/protocol/wire.h"

namespace lobby {

namespace {

constexpr std::string_view kCrLf = "\r\n";

std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += kCrLf;
        out += lines[i];
    }
    return out;
}

// The record's wins and losses, each count read on its own so that one broken
// count does not cost the other.
protocol::WinsLosses readWinsLosses(std::string_view text) {
    protocol::WinsLosses wl;
    std::size_t comma = text.find(',');
    std::string_view wins = text.substr(0, comma);
    std::string_view losses = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    wl.wins = protocol::parseInt32(protocol::trimmed(wins)).value_or(0);
    wl.losses = protocol::parseInt32(protocol::trimmed(losses)).value_or(0);
    return wl;
}

}  // namespace

std::vector<std::string> splitCommandLines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::string_view line : boardlink::commandLines(text)) lines.emplace_back(line);
    return lines;
}

BoardCommand readBoardCommand(std::string_view topic, std::string_view text) {
    using Kind = BoardCommand::Kind;
    namespace st = protocol::game_subtype;
    BoardCommand c;
    c.traffic.topic = std::string(topic);
    std::vector<std::string> lines = splitCommandLines(text);
    if (lines.empty()) return c;
    const std::string& word = lines[0];
    const bool twoLines = lines.size() >= 2;
    auto line2 = [&] { return std::string(protocol::trimmed(lines[1])); };
    // The move line goes on behind one ";" whatever it starts with.
    auto moveText = [&] {
        std::string out = ";";
        out += protocol::trimmed(lines[1]);
        return out;
    };
    auto whole = [&] { return std::string(protocol::trimmed(joinLines(lines))); };

    if (word == "MOVE") {
        c.kind = Kind::Move;
        if (!twoLines) return c;
        c.traffic.subtype = st::kMove;
        c.traffic.text = moveText();
    } else if (word == "MOVE2") {
        c.kind = Kind::Move2;
        if (!twoLines) return c;
        c.traffic.subtype = st::kMove2;
        c.traffic.text = moveText();
    } else if (word == "CHAT") {
        c.kind = Kind::Chat;
        if (!twoLines) return c;
        c.traffic.subtype = st::kChat;
        c.traffic.text = line2();
    } else if (word == "SCORE") {
        c.kind = Kind::Score;
        if (!twoLines) return c;
        c.traffic.subtype = st::kCommand;
        c.traffic.text = whole();
    } else if (word == "GAMELAST") {
        c.kind = Kind::GameLast;
        if (!twoLines) return c;
        c.resultWord = line2();
        std::string line3 = lines.size() >= 3 ? std::string(protocol::trimmed(lines[2])) : std::string();
        c.traffic.subtype = st::kGameLast;
        c.traffic.value = gameLastValue(c.resultWord, line3);
    } else if (word == "TOI") {
        c.kind = Kind::Toi;
        if (!twoLines) return c;
        c.traffic.subtype = st::kCommand;
        c.traffic.text = whole();
    } else if (word == "LOOK") {
        c.kind = Kind::Look;
        c.traffic.subtype = st::kCommand;
        c.traffic.text = whole();
    } else if (word == "RTGAME") {
        c.kind = Kind::RetryGame;
        std::string n = twoLines ? line2() : std::string();
        c.retryValue = protocol::parseInt32(n).value_or(0);
        c.traffic.subtype = st::kRetryGame;
    } else if (word == "ONEGAISHIMASU") {
        c.kind = Kind::Ready;
        c.traffic.subtype = st::kReady;
    }
    return c;
}

std::uint8_t gameLastValue(std::string_view word, std::string_view line3) {
    if (word == "WIN") return line3 == "OK" ? 0 : 1;
    if (word == "LOOSE" || word == "DRAW") return 0;
    return 1;
}

void bookResult(protocol::MemberRecord& record, Room room, std::string_view word) {
    const bool win = word == "WIN";
    if (!win && word != "LOOSE") return;
    std::string& text = room == Room::Go ? record.goRecord : record.shogiRecord;
    std::int32_t& rating = room == Room::Go ? record.goRating : record.shogiRating;
    protocol::WinsLosses wl = readWinsLosses(text);
    if (win) {
        ++wl.wins;
        ++rating;
    } else {
        ++wl.losses;
        --rating;
    }
    text = protocol::formatWinsLosses(wl);
}

std::string_view ownColourTag(std::string_view ownName, std::string_view whiteName) {
    return ownName == whiteName ? "PL[W]" : "PL[B]";
}

std::string openCommand(std::string_view ownName, std::string_view gameText) {
    std::string out = "OPEN\r\n";
    out += ownName;
    out += kCrLf;
    out += gameText;
    return out;  // no final line break
}

std::string startCommand(std::int32_t colour, std::string_view header) {
    std::string out = "START\r\n";
    out += colour == 0 ? "PL[B]" : "PL[W]";
    out += header;
    out += kCrLf;
    return out;
}

std::string guestCommand(std::int32_t value, std::string_view ownName, std::string_view gameText) {
    std::string out = "GUEST\r\n";
    out += std::to_string(value);
    out += kCrLf;
    out += ownName;
    out += kCrLf;
    out += gameText;
    out += kCrLf;
    return out;
}

std::string guestResendCommand(std::string_view gameText) {
    std::string out = "GUEST\r\n";
    out += gameText;
    out += kCrLf;
    return out;
}

std::string moveCommand(std::string_view text) {
    std::string out = "MOVE\r\n";
    out += text;
    out += kCrLf;
    return out;
}

std::string chatCommand(bool fromSpectator, std::string_view time, std::string_view senderName, std::string_view text) {
    std::string out = "CHAT\r\n";
    out += fromSpectator ? "guest" : "";
    out += kCrLf;
    out += time;
    out += kCrLf;
    out += senderName;
    out += kCrLf;
    out += text;
    out += kCrLf;
    return out;
}

std::string chatSysCommand(std::string_view text) {
    std::string out = "CHATSYS\r\n";
    out += text;
    out += kCrLf;
    return out;
}

}  // namespace lobby
