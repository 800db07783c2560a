#include "shogi/recordcheck.h"

#include <algorithm>

#include "shared/text/sjis.h"

namespace darido {
namespace {

constexpr const char* kNotAShogiRecord = "将棋の棋譜ファイルではありません";
constexpr const char* kCutOff = "ファイルが途中で切れています";

// Lines only a record has: its column line and its header lines.
bool hasRecordLine(std::string_view utf8) {
    for (std::string_view mark : {"手数----", "手合割：", "開始日時：", "先手：", "後手：", "下手：", "上手："})
        if (utf8.find(mark) != std::string_view::npos) return true;
    return false;
}

// A last line without line end whose time field "( 0:07/00:00:07)" is not
// closed: the file ends inside the move's line.
bool endsInsideTimeField(std::string_view bytes) {
    const std::size_t lineStart = bytes.find_last_of('\n');
    const std::string_view last = bytes.substr(lineStart == std::string_view::npos ? 0 : lineStart + 1);
    const std::size_t open = last.find_last_of('(');
    return open != std::string_view::npos && last.find(')', open) == std::string_view::npos;
}

int lineCount(std::string_view bytes) {
    if (bytes.empty()) return 0;
    const auto breaks = std::count(bytes.begin(), bytes.end(), '\n');
    return static_cast<int>(breaks) + (bytes.back() == '\n' ? 0 : 1);
}

}  // namespace

std::optional<std::string> unreadableRecord(std::string_view bytes, const shogi::KifRecord& kif,
                                            shogi::KifEncoding encoding) {
    if (kif.error) {
        if (kif.error->fault == shogi::KifFault::kNotARecord) return std::string(kNotAShogiRecord);
        // The reading stopped on a last line that has no line end: the file was cut there.
        if (!bytes.empty() && bytes.back() != '\n' && kif.error->line == lineCount(bytes)) return std::string(kCutOff);
        return std::nullopt;
    }
    if (!kif.moves.empty()) {
        if (!bytes.empty() && bytes.back() != '\n' && endsInsideTimeField(bytes)) return std::string(kCutOff);
        return std::nullopt;
    }
    const std::string text = encoding == shogi::KifEncoding::kUtf8 ? std::string(bytes) : sjis::toUtf8(bytes);
    if (!hasRecordLine(text)) return std::string(kNotAShogiRecord);
    return std::nullopt;
}

}  // namespace darido
