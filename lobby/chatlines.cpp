#include "lobby/chatlines.h"

#include <cstdio>

#include "shared/protocol/wire.h"

namespace lobby {

namespace {
constexpr std::string_view kLineEnd = "\r\n";
}

std::string formatChatTime(double oleDate) {
    auto parts = protocol::splitOleDate(oleDate);
    if (!parts) return "--:--";
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02u:%02u", parts->hour % 100, parts->minute % 100);
    return buf;
}

ChatLine roomChatLine(std::string_view time, std::string_view body) {
    ChatLine line;
    line.push_back({std::string(time) + " ", ChatColor::Time, 0});
    std::size_t mark = body.find('>');
    if (mark == std::string_view::npos) {
        line.push_back({std::string(body) + std::string(kLineEnd), ChatColor::Text, 0});
        return line;
    }
    line.push_back({std::string(body.substr(0, mark + 1)), ChatColor::Name, kNameIndent});
    line.push_back({std::string(body.substr(mark + 1)) + std::string(kLineEnd), ChatColor::Text, kNameIndent});
    return line;
}

ChatLine whisperLine(std::string_view time, std::string_view senderName, std::string_view text) {
    ChatLine line;
    line.push_back({std::string(time) + " ", ChatColor::Time, 0});
    line.push_back({std::string(senderName) + " >", ChatColor::Name, kNameIndent});
    line.push_back({std::string(text) + std::string(kLineEnd), ChatColor::Whisper, kNameIndent});
    return line;
}

ChatLine noticeLine(std::string_view text) {
    return {ChatSegment{std::string(text) + std::string(kLineEnd), ChatColor::Notice, 0}};
}

bool matchesAlertWord(std::string_view body, std::string_view alertWord) {
    return !alertWord.empty() && body.find(alertWord) != std::string_view::npos;
}

Rgb fromWindowsColor(int color) {
    auto c = static_cast<unsigned>(color);
    return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
}

std::string enteredNotice(std::string_view name) { return std::string(name) + "さんが入室しました"; }

std::string leftNotice(std::string_view name) { return std::string(name) + "さんが退出しました"; }

std::string typedChatLine(std::string_view ownName, std::string_view typed) {
    std::string_view text = protocol::trimmed(typed);
    if (text.empty()) return {};
    return std::string(ownName) + " >" + std::string(text);
}

}  // namespace lobby
