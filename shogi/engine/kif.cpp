/*
 * Reads and writes KIF records. readKif turns the bytes into UTF-8 from either Shift-JIS or UTF-8
 * and splits them into lines. It scans header lines (labelled values, and board diagrams through
 * Diagram) until the column line or the first move line. It then settles the start position and
 * feeds each move line through readMove and readTimes into a reading::MoveChecker, which appends
 * to record.moves. A fault stops reading: the moves before it stay, and KifError names the line.
 * writeKif writes the header, an optional diagram and one line per move, as Shift-JIS with CRLF
 * line ends. Names holds the piece and numeral names as code points, so parsing compares
 * characters, not bytes.
 */
#include "shogi/engine/kif.h"

#include <chrono>
#include <cstdio>

#include "shared/text/sjis.h"
#include "shogi/engine/notation.h"
#include "shogi/engine/position.h"
#include "shogi/engine/record_reading.h"

namespace shogi {

namespace {

constexpr std::string_view kTitleLine = "# ----  将棋 棋譜ファイル  ----";
constexpr std::string_view kColumnLine = "手数----指手---------消費時間--";
constexpr std::string_view kColon = "：";

int weekdayOf(const DateTime& t) {
    using namespace std::chrono;
    // An impossible date gives weekday 0 rather than failing.
    const year_month_day ymd{year{t.year}, month{static_cast<unsigned>(t.month)},
                             day{static_cast<unsigned>(t.day)}};
    if (!ymd.ok()) return 0;
    // c_encoding counts 0 for Sunday to 6 for Saturday, the same order as kWeekdays in
    // formatStartTime.
    return static_cast<int>(weekday{sys_days{ymd}}.c_encoding());
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

using reading::parseStartTime;
using reading::splitLines;
using reading::trim;

// The value after the label's colon (full-width or ASCII), or nothing when the
// line is not "label：value".
std::optional<std::string_view> labelled(std::string_view line, std::string_view label) {
    if (!startsWith(line, label)) return std::nullopt;
    std::string_view rest = line.substr(label.size());
    // The full-width colon is tried first, then the ASCII one; any other character after the label
    // means the line is not labelled.
    if (startsWith(rest, kColon)) return rest.substr(kColon.size());
    if (startsWith(rest, ":")) return rest.substr(1);
    return std::nullopt;
}

// A header value without the "#" comment some programs put after it: "#"
// at the start or after a blank begins a comment ("player#1" keeps its "#").
std::string_view withoutComment(std::string_view value) {
    constexpr std::string_view kWide = "　";
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '#') continue;
        // A "#" counts as a comment start at the beginning, or after a space, tab or full-width
        // space. Example: "名前 #1" gives "名前", while "player#1" stays whole.
        const bool afterBlank = i == 0 || value[i - 1] == ' ' || value[i - 1] == '\t' ||
                                (i >= kWide.size() && value.substr(i - kWide.size(), kWide.size()) == kWide);
        if (afterBlank) return trim(value.substr(0, i));
    }
    return trim(value);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads an unsigned decimal at s[i..]; false when there is no digit.
bool readNumber(std::string_view s, std::size_t& i, int& value) {
    if (i >= s.size() || !isDigit(s[i])) return false;
    long v = 0;
    while (i < s.size() && isDigit(s[i])) {
        // Digits past the cap are still consumed, but v stops growing at 99999999 * 10 + 9 at
        // most, so the value always fits an int.
        if (v < 100000000) v = v * 10 + (s[i] - '0');
        ++i;
    }
    value = static_cast<int>(v);
    return true;
}

// --- Move lines -----------------------------------------------------------

// The code point of the UTF-8 character at s[i] and its length; 0 and 0 at the end.
char32_t codePointAt(std::string_view s, std::size_t i, std::size_t& length) {
    length = 0;
    if (i >= s.size()) return 0;
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    // The lead byte alone decides the length.
    std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // A sequence cut off by the end of the string is taken as one byte, with the byte value as its
    // code point.
    if (i + n > s.size()) n = 1;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    // Each continuation byte adds its low six bits.
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (b(i + k) & 0x3F);
    length = n;
    return cp;
}

char32_t codePointOf(std::string_view utf8) {
    std::size_t length = 0;
    return codePointAt(utf8, 0, length);
}

// Code points of the names the move text is made of, built once from the name tables.
struct Names {
    char32_t digits[10] = {};
    char32_t ranks[9] = {};
    char32_t pieces[16] = {};
    char32_t promoted = 0;  // 成
    char32_t same = 0;      // 同
    char32_t drop = 0;      // 打
    char32_t notPromoted = 0;  // 不 (of 不成)
    char32_t unpromoted = 0;   // 生
    struct Alias {
        char32_t cp;
        int kind;
    } aliases[4] = {};

    // The piece names are indexed by kind, kPawn..kHorse; the digits by value, 1..9.
    Names() {
        for (int d = 1; d <= 9; ++d) digits[d] = codePointOf(fullWidthDigit(d));
        for (int r = 0; r < 9; ++r) ranks[r] = codePointOf(rankName(r));
        for (int k = kPawn; k <= kHorse; ++k) pieces[k] = codePointOf(pieceName(k));
        promoted = codePointOf("成");
        same = codePointOf("同");
        drop = codePointOf("打");
        notPromoted = codePointOf("不");
        unpromoted = codePointOf("生");
        // Names other programs write for the same pieces.
        aliases[0] = {codePointOf("竜"), kDragon};
        aliases[1] = {codePointOf("杏"), kProLance};
        aliases[2] = {codePointOf("圭"), kProKnight};
        aliases[3] = {codePointOf("全"), kProSilver};
    }
};

// Built once at static initialization, before any record is read.
const Names kNames;
const Names& names() { return kNames; }

struct Cursor {
    std::string_view s;
    std::size_t i = 0;

    char32_t peek(std::size_t& length) const { return codePointAt(s, i, length); }
    char32_t peek() const {
        std::size_t length = 0;
        return codePointAt(s, i, length);
    }
    bool takeChar(char32_t cp) {
        std::size_t length = 0;
        // At the end of the string the length is 0, so nothing matches there.
        if (codePointAt(s, i, length) != cp || length == 0) return false;
        i += length;
        return true;
    }
    bool take(std::string_view token) {
        if (s.substr(i, token.size()) != token) return false;
        i += token.size();
        return true;
    }
    void skipBlanks() {
        constexpr std::string_view kWideSpace = "　";
        for (;;) {
            if (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
                ++i;
            else if (s.substr(i, kWideSpace.size()) == kWideSpace)
                i += kWideSpace.size();
            else
                break;
        }
    }
    bool atEnd() const { return i >= s.size(); }
};

// A full-width (or ASCII) digit 1..9.
int takeDigit(Cursor& c) {
    std::size_t length = 0;
    const char32_t cp = c.peek(length);
    int d = 0;
    // ASCII digits are accepted directly; full-width ones through the name table.
    if (cp >= U'1' && cp <= U'9') {
        d = static_cast<int>(cp - U'0');
    } else {
        for (int k = 1; k <= 9 && !d; ++k)
            if (names().digits[k] == cp) d = k;
    }
    if (d) c.i += length;
    return d;
}

int takeRank(Cursor& c) {
    std::size_t length = 0;
    const char32_t cp = c.peek(length);
    for (int r = 0; r < 9; ++r)
        if (names().ranks[r] == cp) {
            c.i += length;
            return r + 1;
        }
    return 0;
}

int takePiece(Cursor& c) {
    const Names& n = names();
    std::size_t length = 0;
    const char32_t cp = c.peek(length);
    // When 成 is followed by 香, 桂 or 銀, the pair is one promoted piece, its kind raised by
    // kPromoteStep. 成 before anything else is no piece, and the cursor stays where it was.
    if (cp == n.promoted) {
        // 成香, 成桂, 成銀: 成 here is part of the name, not a promotion.
        std::size_t second = 0;
        const char32_t next = codePointAt(c.s, c.i + length, second);
        for (int k = kLance; k <= kSilver; ++k)
            if (next == n.pieces[k]) {
                c.i += length + second;
                return k + kPromoteStep;
            }
        return kEmpty;
    }
    for (int k = kPawn; k <= kHorse; ++k)
        if (n.pieces[k] == cp) {
            c.i += length;
            return k;
        }
    for (const auto& a : n.aliases)
        if (a.cp == cp) {
            c.i += length;
            return a.kind;
        }
    return kEmpty;
}

// Words that end the moves of a record in place of a move.
constexpr std::string_view kEndWords[] = {"投了",     "千日手",   "中断",     "持将棋", "詰み",   "切れ負け",
                                          "反則勝ち", "反則負け", "入玉勝ち", "不詰",   "不戦勝", "不戦敗",
                                          "封じ手",   "引き分け", "Time-up"};

// The move part of a line (after the move number): parses it and hands it to
// the checker, which appends it when it fits.
std::optional<KifFault> readMove(Cursor& c, reading::MoveChecker& checker, const std::vector<RecordEntry>& moves) {
    int tx = 0;
    int ty = 0;
    // 1. Destination.
    const Names& nm = names();
    // 同 reuses the previous move's destination, so it cannot open the record.
    if (c.takeChar(nm.same)) {
        if (moves.empty()) return KifFault::kSameOnFirstMove;
        tx = moves.back().move.toX();
        ty = moves.back().move.toY();
        c.skipBlanks();
    } else {
        const int file = takeDigit(c);
        const int rank = file ? takeRank(c) : 0;
        if (!file || !rank) return KifFault::kBadDestination;
        // Files run 9..1 from left to right and ranks 1..9 from top to bottom. Example: "７六" gives
        // x = 9 - 7 = 2 and y = 5.
        tx = 9 - file;
        ty = rank - 1;
    }
    // 2. Piece.
    const int kind = takePiece(c);
    if (kind == kEmpty) return KifFault::kUnknownPiece;
    // 3. A drop.
    if (c.takeChar(nm.drop)) {
        // Only unpromoted kinds (kGold at most) can be dropped.
        if (kind > kGold) return KifFault::kNotInHand;
        return checker.drop(tx, ty, kind);
    }
    bool promote = false;
    // 成 marks a promotion. 不成 (不 with or without 成) and 生 both mean no promotion; the promotion
    // word may also be absent.
    if (c.takeChar(nm.promoted)) {
        promote = true;
    } else if (c.takeChar(nm.notPromoted)) {
        c.takeChar(nm.promoted);
    } else {
        c.takeChar(nm.unpromoted);
    }
    // 4. The source in ASCII digits.
    int digits = 0;
    // The source is two ASCII digits, file then rank. Example: "(77)" gives x = 9 - 7 = 2 and y =
    // 7 - 1 = 6. Rank 0 and values outside 11..99 are refused.
    if (!c.take("(") || !readNumber(c.s, c.i, digits) || !c.take(")") || digits < 11 || digits > 99 ||
        digits % 10 == 0)
        return KifFault::kBadSource;
    return checker.boardMove(9 - digits / 10, digits % 10 - 1, tx, ty, kind, promote);
}

// "( m:ss/hh:mm:ss)" after the move; missing parts count 0.
void readTimes(Cursor& c, reading::MoveChecker& checker) {
    c.skipBlanks();
    int minutes = 0;
    int seconds = 0;
    int hours = 0;
    int totalMinutes = 0;
    int totalSeconds = 0;
    if (c.take("(")) {
        c.skipBlanks();
        readNumber(c.s, c.i, minutes);
        if (c.take(":")) readNumber(c.s, c.i, seconds);
        if (c.take("/")) {
            c.skipBlanks();
            readNumber(c.s, c.i, hours);
            if (c.take(":")) readNumber(c.s, c.i, totalMinutes);
            if (c.take(":")) readNumber(c.s, c.i, totalSeconds);
        }
    }
    // Clamps to 2000000000 so huge times still fit the 32-bit fields.
    auto clampSeconds = [](long v) { return static_cast<std::int32_t>(v > 2000000000 ? 2000000000 : v); };
    // The checker has already appended the move, so the times go into that last entry.
    RecordEntry& e = checker.last();
    e.seconds = clampSeconds(long(minutes) * 60 + seconds);
    e.total = clampSeconds(long(hours) * 3600 + long(totalMinutes) * 60 + totalSeconds);
    if (e.total == 0) {
        // Files without totals: carry the side's total from its move before.
        e.total = checker.nextNumber() > 3 ? checker.previousTotal() : e.seconds;
    }
}

// "  12 ..." : the move number of a move line, or nothing.
bool takeMoveNumber(Cursor& c) {
    c.skipBlanks();
    int n = 0;
    if (!readNumber(c.s, c.i, n)) return false;
    const std::size_t before = c.i;
    c.skipBlanks();
    // A number counts as a move number only when a blank or the end of the line follows it. "7六歩"
    // right after a number therefore does not pass as a move number on its own.
    return c.i > before || c.atEnd();
}

// --- Position diagrams ------------------------------------------------------

// Piece characters of a diagram cell: promoted pieces have one character each.
int diagramKind(char32_t cp) {
    const Names& n = names();
    for (int k = kPawn; k <= kHorse; ++k)
        if (n.pieces[k] == cp) return k;
    for (const auto& a : n.aliases)
        if (a.cp == cp) return a.kind;
    return kEmpty;
}

constexpr std::string_view kNumerals[] = {"", "一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};

// A count after a hand piece: kanji ("十八", "四"), or digits of either width; 1 when none.
int takeCount(Cursor& c) {
    int n = 0;
    bool any = false;
    for (;;) {
        bool matched = false;
        for (int v = 1; v <= 10; ++v)
            if (c.take(kNumerals[v])) {
                // 十 alone gives 10, and 十 after a digit multiplies (二十 gives 20). A digit after a
                // round tens value adds: in "十八", 十 gives 10 and 八 then gives 10 + 8 = 18. Other
                // digits append in decimal.
                n = v == 10 ? (n == 0 ? 10 : n * 10) : (n >= 10 && n % 10 == 0 ? n + v : n * 10 + v);
                matched = any = true;
                break;
            }
        if (matched) continue;
        std::size_t length = 0;
        const char32_t cp = c.peek(length);
        if (cp >= U'0' && cp <= U'9') {
            n = n * 10 + static_cast<int>(cp - U'0');
        } else if (cp >= U'０' && cp <= U'９') {
            n = n * 10 + static_cast<int>(cp - U'０');
        } else {
            break;
        }
        c.i += length;
        any = true;
        // A digit count above 99 is refused at once with -1.
        if (n > 99) return -1;
    }
    // A piece with no count after it stands for one piece.
    return any ? n : 1;
}

// The diagram of a record: both hands, nine board rows, the seat to move.
struct Diagram {
    bool seen = false;
    BoardDiagram board;
    bool rows[9] = {};
    int nextRow = 0;
    Hand hands[2];
    bool remainder[2] = {};  // "残りの駒全部": the hand holds every piece left over
    std::optional<int> seatToMove;

    enum class Line { kNot, kTaken, kBad };

    Line read(std::string_view line) {
        const std::string_view body = trim(line);
        // Hands.
        constexpr std::string_view kHandLabels[4] = {"先手の持駒", "下手の持駒", "後手の持駒", "上手の持駒"};
        // Labels 0 and 1 belong to seat 0 and labels 2 and 3 to seat 1, hence i / 2.
        for (int i = 0; i < 4; ++i)
            if (auto v = labelled(body, kHandLabels[i])) {
                seen = true;
                return readHand(withoutComment(*v), i / 2) ? Line::kTaken : Line::kBad;
            }
        if (body == "先手番" || body == "下手番") {
            seatToMove = 0;
            return Line::kTaken;
        }
        if (body == "後手番" || body == "上手番") {
            seatToMove = 1;
            return Line::kTaken;
        }
        // Border lines and the file-number line mark a diagram but carry no pieces.
        if (startsWith(body, "+-") || startsWith(body, "＋")) {
            seen = true;
            return Line::kTaken;
        }
        if (startsWith(body, "９") && body.find("１") != std::string_view::npos) {  // the file numbers
            seen = true;
            return Line::kTaken;
        }
        // The raw line is checked, not the trimmed one, so a row must start with its bar.
        if (startsWith(line, "|") || startsWith(line, "｜")) {
            seen = true;
            return readRow(line) ? Line::kTaken : Line::kBad;
        }
        return Line::kNot;
    }

    bool readHand(std::string_view v, int seat) {
        Hand& hand = hands[seat];
        hand.clear();
        // An empty value or "なし" leaves the hand empty.
        if (v.empty() || v == "なし") return true;
        // The actual pieces are filled in later by position(), once the whole board is known.
        if (startsWith(v, "残り")) {
            remainder[seat] = true;
            return true;
        }
        Cursor c{v};
        for (;;) {
            c.skipBlanks();
            if (c.atEnd()) return true;
            std::size_t length = 0;
            const int kind = diagramKind(c.peek(length));
            // Only unpromoted kinds that can be held (kPawn..kGold) are accepted.
            if (kind < kPawn || kind > kGold) return false;
            c.i += length;
            const int count = takeCount(c);
            // A count above the number of pieces of that kind in a set is refused.
            if (count < 0 || count > piecesInSet(kind)) return false;
            for (int k = 0; k < count; ++k) hand.add(kind);
        }
    }

    bool readRow(std::string_view line) {
        Cursor c{line};
        std::size_t length = 0;
        c.peek(length);
        // The opening bar is skipped whatever the character is.
        c.i += length;  // the opening bar
        PieceByte cells[9] = {};
        for (int x = 0; x < 9; ++x) {
            // Each cell is two characters: a side prefix ("v", "V" or "ｖ" for the second side,
            // anything else for the first), then the piece, or ・ for an empty cell.
            const char32_t prefix = c.peek(length);
            if (length == 0) return false;
            c.i += length;
            const char32_t piece = c.peek(length);
            if (length == 0) return false;
            c.i += length;
            if (piece == U'・') continue;
            const int kind = diagramKind(piece);
            if (kind == kEmpty) return false;
            const int side = (prefix == U'v' || prefix == U'V' || prefix == U'ｖ') ? 1 : 0;
            cells[x] = makePiece(kind, side);
        }
        // The rank after the closing bar, when there is one, names the row.
        c.peek(length);
        if (length == 0) return false;
        c.i += length;
        int y = nextRow;
        // A rank after the closing bar names the row. Without one, the row after the previous row
        // is used. A row out of range or read twice is refused.
        if (const int rank = takeRank(c)) y = rank - 1;
        if (y < 0 || y > 8 || rows[y]) return false;
        rows[y] = true;
        nextRow = y + 1;
        for (int x = 0; x < 9; ++x)
            if (cells[x]) {
                PieceByte p = cells[x];
                // Kings are named by their seat: 玉 for the first, 王 for the second.
                if (isKing(kindOf(p))) p = makePiece(sideOf(p) == 0 ? kKingGyoku : kKingOu, sideOf(p));
                board.put(x, y, p);
            }
        return true;
    }

    bool complete() const {
        for (bool r : rows)
            if (!r) return false;
        return true;
    }

    StartPosition position(int handicap) const {
        StartPosition s;
        s.board = board;
        s.hands[0] = hands[0];
        s.hands[1] = hands[1];
        for (int seat = 0; seat < 2; ++seat)
            if (remainder[seat]) giveRemainingPieces(s, seat);
        // Without a line naming the seat to move, the handicap giver moves first.
        s.sideToMove = seatToMove.value_or(handicap > 0 && handicap < kNamedHandicaps ? 1 : 0);
        return s;
    }
};

// Kanji count of a hand piece: "" for one, "二" .. "十八".
std::string countText(int n) {
    if (n <= 1) return "";
    if (n <= 10) return std::string(kNumerals[n]);
    // Counts 11..18 are 十 followed by the unit, so 18 gives "十八".
    return std::string(kNumerals[10]) + std::string(kNumerals[n % 10]);
}

std::string handText(const Hand& hand) {
    // Pieces are listed from rook down to pawn, each followed by a full-width space.
    constexpr int kOrder[] = {kRook, kBishop, kGold, kSilver, kKnight, kLance, kPawn};
    std::string out;
    for (int kind : kOrder) {
        const int n = hand.count(kind);
        if (n == 0) continue;
        out += pieceName(kind);
        out += countText(n);
        out += "　";
    }
    return out.empty() ? "なし" : out;
}

// One character per piece on a diagram; promoted pieces in their short forms.
std::string_view diagramName(int kind) {
    switch (kind) {
        case kProLance: return "杏";
        case kProKnight: return "圭";
        case kProSilver: return "全";
        default: return pieceName(kind);
    }
}

template <typename Line>
void writeDiagram(const StartPosition& s, Line&& line) {
    line("後手の持駒：" + handText(s.hands[1]));
    line("  ９ ８ ７ ６ ５ ４ ３ ２ １");
    line("+---------------------------+");
    for (int y = 0; y < kBoardSize; ++y) {
        std::string row = "|";
        for (int x = 0; x < kBoardSize; ++x) {
            const PieceByte p = s.board.piece(x, y);
            if (kindOf(p) == kEmpty) {
                row += " ・";
            } else {
                // The first side gets a space, so every cell is two characters, as readRow
                // expects.
                row += sideOf(p) ? "v" : " ";
                row += diagramName(kindOf(p));
            }
        }
        row += "|";
        row += rankName(y);
        line(row);
    }
    line("+---------------------------+");
    line("先手の持駒：" + handText(s.hands[0]));
    // No line is written when the first seat moves, which is also what Diagram reads as its
    // default.
    if (s.sideToMove == 1) line("後手番");
}

}  // namespace

std::string formatStartTime(const DateTime& t) {
    constexpr std::string_view kWeekdays[7] = {"日", "月", "火", "水", "木", "金", "土"};
    char date[32];
    char time[32];
    std::snprintf(date, sizeof date, "%04d/%02d/%02d", t.year, t.month, t.day);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return std::string(date) + "(" + std::string(kWeekdays[weekdayOf(t)]) + ") " + time;
}

std::string proposedFileName(const DateTime& t) {
    char name[48];
    // The year has two digits, then the day and the month without padding, then hour and minute
    // with two digits each.
    std::snprintf(name, sizeof name, "%02d%d%d_%02d%02d.kif", t.year % 100, t.day, t.month, t.hour, t.minute);
    return name;
}

std::string_view firstSeatLabel(int handicap) {
    // The even game and a start position of its own use 先手/後手; named handicaps use 下手/上手.
    return handicap == 0 || handicap == kOtherHandicap ? "先手" : "下手";
}
std::string_view secondSeatLabel(int handicap) {
    return handicap == 0 || handicap == kOtherHandicap ? "後手" : "上手";
}

std::string_view describe(KifFault fault) {
    switch (fault) {
        case KifFault::kBadDestination: return "移動先が読めません";
        case KifFault::kSameOnFirstMove: return "最初の指し手に「同」は使えません";
        case KifFault::kUnknownPiece: return "駒の名前が読めません";
        case KifFault::kBadSource: return "移動元にその駒がありません";
        case KifFault::kNotInHand: return "持駒にない駒を打っています";
        case KifFault::kIllegalMove: return "その駒はそこへ動けません";
        case KifFault::kCapturesKing: return "玉を取る手です";
        case KifFault::kUnknownHandicap: return "この手合割には対応していません";
        case KifFault::kBoardDiagram: return "局面図が読めません";
        case KifFault::kImpossiblePosition: return "局面図の駒の数が正しくありません";
        case KifFault::kWrongSide: return "手番でない側の指し手です";
        case KifFault::kUnreadableLine: return "棋譜の行として読めません";
        case KifFault::kNotARecord: return "棋譜ファイルではありません";
    }
    return "";
}

KifEncoding detectEncoding(std::string_view fileName, std::string_view bytes) {
    auto endsWith = [](std::string_view s, std::string_view suffix) {
        if (s.size() < suffix.size()) return false;
        for (std::size_t i = 0; i < suffix.size(); ++i) {
            char a = s[s.size() - suffix.size() + i];
            if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
            if (a != suffix[i]) return false;
        }
        return true;
    };
    // The ".kifu" suffix is matched case-insensitively. It, or a byte-order mark, means UTF-8.
    // Otherwise pure ASCII is taken as Shift-JIS, and non-ASCII bytes are taken as UTF-8 only when
    // they are valid UTF-8.
    if (endsWith(fileName, ".kifu")) return KifEncoding::kUtf8;
    if (startsWith(bytes, "\xEF\xBB\xBF")) return KifEncoding::kUtf8;
    bool ascii = true;
    for (char ch : bytes)
        if (static_cast<unsigned char>(ch) >= 0x80) {
            ascii = false;
            break;
        }
    if (!ascii && sjis::isValidUtf8(bytes)) return KifEncoding::kUtf8;
    return KifEncoding::kShiftJis;
}

KifRecord readKif(std::string_view bytes, KifEncoding encoding) {
    KifRecord record;
    // With no file name, only the bytes decide.
    if (encoding == KifEncoding::kAuto) encoding = detectEncoding("", bytes);
    std::string text;
    if (encoding == KifEncoding::kUtf8) {
        // The three-byte UTF-8 byte-order mark is dropped.
        if (startsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
        // Invalid sequences are replaced, so that later steps see UTF-8 only.
        text = sjis::isValidUtf8(bytes) ? std::string(bytes) : sjis::toUtf8(sjis::fromUtf8(bytes));
    } else {
        text = sjis::toUtf8(bytes);
    }
    const std::vector<std::string_view> lines = splitLines(text);

    auto fail = [&record](std::size_t index, std::string_view line, KifFault fault, int move = 0) {
        // KifError line numbers count from 1.
        record.error = KifError{static_cast<int>(index) + 1, move, std::string(line), fault};
    };

    // Header. A file none of whose lines looks like a record (a picture, a text
    // file opened by mistake) is refused rather than read as an empty game.
    std::size_t i = 0;
    bool looksLikeRecord = false;
    std::optional<std::size_t> firstText;
    std::optional<std::size_t> handicapLine;
    std::optional<std::size_t> diagramLine;
    Diagram diagram;
    for (; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        // The column line ends the header, and i moves past it so the move loop starts on the next
        // line.
        if (startsWith(line, "手数") && line.find("指手") != std::string_view::npos) {
            looksLikeRecord = true;
            ++i;
            break;
        }
        Cursor probe{line};
        // Here i is not advanced, so the move loop reads this first move line itself.
        if (takeMoveNumber(probe) && !probe.atEnd()) {  // moves without a column line
            looksLikeRecord = true;
            break;
        }
        const std::string_view body = trim(line);
        if (!body.empty() && !firstText) firstText = i;
        // A full-width colon, or a line starting with "#", "*" or "&", is enough to accept the
        // bytes as a record.
        if (line.find("：") != std::string_view::npos ||
            (!body.empty() && (body[0] == '#' || body[0] == '*' || body[0] == '&')))
            looksLikeRecord = true;
        // Diagram lines are tried before header labels; a line taken by the diagram is not read
        // again as a label.
        switch (diagram.read(line)) {
            case Diagram::Line::kTaken:
                // The first diagram line is remembered for errors about the diagram as a whole.
                if (!diagramLine && diagram.seen) diagramLine = i;
                continue;
            case Diagram::Line::kBad:
                fail(i, line, KifFault::kBoardDiagram);
                return record;
            case Diagram::Line::kNot:
                break;
        }
        if (auto v = labelled(line, "開始日時")) {
            if (auto t = parseStartTime(withoutComment(*v))) record.header.startTime = t;
        } else if (auto h = labelled(line, "手合割")) {
            const int handicap = handicapIndex(withoutComment(*h));
            if (handicap < 0) {
                fail(i, line, KifFault::kUnknownHandicap);
                return record;
            }
            record.header.handicap = handicap;
            handicapLine = i;
        } else if (auto b = labelled(line, "先手") ? labelled(line, "先手") : labelled(line, "下手")) {
            record.header.blackName = std::string(withoutComment(*b));
        } else if (auto w = labelled(line, "後手") ? labelled(line, "後手") : labelled(line, "上手")) {
            record.header.whiteName = std::string(withoutComment(*w));
        }
    }

    // Only a file with some text and nothing record-like is refused; an all-blank file reads as an
    // empty game.
    if (!looksLikeRecord && firstText) {
        fail(*firstText, lines[*firstText], KifFault::kNotARecord);
        return record;
    }

    // The start: a diagram wins over the 手合割; a diagram of a named
    // handicap's set-up is that handicap.
    StartPosition start = handicapStart(record.header.handicap);
    if (diagram.seen) {
        if (!diagram.complete()) {
            // A diagram missing any of the nine rows is refused.
            fail(*diagramLine, lines[*diagramLine], KifFault::kBoardDiagram);
            return record;
        }
        start = diagram.position(record.header.handicap);
        if (checkStart(start) != StartFault::kNone) {
            fail(*diagramLine, lines[*diagramLine], KifFault::kImpossiblePosition);
            return record;
        }
        // When the diagram matches a named handicap's set-up, the header keeps just that handicap
        // number and no start.
        const int named = namedHandicapOf(start);
        if (named >= 0) {
            record.header.handicap = named;
        } else {
            record.header.handicap = kOtherHandicap;
            record.header.start = start;
        }
    } else if (record.header.handicap == kOtherHandicap) {
        // handicapLine is set here, because only a 手合割 line can make the handicap kOtherHandicap
        // before this point.
        fail(*handicapLine, lines[*handicapLine], KifFault::kBoardDiagram);
        record.header.handicap = 0;
        return record;
    }

    reading::MoveChecker checker(record.moves);
    checker.start(start);
    record.moves.reserve(lines.size() - i);

    for (; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::string_view body = trim(line);
        // Blank lines and comment lines ("*", "&", "#") between moves are skipped.
        if (body.empty() || body[0] == '*' || body[0] == '&' || body[0] == '#') continue;
        if (startsWith(body, "変化")) break;  // branches follow the main line
        if (startsWith(body, "まで")) {
            // The "まで…" summary line becomes the result and ends the moves.
            record.result = std::string(body);
            break;
        }
        Cursor c{line};
        if (!takeMoveNumber(c)) {
            // A line without a move number stops reading. The fault carries the number the next
            // move would have had.
            fail(i, line, KifFault::kUnreadableLine, checker.nextNumber());
            break;
        }
        bool ended = false;
        {
            // Move texts begin with a file digit or 同; anything else may end the moves.
            Cursor probe = c;
            // End words are looked for only when the text does not begin with a file digit or 同.
            if (!takeDigit(probe) && probe.peek() != names().same)
                for (std::string_view word : kEndWords)
                    if (startsWith(line.substr(c.i), word)) {
                        record.result = std::string(word);
                        ended = true;
                        break;
                    }
        }
        if (ended) break;
        const int side = checker.sideToMove();
        const int number = checker.nextNumber();
        if (auto fault = readMove(c, checker, record.moves)) {
            if (*fault == KifFault::kCapturesKing) {
                // The other side left its king in check (a foul) and the king
                // was taken, as one server records it: the game ended after
                // the move before.
                const int seat = side;
                record.result = "まで" + std::to_string(number - 1) + "手で" +
                                std::string(seat == 0 ? firstSeatLabel(record.header.handicap)
                                                      : secondSeatLabel(record.header.handicap)) +
                                "の反則勝ち";
                break;
            }
            fail(i, line, *fault, number);
            break;
        }
        // Times are read only after the move was appended, since readTimes writes into the
        // checker's last entry.
        readTimes(c, checker);
    }
    return record;
}

std::string writeKif(const KifHeader& header, std::string_view filePath, const std::vector<RecordEntry>& moves,
                     bool rotate) {
    std::string out;
    auto line = [&out](std::string_view utf8) {
        // Each line is converted to Shift-JIS and ends with CRLF.
        out += sjis::fromUtf8(utf8);
        out += "\r\n";
    };
    line(kTitleLine);
    line("# ファイル名：" + std::string(filePath));
    // A missing start time is written as a default-constructed DateTime.
    line("開始日時：" + formatStartTime(header.startTime.value_or(DateTime{})));
    line("手合割：" + std::string(handicapName(header.handicap)));
    line(std::string(firstSeatLabel(header.handicap)) + "：" + header.blackName);
    line(std::string(secondSeatLabel(header.handicap)) + "：" + header.whiteName);
    // The diagram is written only for a start position of its own; named handicaps are given by
    // 手合割 alone.
    if (header.handicap == kOtherHandicap && header.start) writeDiagram(*header.start, line);
    line(kColumnLine);
    MoveWord previous;
    for (std::size_t k = 0; k < moves.size(); ++k) {
        const RecordEntry& e = moves[k];
        const int n = static_cast<int>(k) + 1;
        char number[16];
        char times[64];
        std::snprintf(number, sizeof number, "%4d ", n);
        // Negative times are written as 0.
        const long seconds = e.seconds < 0 ? 0 : e.seconds;
        const long total = e.total < 0 ? 0 : e.total;
        // %.2ld pads to two digits. Example: 75 s and a total of 3725 s give " ( 1:15/01:02:05)".
        std::snprintf(times, sizeof times, " (%2ld:%.2ld/%.2ld:%.2ld:%.2ld)", seconds / 60, seconds % 60, total / 3600,
                      total % 3600 / 60, total % 60);
        // The previous move is passed so the text can use 同, and rotate turns the words for a
        // flipped board.
        line(number + recordFileText(e.move, n, previous, rotate) + times);
        previous = e.move;
    }
    return out;
}

}  // namespace shogi
