#include "go/recordcheck.h"

#include <algorithm>
#include <cctype>

#include "go/engine/charset.h"

namespace goui {
namespace {

constexpr const char* kNotAGoRecord = "囲碁の棋譜ファイルではありません";

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A line of a plain list: a two-letter point name, or "@0" and the pass names.
bool isListLine(std::string_view line, bool& namesPoint) {
    namesPoint = false;
    if (line == "@0" || line == "@@" || line == "tt" || line == "TT") return true;
    if (line.size() == 2 && isLetter(line[0]) && isLetter(line[1])) {
        namesPoint = true;
        return true;
    }
    return false;
}

// A plain list has one point per line; the first line may be a heading.
bool isPlainList(std::string_view text) {
    bool first = true;
    bool anyPoint = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;
        bool point = false;
        if (isListLine(line, point))
            anyPoint = anyPoint || point;
        else if (!first)
            return false;
        first = false;
    }
    return anyPoint;
}

}  // namespace

std::optional<std::string> unreadableRecord(std::string_view bytes, const go::FileLoadReport& report) {
    for (const go::RecordProblem& p : report.problems) {
        switch (p.issue) {
            case go::RecordIssue::FileMissing:
            case go::RecordIssue::FileUnreadable:
            case go::RecordIssue::FileTooLarge:
            case go::RecordIssue::UnterminatedValue:
                return std::string(go::describe(p.issue));
            case go::RecordIssue::NoGameTree:
                return std::string(kNotAGoRecord);
            default:
                break;
        }
    }
    if (!report.loaded) return std::string(go::describe(go::RecordIssue::FileUnreadable));
    // Decoded as the loader decodes it (UTF-16 and Latin-1 files included).
    const std::string text = go::decodeRecordBytes(bytes).text;
    if (report.plainList) {
        if (!isPlainList(text)) return std::string(kNotAGoRecord);
        return std::nullopt;
    }
    // A record begins with its game tree: "(;" (or ";" for a bare node list).
    std::string_view rest = text;
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
    rest = trim(rest);
    if (rest.empty() || (rest.front() != '(' && rest.front() != ';')) return std::string(kNotAGoRecord);
    return std::nullopt;
}

}  // namespace goui
