#include "shogi/engine/kif.h"

#include <chrono>
#include <cstdio>

#include "shared/text/sjis.h"
#include "shogi/engine/notation.h"
#include "shogi/engine/position.h"

namespace shogi {

namespace {

constexpr std::string_view kTitleLine = "# ----  将棋 棋譜ファイル  ----";
constexpr std::string_view kColumnLine = "手数----指手---------消費時間--";
constexpr std::string_view kColon = "：";

int weekdayOf(const DateTime& t) {
    using namespace std::chrono;
    const year_month_day ymd{year{t.year}, month{static_cast<unsigned>(t.month)},
                             day{static_cast<unsigned>(t.day)}};
    if (!ymd.ok()) return 0;
    return static_cast<int>(weekday{sys_days{ymd}}.c_encoding());
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Removes ASCII blanks, tabs and full-width spaces at both ends.
std::string_view trim(std::string_view s) {
    constexpr std::string_view kWide = "　";
    for (;;) {
        if (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
            s.remove_prefix(1);
        else if (startsWith(s, kWide))
            s.remove_prefix(kWide.size());
        else
            break;
    }
    for (;;) {
        if (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
            s.remove_suffix(1);
        else if (s.size() >= kWide.size() && s.substr(s.size() - kWide.size()) == kWide)
            s.remove_suffix(kWide.size());
        else
            break;
    }
    return s;
}

// The value after the label's colon (full-width or ASCII), or nothing when the
// line is not "label：value".
std::optional<std::string_view> labelled(std::string_view line, std::string_view label) {
    if (!startsWith(line, label)) return std::nullopt;
    std::string_view rest = line.substr(label.size());
    if (startsWith(rest, kColon)) return rest.substr(kColon.size());
    if (startsWith(rest, ":")) return rest.substr(1);
    return std::nullopt;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads an unsigned decimal at s[i..]; false when there is no digit.
bool readNumber(std::string_view s, std::size_t& i, int& value) {
    if (i >= s.size() || !isDigit(s[i])) return false;
    long v = 0;
    while (i < s.size() && isDigit(s[i])) {
        if (v < 100000000) v = v * 10 + (s[i] - '0');
        ++i;
    }
    value = static_cast<int>(v);
    return true;
}

std::optional<DateTime> parseStartTime(std::string_view v) {
    v = trim(v);
    DateTime t;
    std::size_t i = 0;
    if (!readNumber(v, i, t.year) || i >= v.size() || v[i++] != '/') return std::nullopt;
    if (!readNumber(v, i, t.month) || i >= v.size() || v[i++] != '/') return std::nullopt;
    if (!readNumber(v, i, t.day)) return std::nullopt;
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.year < 1 || t.year > 9999) return std::nullopt;
    // An optional weekday in parentheses, then an optional time.
    if (i < v.size() && v[i] == '(') {
        const std::size_t close = v.find(')', i);
        if (close == std::string_view::npos) return std::nullopt;
        i = close + 1;
    }
    while (i < v.size() && v[i] == ' ') ++i;
    if (i < v.size()) {
        if (!readNumber(v, i, t.hour) || i >= v.size() || v[i++] != ':') return std::nullopt;
        if (!readNumber(v, i, t.minute)) return std::nullopt;
        if (i < v.size() && v[i] == ':') {
            ++i;
            if (!readNumber(v, i, t.second)) return std::nullopt;
        }
        if (t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
    }
    return t;
}

// --- Move lines -----------------------------------------------------------

// The code point of the UTF-8 character at s[i] and its length; 0 and 0 at the end.
char32_t codePointAt(std::string_view s, std::size_t i, std::size_t& length) {
    length = 0;
    if (i >= s.size()) return 0;
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (i + n > s.size()) n = 1;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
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
constexpr std::string_view kEndWords[] = {"投了", "千日手", "中断", "持将棋", "詰み",     "切れ負け", "反則勝ち",
                                          "反則負け", "入玉勝ち", "不詰", "不戦勝", "不戦敗", "Time-up"};

struct MoveReader {
    Position position;
    int firstMover = 0;
    std::vector<RecordEntry>* moves = nullptr;

    // Parses the move part of a line (after the move number). On success
    // appends the move and applies it.
    std::optional<KifFault> read(Cursor& c) {
        const int n = static_cast<int>(moves->size()) + 1;
        const int side = firstMover ^ ((n - 1) & 1);
        int tx = 0;
        int ty = 0;
        // 1. Destination.
        const Names& nm = names();
        if (c.takeChar(nm.same)) {
            if (moves->empty()) return KifFault::kSameOnFirstMove;
            tx = moves->back().move.toX();
            ty = moves->back().move.toY();
            c.skipBlanks();
        } else {
            const int file = takeDigit(c);
            const int rank = file ? takeRank(c) : 0;
            if (!file || !rank) return KifFault::kBadDestination;
            tx = 9 - file;
            ty = rank - 1;
        }
        // 2. Piece; the kings are named by their seat.
        int kind = takePiece(c);
        if (kind == kEmpty) return KifFault::kUnknownPiece;
        if (isKing(kind)) kind = side == 0 ? kKingGyoku : kKingOu;
        const PieceByte piece = makePiece(kind, side);
        const Board& board = position.board();
        // 3. A drop.
        if (c.takeChar(nm.drop)) {
            if (kind > kGold || position.hand(side).count(kind) == 0) return KifFault::kNotInHand;
            if (!dropAllowed(piece, tx, ty)) return KifFault::kIllegalMove;
            return accept(MoveWord::drop(tx, ty, piece), c);
        }
        bool promote = false;
        if (c.takeChar(nm.promoted)) {
            promote = true;
        } else if (c.takeChar(nm.notPromoted)) {
            c.takeChar(nm.promoted);
        } else {
            c.takeChar(nm.unpromoted);
        }
        int fx = 0;
        int fy = 0;
        {
            int digits = 0;
            if (!c.take("(") || !readNumber(c.s, c.i, digits) || !c.take(")") || digits < 11 || digits > 99 ||
                digits % 10 == 0)
                return KifFault::kBadSource;
            fx = 9 - digits / 10;
            fy = digits % 10 - 1;
        }
        if (board.piece(fx, fy) != piece) return KifFault::kBadSource;
        const PieceByte target = board.piece(tx, ty);
        if (isKing(kindOf(target)) && sideOf(target) != side) return KifFault::kCapturesKing;
        if (!position.destinations(fx, fy).has(tx, ty)) return KifFault::kIllegalMove;
        const Promotion p = Position::promotionTest(fy, ty, piece);
        if (promote && p == Promotion::kNever) return KifFault::kIllegalMove;
        if (!promote && p == Promotion::kForced) return KifFault::kIllegalMove;
        MoveWord m = MoveWord::boardMove(fx, fy, tx, ty, piece, target);
        if (promote) m = m.withPromotion();
        return accept(m, c);
    }

    // A record keeps what was played: a second pawn in a file or a pawn-drop
    // mate is a lost game, not an unreadable file. Only cells that are taken
    // or ranks the piece could never leave make a drop impossible.
    bool dropAllowed(PieceByte piece, int tx, int ty) const {
        if (position.board().occupied(tx, ty)) return false;
        const int k = kindOf(piece);
        const int s = sideOf(piece);
        const int row = s == 0 ? ty : 8 - ty;
        if ((k == kPawn || k == kLance) && row < 1) return false;
        if (k == kKnight && row < 2) return false;
        return true;
    }

    std::optional<KifFault> accept(MoveWord m, Cursor& c) {
        RecordEntry e;
        e.move = m;
        readTimes(c, e);
        position.replay(m, false);
        moves->push_back(e);
        return std::nullopt;
    }

    // "( m:ss/hh:mm:ss)" after the move; missing parts count 0.
    void readTimes(Cursor& c, RecordEntry& e) const {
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
        auto clampSeconds = [](long v) { return static_cast<std::int32_t>(v > 2000000000 ? 2000000000 : v); };
        e.seconds = clampSeconds(long(minutes) * 60 + seconds);
        e.total = clampSeconds(long(hours) * 3600 + long(totalMinutes) * 60 + totalSeconds);
        if (e.total == 0) {
            // Files without totals: carry the side's total from its move before.
            const std::size_t count = moves->size();
            e.total = count >= 2 ? (*moves)[count - 2].total : e.seconds;
        }
    }
};

// "  12 ..." : the move number of a move line, or nothing.
bool takeMoveNumber(Cursor& c) {
    c.skipBlanks();
    int n = 0;
    if (!readNumber(c.s, c.i, n)) return false;
    const std::size_t before = c.i;
    c.skipBlanks();
    return c.i > before || c.atEnd();
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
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
    std::snprintf(name, sizeof name, "%02d%d%d_%02d%02d.kif", t.year % 100, t.day, t.month, t.hour, t.minute);
    return name;
}

std::string_view firstSeatLabel(int handicap) { return handicap == 0 ? "先手" : "下手"; }
std::string_view secondSeatLabel(int handicap) { return handicap == 0 ? "後手" : "上手"; }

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
        case KifFault::kBoardDiagram: return "局面図からの棋譜には対応していません";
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
    if (encoding == KifEncoding::kAuto) encoding = detectEncoding("", bytes);
    std::string text;
    if (encoding == KifEncoding::kUtf8) {
        if (startsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
        // Invalid sequences are replaced, so that later steps see UTF-8 only.
        text = sjis::isValidUtf8(bytes) ? std::string(bytes) : sjis::toUtf8(sjis::fromUtf8(bytes));
    } else {
        text = sjis::toUtf8(bytes);
    }
    const std::vector<std::string_view> lines = splitLines(text);

    auto fail = [&record](std::size_t index, std::string_view line, KifFault fault) {
        record.error = KifError{static_cast<int>(index) + 1, std::string(line), fault};
    };

    // Header. A file none of whose lines looks like a record (a picture, a text
    // file opened by mistake) is refused rather than read as an empty game.
    std::size_t i = 0;
    bool looksLikeRecord = false;
    std::optional<std::size_t> firstText;
    for (; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (startsWith(line, "手数") && line.find("指手") != std::string_view::npos) {
            looksLikeRecord = true;
            ++i;
            break;
        }
        Cursor probe{line};
        if (takeMoveNumber(probe) && !probe.atEnd()) {  // moves without a column line
            looksLikeRecord = true;
            break;
        }
        const std::string_view body = trim(line);
        if (!body.empty() && !firstText) firstText = i;
        if (line.find("：") != std::string_view::npos ||
            (!body.empty() && (body[0] == '#' || body[0] == '*' || body[0] == '&')))
            looksLikeRecord = true;
        if (auto v = labelled(line, "開始日時")) {
            if (auto t = parseStartTime(*v)) record.header.startTime = t;
        } else if (auto h = labelled(line, "手合割")) {
            const int handicap = handicapIndex(trim(*h));
            if (handicap < 0) {
                fail(i, line, KifFault::kUnknownHandicap);
                return record;
            }
            record.header.handicap = handicap;
        } else if (auto b = labelled(line, "先手") ? labelled(line, "先手") : labelled(line, "下手")) {
            record.header.blackName = std::string(trim(*b));
        } else if (auto w = labelled(line, "後手") ? labelled(line, "後手") : labelled(line, "上手")) {
            record.header.whiteName = std::string(trim(*w));
        } else if (startsWith(line, "|") || startsWith(line, "｜")) {
            fail(i, line, KifFault::kBoardDiagram);
            return record;
        }
    }

    if (!looksLikeRecord && firstText) {
        fail(*firstText, lines[*firstText], KifFault::kNotARecord);
        return record;
    }

    MoveReader reader;
    reader.position.setUp(record.header.handicap, false);
    reader.firstMover = record.header.handicap == 0 ? 0 : 1;
    reader.moves = &record.moves;
    record.moves.reserve(lines.size() - i);

    for (; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::string_view body = trim(line);
        if (body.empty() || body[0] == '*' || body[0] == '&' || body[0] == '#') continue;
        if (startsWith(body, "変化")) break;  // branches follow the main line
        if (startsWith(body, "まで")) {
            record.result = std::string(body);
            break;
        }
        Cursor c{line};
        if (!takeMoveNumber(c)) {
            fail(i, line, KifFault::kUnreadableLine);
            break;
        }
        bool ended = false;
        {
            // Move texts begin with a file digit or 同; anything else may end the moves.
            Cursor probe = c;
            if (!takeDigit(probe) && probe.peek() != names().same)
                for (std::string_view word : kEndWords)
                    if (startsWith(line.substr(c.i), word)) {
                        record.result = std::string(word);
                        ended = true;
                        break;
                    }
        }
        if (ended) break;
        if (auto fault = reader.read(c)) {
            fail(i, line, *fault);
            break;
        }
    }
    return record;
}

std::string writeKif(const KifHeader& header, std::string_view filePath, const std::vector<RecordEntry>& moves,
                     bool rotate) {
    std::string out;
    auto line = [&out](std::string_view utf8) {
        out += sjis::fromUtf8(utf8);
        out += "\r\n";
    };
    line(kTitleLine);
    line("# ファイル名：" + std::string(filePath));
    line("開始日時：" + formatStartTime(header.startTime.value_or(DateTime{})));
    line("手合割：" + std::string(handicapName(header.handicap)));
    line(std::string(firstSeatLabel(header.handicap)) + "：" + header.blackName);
    line(std::string(secondSeatLabel(header.handicap)) + "：" + header.whiteName);
    line(kColumnLine);
    MoveWord previous;
    for (std::size_t k = 0; k < moves.size(); ++k) {
        const RecordEntry& e = moves[k];
        const int n = static_cast<int>(k) + 1;
        char number[16];
        char times[64];
        std::snprintf(number, sizeof number, "%4d ", n);
        const long seconds = e.seconds < 0 ? 0 : e.seconds;
        const long total = e.total < 0 ? 0 : e.total;
        std::snprintf(times, sizeof times, " (%2ld:%.2ld/%.2ld:%.2ld:%.2ld)", seconds / 60, seconds % 60, total / 3600,
                      total % 3600 / 60, total % 60);
        line(number + recordFileText(e.move, n, previous, rotate) + times);
        previous = e.move;
    }
    return out;
}

}  // namespace shogi
