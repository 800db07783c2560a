/*
 * Keeps three pictures of the board area. layout computes the geometry, stretches the picture
 * sheets and paints the background picture, then has the board picture redrawn from it. After
 * that, redraw repaints only the cells whose CellState changed, and the stands only when their
 * entries change. It does this by copying background pixels and blending pieces through the mask
 * sheet. Every painted area is recorded by changed() so that takeChanges can hand it to the
 * window. During an overlay, moveOverlay paints the dragged piece and a red frame on a copy of the
 * board picture and puts back the previous spot from the board picture first.
 */
#include "shogi/boardrenderer.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "shared/pictures/blend.h"
#include "shared/pictures/load.h"
#include "shared/pictures/stretchf.h"
#include "shared/ui/picturecache.h"

namespace darido {

using pictures::Image24;
using pictures::Rgb;

namespace {

// Colours drawn when a picture file is missing.
constexpr Rgb kBackgroundColor{96, 110, 80};
constexpr Rgb kBoardColor{222, 184, 120};
constexpr Rgb kStandColor{150, 100, 55};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kLastMoveTint{10, 10, 50};
constexpr Rgb kMarkTint{15, 15, 15};
// More changed areas than this since the last paint show the whole picture.
constexpr std::size_t kMaxChangedAreas = 256;

// How a stretched picture is made from its file (the picture cache's recipe).
constexpr std::string_view kStretchRecipe = "shogi-stretchf";
// How the background's pixels are kept as decoded.
constexpr std::string_view kBackgroundRecipe = "shogi-background-decoded";

// An empty path or a failed load gives a null image, and callers then fall back to plain colours.
Image24 decode(const std::filesystem::path& file) {
    if (file.empty()) return Image24();
    pictures::LoadResult r = pictures::loadPicture(file.string());
    return r.ok() ? std::move(r.image) : Image24();
}

}  // namespace

BoardPictures BoardPictures::load(const Files& files, const ui::PictureCache* cache) {
    BoardPictures p;
    // At start the background's decoded pixels come from the picture cache.
    if (cache != nullptr && !files.background.empty())
        if (std::optional<Image24> kept =
                cache->decodedJpeg(files.background, kBackgroundRecipe, [&] { return decode(files.background); }))
            p.background = std::move(*kept);
    // Decodes directly when there is no cache, the path is empty or the cache returned nothing.
    if (p.background.isNull()) p.background = decode(files.background);
    const std::filesystem::path* stretchedFiles[] = {&files.board, &files.stand, &files.pieces, &files.masks};
    // With a cache that keeps pictures, existing files are only remembered, so a cache hit in
    // stretched() never decodes them. All other files are decoded now.
    const bool lazy = cache != nullptr && cache->keeps();
    p.cache_ = cache;
    // lazyFiles_ and stretchedFiles are both in Stretched order, which the cast from i relies on.
    for (std::size_t i = 0; i < p.lazyFiles_.size(); ++i) {
        std::error_code error;
        if (lazy && std::filesystem::is_regular_file(*stretchedFiles[i], error))
            p.lazyFiles_[i] = *stretchedFiles[i];
        else
            p.image(static_cast<Stretched>(i)) = decode(*stretchedFiles[i]);
    }
    return p;
}

Image24& BoardPictures::image(Stretched which) {
    switch (which) {
        case Stretched::Board: return board;
        case Stretched::Stand: return stand;
        case Stretched::Pieces: return pieces;
        // Masks leaves the switch so that every path ends at a return.
        case Stretched::Masks: break;
    }
    return masks;
}

Image24 BoardPictures::stretched(Stretched which, int width, int height) {
    if (width < 1 || height < 1) return Image24();
    const std::filesystem::path& file = lazyFiles_[static_cast<std::size_t>(which)];
    // The source is decoded on first need and kept in the member, so later sizes reuse those
    // pixels.
    const auto make = [&] {
        Image24& source = image(which);
        if (source.isNull() && !file.empty()) source = decode(file);
        return source.isNull() ? Image24() : pictures::stretchf(source.view(), width, height);
    };
    // Only the sizes the window starts with go through the cache: resizing the
    // window fills no cache.
    const bool first = !stretchedOnce_[static_cast<std::size_t>(which)];
    // The flag is set before the cache is asked, so even a miss uses up the first call. Any second
    // call, at the same size or another, stretches directly.
    stretchedOnce_[static_cast<std::size_t>(which)] = true;
    if (file.empty() || cache_ == nullptr || !first) return make();
    return cache_->picture(file, kStretchRecipe, width, height, make);
}

void BoardRenderer::layout(int width, int height, const Scene& scene) {
    overlay_ = false;
    g_ = layoutBoard(width, height);
    const int w = std::max(width, 1);
    const int h = std::max(height, 1);
    // Piece and mask sheets: fifteen kinds across, both facings down.
    if (g_.cw > 0 && g_.ch > 0) {
        // A cw of 60 gives 900x121 sheets; drawPiece and opaqueAt read the block at (kind - 1) *
        // cw + 1, side * ch + 1.
        pieceSheet_ = sources_.stretched(BoardPictures::Stretched::Pieces, 15 * g_.cw, 2 * g_.ch + 1);
        maskSheet_ = sources_.stretched(BoardPictures::Stretched::Masks, 15 * g_.cw, 2 * g_.ch + 1);
    }
    // The tiled background covers the whole picture; without one, a plain colour.
    if (sources_.background.isNull()) {
        background_ = Image24(w, h, kBackgroundColor);
    } else {
        background_ = Image24(w, h);
        pictures::tile(background_.view(), sources_.background.view());
    }
    if (g_.boardWidth() > 0 && g_.boardHeight() > 0) {
        const int side = g_.boardWidth();
        // The board picture is stretched to a square as wide as the board.
        if (const Image24 moku = sources_.stretched(BoardPictures::Stretched::Board, side, side); !moku.isNull()) {
            pictures::copyInto(background_.view(), g_.left, g_.top, moku.view());
        } else {
            pictures::fill(background_.view(), {g_.left, g_.top, side, side}, kBoardColor);
        }
        const int x0 = g_.left + g_.mx;
        const int y0 = g_.top + g_.my;
        // Ten one-pixel lines in each direction, cw and ch apart, drawn from the margin corner.
        // Each line is 9 * ch + 1 (or 9 * cw + 1) long, so the last pair closes the corner.
        for (int i = 0; i <= 9; ++i) {
            pictures::fill(background_.view(), {x0 + i * g_.cw, y0, 1, 9 * g_.ch + 1}, kBlack);
            pictures::fill(background_.view(), {x0, y0 + i * g_.ch, 9 * g_.cw + 1, 1}, kBlack);
        }
    }
    if (g_.valid()) {
        if (const Image24 oki = sources_.stretched(BoardPictures::Stretched::Stand, g_.standWidth(), g_.standHeight);
            !oki.isNull()) {
            for (int s = 0; s < 2; ++s) {
                const Rect r = g_.stand(s);
                pictures::copyInto(background_.view(), r.x, r.y, oki.view());
            }
        } else {
            for (int s = 0; s < 2; ++s) pictures::fill(background_.view(), g_.stand(s), kStandColor);
        }
    }
    // The board picture starts as a copy of the background, and redrawAll then paints the pieces
    // on it.
    board_ = background_;
    // The drag picture is made from the board picture when an overlay begins.
    drag_ = Image24();
    drawnValid_ = false;
    standsValid_ = false;
    changedUnderOverlay_.clear();
    // Marks the whole picture as changed; changed() then ignores single areas until takeChanges.
    changes_ = Changes{true, {}};
    redrawAll(scene);
}

BoardRenderer::Changes BoardRenderer::takeChanges() { return std::exchange(changes_, Changes{}); }

void BoardRenderer::changed(Rect r, bool boardPicture) {
    // Recorded before the early return, so endOverlay can report these areas even while the whole
    // picture is already marked as changed.
    if (boardPicture && overlay_) changedUnderOverlay_.push_back(r);
    if (changes_.all) return;
    r = pictures::clipRect(r, board_.width(), board_.height());
    if (r.empty()) return;
    // A long run of changes nobody showed is cheaper to show whole.
    if (changes_.areas.size() >= kMaxChangedAreas) {
        changes_ = Changes{true, {}};
        return;
    }
    changes_.areas.push_back(r);
}

// Must pick the same piece, opacity and tint that drawCell and the mark pass draw; a difference
// left out here means that cell never gets repainted.
BoardRenderer::CellState BoardRenderer::cellState(int x, int y, const Scene& scene) const {
    CellState st;
    st.marked = scene.marks.has(x, y);
    if (scene.position == nullptr) return st;
    st.lastMove = scene.position->lastMove() == shogi::Square{x, y};
    shogi::PieceByte p = scene.position->board().piece(x, y);
    if (scene.hidden == shogi::Square{x, y}) p = 0;
    // The preview is applied after hidden, so it wins when both name the same cell.
    if (scene.preview == shogi::Square{x, y}) p = scene.previewPiece;
    if (shogi::kindOf(p) == shogi::kEmpty) return st;
    st.piece = p;
    st.opacity = scene.lifted == shogi::Square{x, y} ? kLiftedOpacity : 255;
    return st;
}

void BoardRenderer::redrawAll(const Scene& scene) {
    if (board_.isNull()) return;
    drawnValid_ = false;
    standsValid_ = false;
    redraw(scene);
}

void BoardRenderer::redraw(const Scene& scene) {
    if (board_.isNull()) return;
    if (g_.cw > 0 && g_.ch > 0) {
        if (!drawnValid_) {
            // The whole board: every cell, then the marks.
            const Rect first = g_.cell(0, 0);
            const Rect last = g_.cell(shogi::kBoardSize - 1, shogi::kBoardSize - 1);
            redrawArea({first.x, first.y, last.x + last.width - first.x, last.y + last.height - first.y}, scene);
        }
        for (int x = 0; x < shogi::kBoardSize; ++x)
            for (int y = 0; y < shogi::kBoardSize; ++y) {
                const CellState now = cellState(x, y, scene);
                CellState& before = drawn_[static_cast<std::size_t>(x * shogi::kBoardSize + y)];
                if (drawnValid_ && now == before) continue;
                before = now;
                // Each changed cell is redrawn over its own rectangle, which also repaints the
                // overlapping edges of its neighbours, clipped.
                if (drawnValid_) redrawArea(g_.cell(x, y), scene);
            }
        drawnValid_ = true;
    }
    // The stands are checked on every redraw; rebuildStands returns early when nothing on them
    // changed.
    rebuildStands(scene);
}

void BoardRenderer::redrawArea(Rect area, const Scene& scene) {
    const Rect a = pictures::clipRect(area, board_.width(), board_.height());
    if (a.empty()) return;
    // Cells share their edge lines and a piece reaches onto its right and
    // bottom neighbour's line, so every cell that meets the area is drawn
    // again in the order of a whole redraw, clipped to the area.
    const pictures::ImageView dst = board_.view().sub(a);
    const auto meets = [&a](const Rect& r) {
        return r.x < a.x + a.width && a.x < r.x + r.width && r.y < a.y + a.height && a.y < r.y + r.height;
    };
    for (int x = 0; x < shogi::kBoardSize; ++x)
        for (int y = 0; y < shogi::kBoardSize; ++y)
            if (meets(g_.cell(x, y))) drawCell(x, y, scene, dst, a.x, a.y);
    // Marks last, so that a neighbour's redraw cannot cover a tinted edge.
    for (int x = 0; x < shogi::kBoardSize; ++x)
        for (int y = 0; y < shogi::kBoardSize; ++y)
            if (scene.marks.has(x, y)) {
                const Rect r = g_.cell(x, y);
                if (meets(r))
                    pictures::addToChannels(dst, {r.x - a.x, r.y - a.y, r.width - 2, r.height - 1}, kMarkTint);
            }
    // The area is recorded once, after all its cells and marks are drawn.
    changed(a);
}

void BoardRenderer::drawCell(int x, int y, const Scene& scene, pictures::ImageView dst, int ox, int oy) {
    const Rect r = g_.cell(x, y);
    // The background under the cell erases the old piece and tints before anything is drawn on
    // top.
    pictures::copyInto(dst, r.x - ox, r.y - oy, background_.view().sub(r));
    if (scene.position == nullptr) return;
    if (scene.position->lastMove() == shogi::Square{x, y})
        pictures::addToChannels(dst, {r.x + 1 - ox, r.y + 1 - oy, r.width - 3, r.height - 2}, kLastMoveTint);
    shogi::PieceByte p = scene.position->board().piece(x, y);
    if (scene.hidden == shogi::Square{x, y}) p = 0;
    if (scene.preview == shogi::Square{x, y}) p = scene.previewPiece;
    if (shogi::kindOf(p) == shogi::kEmpty) return;
    const int opacity = scene.lifted == shogi::Square{x, y} ? kLiftedOpacity : 255;
    // The piece starts one pixel inside the cell's left and top lines, so its cw x ch block covers
    // the right and bottom lines.
    drawPiece(dst, r.x + 1 - ox, r.y + 1 - oy, p, opacity);
}

void BoardRenderer::drawPiece(pictures::ImageView dst, int x, int y, shogi::PieceByte piece, int opacity) const {
    const int k = shogi::kindOf(piece);
    if (k == shogi::kEmpty || pieceSheet_.isNull() || maskSheet_.isNull()) return;
    // For kind 3 of side 1 with cw and ch 60, the block starts at (121, 61).
    const Rect block{(k - 1) * g_.cw + 1, shogi::sideOf(piece) * g_.ch + 1, g_.cw, g_.ch};
    pictures::blendPiece(dst, x, y, pieceSheet_.view().sub(block), maskSheet_.view().sub(block), opacity);
}

bool BoardRenderer::opaqueAt(shogi::PieceByte piece, int x, int y) const {
    const int k = shogi::kindOf(piece);
    if (k == shogi::kEmpty || x < 0 || y < 0 || x >= g_.cw || y >= g_.ch) return false;
    // Without a mask sheet every pixel of the cell counts.
    if (maskSheet_.isNull()) return true;
    const int mx = (k - 1) * g_.cw + 1 + x;
    const int my = shogi::sideOf(piece) * g_.ch + 1 + y;
    if (mx >= maskSheet_.width() || my >= maskSheet_.height()) return false;
    const Rgb q = maskSheet_.pixel(mx, my);
    // A mask pixel with any non-zero channel counts as opaque; pure black counts as see-through.
    return q.r != 0 || q.g != 0 || q.b != 0;
}

void BoardRenderer::rebuildStands(const Scene& scene) {
    std::vector<StandEntry> entries;
    if (scene.position != nullptr && g_.valid())
        entries = darido::standEntries(g_, scene.position->hand(0), scene.position->hand(1));
    // standsValid_ false forces a rebuild; otherwise the stands are kept when the entries and the
    // lifted entry are both unchanged.
    if (standsValid_ && entries == entries_ && scene.liftedEntry == drawnLiftedEntry_) return;
    for (int s = 0; s < 2; ++s) {
        const Rect r = g_.stand(s);
        // Both stands go back to the background before the entries are drawn.
        pictures::copyInto(board_.view(), r.x, r.y, background_.view().sub(r));
        changed(r);
    }
    // The old entries' rectangles are recorded as well, so anything they covered is shown again.
    for (const StandEntry& e : entries_) changed(e.draw);
    entries_ = std::move(entries);
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
        const StandEntry& e = entries_[i];
        // liftedEntry indexes the new entries_, which is the same vector that standEntryAt
        // searches.
        drawPiece(board_.view(), e.draw.x, e.draw.y, e.piece, i == scene.liftedEntry ? kLiftedOpacity : 255);
        changed(e.draw);
    }
    standsValid_ = true;
    drawnLiftedEntry_ = scene.liftedEntry;
}

void BoardRenderer::restoreFromBoard(Rect r) {
    const Rect c = pictures::clipRect(r, drag_.width(), drag_.height());
    if (c.empty()) return;
    // Puts back the board picture's pixels over a spot of the drag picture.
    pictures::copyInto(drag_.view(), c.x, c.y, board_.view().sub(c));
}

void BoardRenderer::outline(Rect r, Rgb color) {
    pictures::fill(drag_.view(), {r.x, r.y, r.width, 1}, color);
    pictures::fill(drag_.view(), {r.x, r.y + r.height - 1, r.width, 1}, color);
    pictures::fill(drag_.view(), {r.x, r.y, 1, r.height}, color);
    pictures::fill(drag_.view(), {r.x + r.width - 1, r.y, 1, r.height}, color);
}

void BoardRenderer::beginOverlay() {
    // Changes the board picture gets after this do not reach the drag picture; they are held in
    // changedUnderOverlay_ until endOverlay.
    drag_ = board_;
    dragRect_ = {};
    frameRect_ = {};
    changedUnderOverlay_.clear();
    overlay_ = true;
}

void BoardRenderer::endOverlay() {
    if (!overlay_) return;
    overlay_ = false;
    // The board picture shows again: where it differs from the drag picture.
    changed(dragRect_, false);
    changed(frameRect_, false);
    for (const Rect& r : std::exchange(changedUnderOverlay_, {})) changed(r, false);
}

void BoardRenderer::moveOverlay(int x, int y, shogi::PieceByte piece, shogi::Square frame) {
    if (!overlay_) return;
    // The old piece spot and frame are put back first. The new frame is then outlined before the
    // piece is drawn, so the piece lies over the red lines.
    restoreFromBoard(dragRect_);
    changed(dragRect_, false);
    if (!frameRect_.empty()) {
        restoreFromBoard(frameRect_);
        changed(frameRect_, false);
    }
    frameRect_ = {};
    if (frame.valid()) {
        frameRect_ = g_.cell(frame.x, frame.y);
        outline(frameRect_, kRed);
        changed(frameRect_, false);
    }
    // The clamp keeps the whole cell-sized block inside the picture; max(0, ...) keeps the upper
    // bound valid when the picture is narrower or lower than a cell.
    x = std::clamp(x, 0, std::max(0, drag_.width() - g_.cw));
    y = std::clamp(y, 0, std::max(0, drag_.height() - g_.ch));
    dragRect_ = {x, y, g_.cw, g_.ch};
    drawPiece(drag_.view(), x, y, piece, kLiftedOpacity);
    changed(dragRect_, false);
}

}  // namespace darido
