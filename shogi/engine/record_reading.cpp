/*
 * Provides the helpers the KIF and CSA readers share: line splitting, trimming and start-time
 * parsing. It also provides MoveChecker, which keeps a Position and the caller's vector of entries
 * in step. boardMove and drop check a move named by a file against the position for the side to
 * move. A move that passes is applied with Position::replay and appended, and the caller then
 * fills in its times through last().
 */
#include "shogi/engine/record_reading.h"

namespace shogi::reading {

namespace {

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads an unsigned decimal at s[i..]; false when there is no digit.
bool readNumber(std::string_view s, std::size_t& i, int& value) {
    // Every digit is consumed, but accumulation stops once the value reaches 100000000, so
    // overlong numbers cannot overflow. Example: "123456789012" gives 123456789, and i ends after
    // the last digit.
    if (i >= s.size() || !isDigit(s[i])) return false;
    long v = 0;
    while (i < s.size() && isDigit(s[i])) {
        if (v < 100000000) v = v * 10 + (s[i] - '0');
        ++i;
    }
    value = static_cast<int>(v);
    return true;
}

}  // namespace

// A CR directly followed by LF ends one line, not two. A text that ends with a line break adds no
// empty last line. Example: "a\r\n\nb" gives "a", "" and "b"; "a\n" gives only "a".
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

// The full-width space is matched as its whole UTF-8 byte sequence, so other multibyte characters
// are never split.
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

// The weekday text between the parentheses is skipped unread. The day is checked only against
// 1..31, whatever the month. Hour, minute and second are range-checked only when a time follows;
// when it does not, they keep the values DateTime gives them.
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

void MoveChecker::start(const StartPosition& start) {
    position_.setUp(start, false);
    firstMover_ = start.sideToMove & 1;
}

// Moves alternate, so the mover is the first mover for an even count of accepted moves and the
// other side for an odd count.
int MoveChecker::sideToMove() const { return firstMover_ ^ static_cast<int>(moves_.size() & 1); }

// The move accepted last is at count - 1 and the same side's previous move is at count - 3.
// Example: with 5 moves, the total of move 3 is returned.
std::int32_t MoveChecker::previousTotal() const {
    const std::size_t count = moves_.size();
    return count >= 3 ? moves_[count - 3].total : 0;
}

std::optional<KifFault> MoveChecker::boardMove(int fx, int fy, int tx, int ty, int kind, bool promote) {
    const int side = sideToMove();
    if (!onBoard(tx, ty)) return KifFault::kBadDestination;
    if (!onBoard(fx, fy)) return KifFault::kBadSource;
    // Either king name is replaced by the mover's own king (玉 for side 0, 王 for side 1), so the
    // board comparison below finds it.
    if (isKing(kind)) kind = side == 0 ? kKingGyoku : kKingOu;
    const PieceByte piece = makePiece(kind, side);
    const Board& board = position_.board();
    if (board.piece(fx, fy) != piece) return KifFault::kBadSource;
    if (!position_.destinations(fx, fy).has(tx, ty)) return KifFault::kIllegalMove;
    const Promotion p = Position::promotionTest(fy, ty, piece);
    if (promote && p == Promotion::kNever) return KifFault::kIllegalMove;
    if (!promote && p == Promotion::kForced) return KifFault::kIllegalMove;
    const PieceByte target = board.piece(tx, ty);
    // Destinations never hold an own piece: this is the other side's king.
    if (isKing(kindOf(target))) return KifFault::kCapturesKing;
    MoveWord m = MoveWord::boardMove(fx, fy, tx, ty, piece, target);
    if (promote) m = m.withPromotion();
    accept(m);
    return std::nullopt;
}

std::optional<KifFault> MoveChecker::drop(int tx, int ty, int kind) {
    const int side = sideToMove();
    if (!onBoard(tx, ty)) return KifFault::kBadDestination;
    if (kind < kPawn || kind > kGold || position_.hand(side).count(kind) == 0) return KifFault::kNotInHand;
    // A record keeps what was played: a second pawn in a file or a pawn-drop
    // mate is a lost game, not an unreadable file. Only cells that are taken
    // or ranks the piece could never leave make a drop impossible.
    if (position_.board().occupied(tx, ty)) return KifFault::kIllegalMove;
    // row counts ranks from the mover's far edge. A side 1 pawn on ty = 8 gives row 0 and is
    // refused; a knight needs row 2 or more.
    const int row = side == 0 ? ty : 8 - ty;
    if ((kind == kPawn || kind == kLance) && row < 1) return KifFault::kIllegalMove;
    if (kind == kKnight && row < 2) return KifFault::kIllegalMove;
    accept(MoveWord::drop(tx, ty, makePiece(kind, side)));
    return std::nullopt;
}

// The entry starts with zero times and no check flag, which the caller sets through last(). The
// result of replay is not tested, because boardMove and drop have already checked the move.
void MoveChecker::accept(MoveWord m) {
    RecordEntry e;
    e.move = m;
    position_.replay(m);
    moves_.push_back(e);
}

}  // namespace shogi::reading
