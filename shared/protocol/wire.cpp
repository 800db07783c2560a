/*
 * Implements the protocol's byte codec. ByteWriter appends little-endian integers, doubles and
 * texts converted from UTF-8 to Shift-JIS; PayloadReader reads them back from a position in a
 * borrowed view and routes every read through need() and fail(), so the first error keeps its
 * status, offset and field and every later read returns false. sjisPrefixLength decides where
 * Shift-JIS may be cut, for the writer's bounded fields and truncateToWidth. The time functions
 * convert between millisecond time points and OLE dates through whole days and a time-of-day
 * fraction.
 */
#include "shared/protocol/wire.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "shared/text/sjis.h"

namespace protocol {

const char* describe(DecodeStatus status) {
    switch (status) {
        case DecodeStatus::Ok: return "ok";
        case DecodeStatus::Truncated: return "truncated";
        case DecodeStatus::BadLength: return "bad length";
        case DecodeStatus::BadSize: return "bad size";
        case DecodeStatus::TrailingBytes: return "trailing bytes";
        case DecodeStatus::BadValue: return "bad value";
        case DecodeStatus::WrongType: return "wrong type";
    }
    return "unknown";
}

// --- ByteWriter -------------------------------------------------------------------

void ByteWriter::u32(std::uint32_t v) {
    // Shifting picks the bytes, so the order is little-endian whatever the host's byte order.
    char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                 static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    out_.append(b, 4);
}

void ByteWriter::f64(double v) {
    std::uint64_t bits;
    // memcpy takes the double's bit pattern; the low 32 bits go first, giving eight little-endian
    // bytes.
    std::memcpy(&bits, &v, sizeof bits);
    u32(static_cast<std::uint32_t>(bits));
    u32(static_cast<std::uint32_t>(bits >> 32));
}

void ByteWriter::str8(std::string_view utf8) {
    std::string s = sjis::fromUtf8(utf8);
    // The length byte counts at most 255, so the text is cut to whole characters within 255 bytes;
    // 400 bytes of double-byte characters give 254.
    std::size_t n = sjisPrefixLength(s, 255);
    u8(static_cast<std::uint8_t>(n));
    out_.append(s, 0, n);
}

void ByteWriter::str32(std::string_view utf8) { str32Raw(sjis::fromUtf8(utf8)); }

void ByteWriter::str32Raw(std::string_view bytes) {
    i32(static_cast<std::int32_t>(bytes.size()));
    out_.append(bytes);
}

void ByteWriter::text(std::string_view utf8) { out_.append(sjis::fromUtf8(utf8)); }

void ByteWriter::fixedText(std::string_view utf8, std::size_t width) {
    // Width 0 leaves no room for the terminator, so nothing is written; limiting the text to width
    // - 1 bytes keeps at least one NUL at the end.
    if (width == 0) return;
    std::string s = sjis::fromUtf8(utf8);
    std::size_t n = sjisPrefixLength(s, width - 1);
    out_.append(s, 0, n);
    out_.append(width - n, '\0');
}

// --- PayloadReader ----------------------------------------------------------------

bool PayloadReader::fail(DecodeStatus status, const char* field) {
    if (result_.ok()) result_ = DecodeResult{status, pos_, field};
    return false;
}

bool PayloadReader::need(std::size_t n, const char* field) {
    // Every primitive read passes through here, so a failed reader refuses all later reads and
    // pos_ stops moving.
    if (!result_.ok()) return false;
    if (remaining() < n) return fail(DecodeStatus::Truncated, field);
    return true;
}

bool PayloadReader::u8(std::uint8_t& v, const char* field) {
    if (!need(1, field)) return false;
    v = static_cast<std::uint8_t>(data_[pos_++]);
    return true;
}

bool PayloadReader::u32(std::uint32_t& v, const char* field) {
    if (!need(4, field)) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
    v = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    pos_ += 4;
    return true;
}

bool PayloadReader::i32(std::int32_t& v, const char* field) {
    std::uint32_t u = 0;
    if (!u32(u, field)) return false;
    // Wire values from 0x80000000 up wrap to negative int32 values, the two's-complement reading.
    v = static_cast<std::int32_t>(u);
    return true;
}

bool PayloadReader::f64(double& v, const char* field) {
    // Because all 8 bytes are checked first, the two u32 reads cannot fail, so a double is read
    // whole or not at all.
    if (!need(8, field)) return false;
    std::uint32_t lo = 0, hi = 0;
    u32(lo, field);
    u32(hi, field);
    std::uint64_t bits = static_cast<std::uint64_t>(hi) << 32 | lo;
    std::memcpy(&v, &bits, sizeof v);
    return true;
}

bool PayloadReader::raw(std::size_t n, std::string_view& out, const char* field) {
    if (!need(n, field)) return false;
    out = data_.substr(pos_, n);
    pos_ += n;
    return true;
}

bool PayloadReader::str8(std::string& utf8, const char* field) {
    std::uint8_t n = 0;
    if (!u8(n, field)) return false;
    std::string_view bytes;
    // A length byte beyond the remaining bytes is BadLength, reported at the offset just after the
    // length byte; once past this check, raw() cannot fail.
    if (remaining() < n) return fail(DecodeStatus::BadLength, field);
    raw(n, bytes, field);
    utf8 = sjis::toUtf8(bytes);
    return true;
}

bool PayloadReader::str32Raw(std::string& out, const char* field) {
    std::int32_t n = 0;
    if (!i32(n, field)) return false;
    // Testing n < 0 first keeps a negative length from becoming a huge size_t; nothing is copied
    // for a length that overruns the payload.
    if (n < 0 || static_cast<std::size_t>(n) > remaining()) {
        pos_ -= 4;  // point at the length field itself
        return fail(DecodeStatus::BadLength, field);
    }
    out.assign(data_.substr(pos_, static_cast<std::size_t>(n)));
    pos_ += static_cast<std::size_t>(n);
    return true;
}

bool PayloadReader::str32(std::string& utf8, const char* field) {
    std::int32_t n = 0;
    if (!i32(n, field)) return false;
    if (n < 0 || static_cast<std::size_t>(n) > remaining()) {
        pos_ -= 4;
        return fail(DecodeStatus::BadLength, field);
    }
    utf8 = sjis::toUtf8(data_.substr(pos_, static_cast<std::size_t>(n)));
    pos_ += static_cast<std::size_t>(n);
    return true;
}

bool PayloadReader::fixedText(std::string& utf8, std::size_t width, const char* field) {
    std::string_view bytes;
    if (!raw(width, bytes, field)) return false;
    std::size_t nul = bytes.find('\0');
    utf8 = sjis::toUtf8(bytes.substr(0, nul));
    return true;
}

std::string_view PayloadReader::restBytes() {
    // After a failure nothing is returned and pos_ stays put; otherwise consuming everything
    // leaves finish() no trailing bytes to report.
    if (!result_.ok()) return {};
    std::string_view r = data_.substr(pos_);
    pos_ = data_.size();
    return r;
}

std::string PayloadReader::restText() { return sjis::toUtf8(restBytes()); }

std::string PayloadReader::restTextToNul() {
    std::string_view r = restBytes();
    return sjis::toUtf8(r.substr(0, r.find('\0')));
}

DecodeResult PayloadReader::finish() {
    // Leftover bytes are reported at the offset where reading stopped, under the field name "end";
    // an earlier failure is returned unchanged.
    if (result_.ok() && remaining() != 0) fail(DecodeStatus::TrailingBytes, "end");
    return result_;
}

// --- Text helpers ------------------------------------------------------------------

namespace {
// Lead bytes of a Shift-JIS (code page 932) double-byte character.
bool isSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
}  // namespace

// Walks from the start because a trail byte may lie in the ASCII range and cannot be recognised
// looking backwards. A lead byte at the end counts alone, and the walk stops before any character
// that would pass limit: "a" plus a pair with limit 2 gives 1.
std::size_t sjisPrefixLength(std::string_view bytes, std::size_t limit) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t w = isSjisLead(static_cast<unsigned char>(bytes[i])) && i + 1 < bytes.size() ? 2 : 1;
        if (i + w > limit) break;
        i += w;
    }
    return i;
}

std::string truncateToWidth(std::string_view utf8, std::size_t maxBytes) {
    std::string s = sjis::fromUtf8(utf8);
    if (s.size() <= maxBytes) return std::string(utf8);
    return sjis::toUtf8(std::string_view(s).substr(0, sjisPrefixLength(s, maxBytes)));
}

std::optional<std::int32_t> parseInt32(std::string_view text) {
    bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    // More than 10 digits cannot be an int32, and at most 10 keep v well inside int64 while
    // accumulating.
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    // Negating before the range check admits "-2147483648", whose digits alone are one past the
    // int32 maximum.
    if (negative) v = -v;
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

std::string_view trimmed(std::string_view text) {
    // Every byte up to 0x20 counts as blank; bytes of non-ASCII characters are all above that, so
    // they are never trimmed.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// --- Time ------------------------------------------------------------------------

namespace {
constexpr std::int64_t kMsPerDay = 86'400'000;
// 0100-01-01 and the day after 9999-12-31, in OLE days.
constexpr double kOleMin = -657434.0;
constexpr double kOleEnd = 2958466.0;
}  // namespace

double toOleDate(WallTime t) {
    std::int64_t ms = t.time_since_epoch().count();
    std::int64_t days = ms / kMsPerDay;
    // Division truncates toward zero, so times before 1970 give a negative remainder; stepping one
    // day back makes it a forward time of day.
    std::int64_t inDay = ms % kMsPerDay;
    if (inDay < 0) {
        inDay += kMsPerDay;
        --days;
    }
    double oleDays = static_cast<double>(days) + kOleUnixEpochDays;
    double fraction = static_cast<double>(inDay) / static_cast<double>(kMsPerDay);
    // Before day 0 the fraction is subtracted: day -2 at 18:00 gives -2.75, so no result lies
    // strictly between -1 and 0.
    return oleDays >= 0 ? oleDays + fraction : oleDays - fraction;
}

std::optional<WallTime> fromOleDate(double oleDate) {
    if (!std::isfinite(oleDate) || oleDate < kOleMin || oleDate >= kOleEnd) return std::nullopt;
    double whole = std::trunc(oleDate);
    // fabs makes the fraction a forward time of day for negative values: -1.25 gives whole -1 and
    // fraction 0.25, which is 06:00 on 1899-12-29.
    double fraction = std::fabs(oleDate - whole);
    auto days = static_cast<std::int64_t>(whole) - static_cast<std::int64_t>(kOleUnixEpochDays);
    auto inDay = static_cast<std::int64_t>(std::llround(fraction * static_cast<double>(kMsPerDay)));
    return WallTime(std::chrono::milliseconds(days * kMsPerDay + inDay));
}

std::optional<DateTimeParts> splitOleDate(double oleDate) {
    auto t = fromOleDate(oleDate);
    if (!t) return std::nullopt;
    using namespace std::chrono;
    // floor, unlike truncation, keeps times before 1970 on their own calendar day, so the time of
    // day is never negative.
    auto day = floor<days>(*t);
    year_month_day ymd(day);
    hh_mm_ss<milliseconds> tod(*t - day);
    return DateTimeParts{static_cast<int>(ymd.year()),
                         static_cast<unsigned>(ymd.month()),
                         static_cast<unsigned>(ymd.day()),
                         static_cast<unsigned>(tod.hours().count()),
                         static_cast<unsigned>(tod.minutes().count()),
                         static_cast<unsigned>(tod.seconds().count()),
                         static_cast<unsigned>(tod.subseconds().count())};
}

double oleDateFromParts(const DateTimeParts& p) {
    using namespace std::chrono;
    sys_days day{year{p.year} / month{p.month} / std::chrono::day{p.day}};
    WallTime t = time_point_cast<milliseconds>(day) + hours(p.hour) + minutes(p.minute) +
                 seconds(p.second) + milliseconds(p.millisecond);
    return toOleDate(t);
}

}  // namespace protocol
