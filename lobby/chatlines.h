#pragma once
// The lines of the room chat display: which text goes in which colour, with which
// indent. Plain C++; the room window only inserts the segments.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace lobby {

// The colours of the chat pane, by role ([chat] color01..color05).
enum class ChatColor { Text = 0, Time = 1, Name = 2, Whisper = 3, Notice = 4 };

struct ChatSegment {
    std::string text;
    ChatColor color = ChatColor::Text;
    // Left indent of the paragraph from this segment on, in pixels.
    int leftIndent = 0;
    bool operator==(const ChatSegment&) const = default;
};

// One line of the display; the last segment ends with CR LF.
using ChatLine = std::vector<ChatSegment>;

inline constexpr int kNameIndent = 8;

// "hh:mm" of an OLE date stamped by the server; "--:--" for a date that is none.
std::string formatChatTime(double oleDate);

// A room chat body (sender's name, " >", text): the time and a space, the part up
// to and including the first ">" as the name, the rest as text. A body without
// ">" is text as a whole.
ChatLine roomChatLine(std::string_view time, std::string_view body);

// A whisper: the time, the sender's name and " >", the text in the whisper colour.
ChatLine whisperLine(std::string_view time, std::string_view senderName, std::string_view text);

// A room notice (entries, exits, announcements).
ChatLine noticeLine(std::string_view text);

// Whether a room chat body sounds the alert: it contains the alert word. An empty
// alert word never matches.
bool matchesAlertWord(std::string_view body, std::string_view alertWord);

// The Windows colour layout (red in the low byte, then green, then blue) as
// red, green, blue.
struct Rgb {
    int red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};
Rgb fromWindowsColor(int color);

// Texts of the room window's notices.
std::string enteredNotice(std::string_view name);  // name + "さんが入室しました"
std::string leftNotice(std::string_view name);     // name + "さんが退出しました"

// The line typed by the member, as sent in a room chat frame: own name + " >" +
// trimmed text. Nothing when the trimmed text is empty.
std::string typedChatLine(std::string_view ownName, std::string_view typed);

}  // namespace lobby
