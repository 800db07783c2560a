/*
 * Test helpers that build positions from text board diagrams and hand strings, turn shogi cell
 * names into board coordinates, list the moves of the side to move for a seeded random player, and
 * read test data files. positionFrom starts from a cleared position and places only the pieces
 * drawn, so a diagram without kings gives a kingless position. legalMoves combines
 * Position::destinations, promotionTest and drops into move words, and randomMove picks one of
 * them uniformly.
 */
#include "shogi/engine/tests/test_support.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace shogi::test {

namespace {

// Linear lookup from one piece character to a kind; both 竜 and 龍 give the dragon, and any other
// text, such as the empty mark ・, gives kEmpty.
int kindOfChar(std::string_view c) {
    struct Name {
        std::string_view text;
        int kind;
    };
    static const Name kNames[] = {{"歩", kPawn},   {"飛", kRook},     {"角", kBishop},     {"香", kLance},
                                  {"桂", kKnight}, {"銀", kSilver},   {"金", kGold},       {"王", kKingOu},
                                  {"玉", kKingGyoku}, {"と", kTokin}, {"竜", kDragon},     {"龍", kDragon},
                                  {"馬", kHorse},  {"杏", kProLance}, {"圭", kProKnight}, {"全", kProSilver}};
    for (const auto& n : kNames)
        if (n.text == c) return n.kind;
    return kEmpty;
}

// Byte length of a UTF-8 character from its lead byte; the diagram characters are kanji, kana or
// ・, whose lead bytes lie between 0xE0 and 0xEF, so each takes 3 bytes.
std::size_t charLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

}  // namespace

Position positionFrom(const std::vector<std::string_view>& rows, std::string_view hands) {
    Position p;
    p.clear();
    // Rows after the ninth are ignored, and missing rows stay empty.
    for (int y = 0; y < static_cast<int>(rows.size()) && y < 9; ++y) {
        std::string_view row = rows[y];
        std::size_t i = 0;
        // Each cell is one prefix byte followed by one character, so " 歩" takes 4 bytes and a full
        // row of nine cells takes 36.
        for (int x = 0; x < 9 && i < row.size(); ++x) {
            const char prefix = row[i++];
            const std::size_t len = charLength(static_cast<unsigned char>(row[i]));
            const std::string_view piece = row.substr(i, len);
            i += len;
            const int kind = kindOfChar(piece);
            // Only the prefix 'v' gives side 1; a space or any other prefix gives side 0.
            if (kind != kEmpty) p.putPiece(x, y, makePiece(kind, prefix == 'v' ? 1 : 0));
        }
    }
    // Entries are a side digit followed by one piece character, and each entry adds one piece, so
    // "0歩0歩" gives side 0 two pawns; any digit other than '1' means side 0.
    for (std::size_t i = 0; i < hands.size();) {
        const int side = hands[i++] == '1' ? 1 : 0;
        const std::size_t len = charLength(static_cast<unsigned char>(hands[i]));
        p.addToHand(side, kindOfChar(hands.substr(i, len)));
        i += len;
    }
    return p;
}

Square cellOf(std::string_view name) {
    for (int file = 1; file <= 9; ++file) {
        // The name is two 3-byte full-width characters, the file digit and then the rank; file f
        // maps to x = 9 - f, so "１二" is (8, 1).
        if (name.substr(0, 3) != fullWidthDigit(file)) continue;
        for (int rank = 0; rank < 9; ++rank)
            if (name.substr(3, 3) == rankName(rank)) return {9 - file, rank};
    }
    // Names that match no file and rank raise std::invalid_argument.
    throw std::invalid_argument("bad cell name");
}

MoveWord moveOn(const Position& p, std::string_view from, std::string_view to, bool promote) {
    const Square f = cellOf(from);
    const Square t = cellOf(to);
    // The captured byte is whatever stands on the target cell, 0 when it is empty.
    MoveWord m = MoveWord::boardMove(f.x, f.y, t.x, t.y, p.board().piece(f.x, f.y), p.board().piece(t.x, t.y));
    return promote ? m.withPromotion() : m;
}

MoveWord dropOn(const Position&, int side, int kind, std::string_view to) {
    const Square t = cellOf(to);
    return MoveWord::drop(t.x, t.y, makePiece(kind, side));
}

std::vector<MoveWord> legalMoves(const Position& p) {
    std::vector<MoveWord> moves;
    const int side = p.sideToMove();
    for (int x = 0; x < 9; ++x)
        for (int y = 0; y < 9; ++y) {
            const PieceByte piece = p.board().piece(x, y);
            if (kindOf(piece) == kEmpty || sideOf(piece) != side) continue;
            const CellSet to = p.destinations(x, y);
            for (int tx = 0; tx < 9; ++tx)
                for (int ty = 0; ty < 9; ++ty) {
                    if (!to.has(tx, ty)) continue;
                    const PieceByte target = p.board().piece(tx, ty);
                    // Moves that would capture a king are left out.
                    if (isKing(kindOf(target))) continue;
                    const MoveWord m = MoveWord::boardMove(x, y, tx, ty, piece, target);
                    // A kAsk move yields both the plain and the promoting word, a kForced move
                    // only the promoting one.
                    switch (Position::promotionTest(y, ty, piece)) {
                        case Promotion::kForced: moves.push_back(m.withPromotion()); break;
                        case Promotion::kAsk:
                            moves.push_back(m);
                            moves.push_back(m.withPromotion());
                            break;
                        case Promotion::kNever: moves.push_back(m); break;
                    }
                }
        }
    // Only hand kinds from kPawn to kGold are tried, and only those side holds at least one of.
    for (int kind = kPawn; kind <= kGold; ++kind) {
        if (p.hand(side).count(kind) == 0) continue;
        const CellSet to = p.drops(makePiece(kind, side));
        for (int tx = 0; tx < 9; ++tx)
            for (int ty = 0; ty < 9; ++ty)
                if (to.has(tx, ty)) moves.push_back(MoveWord::drop(tx, ty, makePiece(kind, side)));
    }
    return moves;
}

MoveWord randomMove(const Position& p, std::mt19937& rng) {
    const std::vector<MoveWord> moves = legalMoves(p);
    // With no moves the result is a default-constructed word.
    if (moves.empty()) return MoveWord();
    // The pick depends only on the generator state and the move order above, so a fixed seed
    // replays the same game.
    return moves[std::uniform_int_distribution<std::size_t>(0, moves.size() - 1)(rng)];
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The whole file is read as raw bytes; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The build must define SUIBAN_TEST_DATA as the data directory; name is appended after a "/".
std::string dataPath(const std::string& name) { return std::string(SUIBAN_TEST_DATA) + "/" + name; }

}  // namespace shogi::test
