// The local link between the lobby and the board programs: the message stream
// as a channel decodes it from the socket (a message that decodes is encoded
// again and must decode to the same fields), the topic check, and the command
// texts the boards receive (lines, parsed commands, the dispatcher).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/link/channel.h"
#include "shared/link/commands.h"
#include "shared/link/names.h"

namespace {

using namespace boardlink;

bool sameFields(const detail::Message& a, const detail::Message& b) {
    return a.code == b.code && a.number == b.number && a.param == b.param && a.text == b.text &&
           a.wantsReply == b.wantsReply && a.isReply == b.isReply && a.tag == b.tag;
}

void messages(std::string_view bytes) {
    std::size_t offset = 0;
    detail::Message m;
    while (detail::decodeMessage(bytes, offset, m) == detail::DecodeStatus::Message) {
        if (offset > bytes.size() || m.text.size() > detail::kMaxMessageText) std::abort();
        (void)detail::validTopic(m.text);
        const std::string again = detail::encodeMessage(m);
        std::size_t second = 0;
        detail::Message copy;
        if (detail::decodeMessage(again, second, copy) != detail::DecodeStatus::Message) std::abort();
        if (second != again.size() || !sameFields(m, copy)) std::abort();
    }
}

void command(std::string_view text) {
    const std::vector<std::string_view> lines = commandLines(text);
    for (std::string_view line : lines) {
        if (line.data() < text.data() || line.data() + line.size() > text.data() + text.size()) std::abort();
        if (line.find_first_of("\r\n") != std::string_view::npos) std::abort();
    }
    const std::optional<BoardCommand> parsed = parseCommand(text);
    if (parsed.has_value() == lines.empty()) std::abort();
    if (parsed) {
        if (parsed->word != lines.front() || parsed->args.size() + 1 != lines.size()) std::abort();
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            if (parsed->arg(i) != lines[i + 1]) std::abort();
        (void)parsed->arg(lines.size());
    }
    CommandDispatcher dispatcher;
    std::size_t taken = 0;
    for (const char* word : {"OPEN", "MOVE", "TOI", "CHAT", ""})
        dispatcher.on(word, [&taken](const BoardCommand& c) { taken += c.args.size() + 1; });
    dispatcher.on("CLOSE", nullptr);
    const bool handled = dispatcher.dispatch(text);
    if (handled != (taken > 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    messages(bytes);
    command(bytes);
    (void)detail::validTopic(bytes);
    return 0;
}
