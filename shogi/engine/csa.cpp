/*
 * Reads a CSA game record into a KifRecord. readCsa turns the bytes into UTF-8 lines, and
 * CsaReader splits each line into statements. Header statements fill names and start time, and
 * position statements build a StartPosition. The first side mark, move or result fixes that
 * position through begin(); a MoveChecker then checks each move and appends it to record.moves.
 * The first fault goes to record.error and ends reading; readRecordFile picks this reader or
 * readKif by looksLikeCsa.
 */
#include "shogi/engine/csa.h"

#include "shared/text/sjis.h"
#include "shogi/engine/record_reading.h"

namespace shogi {

namespace {

// substr clamps to the string, so a prefix longer than s simply compares unequal.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The kind a two-letter CSA piece code names, 0 for none; kings are 玉.
int kindOfCode(std::string_view code) {
    struct Code {
        std::string_view text;
        int kind;
    };
    // OU gives kKingGyoku only for the moment; put() and move() rename kings by seat or by the
    // piece standing.
    static constexpr Code kCodes[] = {{"FU", kPawn},     {"KY", kLance},      {"KE", kKnight},    {"GI", kSilver},
                                      {"KI", kGold},     {"KA", kBishop},     {"HI", kRook},      {"OU", kKingGyoku},
                                      {"TO", kTokin},    {"NY", kProLance},   {"NK", kProKnight}, {"NG", kProSilver},
                                      {"UM", kHorse},    {"RY", kDragon}};
    for (const Code& c : kCodes)
        if (c.text == code) return c.kind;
    return kEmpty;
}

// A cell "XY" in digits 1..9 (file, rank) as display coordinates; "00" is the hand.
struct CellCode {
    // Set only for "00"; x and y then stay 0 and are not used as a cell.
    bool hand = false;
    int x = 0;
    int y = 0;
};
std::optional<CellCode> cellOfCode(std::string_view s) {
    if (s.size() < 2 || !isDigit(s[0]) || !isDigit(s[1])) return std::nullopt;
    if (s[0] == '0' && s[1] == '0') return CellCode{true, 0, 0};
    // A single zero digit is neither a cell nor the hand.
    if (s[0] == '0' || s[1] == '0') return std::nullopt;
    // The file digit comes first and counts from the right, so "76" gives (2, 5). Only the first
    // two characters are read.
    return CellCode{false, 9 - (s[0] - '0'), s[1] - '1'};
}

std::string resultOf(std::string_view word) {
    struct Result {
        std::string_view code;
        std::string_view text;
    };
    static constexpr Result kResults[] = {
        {"TORYO", "投了"},          {"CHUDAN", "中断"},         {"SENNICHITE", "千日手"},
        {"TIME_UP", "切れ負け"},    {"ILLEGAL_MOVE", "反則負け"}, {"+ILLEGAL_ACTION", "先手の反則負け"},
        {"-ILLEGAL_ACTION", "後手の反則負け"}, {"JISHOGI", "持将棋"}, {"KACHI", "入玉勝ち"},
        {"HIKIWAKE", "引き分け"},   {"MAX_MOVES", "最大手数"},  {"TSUMI", "詰み"},
        {"FUZUMI", "不詰"},         {"MATTA", "待った"},        {"ERROR", "エラー"},
    };
    for (const Result& r : kResults)
        if (r.code == word) return std::string(r.text);
    // Unknown result words are kept as written.
    return std::string(word);
}

class CsaReader {
public:
    // The checker appends straight into record.moves, so the record grows as lines are read.
    explicit CsaReader(KifRecord& record) : record_(record), checker_(record.moves) {}

    void run(const std::vector<std::string_view>& lines) {
        for (std::size_t i = 0; i < lines.size() && !done_; ++i) {
            line_ = i;
            text_ = lines[i];
            const std::string_view line = reading::trim(lines[i]);
            if (line.empty() || line[0] == '\'') continue;
            if (line == "/") break;  // the next game of the file
            // Names and keyed values may hold ","; everything else is split.
            if (startsWith(line, "N+") || startsWith(line, "N-") || line[0] == '$' || line[0] == 'V') {
                statement(line);
                continue;
            }
            std::size_t start = 0;
            // The <= lets a line ending in a comma reach an empty last part, which is skipped.
            // "+7776FU,T12" yields two statements.
            while (start <= line.size() && !done_) {
                std::size_t comma = line.find(',', start);
                if (comma == std::string_view::npos) comma = line.size();
                const std::string_view part = reading::trim(line.substr(start, comma - start));
                if (!part.empty()) statement(part);
                start = comma + 1;
            }
        }
        // A record with no side mark, move or result still has its position checked and its
        // handicap set.
        if (!started_ && !done_) begin();
    }

private:
    void fail(KifFault fault, int move = 0) {
        // Line numbers count from 1, and the message holds the whole trimmed line, not just the
        // failing statement.
        record_.error = KifError{static_cast<int>(line_) + 1, move, std::string(reading::trim(text_)), fault};
        done_ = true;
    }

    void statement(std::string_view s) {
        if (startsWith(s, "N+")) {
            record_.header.blackName = std::string(reading::trim(s.substr(2)));
        } else if (startsWith(s, "N-")) {
            record_.header.whiteName = std::string(reading::trim(s.substr(2)));
        } else if (s[0] == '$') {
            // $START_TIME: is 12 characters long; a time that cannot be parsed is ignored rather
            // than failing.
            if (startsWith(s, "$START_TIME:"))
                if (auto t = reading::parseStartTime(s.substr(12))) record_.header.startTime = t;
        } else if (s[0] == 'V') {
            // The version: nothing depends on it.
        } else if (startsWith(s, "PI")) {
            position(s);
            evenLessPieces(s.substr(2));
        } else if (s.size() >= 2 && s[0] == 'P' && s[1] >= '1' && s[1] <= '9') {
            position(s);
            row(s[1] - '1', s.substr(2));
        } else if (startsWith(s, "P+") || startsWith(s, "P-")) {
            position(s);
            pieces(s[1] == '+' ? 0 : 1, s.substr(2));
        } else if (s == "+" || s == "-") {
            // A second side mark fails.
            if (started_) return fail(KifFault::kUnreadableLine);
            start_.sideToMove = s == "+" ? 0 : 1;
            begin();
        } else if ((s[0] == '+' || s[0] == '-') && s.size() >= 7) {
            move(s);
        } else if (s[0] == 'T') {
            time(s.substr(1));
        } else if (s[0] == '%') {
            // A result before any move still checks the position. If that check fails, the fault
            // is kept and no result is stored.
            if (!started_) begin();
            if (!done_) record_.result = resultOf(s.substr(1));
            done_ = true;
        } else {
            fail(KifFault::kUnreadableLine, started_ ? checker_.nextNumber() : 0);
        }
    }

    // A position statement: the first one replaces the even set-up.
    void position(std::string_view) {
        // Once moves have begun, every position statement fails. Later statements before that add
        // to the same start position.
        if (started_) return fail(KifFault::kUnreadableLine);
        if (!described_) {
            described_ = true;
            start_ = StartPosition{};
        }
    }

    void evenLessPieces(std::string_view s) {
        if (done_) return;
        // PI starts from the even board, whatever rows came before it. For example, "PI82HI22KA"
        // empties (1, 1) and (7, 1).
        start_.board = initialBoard(0, false);
        for (std::size_t i = 0; i + 4 <= s.size(); i += 4) {
            const auto cell = cellOfCode(s.substr(i, 2));
            const int kind = kindOfCode(s.substr(i + 2, 2));
            // The named kind must be the one standing there on the even board; hand cells and
            // unknown codes fail.
            if (!cell || cell->hand || kind == kEmpty || kindOf(start_.board.piece(cell->x, cell->y)) != kind)
                return fail(KifFault::kBoardDiagram);
            start_.board.put(cell->x, cell->y, 0);
        }
        // Trailing characters short of a full four-character item fail, after the full items were
        // applied.
        if (s.size() % 4 != 0) fail(KifFault::kBoardDiagram);
    }

    void row(int y, std::string_view s) {
        if (done_) return;
        for (int x = 0; x < kBoardSize; ++x) {
            // Each cell takes three characters; a row that ends early leaves its remaining cells
            // empty.
            const std::string_view cell = s.size() > std::size_t(x) * 3 ? s.substr(std::size_t(x) * 3, 3) : "";
            // Each cell is cleared first, so a P row replaces its whole rank.
            start_.board.put(x, y, 0);
            if (cell.empty() || reading::trim(cell) == "*") continue;
            const int kind = cell.size() == 3 ? kindOfCode(cell.substr(1)) : kEmpty;
            if (kind == kEmpty || (cell[0] != '+' && cell[0] != '-')) return fail(KifFault::kBoardDiagram);
            put(x, y, kind, cell[0] == '+' ? 0 : 1);
        }
    }

    void pieces(int seat, std::string_view s) {
        if (done_) return;
        for (std::size_t i = 0; i + 4 <= s.size(); i += 4) {
            const auto cell = cellOfCode(s.substr(i, 2));
            const std::string_view code = s.substr(i + 2, 2);
            // 00AL gives the seat every piece not yet placed.
            if (cell && cell->hand && code == "AL") {
                giveRemainingPieces(start_, seat);
                continue;
            }
            const int kind = kindOfCode(code);
            if (!cell || kind == kEmpty) return fail(KifFault::kBoardDiagram);
            if (cell->hand) {
                // Kinds above kGold cannot be held in hand, and no count may exceed that kind's
                // pieces in one set.
                if (kind > kGold) return fail(KifFault::kBoardDiagram);
                if (start_.hands[seat].count(kind) >= piecesInSet(kind)) return fail(KifFault::kImpossiblePosition);
                start_.hands[seat].add(kind);
            } else {
                put(cell->x, cell->y, kind, seat);
            }
        }
        if (s.size() % 4 != 0) fail(KifFault::kBoardDiagram);
    }

    void put(int x, int y, int kind, int seat) {
        // Kings are named by their seat: 玉 for the first, 王 for the second.
        if (isKing(kind)) kind = seat == 0 ? kKingGyoku : kKingOu;
        start_.board.put(x, y, makePiece(kind, seat));
    }

    // The position is complete: the moves begin.
    void begin() {
        started_ = true;
        // Without any position statement, the even set-up is used.
        if (!described_) start_ = handicapStart(0);
        if (checkStart(start_) != StartFault::kNone) return fail(KifFault::kImpossiblePosition);
        // A position that matches a named handicap is stored only as its number; any other keeps
        // the whole start position.
        const int named = namedHandicapOf(start_);
        if (named >= 0) {
            record_.header.handicap = named;
        } else {
            record_.header.handicap = kOtherHandicap;
            record_.header.start = start_;
        }
        // The checker must start before any move, which is why move() and % call begin() first.
        checker_.start(start_);
    }

    void move(std::string_view s) {
        if (!started_) begin();
        if (done_) return;
        const int number = checker_.nextNumber();
        const int side = checker_.sideToMove();
        // The sign must match the side the checker expects next.
        if ((s[0] == '+' ? 0 : 1) != side) return fail(KifFault::kWrongSide, number);
        const auto from = cellOfCode(s.substr(1, 2));
        const auto to = cellOfCode(s.substr(3, 2));
        int kind = kindOfCode(s.substr(5, 2));
        // The checks run in the order destination, source, then piece, so a line with several
        // faults reports the first of these.
        if (!to || to->hand) return fail(KifFault::kBadDestination, number);
        if (!from) return fail(KifFault::kBadSource, number);
        if (kind == kEmpty) return fail(KifFault::kUnknownPiece, number);
        std::optional<KifFault> fault;
        if (from->hand) {
            fault = checker_.drop(to->x, to->y, kind);
        } else {
            // The code names the piece after the move: a promoted code on an
            // unpromoted piece is a promotion.
            const int standing = kindOf(checker_.position().board().piece(from->x, from->y));
            bool promote = false;
            // Any king code on a king keeps the standing kind, so both king kinds match OU.
            if (isKing(kind) && isKing(standing)) {
                kind = standing;
            } else if (kind != standing && canPromote(standing) && kind == standing + kPromoteStep) {
                kind = standing;
                promote = true;
            }
            fault = checker_.boardMove(from->x, from->y, to->x, to->y, kind, promote);
        }
        // For example, if move 41 takes the king, the result reads まで40手で, then the capturing
        // seat's label, then の反則勝ち. Reading stops without an error.
        if (fault == KifFault::kCapturesKing) {
            // The other side left its king in check and the king was taken:
            // the game ended after the move before.
            record_.result = "まで" + std::to_string(number - 1) + "手で" +
                             std::string(side == 0 ? firstSeatLabel(record_.header.handicap)
                                                   : secondSeatLabel(record_.header.handicap)) +
                             "の反則勝ち";
            done_ = true;
            return;
        }
        if (fault) return fail(*fault, number);
        RecordEntry& e = checker_.last();
        // Until a T line follows, the move's total equals the previous total, and timed_ allows
        // one T line.
        e.total = checker_.previousTotal();
        timed_ = false;
    }

    // "T12" (or "T12.345"): the seconds of the move before.
    void time(std::string_view s) {
        // A T line needs a move before it and is allowed only once per move.
        if (!started_ || record_.moves.empty() || timed_) return fail(KifFault::kUnreadableLine);
        long seconds = 0;
        std::size_t i = 0;
        while (i < s.size() && isDigit(s[i])) {
            // Digits stop accumulating once the value reaches 100000000, which keeps it at most
            // 999999999, inside int32; later digits are skipped.
            if (seconds < 100000000) seconds = seconds * 10 + (s[i] - '0');
            ++i;
        }
        // A T with no leading digit fails. Anything after the digits, such as .345, is ignored.
        if (i == 0) return fail(KifFault::kUnreadableLine);
        RecordEntry& e = checker_.last();
        e.seconds = static_cast<std::int32_t>(seconds);
        const long total = long(checker_.previousTotal()) + seconds;
        // The running total is capped at 2000000000.
        e.total = static_cast<std::int32_t>(total > 2000000000 ? 2000000000 : total);
        timed_ = true;
    }

    KifRecord& record_;
    reading::MoveChecker checker_;
    StartPosition start_ = handicapStart(0);
    bool described_ = false;
    bool started_ = false;
    bool done_ = false;
    bool timed_ = false;
    std::size_t line_ = 0;
    // Points into the caller's lines, which must outlive run().
    std::string_view text_;
};

}  // namespace

KifRecord readCsa(std::string_view bytes, KifEncoding encoding) {
    KifRecord record;
    // With kAuto, the encoding is guessed from the bytes alone.
    if (encoding == KifEncoding::kAuto) encoding = detectEncoding("", bytes);
    std::string text;
    if (encoding == KifEncoding::kUtf8) {
        // A leading three-byte marker is removed.
        if (startsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
        // Text that is not valid UTF-8 is passed through sjis::fromUtf8 and back through
        // sjis::toUtf8.
        text = sjis::isValidUtf8(bytes) ? std::string(bytes) : sjis::toUtf8(sjis::fromUtf8(bytes));
    } else {
        text = sjis::toUtf8(bytes);
    }
    // text owns the characters the reader's string views point into and lives until run() returns.
    CsaReader(record).run(reading::splitLines(text));
    return record;
}

bool looksLikeCsa(std::string_view bytes) {
    if (startsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
    // The first line that is neither empty nor a comment decides.
    std::size_t start = 0;
    while (start < bytes.size()) {
        // \r and \n each end a line; the empty line between them is skipped.
        std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '\'') continue;
        // Only the first line that is neither empty nor a comment is examined; each branch returns
        // from it.
        if (line[0] == 'V' && line.size() >= 2 && isDigit(line[1])) return true;
        if (startsWith(line, "N+") || startsWith(line, "N-") || startsWith(line, "PI") || startsWith(line, "P1") ||
            startsWith(line, "$"))
            return true;
        // Otherwise the line must be move-shaped: a sign, digits at positions 1 and 4, and at
        // least 7 characters, as in +7776FU.
        return line.size() >= 7 && (line[0] == '+' || line[0] == '-') && isDigit(line[1]) && isDigit(line[4]);
    }
    return false;
}

KifRecord readRecordFile(std::string_view fileName, std::string_view bytes) {
    // CSA is chosen by content; the file name only feeds the KIF reader's encoding detection.
    if (looksLikeCsa(bytes)) return readCsa(bytes, detectEncoding("", bytes));
    return readKif(bytes, detectEncoding(fileName, bytes));
}

}  // namespace shogi
