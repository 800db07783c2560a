/*
 * Converts rank codes such as "3d", "5k" and "1p" to and from Japanese labels, and between ranks
 * and numeric ratings for Go and Shogi. A code is read as a number followed by its last byte as a
 * letter: d for dan, k for kyu, p for professional. splitCode needs a non-empty code, so each
 * public function returns early on empty input first. Ratings become ranks by scanning descending
 * band tables, and ranks become ratings by indexing per-number tables. RankSortKey gives stronger
 * ranks smaller keys.
 */
#include "shared/records/rank.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <optional>

namespace records {
namespace {

// Labels are UTF-8, and RankLabelToCode matches this half-width katakana prefix byte for byte.
constexpr std::string_view kPro = "ﾌﾟﾛ";
constexpr std::string_view kDan = "段";
constexpr std::string_view kKyu = "級";
constexpr std::string_view kUnknownLabel = "???";

// Index 0 and anything outside 0..9 have no numeral.
constexpr std::array<std::string_view, 10> kNumerals = {"", "初", "二", "三", "四", "五", "六", "七", "八", "九"};

// Both parts view the caller's code and are valid only while it lives.
struct SplitCode {
    std::string_view number;
    char letter;
};

// The code's last byte is its letter. Letters that matter are ASCII; a code
// ending in a multibyte character simply has an unknown letter.
SplitCode splitCode(std::string_view code) { return {code.substr(0, code.size() - 1), code.back()}; }

// A lone sign, trailing text or an int overflow gives nullopt.
std::optional<int> parseNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || (text.front() == '-' && text.size() == 1)) return std::nullopt;
    int value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// Unreadable numbers count as 0, so "d" and "10d" both get no numeral.
std::string_view numeral(std::string_view numberText) {
    const int n = parseNumber(numberText).value_or(0);
    return (n >= 0 && n <= 9) ? kNumerals[static_cast<std::size_t>(n)] : std::string_view();
}

std::string joined(std::string_view a, std::string_view b, std::string_view c = {}) {
    std::string out;
    out.reserve(a.size() + b.size() + c.size());
    out.append(a).append(b).append(c);
    return out;
}

// Replaces the first `from` in `s` by `to`; false when there is none.
bool replaceFirst(std::string& s, std::string_view from, std::string_view to) {
    const std::size_t at = s.find(from);
    if (at == std::string::npos) return false;
    s.replace(at, from.size(), to);
    return true;
}

// Start of the last UTF-8 character of a non-empty text.
std::size_t lastCharacterStart(std::string_view s) {
    // Steps back over at most three continuation bytes.
    std::size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0u) == 0x80u && s.size() - i < 4) --i;
    return i;
}

struct Band {
    int from;
    std::string_view code;
};

// Ordered by descending threshold and the first match wins: a rating of 300 passes 302 and stops
// at 289, giving "4d".
constexpr std::array<Band, 28> kGoBands = {{
    {360, "9d"}, {345, "8d"}, {330, "7d"}, {315, "6d"}, {302, "5d"}, {289, "4d"}, {276, "3d"},
    {263, "2d"}, {250, "1d"}, {240, "1k"}, {230, "2k"}, {220, "3k"}, {210, "4k"}, {200, "5k"},
    {190, "6k"}, {180, "7k"}, {170, "8k"}, {160, "9k"}, {150, "10k"}, {142, "11k"}, {134, "12k"},
    {126, "13k"}, {118, "14k"}, {110, "15k"}, {102, "16k"}, {94, "17k"}, {86, "18k"}, {78, "19k"},
}};
// Any rating below the last threshold, 78, ends here.
constexpr std::string_view kGoBottom = "20k";

constexpr std::array<Band, 21> kShogiBands = {{
    {256, "6d"}, {245, "5d"}, {233, "4d"}, {222, "3d"}, {211, "2d"}, {200, "1d"}, {190, "1k"},
    {180, "2k"}, {170, "3k"}, {160, "4k"}, {150, "5k"}, {141, "6k"}, {132, "7k"}, {123, "8k"},
    {114, "9k"}, {105, "10k"}, {97, "11k"}, {89, "12k"}, {81, "13k"}, {73, "14k"}, {65, "15k"},
}};
constexpr std::string_view kShogiBottom = "16k";

template <std::size_t N>
std::string rankOfRating(int rating, const std::array<Band, N>& bands, std::string_view bottom) {
    for (const Band& b : bands)
        if (rating >= b.from) return std::string(b.code);
    return std::string(bottom);
}

// Entry n-1 holds the rating of rank n: Go "3d" gives 282, which rankOfRating maps back to "3d".
constexpr std::array kGoDanRatings = {256, 269, 282, 295, 308, 322, 337, 352, 367};
constexpr std::array kGoKyuRatings = {245, 235, 225, 215, 205, 195, 185, 175, 165, 155,
                                      146, 138, 130, 122, 114, 106, 98,  90,  80,  74};
constexpr std::array kShogiDanRatings = {200, 211, 222, 233, 245, 256};
constexpr std::array kShogiKyuRatings = {190, 180, 170, 160, 150, 141, 132, 123,
                                         114, 105, 97,  89,  81,  73,  65,  60};

// Numbers outside the table take the nearest end of it.
template <std::size_t N>
int ratingAt(const std::array<int, N>& table, int number) {
    // Go "25k" clamps to 20 and gives 74; "0d" clamps to 1 and gives 256.
    const int index = std::clamp(number, 1, static_cast<int>(N)) - 1;
    return table[static_cast<std::size_t>(index)];
}

template <std::size_t D, std::size_t K>
int rankToRating(std::string_view code, const std::array<int, D>& dan, const std::array<int, K>& kyu) {
    if (code.empty()) return 0;
    const SplitCode c = splitCode(code);
    // A missing or unreadable number counts as 1.
    const int number = parseNumber(c.number).value_or(1);
    // Only lowercase 'd' and 'p' use the dan table, so "3D" is priced as a kyu rank.
    return (c.letter == 'd' || c.letter == 'p') ? ratingAt(dan, number) : ratingAt(kyu, number);
}

}  // namespace

std::string RankCodeToLabel(std::string_view code, RankVariant variant) {
    if (code.empty()) return {};
    std::string lowered;
    if (variant != RankVariant::Lobby) {
        lowered.assign(code);
        for (char& ch : lowered)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        code = lowered;
    }
    const SplitCode c = splitCode(code);
    switch (c.letter) {
        // "3d" gives "三段"; numbers outside 1..9 lose their numeral, so "10d" gives "段".
        case 'd': return joined(numeral(c.number), kDan);
        // Kyu keeps the digits as written: "5k" gives "5級".
        case 'k': return joined(c.number, kKyu);
        case 'p': return joined(kPro, numeral(c.number), kDan);
        default: return variant == RankVariant::Shogi ? std::string() : std::string(kUnknownLabel);
    }
}

std::string RankLabelToCode(std::string_view label) {
    if (label.empty()) return {};
    std::string s(label);
    // "ﾌﾟﾛ初段" becomes "初段", then "初p", and the loop below turns it into "1p".
    if (replaceFirst(s, kPro, "")) {
        replaceFirst(s, kDan, "p");
    } else {
        replaceFirst(s, kDan, "d");
        replaceFirst(s, kKyu, "k");
    }
    if (s.empty()) return s;  // the label was "ﾌﾟﾛ" alone
    const std::size_t last = lastCharacterStart(s);
    const std::string_view front = std::string_view(s).substr(0, last);
    // The loop starts at 1 because kNumerals[0] is empty, so an empty front (as in "段" giving "d")
    // is returned as is.
    for (std::size_t n = 1; n < kNumerals.size(); ++n)
        if (front == kNumerals[n]) {
            std::string code(1, static_cast<char>('0' + n));
            code.append(std::string_view(s).substr(last));
            return code;
        }
    // Kyu labels already carry digits, so "5級" is returned here as "5k".
    return s;
}

std::string RatingToGoRank(int rating) { return rankOfRating(rating, kGoBands, kGoBottom); }

std::string RatingToShogiRank(int rating) { return rankOfRating(rating, kShogiBands, kShogiBottom); }

int GoRankToRating(std::string_view code) { return rankToRating(code, kGoDanRatings, kGoKyuRatings); }

int ShogiRankToRating(std::string_view code) { return rankToRating(code, kShogiDanRatings, kShogiKyuRatings); }

int RankSortKey(std::string_view code) {
    // An empty code sorts like "10k".
    if (code.empty()) return 10;
    const SplitCode c = splitCode(code);
    const std::optional<int> number = parseNumber(c.number);
    long long key = 0;
    switch (c.letter) {
        // 1d gives 0 and 9d gives -8, and pros come below both: 1p gives -11. Kyu keys are
        // positive, with 1k giving 1.
        case 'd': key = 1LL - number.value_or(1); break;
        case 'k': key = number.value_or(10); break;
        case 'p': key = -static_cast<long long>(number.value_or(1)) - 10; break;
        // An unknown letter sorts like "1d".
        default: return 0;
    }
    return static_cast<int>(std::clamp<long long>(key, INT_MIN, INT_MAX));
}

}  // namespace records
