/*
 * Turns the text of an SGF game record into a FlatRecord in a single forward pass. A Reader walks
 * the input with a cursor and a 1-based line counter, reads each property name and its bracketed
 * values, and hands them to emit. emit decides per name what to keep and calls write once for each
 * resulting occurrence. write appends NAME[value] to the flat text and, in the same step, adds the
 * NAME=value line, its index entry and its source line, so text, list, index and lines grow
 * together. Problems are collected rather than thrown, and an unterminated value stops the whole
 * read.
 */
#include "go/engine/sgf.h"

#include <algorithm>
#include <span>

#include "shared/records/proplist.h"

namespace go {

namespace {

// Caps how many problems one read records; problem() drops any beyond the fiftieth without notice.
constexpr std::size_t kMaxProblems = 50;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
// ASCII-only letter tests, so bytes of multi-byte UTF-8 characters never start a property name and
// fall to the UnexpectedText branch outside values.
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }

// Single-use parser over a view of the caller's text: run() moves its result out, so it is called
// once per Reader.
class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    FlatRecord run() {
        // Skip whatever precedes the game (mail headers, a byte-order mark...).
        const std::size_t open = s_.find('(');
        const std::size_t firstValue = s_.find('[');
        bool bare = false;
        // Read as a tree only when a '(' comes before any '['; otherwise reading starts at offset
        // 0 and nothing before the properties is skipped.
        if (open == std::string_view::npos || (firstValue != std::string_view::npos && firstValue < open)) {
            bare = true;  // properties without the tree brackets: read them as they come
        } else {
            advanceTo(open + 1);
        }
        bool closed = false;
        while (i_ < s_.size() && !stop_) {
            const char c = s_[i_];
            if (isBlank(c)) {
                step();
            } else if (c == ';') {
                out_.text += ';';
                step();
            } else if (c == '(') {
                // The first variation continues the main line; the main line ends
                // at the first ")", so later siblings are never entered.
                step();
            } else if (c == ')') {
                step();
                closed = true;
                break;
            } else if (isUpper(c) || isLower(c)) {
                property();
            } else if (c == '[') {
                // Taken before value() moves past any newlines inside the stray value, so the
                // problem points at its opening bracket.
                const int line = line_;
                std::string ignored;
                // An unterminated stray value has already been reported by value(), which also set
                // stop_.
                if (!value(ignored)) break;
                problem(line, RecordIssue::ValueWithoutName, ignored.substr(0, 16));
            } else {
                problem(line_, RecordIssue::UnexpectedText, std::string(1, c));
                // The offending character is reported once, then the whole run of such characters
                // is skipped without further reports.
                skipJunk();
            }
        }
        // Example "(;B[aa](;W[bb])(;W[cc]))": the main line gets B[aa] and W[bb], the first ')'
        // ends the loop, and the '(' still ahead is reported once here.
        if (closed && s_.find('(', i_) != std::string_view::npos)
            problem(line_, RecordIssue::VariationsSkipped, "");
        if (!bare && !closed && !stop_ && out_.lines.empty()) problem(line_, RecordIssue::NoGameTree, "");
        if (out_.lines.empty() && bare) problem(1, RecordIssue::NoGameTree, "");
        return std::move(out_);
    }

private:
    void step() {
        if (s_[i_] == '\n') ++line_;
        ++i_;
    }
    void advanceTo(std::size_t to) {
        while (i_ < to && i_ < s_.size()) step();
    }
    // Skips a run of characters that cannot start anything, reporting it once.
    void skipJunk() {
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (isBlank(c) || c == ';' || c == '(' || c == ')' || c == '[' || isUpper(c) || isLower(c)) break;
            step();
        }
    }
    void problem(int line, RecordIssue issue, std::string detail) {
        if (out_.problems.size() < kMaxProblems) out_.problems.push_back({line, issue, std::move(detail)});
    }

    // Reads "[...]" at i_. False when the text ends inside the value.
    bool value(std::string& v) {
        // A backslash keeps the next character literally; before a line break it drops that break
        // together with a following break of the other kind, so backslash-CR-LF vanishes entirely
        // but backslash-LF-LF keeps the second LF.
        const int startLine = line_;
        step();  // '['
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == ']') {
                step();
                return true;
            }
            if (c == '\\') {
                step();
                if (i_ >= s_.size()) break;
                const char e = s_[i_];
                step();
                if (e == '\r' || e == '\n') {  // soft line break: nothing
                    if (i_ < s_.size() && (s_[i_] == '\r' || s_[i_] == '\n') && s_[i_] != e) step();
                    continue;
                }
                v += e;
                continue;
            }
            v += c;
            step();
        }
        // Reported at the line of the opening bracket with at most 16 characters read; stop_ ends
        // run()'s loop, so nothing after this is read.
        problem(startLine, RecordIssue::UnterminatedValue, v.substr(0, 16));
        stop_ = true;
        return false;
    }

    void property() {
        const int line = line_;
        // The buffers are kept from property to property.
        std::string& ident = ident_;
        std::string& name = name_;
        ident.clear();
        name.clear();
        while (i_ < s_.size() && (isUpper(s_[i_]) || isLower(s_[i_]))) {
            ident += s_[i_];
            step();
        }
        // Old files spell names out ("AddBlack"); the capitals are the name.
        for (char c : ident)
            if (isUpper(c)) name += c;
        // No capital at all: every letter is raised by the ASCII distance 32, so "b" becomes "B";
        // above, "AddBlack" keeps "AB" and "aB" gives "B".
        if (name.empty())
            for (char c : ident) name += static_cast<char>(c - 32);
        std::size_t count = 0;
        for (;;) {
            while (i_ < s_.size() && isBlank(s_[i_])) step();
            if (i_ >= s_.size() || s_[i_] != '[') break;
            // values_ only grows; strings past count are left over from earlier properties and
            // ignored, since emit receives a span of exactly count values.
            if (count == values_.size()) values_.emplace_back();
            std::string& v = values_[count];
            v.clear();
            // An unterminated value drops the whole property, including values already read.
            if (!value(v)) return;
            ++count;
        }
        if (count == 0) {
            problem(line, RecordIssue::NameWithoutValue, name.substr(0, 16));
            return;
        }
        emit(name, std::span<const std::string>(values_.data(), count), line);
    }

    // One property occurrence: NAME[value] into the text and, as the record
    // loader's tokeniser would read it back, NAME=value into the list.
    void write(const std::string& name, std::string_view v, int line) {
        std::string& text = out_.text;
        text.append(name).append(1, '[');
        const std::size_t start = text.size();
        records::AppendSafePropertyValue(text, v);
        // Measured after sanitising, so NULL below is chosen whenever nothing was appended,
        // whether v itself was empty or not.
        const std::size_t length = text.size() - start;
        text += ']';
        // The list value is sliced from the sanitised text, not taken from v, so the list holds
        // exactly what the loader would read back from text.
        std::string& l = out_.list.emplace_back();
        // Empty brackets read as NULL.
        const std::string_view value =
            length == 0 ? std::string_view("NULL") : std::string_view(text).substr(start, length);
        l.reserve(name.size() + 1 + value.size());
        l.append(name).append(1, '=').append(value);
        // Only the value part after "NAME=" is raised, so for a B value "dd" that the sanitiser
        // leaves unchanged the line is "B=DD".
        if (valuesInCapitals(name))
            for (std::size_t i = name.size() + 1; i < l.size(); ++i)
                if (l[i] >= 'a' && l[i] <= 'z') l[i] = static_cast<char>(l[i] - 'a' + 'A');
        out_.index.note(name, out_.list.size() - 1);
        out_.lines.push_back(line);
    }

    // values is never empty here, because property() returns before calling emit when count is 0,
    // so values[0] needs no check.
    void emit(const std::string& name, std::span<const std::string> values, int line) {
        if (name == "CA") return;
        if (name == "C") {
            // Only the first C value is looked at, and it is kept only when it begins with '_'.
            if (!values[0].empty() && values[0][0] == '_') write(name, values[0], line);
            return;
        }
        if (name == "B" || name == "W") {
            if (values.size() > 1) problem(line, RecordIssue::ExtraValues, name);
            write(name, values[0], line);
            return;
        }
        if (name == "AB" || name == "AW" || name == "AE") {
            for (const std::string& v : values) {
                // "aa:cc" is the rectangle between the two points.
                if (v.size() == 5 && v[2] == ':') {
                    auto code = [](char c) { return static_cast<int>(static_cast<unsigned char>(c)); };
                    // Corners may come in either order; min and max normalise them. Example
                    // "aa:bc" gives x 'a'..'b' and y 'a'..'c', written column by column as aa, ab,
                    // ac, ba, bb, bc.
                    const int x0 = std::min(code(v[0]), code(v[3])), x1 = std::max(code(v[0]), code(v[3]));
                    const int y0 = std::min(code(v[1]), code(v[4])), y1 = std::max(code(v[1]), code(v[4]));
                    // A side spanning 26 or more codes is not expanded; the value is then written
                    // unchanged as one property.
                    if (x1 - x0 < 26 && y1 - y0 < 26) {
                        for (int x = x0; x <= x1; ++x)
                            for (int y = y0; y <= y1; ++y)
                                write(name, std::string{static_cast<char>(x), static_cast<char>(y)}, line);
                        continue;
                    }
                }
                write(name, v, line);
            }
            return;
        }
        // Any other name keeps all of its values, one occurrence each, in file order.
        for (const std::string& v : values) write(name, v, line);
    }

    std::string_view s_;
    std::string ident_;
    std::string name_;
    std::vector<std::string> values_;
    std::size_t i_ = 0;
    int line_ = 1;
    // Set only by value() on an unterminated value; once set, nothing further is read.
    bool stop_ = false;
    FlatRecord out_;
};

}  // namespace

// Clears bit 0x20 of each byte of name, which maps ASCII lower-case letters onto capitals, so "ab"
// and "Ab" both match "AB"; lengths must match exactly.
bool valuesInCapitals(std::string_view name) {
    static constexpr std::string_view kNames[] = {"B", "W", "AB", "AW", "AE", "CL", "PL"};
    return std::any_of(std::begin(kNames), std::end(kNames), [name](std::string_view n) {
        return n.size() == name.size() &&
               std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) { return a == (b & ~0x20); });
    });
}

FlatRecord flattenSgf(std::string_view utf8) { return Reader(utf8).run(); }

}  // namespace go
