/*
 * Splits a received command text into lines and builds a BoardCommand from them, then looks up a
 * handler by the first line and calls it. Parsing, lookup and the call happen in one pass, with no
 * state kept between texts.
 */
#include "shared/link/commands.h"

namespace boardlink {

std::vector<std::string_view> commandLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        // CR LF counts as one line end. For "A\r\nB" the CR at 1 skips 2, so start becomes 3;
        // "A\n\nB" instead gives "A", "", "B".
        i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    // Only text after the last line end adds a line, so a trailing line end gives no empty last
    // line.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::optional<BoardCommand> parseCommand(std::string_view text) {
    const std::vector<std::string_view> lines = commandLines(text);
    if (lines.empty()) return std::nullopt;
    BoardCommand command;
    command.word = std::string(lines.front());
    // The first line is the word, so every other line becomes an argument.
    command.args.reserve(lines.size() - 1);
    for (std::size_t i = 1; i < lines.size(); ++i) command.args.emplace_back(lines[i]);
    // The whole received text is kept as well as its split lines, so a handler can still see it as
    // it arrived.
    command.text = std::string(text);
    return command;
}

void CommandDispatcher::on(std::string word, Handler handler) { handlers_[std::move(word)] = std::move(handler); }

bool CommandDispatcher::handles(std::string_view word) const { return handlers_.find(word) != handlers_.end(); }

bool CommandDispatcher::dispatch(std::string_view text) const {
    std::optional<BoardCommand> command = parseCommand(text);
    if (!command) return false;
    // handlers_ uses std::less<>, so the string word is looked up without building a new key.
    const auto it = handlers_.find(command->word);
    // A word registered with an empty std::function counts as not handled.
    if (it == handlers_.end() || !it->second) return false;
    // A copy: the handler may close the window that owns this dispatcher.
    const Handler handler = it->second;
    handler(*command);
    return true;
}

}  // namespace boardlink
