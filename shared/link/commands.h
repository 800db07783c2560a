#pragma once
// Link commands as the receiving side sees them: a text of lines whose first
// line is the command word. Plain C++: the board programs hand every received
// text to one CommandDispatcher, and the lobby splits commands with the same
// rules.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace boardlink {

// The lines of a command text. A line ends at CR LF, at a lone LF or at a lone
// CR. A line end at the very end makes no empty last line, so "ERR" and
// "ERR\r\n" are both the one line "ERR"; an empty text has no lines. The views
// point into `text`.
std::vector<std::string_view> commandLines(std::string_view text);

// One received command: its word (the first line) and the lines after it.
struct BoardCommand {
    std::string word;
    std::vector<std::string> args;
    std::string text;  // the whole text as received

    // Argument line i (0 is the line after the word); empty when absent.
    std::string_view arg(std::size_t i) const { return i < args.size() ? std::string_view(args[i]) : std::string_view(); }
};

// Nothing for a text without lines.
std::optional<BoardCommand> parseCommand(std::string_view text);

// Hands each command to the handler registered for its word. Words are compared
// exactly (they are upper case on the link). A command without a handler, and a
// text without lines, is ignored: later work registers more words.
class CommandDispatcher {
public:
    using Handler = std::function<void(const BoardCommand&)>;

    // Registers (or replaces) the handler of `word`.
    void on(std::string word, Handler handler);
    bool handles(std::string_view word) const;

    // True when a handler took the command. A handler may destroy the
    // dispatcher (closing the window that owns it).
    bool dispatch(std::string_view text) const;

private:
    std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace boardlink
