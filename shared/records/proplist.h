#pragma once
// Property-list records: flat runs of NAME[value] as used by game headers, link
// move payloads, the server's game lists and Go record files. The reader is a
// flat tokeniser: no escapes, no nesting, no variations; one line per property
// occurrence.
//
// Inside the programs text is UTF-8. Record bytes as they arrive from a file or
// a peer are Shift-JIS unless they declare another charset in CA[...];
// ParsePropertyList takes such bytes, TokenizePropertyList takes text that is
// already UTF-8. The lines produced are UTF-8.
//
// Tokenising happens after decoding, on UTF-8, where the bytes of "[", "]", ")",
// quotes, CR and LF never occur inside a multibyte character. (In Shift-JIS they
// can: the second byte of "ー" is "[", so tokenising raw Shift-JIS would cut
// names like "ルーキー" apart.)
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace records {

// Ordered lines "NAME=value" (or "NAME=NULL"), one per property occurrence.
using PropertyList = std::vector<std::string>;

// Which program's copy of the reader: the Go program upper-cases every value
// (ASCII letters only; names are kept as written).
enum class ReaderVariant { Plain, GoUpperCase };

// What DecodeRecordCharset did with the text.
enum class CharsetOutcome {
    ShiftJis,        // no "CA[" in the text: read as Shift-JIS (bad bytes become U+FFFD)
    Utf8,            // CA[UTF-8] (or utf-8, UTF8, ...): read as UTF-8
    Other,           // another charset iconv knows (Shift_JIS, EUC-JP, GB2312, ...): converted
    UnknownCharset,  // a charset iconv does not know, or "CA[" without "]": read as Shift-JIS
    InvalidText,     // bytes not valid in the declared charset: each bad byte became U+FFFD
};

struct DecodedText {
    std::string text;
    CharsetOutcome outcome = CharsetOutcome::ShiftJis;
};

// Applies the character-set rule to record bytes and returns UTF-8 text: the
// first "CA[" anywhere in the bytes, up to the next "]", names their charset
// ("UTF-8", or any ASCII-compatible name iconv knows, with the usual aliases:
// Shift_JIS/SJIS/CP932, EUC-JP, GB2312/GBK, ...); without one, or with a name
// nobody knows, the bytes are Shift-JIS. A leading UTF-8 byte-order mark is
// dropped when the text is read as UTF-8. Never fails.
DecodedText DecodeRecordCharset(std::string_view bytes);

// Decodes the charset of record bytes, tokenises, and appends one line per
// property occurrence to `list`. Never clears the list, never fails; returns
// what the charset step did so that a caller may warn about it.
CharsetOutcome ParsePropertyList(std::string_view bytes, PropertyList& list,
                                 ReaderVariant variant = ReaderVariant::Plain);

// Tokenises text that is already UTF-8 (no charset step), appending to `list`.
// An item with neither name nor value (such as "[]") gives no line.
void TokenizePropertyList(std::string_view utf8, PropertyList& list,
                          ReaderVariant variant = ReaderVariant::Plain);

// The value of the first line whose name equals `name` ignoring ASCII case;
// "NULL" for an empty value, the empty text when absent. Lines without "=" are
// passed over.
std::string PropertyValue(const PropertyList& list, std::string_view name);

// As PropertyValue, as a view into `list` (valid while the line lives).
std::string_view PropertyValueView(const PropertyList& list, std::string_view name);

// Whether some line has the name `name` (ignoring ASCII case): tells an absent
// property from one whose value happens to be empty.
bool HasProperty(const PropertyList& list, std::string_view name);

// The first line of each name in a property list, noted in one pass while the
// list is made or read, so that header look-ups need not scan the whole record
// each. Names compare ignoring ASCII case; look-ups answer as PropertyValueView
// and HasProperty do on the list the index was made for.
class PropertyIndex {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // One pass over `list`.
    static PropertyIndex of(const PropertyList& list);
    // Notes line `index` of a list, named `name` (its text before the first
    // "="); an earlier line of the same name is kept.
    void note(std::string_view name, std::size_t index);
    // The index of the first line named `name`, or npos.
    std::size_t first(std::string_view name) const;
    // The value of that line in `list` (empty when there is none).
    std::string_view value(const PropertyList& list, std::string_view name) const;

private:
    // Names of one or two letters, nearly all of them in records, have a slot
    // in a table; longer ones are kept by name in capitals.
    static constexpr int kLetters = 26;
    static constexpr int kShortSlots = kLetters + kLetters * kLetters;
    static int slotOf(std::string_view name);  // -1 for a longer or other name

    std::vector<std::size_t> short_;  // empty until a short name is noted
    std::unordered_map<std::string, std::size_t> firsts_;
};

// The one rule for text put between "[" and "]": the characters the reader
// takes as structure ("[", "]", ")", apostrophe, double quote) become their
// full-width forms (［ ］ ） ’ ”), and line breaks and other control characters
// become a space, so that a value never ends early or swallows what follows.
std::string SafePropertyValue(std::string_view value);
// The same, appended to `out`.
void AppendSafePropertyValue(std::string& out, std::string_view value);
// Writers: NAME[value], the value made safe by the rule above.
std::string WriteProperty(std::string_view name, std::string_view value);
std::string WriteProperty(std::string_view name, long long value);
// Komi and other half-point values: "6.5", "-3.5", "6", and "0" for none (also
// for -0 and for values that are not finite).
std::string FormatDecimal(double value);
// Flags of the Shogi move payload: "-1" for set, "0" for clear.
std::string FormatFlag(bool value);
// The usual text-to-boolean rule: a number (0 false, any other true), or
// "True"/"False" in any letter case; surrounding spaces are ignored. Anything
// else gives `fallback`.
bool ParseFlag(std::string_view text, bool fallback = false);

}  // namespace records
