#pragma once
// Draws the Shogi board area into 24-bit pictures: the background picture
// (tiled background, board picture with its grid, both stands), the board
// picture (the background with the pieces, hands and marks) and the drag
// picture (the board picture with a piece under the pointer or sliding).
// The window only copies the picture shown to the screen.
#include <array>
#include <filesystem>
#include <vector>

#include "shared/pictures/image.h"
#include "shogi/boardgeometry.h"
#include "shogi/engine/position.h"

namespace ui {
class PictureCache;
}

namespace darido {

// What the board picture shows besides the position.
struct Scene {
    const shogi::Position* position = nullptr;
    shogi::CellSet marks;        // destination marks, tinted
    shogi::Square lifted;        // a picked-up board piece, drawn at opacity 100
    int liftedEntry = -1;        // a picked-up stand entry, drawn at opacity 100
    shogi::Square hidden;        // a cell drawn empty (the piece is sliding away)
    shogi::Square preview;       // a cell drawn holding previewPiece (awaiting the promotion answer)
    shogi::PieceByte previewPiece = 0;
};

// The source pictures as loaded from the program folder; any may be null.
struct BoardPictures {
    pictures::Image24 background;  // img_back, tiled
    pictures::Image24 board;       // img_moku
    pictures::Image24 stand;       // img_oki
    pictures::Image24 pieces;      // img_koma01, the piece sheet
    pictures::Image24 masks;       // img_koma02, the mask sheet

    // The files of the pictures (an empty path: none).
    struct Files {
        std::filesystem::path background, board, stand, pieces, masks;
    };
    // Reads the pictures. With a cache that keeps pictures, the stretched
    // ones (board, stand, pieces, masks) are taken resampled from it at the
    // first size each is asked for (the size the window starts with), and a
    // file is decoded only when that size is not there or another is asked for.
    static BoardPictures load(const Files& files, const ui::PictureCache* cache);

    // The picture stretched to width x height; null when there is none (or
    // its file cannot be read).
    enum class Stretched { Board, Stand, Pieces, Masks };
    pictures::Image24 stretched(Stretched which, int width, int height);

private:
    pictures::Image24& image(Stretched which);

    const ui::PictureCache* cache_ = nullptr;
    // Files decoded when first needed (with a cache only), by Stretched.
    std::array<std::filesystem::path, 4> lazyFiles_;
    std::array<bool, 4> stretchedOnce_{};  // by Stretched: the cache serves the first size only
};

class BoardRenderer {
public:
    static constexpr int kLiftedOpacity = 100;

    void setPictures(BoardPictures p) { sources_ = std::move(p); }
    const BoardPictures& pictures() const { return sources_; }

    // Lays the board area out for width x height and builds the background
    // picture; then redraws the board picture from the scene.
    void layout(int width, int height, const Scene& scene);
    // Brings the board picture up to the scene: the cells and stands whose
    // content changed since they were drawn are drawn again, each area exactly
    // as a redraw of the whole board would leave it.
    void redraw(const Scene& scene);
    // Draws every cell and both stands again, changed or not.
    void redrawAll(const Scene& scene);

    // The parts of the shown picture that changed since the last call; `all`
    // when the whole picture did (a layout).
    struct Changes {
        bool all = false;
        std::vector<Rect> areas;
    };
    Changes takeChanges();

    const BoardGeometry& geometry() const { return g_; }
    const std::vector<StandEntry>& standEntries() const { return entries_; }

    // The picture to show: the drag picture while an overlay runs, else the board picture.
    const pictures::Image24& shown() const { return overlay_ ? drag_ : board_; }
    const pictures::Image24& boardPicture() const { return board_; }
    const pictures::Image24& backgroundPicture() const { return background_; }

    // Whether the piece's mask is opaque at (x, y) inside its cw x ch block.
    bool opaqueAt(shogi::PieceByte piece, int x, int y) const;

    // The overlay: a piece drawn over a copy of the board picture at opacity
    // 100, with its top-left at (x, y) kept inside the area; `frame` (when
    // valid) is outlined in red.
    void beginOverlay();
    void moveOverlay(int x, int y, shogi::PieceByte piece, shogi::Square frame);
    void endOverlay();
    bool overlayActive() const { return overlay_; }

private:
    // What a cell shows; equal states draw the same pixels.
    struct CellState {
        shogi::PieceByte piece = 0;
        int opacity = 0;
        bool lastMove = false;
        bool marked = false;
        friend bool operator==(const CellState&, const CellState&) = default;
    };
    CellState cellState(int x, int y, const Scene& scene) const;
    // Draws the cells and marks that reach into `area`, clipped to it.
    void redrawArea(Rect area, const Scene& scene);
    void drawCell(int x, int y, const Scene& scene, pictures::ImageView dst, int ox, int oy);
    void drawPiece(pictures::ImageView dst, int x, int y, shogi::PieceByte piece, int opacity) const;
    void rebuildStands(const Scene& scene);
    void restoreFromBoard(Rect r);
    void outline(Rect r, pictures::Rgb color);
    // Notes a changed area of the board picture (or, with boardPicture false,
    // of the drag picture).
    void changed(Rect r, bool boardPicture = true);

    BoardPictures sources_;
    BoardGeometry g_;
    pictures::Image24 pieceSheet_;
    pictures::Image24 maskSheet_;
    pictures::Image24 background_;
    pictures::Image24 board_;
    pictures::Image24 drag_;
    std::vector<StandEntry> entries_;
    std::array<CellState, 81> drawn_{};  // what each cell showed when drawn, x * 9 + y
    bool drawnValid_ = false;
    int drawnLiftedEntry_ = -1;
    bool standsValid_ = false;
    Changes changes_;
    std::vector<Rect> changedUnderOverlay_;  // board picture areas changed while the drag picture showed
    bool overlay_ = false;
    Rect dragRect_;
    Rect frameRect_;
};

}  // namespace darido
