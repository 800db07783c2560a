#pragma once
// The Go board: points, chains with their liberties, placement with captures,
// the suicide and forbidden-point (ko) rules, and the per-point display data
// (marks byte and move number). Chains are kept incrementally; checkConsistency
// recomputes everything from scratch.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "go/engine/point.h"

namespace go {

// Bits of a point's marks byte, as the board painter reads them.
namespace mark {
constexpr std::uint8_t kPictureMask = 0x07;    // 0 none, 1 black stone, 2..4 white pictures
constexpr std::uint8_t kBlackPicture = 1;
constexpr std::uint8_t kWhitePicture0 = 2;     // 2, 3 and 4 are the three white pictures
constexpr std::uint8_t kDead = 8;
constexpr std::uint8_t kDame = 16;             // dame stone, drawn with a cross
constexpr std::uint8_t kBlackTerritory = 32;
constexpr std::uint8_t kWhiteTerritory = 64;
constexpr std::uint8_t kBlackDame = kBlackPicture | kDame;   // 17
constexpr std::uint8_t kWhiteDame = kWhitePicture0 | kDame;  // 18
}  // namespace mark

// Colour a marks byte shows: picture 1 Black, 2..4 White, otherwise none.
constexpr Colour pictureColour(std::uint8_t marks) {
    const int picture = marks & mark::kPictureMask;
    return picture == 1 ? Colour::Black : (picture >= 2 && picture <= 4) ? Colour::White : Colour::None;
}

// Point states as the model stores them.
constexpr int kStateEmpty = 0;
constexpr int kStateBlack = 1;
constexpr int kStateWhite = 2;
constexpr int kStateRegion = 10;  // empty region during the count (reported by the game layer)
constexpr int kStateFrame = 99;

// Why a stone was or was not placed. The form only picks the message.
enum class PlaceResult : std::uint8_t {
    Legal,
    OffBoard,   // outside 1 .. lines (the pass and the frame included)
    Occupied,
    Forbidden,  // the forbidden (ko) point
    Suicide,    // no liberty and nothing captured
};

class Board {
public:
    // A 19-line board, initialised.
    Board();

    // Clears every point, chain, mark and move number; the frame surrounds
    // 1 .. lines. Lines outside 2 .. 19 are clamped into that range.
    void initialise(int lines);
    // Clears the points, chains, move numbers, captures, stone count and the
    // forbidden point; keeps the size.
    void reset();

    int lines() const { return lines_; }
    // Lines + 1: the index of the far frame line.
    int storedSize() const { return lines_ + 1; }
    // Whether both coordinates lie in 1 .. lines.
    bool onBoard(Point p) const { return p.x >= 1 && p.y >= 1 && p.x <= lines_ && p.y <= lines_; }

    // 0 empty, 1 Black, 2 White, 99 frame (also for anything outside the grid).
    int state(Point p) const;
    Colour stoneAt(Point p) const;
    std::uint8_t marks(Point p) const;
    // Display marks only; never changes stones or chains. Ignored off the board.
    void setMarks(Point p, std::uint8_t marks);
    // Move number shown on the stone; 0 when the cell text is empty.
    int moveNumber(Point p) const;
    // The cell text: the move number, or empty.
    std::string cellText(Point p) const;

    // Places a stone by the rules; changes nothing unless Legal.
    PlaceResult placeStone(Point p, Colour colour);
    // What placeStone would answer, without changing anything.
    PlaceResult check(Point p, Colour colour) const;

    // The forbidden (ko) point; the pass when there is none. It arises only
    // when a lone stone with no free or friendly neighbour captures exactly one
    // stone in all, and it forbids only the immediate recapture by the side
    // that lost the stone (forbiddenColour). That side's next turn ends it: any
    // stone placed, or its pass.
    Point forbiddenPoint() const;
    Colour forbiddenColour() const { return ko_ < 0 ? Colour::None : koColour_; }
    // A pass by `colour`: ends the forbidden point when it was that side's.
    void pass(Colour colour);
    // Stones placed since the reset, handicap stones included, passes not.
    int stoneCount() const { return stoneCount_; }
    // Stones captured by the colour.
    int captures(Colour by) const;
    // Stones placed up to this count carry no move number (the handicap).
    void setNumberOffset(int offset) { numberOffset_ = offset; }
    int numberOffset() const { return numberOffset_; }

    // Seeds the uniform choice of the white stone picture.
    void seedPictures(std::uint32_t seed) { rng_ = seed ? seed : 0x9e3779b9u; }

    // Chains. A chain is named by its id (stable while it lives); -1 for none.
    int chainId(Point p) const;
    int chainStoneCount(int id) const;
    int chainLiberties(int id) const;
    Colour chainColour(int id) const;
    // Stones of a chain in ascending name order (column, then row).
    std::vector<Point> chainStones(int id) const;
    // The first stone of a chain in name order.
    Point chainFirstStone(int id) const;
    // Ids of every chain, in board order.
    std::vector<int> chainIds() const;

    // Setup (records that add or remove stones outside the moves): puts a
    // stone of `colour` on p, or empties it for None, without the rules: no
    // capture, no move number, no stone count. The chains are left for
    // finishSetup, which a run of setup changes must end with.
    void setupPoint(Point p, Colour colour);
    // Rebuilds every chain after setup and clears the forbidden point. Stones
    // of a chain left without liberty cannot stand: they are taken off and
    // returned (nobody captured them).
    std::vector<Point> finishSetup();

    // Recomputes chains, liberties and stone pictures from the points and
    // compares with the incremental state; on failure says why.
    bool checkConsistency(std::string* why = nullptr) const;

private:
    static constexpr int kCells = kGridSize * kGridSize;
    static constexpr int index(Point p) { return p.y * kGridSize + p.x; }
    static constexpr Point pointOf(int i) { return {i % kGridSize, i / kGridSize}; }
    bool inGrid(Point p) const { return p.x >= 0 && p.y >= 0 && p.x < kGridSize && p.y < kGridSize; }
    bool adjacentToChain(int point, int head) const;
    PlaceResult evaluate(int p, Colour colour, int* ownHeads, int* ownCount, int* enemyHeads,
                         int* enemyCount, int* newKo) const;
    void capture(int head, Colour by);
    void rebuildChains();
    std::uint8_t whitePicture();

    int lines_ = 19;
    std::array<std::uint8_t, kCells> state_{};
    std::array<std::uint8_t, kCells> marks_{};
    std::array<std::int16_t, kCells> head_{};   // chain head point, -1 for none
    std::array<std::int16_t, kCells> next_{};   // circular list of a chain's stones
    std::array<std::int16_t, kCells> chainStones_{};  // valid at heads
    std::array<std::int16_t, kCells> chainLibs_{};    // valid at heads
    std::array<std::int16_t, kCells> number_{};
    int ko_ = -1;
    Colour koColour_ = Colour::None;
    int stoneCount_ = 0;
    int numberOffset_ = 0;
    int captures_[2] = {0, 0};
    std::uint32_t rng_ = 0x9e3779b9u;
};

}  // namespace go
