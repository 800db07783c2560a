#pragma once
// The board display of the Go window: the pictures loaded at start, the cell
// pictures rebuilt for every cell size, and the cell painter that draws one
// point (board picture, lines, star point, territory, stone, last-move marker,
// dame cross, selection frame, move number) into a 24-bit grid picture.
#include <filesystem>
#include <span>
#include <string>

#include "go/engine/game.h"
#include "shared/pictures/image.h"

class QPainter;
namespace ui {
class PictureCache;
}

namespace goui {

// Pictures read from the program folder at start. A missing or unreadable file
// is replaced by a plain drawn stand-in so the board always shows.
struct BoardPictures {
    // The stone pictures: the mask (a white disc on black), the black stone
    // and the three white ones.
    enum Stone { kMask, kBlack, kWhite0, kWhite1, kWhite2, kStones };
    // Board wood, stretched over the whole board. With a picture cache it is
    // decoded only when a board size is missing from the cache (see scaledBoard).
    mutable pictures::Image24 board;
    pictures::Image24 background;  // tiled behind the board
    mutable bool complete = true;  // false when a stand-in was used

    // Reads "Img/GoMask.bmp", "Img/kuro00.bmp", "Img/siro00..02.bmp" and the
    // board and background pictures named by the stored (Windows-style) paths.
    // With `cache`, the board picture is resampled through it for the first
    // size asked for (the size the window starts with).
    static BoardPictures load(const std::filesystem::path& programFolder, const std::string& imgMoku,
                              const std::string& imgBack, const ui::PictureCache* cache = nullptr);
    // Reads the board and background pictures again (after the settings dialog).
    void reloadBoardPictures(const std::filesystem::path& programFolder, const std::string& imgMoku,
                             const std::string& imgBack);
    // The board picture stretched to width x height.
    pictures::Image24 scaledBoard(int width, int height) const;
    // Stone picture `which` stretched to width x height. The first set of
    // sizes asked for (the window's start) goes through the picture cache, so
    // that a warm start decodes no stone picture.
    pictures::Image24 scaledStone(Stone which, int width, int height) const;
    // Ends the start: later sizes are made afresh and not kept.
    void startDone() const { startCache_ = nullptr; }

private:
    void decodeBoard() const;
    const pictures::Image24& stone(Stone which) const;

    mutable const ui::PictureCache* startCache_ = nullptr;  // for the first board size only
    std::filesystem::path boardFile_;  // the board picture's file, when it is decoded lazily
    std::filesystem::path stoneFiles_[kStones];
    mutable pictures::Image24 stones_[kStones];  // decoded when first needed
};

// Geometry of the grid: n = lines + 2 cells per side, each w x h, inside a
// 1-pixel border (grid width = w * n + 2).
struct GridGeometry {
    int lines = 19;
    int cellWidth = 0;
    int cellHeight = 0;
    int cells() const { return lines + 2; }
    int gridWidth() const { return cellWidth * cells() + 2; }
    int gridHeight() const { return cellHeight * cells() + 2; }
    // Top-left of cell (c, r) inside the grid picture.
    int cellX(int c) const { return 1 + c * cellWidth; }
    int cellY(int r) const { return 1 + r * cellHeight; }
};

// Where the grid goes in the board area, and its cell size.
struct BoardLayout {
    GridGeometry geometry;
    int left = 0, top = 0;  // the grid's top-left (border included) in the area's parent
    bool operator==(const BoardLayout& o) const {
        return geometry.lines == o.geometry.lines && geometry.cellWidth == o.geometry.cellWidth &&
               geometry.cellHeight == o.geometry.cellHeight && left == o.left && top == o.top;
    }
};

// Lays a board of `lines` lines out in the area (left, top, width, height):
// n = lines + 2 cells per side (a frame cell beyond each outer line), cells 660
// wide for every 700 high, as large as the area allows, centred across and a
// little below the middle (20 pixels). An area too small for any cell is taken
// as a 5n x 5n area, so that the board stays drawable.
BoardLayout layoutBoardInArea(int areaLeft, int areaTop, int areaWidth, int areaHeight, int lines);

// The pictures made for one cell size (rebuilt after every layout).
class CellPictures {
public:
    void rebuild(const BoardPictures& source, const GridGeometry& geometry);
    const GridGeometry& geometry() const { return geometry_; }

    pictures::Image24 mask, halfMask, black, halfBlack, white[3], halfWhite0, board;
    pictures::Image24 marker, markerMask, star, starMask;

private:
    GridGeometry geometry_;
};

// What the painter needs besides the game.
struct PaintOptions {
    bool moveNumbers = false;    // 棋譜番号表示
    go::Point selected{-1, -1};  // the cell framed by the mouse
};

// Paints cell (c, r) into the grid picture (sized for the geometry). `painter`
// paints on the same pixels (lines of the dame cross, frame and text).
void paintCell(pictures::Image24& grid, QPainter& painter, const CellPictures& cells, const go::Game& game,
               const PaintOptions& options, int c, int r);
// Paints every cell.
void paintBoard(pictures::Image24& grid, const CellPictures& cells, const go::Game& game,
                const PaintOptions& options);

// Everything a cell's picture depends on besides the cell pictures: two cells
// states that compare equal paint the same pixels.
struct CellState {
    std::uint8_t marks = 0;
    bool lastMove = false;
    bool selected = false;
    int numberState = 0;  // the stone's state when its number is shown, else 0
    std::string number;
    friend bool operator==(const CellState&, const CellState&) = default;
};
CellState cellState(const go::Game& game, const PaintOptions& options, int lines, int c, int r);

// Paints the listed cells (column, row) only, each clipped to itself.
void paintCells(pictures::Image24& grid, const CellPictures& cells, const go::Game& game,
                const PaintOptions& options, std::span<const go::Point> which);

// The board of nine, thirteen or nineteen lines has these star points.
bool isStarPoint(int lines, int x, int y);

}  // namespace goui
