/*
 * Converts moves between the game's move words and USI text, and gathers the board report's lines.
 * cellOf maps a USI cell to display coordinates, allowing for a turned board. cellText maps only
 * unturned coordinates back, so usiMove rotates a flipped game's move before writing it.
 */
#include "shogi/boardreport.h"

#include <cctype>

#include "shogi/engine/game.h"
#include "shogi/engine/online.h"

namespace darido {

namespace {

// A letter's index is the piece kind passed to dropMove: "B" at index 3 gives kind 3. Index 0 is
// never matched, because moveFromUsi starts its search at index 1.
constexpr char kDropLetters[] = "?PRBLNSG";  // by kind 1..7

// Display cell of a USI cell ("7g") on a board turned or not.
bool cellOf(std::string_view usi, bool turned, int& x, int& y) {
    if (usi.size() < 2 || usi[0] < '1' || usi[0] > '9' || usi[1] < 'a' || usi[1] > 'i') return false;
    const int file = usi[0] - '0';
    const int rank = usi[1] - 'a';
    // Example "7g": file 7 and rank 6 give x 2, y 6 on an unturned board and x 6, y 2 on a turned
    // one.
    x = turned ? file - 1 : 9 - file;
    y = turned ? 8 - rank : rank;
    return true;
}

std::string cellText(int x, int y) {
    // Inverse of cellOf for an unturned board: x 2, y 6 gives "7g".
    return std::string(1, static_cast<char>('0' + 9 - x)) + static_cast<char>('a' + y);
}

}  // namespace

std::string usiMove(const shogi::Game& game, int n) {
    if (n < 1 || n > game.record().size()) return {};
    shogi::MoveWord m = game.record().at(n).move;
    if (game.setup().flip) m = m.rotated();  // as the first seat sees it
    std::string out;
    if (m.isDrop()) {
        const int kind = shogi::kindOf(m.moving());
        // A drop of a kind with no letter yields empty text, as an out-of-range n does.
        if (kind < shogi::kPawn || kind > shogi::kGold) return {};
        out = std::string(1, kDropLetters[kind]) + "*";
    } else {
        out = cellText(m.fromX(), m.fromY());
    }
    out += cellText(m.toX(), m.toY());
    if (m.promotes()) out += '+';
    return out;
}

bool moveFromUsi(const shogi::Game& game, std::string_view usi, shogi::MoveWord& move) {
    const bool turned = game.setup().flip;
    int toX = 0, toY = 0;
    if (usi.size() == 4 && usi[1] == '*') {
        const char* letter = std::char_traits<char>::find(kDropLetters + 1, 7, usi[0]);
        if (!letter || !cellOf(usi.substr(2), turned, toX, toY)) return false;
        move = game.dropMove(static_cast<int>(letter - kDropLetters), toX, toY);
        return true;
    }
    // Five characters are accepted only with a trailing "+"; "7g7f=" and any length other than 4
    // or 5 are refused below.
    const bool promote = usi.size() == 5 && usi[4] == '+';
    int fromX = 0, fromY = 0;
    if ((usi.size() != 4 && !promote) || !cellOf(usi.substr(0, 2), turned, fromX, fromY) ||
        !cellOf(usi.substr(2, 2), turned, toX, toY))
        return false;
    if (shogi::kindOf(game.position().board().piece(fromX, fromY)) == shogi::kEmpty) return false;
    move = game.boardMove(fromX, fromY, toX, toY, promote);
    // A move written without "+" still promotes when the game reports the promotion as forced.
    if (!promote && game.promotionFor(move) == shogi::Promotion::kForced) move = move.withPromotion();
    return true;
}

boardui::ReportLines boardReportLines(const BoardReportState& s) {
    boardui::ReportLines out("darido board report");
    const shogi::OnlineGame* online = s.online;
    out.add("side", online && online->playing() ? std::string(online->localLetter()) : std::string("-"));
    out.add("watching", online && online->watching());
    out.add("watchers", online ? online->watcherCount() : 0);
    out.add("flip", s.turned);
    if (s.game) {
        const shogi::Game& g = *s.game;
        out.add("handicap", g.setup().handicap);
        out.add("game", g.setup().gameNumber);
        out.add("started", online && online->started());
        out.add("over", g.gameOver());
        out.add("moves", g.currentMove());
        out.add("turn", g.seatOf(g.sideToMove()) == 0 ? "B" : "W");
        std::string usi, words, record;
        // Only moves up to the current move are listed. Entry 0 of the move list is never written,
        // and a missing entry leaves an empty field between the "|" separators.
        for (int n = 1; n <= g.currentMove(); ++n) {
            const shogi::MoveWord m = g.record().at(n).move;
            if (n > 1) usi += ' ', words += ' ', record += '|';
            usi += usiMove(g, n);
            words += std::to_string((g.rotatesMoveWords() ? m.rotated() : m).asSigned());
            if (n < static_cast<int>(g.moveList().size())) record += g.moveList()[n];
        }
        out.add("usi", usi);
        out.add("words", words);
        out.add("record", record);
        const std::string sfen = g.sfen();
        out.add("sfen", sfen);
        std::string row;
        // Only the board field of the SFEN is used, and the appended "/" flushes the last rank.
        // For example, "ln1gk4" becomes "ln.gk....", each digit turning into that many dots.
        for (char c : sfen.substr(0, sfen.find(' ')) + '/') {
            if (c == '/') {
                out.add("row", row);
                row.clear();
            } else if (c >= '1' && c <= '9') {
                row.append(static_cast<std::size_t>(c - '0'), '.');
            } else {
                row += c;
            }
        }
    }
    out.add("lastsent", s.lastSent, '|');
    return out;
}

}  // namespace darido
