#pragma once
// Building blocks of the club server protocol: little-endian integers, str8 and
// str32 texts, OLE dates and fixed-width Shift-JIS fields. Plain C++ without Qt,
// so that the lobby and the club server share one codec.
//
// Texts are UTF-8 on this side of the edge and Shift-JIS on the wire; every text
// crosses through shared/text/sjis.h here, nowhere else.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace protocol {

// Largest payload a frame may announce. A full room of 2,000 members is 1.3 MB;
// anything near 16 MiB is a corrupt length, not a frame, and must not make the
// reader wait for (or allocate) it.
inline constexpr std::int32_t kMaxPayload = 16 * 1024 * 1024;

enum class DecodeStatus : std::uint8_t {
    Ok,
    Truncated,      // the payload ends inside a field
    BadLength,      // a length or count is negative or larger than the bytes that follow
    BadSize,        // the payload size does not fit the frame's layout
    TrailingBytes,  // bytes are left over after the last field
    BadValue,       // a field holds a value the frame does not allow
    WrongType,      // the frame is not of the type that was asked for
};

// What a decoder found wrong, and where. `field` names the field being read.
struct DecodeResult {
    DecodeStatus status = DecodeStatus::Ok;
    std::size_t offset = 0;
    const char* field = "";

    bool ok() const { return status == DecodeStatus::Ok; }
    explicit operator bool() const { return ok(); }
};

// A short English name of the status ("truncated", "bad length", ...).
const char* describe(DecodeStatus status);

// Appends little-endian values and texts to a byte string. Text arguments are
// UTF-8 and are written as Shift-JIS.
class ByteWriter {
public:
    explicit ByteWriter(std::string& out) : out_(out) {}

    void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void u32(std::uint32_t v);
    void f64(double v);
    void zeros(std::size_t n) { out_.append(n, '\0'); }
    void raw(std::string_view bytes) { out_.append(bytes); }

    // Length byte and text; text over 255 bytes is cut on a character boundary.
    void str8(std::string_view utf8);
    // int32 length and text.
    void str32(std::string_view utf8);
    // int32 length and bytes that are not text (file contents).
    void str32Raw(std::string_view bytes);
    // Text without a length: the rest of a payload.
    void text(std::string_view utf8);
    // A NUL-terminated field of `width` bytes: at most width - 1 bytes of text,
    // cut on a character boundary, then zeros to the end of the field.
    void fixedText(std::string_view utf8, std::size_t width);

private:
    std::string& out_;
};

// Reads fields off a payload, never past its end. The first failure sticks: every
// later read fails too and result() tells the first thing that was wrong, so a
// decoder may read all fields and check once.
class PayloadReader {
public:
    explicit PayloadReader(std::string_view payload) : data_(payload) {}
    // The reader keeps a view: a temporary string would be gone before the reads.
    explicit PayloadReader(std::string&&) = delete;

    bool u8(std::uint8_t& v, const char* field);
    bool i32(std::int32_t& v, const char* field);
    bool u32(std::uint32_t& v, const char* field);
    bool f64(double& v, const char* field);
    // Exactly n bytes, as a view into the payload.
    bool raw(std::size_t n, std::string_view& out, const char* field);
    // str8 / str32 texts, converted to UTF-8.
    bool str8(std::string& utf8, const char* field);
    bool str32(std::string& utf8, const char* field);
    // str32 whose bytes are not text.
    bool str32Raw(std::string& bytes, const char* field);
    // A NUL-terminated field of `width` bytes, as UTF-8. A field without NUL is
    // read to its full width.
    bool fixedText(std::string& utf8, std::size_t width, const char* field);
    // Everything that is left, as bytes or as UTF-8 text.
    std::string_view restBytes();
    std::string restText();
    // Everything that is left up to its first NUL byte, as UTF-8 text.
    std::string restTextToNul();

    // Fails with `status` at the current offset (if nothing failed before).
    bool fail(DecodeStatus status, const char* field);
    // TrailingBytes when anything is left; the final result either way.
    DecodeResult finish();

    bool ok() const { return result_.ok(); }
    std::size_t offset() const { return pos_; }
    std::size_t remaining() const { return data_.size() - pos_; }
    const DecodeResult& result() const { return result_; }

private:
    bool need(std::size_t n, const char* field);

    std::string_view data_;
    std::size_t pos_ = 0;
    DecodeResult result_;
};

// Length of the longest prefix of the Shift-JIS `bytes` that is at most `limit`
// bytes long and does not end inside a double-byte character.
std::size_t sjisPrefixLength(std::string_view bytes, std::size_t limit);

// The longest leading part of `utf8` whose Shift-JIS form has at most `maxBytes`
// bytes (whole characters only).
std::string truncateToWidth(std::string_view utf8, std::size_t maxBytes);

// Decimal int32 text (optional leading '-'), nothing else; nullopt otherwise.
std::optional<std::int32_t> parseInt32(std::string_view text);

// Removes ASCII spaces and control characters from both ends, as the lobby trims
// typed texts before sending them.
std::string_view trimmed(std::string_view text);

// --- Time ---------------------------------------------------------------------
// Frames carry time as an OLE Automation date: days since 1899-12-30 00:00 as a
// double, the fraction being the time of day. The value has no time zone; it is
// the wall-clock time of the side that stamped it. Here it is mapped onto a
// system_clock time point read as that wall-clock time.

using WallTime = std::chrono::sys_time<std::chrono::milliseconds>;

// Day 0 of the OLE calendar is 1899-12-30; the Unix epoch is day 25569.
inline constexpr double kOleUnixEpochDays = 25569.0;

double toOleDate(WallTime t);

// The time point of an OLE date, rounded to the millisecond. Nothing for NaN,
// infinities and dates outside the years 100 to 9999 (the range of the format).
// Days before 1899-12-30 count down while the fraction still runs forward in
// the day, as the format defines (-1.25 is 1899-12-29 06:00).
std::optional<WallTime> fromOleDate(double oleDate);

struct DateTimeParts {
    int year = 0;
    unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    bool operator==(const DateTimeParts&) const = default;
};

// Calendar parts of an OLE date (the lobby shows "hh:mm" of a chat line).
std::optional<DateTimeParts> splitOleDate(double oleDate);

// The OLE date of calendar parts (no range check beyond the calendar's own).
double oleDateFromParts(const DateTimeParts& parts);

}  // namespace protocol
