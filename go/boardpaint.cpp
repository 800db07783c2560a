#include "go/boardpaint.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QStaticText>
#include <optional>
#include <unordered_map>
#include <algorithm>
#include <cmath>
#include <utility>

#include "shared/pictures/blend.h"
#include "shared/pictures/load.h"
#include "shared/pictures/stretchf.h"
#include "shared/settings/settings.h"
#include "shared/ui/picturecache.h"

namespace goui {
namespace {

using pictures::Image24;
using pictures::Rgb;

// The board's colour when its picture is missing.
constexpr Rgb kBoardFill{222, 178, 102};
// How the board picture is made from its file (the picture cache's recipe).
constexpr std::string_view kBoardRecipe = "go-board-stretchf";
constexpr std::string_view kStoneRecipe = "go-stone-stretchf";
constexpr std::string_view kBackgroundRecipe = "go-background-decoded";

// A white ellipse on black inside a size x size square; the ellipse spans the
// given fractions of the width and height.
Image24 ellipseMask(int size, double left, double right, double top, double bottom) {
    // Each pixel is tested at its centre against the ellipse equation. E.g. size 96 with fractions
    // 0.02 to 0.98 gives centre 48 and a radius of about 46 both ways.
    Image24 img(size, size, Rgb{0, 0, 0});
    const double cx = (left + right) / 2 * size, cy = (top + bottom) / 2 * size;
    const double rx = (right - left) / 2 * size, ry = (bottom - top) / 2 * size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1.0) img.setPixel(x, y, Rgb{255, 255, 255});
        }
    return img;
}

// A shaded disc picture used when a stone picture is missing.
Image24 standInStone(bool black) {
    // Brightness falls with distance from a highlight at 35% of the width and height. E.g. at the
    // far corner of the 96-pixel picture the distance is about 0.9, so black clamps to 10 and
    // white to 170. The corners are filled too; the stone mask decides what shows.
    constexpr int kSize = 96;
    Image24 img(kSize, kSize, Rgb{0, 0, 0});
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double dx = (x - kSize * 0.35) / kSize, dy = (y - kSize * 0.35) / kSize;
            const double d = std::sqrt(dx * dx + dy * dy);
            const int v = black ? std::clamp(int(90 - d * 160), 10, 90) : std::clamp(int(255 - d * 120), 170, 255);
            const auto c = static_cast<std::uint8_t>(v);
            img.setPixel(x, y, Rgb{c, c, c});
        }
    return img;
}

template <typename MakeStandIn>
Image24 loadOr(const std::filesystem::path& file, MakeStandIn standIn, bool& complete) {
    pictures::LoadResult r = pictures::loadPicture(file.string());
    if (r.ok()) return std::move(r.image);
    complete = false;
    return standIn();
}

// The stored name is resolved against the program folder. An unresolved path or a failed decode
// gives a 64x64 picture of the fill colour and clears complete.
Image24 loadStored(const std::filesystem::path& folder, const std::string& stored, Rgb fill, bool& complete) {
    const settings::ResolvedPath resolved = settings::resolveProgramPath(folder, stored);
    if (resolved.status == settings::PathStatus::Ok) {
        pictures::LoadResult r = pictures::loadPicture(resolved.path.string());
        if (r.ok()) return std::move(r.image);
    }
    complete = false;
    return Image24(64, 64, fill);
}

// A null source or a size under 1 gives a null picture, which is how pictures for too-small cells
// end up empty.
Image24 resized(const Image24& source, int w, int h) {
    if (source.isNull() || w < 1 || h < 1) return Image24();
    return pictures::stretchf(source.view(), w, h);
}

// Move numbers laid out once per font size: a full repaint writes hundreds.
const QStaticText& numberText(const QString& text, const QFont& font) {
    // The cache is static, so all grids share it. Only the pixel size is checked, and any change
    // of it empties the cache so texts are prepared again for the new font.
    static std::unordered_map<std::string, QStaticText> cache;
    static int cachedPixelSize = -1;
    if (font.pixelSize() != cachedPixelSize) {
        cache.clear();
        cachedPixelSize = font.pixelSize();
    }
    // try_emplace builds the QStaticText only for a text not yet seen at this size, and only new
    // entries are prepared.
    auto [it, added] = cache.try_emplace(text.toStdString(), text);
    if (added) {
        it->second.setTextFormat(Qt::PlainText);
        it->second.setPerformanceHint(QStaticText::AggressiveCaching);
        it->second.prepare(QTransform(), font);
    }
    return it->second;
}

// The QImage writes straight into the Image24 pixels, so QPainter output lands in the grid
// picture; the Image24 must outlive it.
QImage qimageOver(Image24& img) {
    return QImage(img.data(), img.width(), img.height(), img.stride(), QImage::Format_RGB888);
}

}  // namespace

BoardPictures BoardPictures::load(const std::filesystem::path& programFolder, const std::string& imgMoku,
                                  const std::string& imgBack, const ui::PictureCache* cache) {
    BoardPictures p;
    p.startCache_ = cache;
    const std::filesystem::path img = programFolder / "Img";
    // The file for stone value i is names[i], with the mask first; the files are decoded only when
    // stone() first needs them.
    const char* names[kStones] = {"GoMask.bmp", "kuro00.bmp", "siro00.bmp", "siro01.bmp", "siro02.bmp"};
    for (int i = 0; i < kStones; ++i) p.stoneFiles_[i] = img / names[i];
    p.reloadBoardPictures(programFolder, imgMoku, imgBack);
    return p;
}

void BoardPictures::reloadBoardPictures(const std::filesystem::path& programFolder, const std::string& imgMoku,
                                        const std::string& imgBack) {
    board = Image24();
    boardFile_.clear();
    const settings::ResolvedPath resolved = settings::resolveProgramPath(programFolder, imgMoku);
    std::error_code error;
    // With a cache that keeps pictures and an existing board file, only the path is kept and board
    // stays null until decodeBoard. Otherwise the board is decoded now, with the fill as fallback.
    if (startCache_ != nullptr && startCache_->keeps() && resolved.status == settings::PathStatus::Ok &&
        std::filesystem::is_regular_file(resolved.path, error))
        boardFile_ = resolved.path;  // decoded when a size is not cached
    else
        board = loadStored(programFolder, imgMoku, kBoardFill, complete);
    background = Image24();
    // At start the background's decoded pixels come from the picture cache.
    const settings::ResolvedPath back = settings::resolveProgramPath(programFolder, imgBack);
    // The decoder handed to the cache returns a null picture on failure. No result or a null one
    // falls through to loadStored below.
    if (startCache_ != nullptr && back.status == settings::PathStatus::Ok)
        if (std::optional<Image24> kept = startCache_->decodedJpeg(back.path, kBackgroundRecipe, [&] {
                pictures::LoadResult r = pictures::loadPicture(back.path.string());
                return r.ok() ? std::move(r.image) : Image24();
            }))
            background = std::move(*kept);
    if (background.isNull()) background = loadStored(programFolder, imgBack, Rgb{150, 160, 100}, complete);
}

// Needs the deferred board file. It changes the board and complete from a const method and falls
// back to a fill as loadStored does.
void BoardPictures::decodeBoard() const {
    if (!board.isNull()) return;
    pictures::LoadResult r = pictures::loadPicture(boardFile_.string());
    if (r.ok()) {
        board = std::move(r.image);
    } else {
        board = Image24(64, 64, kBoardFill);
        complete = false;
    }
}

const Image24& BoardPictures::stone(Stone which) const {
    Image24& picture = stones_[which];
    // Decoded on first request and kept. A missing mask gets a round mask, and a missing stone
    // gets a shaded disc.
    if (picture.isNull()) {
        const auto standIn = [which] {
            return which == kMask ? ellipseMask(96, 0.02, 0.98, 0.02, 0.98) : standInStone(which == kBlack);
        };
        picture = loadOr(stoneFiles_[which], standIn, complete);
    }
    return picture;
}

Image24 BoardPictures::scaledStone(Stone which, int width, int height) const {
    const auto make = [&] { return resized(stone(which), width, height); };
    std::error_code error;
    if (startCache_ == nullptr || !std::filesystem::is_regular_file(stoneFiles_[which], error)) return make();
    return startCache_->picture(stoneFiles_[which], kStoneRecipe, width, height, make);
}

Image24 BoardPictures::scaledBoard(int width, int height) const {
    const auto make = [&] {
        if (!boardFile_.empty()) decodeBoard();
        return resized(board, width, height);
    };
    // Only the size the window starts with goes through the cache: resizing
    // the window fills no cache.
    if (boardFile_.empty() || startCache_ == nullptr) return make();
    return startCache_->picture(boardFile_, kBoardRecipe, width, height, make);
}

void CellPictures::rebuild(const BoardPictures& source, const GridGeometry& g) {
    geometry_ = g;
    const int w = g.cellWidth, h = g.cellHeight;
    using S = BoardPictures::Stone;
    // Full- and half-size versions are made; the half-size stones and mask are used for territory.
    mask = source.scaledStone(S::kMask, w, h);
    halfMask = source.scaledStone(S::kMask, w / 2, h / 2);
    black = source.scaledStone(S::kBlack, w, h);
    halfBlack = source.scaledStone(S::kBlack, w / 2, h / 2);
    for (int i = 0; i < 3; ++i) white[i] = source.scaledStone(S(S::kWhite0 + i), w, h);
    halfWhite0 = source.scaledStone(S::kWhite0, w / 2, h / 2);
    // Sized half a cell short of the grid both ways, matching the half-cell offset at which
    // paintCell copies it.
    board = source.scaledBoard(g.gridWidth() - w / 2, g.gridHeight() - h / 2);
    source.startDone();
    // The marker and its mask are half a cell; cells under 2 pixels get none.
    if (w / 2 >= 1 && h / 2 >= 1) {
        marker = Image24(w / 2, h / 2, Rgb{255, 0, 0});
        // Static, so the source mask is made once and only rescaled on each rebuild.
        static const Image24 markerSource = ellipseMask(128, 4.0 / 95, 91.0 / 95, 0.09, 0.91);
        markerMask = resized(markerSource, w / 2, h / 2);
    } else {
        marker = markerMask = Image24();
    }
    // The star point is a fixed 5x5 dot whatever the cell size.
    star = Image24(5, 5, Rgb{0, 0, 0});
    static const Image24 starSource = ellipseMask(32, 0, 1, 0, 1);
    starMask = resized(starSource, 5, 5);
}

// Points are 1-based. 9 lines give the four points at 3 and 7 plus the centre, 13 lines those at 4
// and 10 plus the centre, and 19 lines the nine at 4, 10 and 16. Any other size has none.
bool isStarPoint(int lines, int x, int y) {
    auto on = [](int v, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), v) != set.end(); };
    switch (lines) {
        case 9: return (on(x, {3, 7}) && on(y, {3, 7})) || (x == 5 && y == 5);
        case 13: return (on(x, {4, 10}) && on(y, {4, 10})) || (x == 7 && y == 7);
        case 19: return on(x, {4, 10, 16}) && on(y, {4, 10, 16});
        default: return false;
    }
}

// Draws cell (c, r) in layers, each over the last; frame cells get only the board picture. Image24
// helpers write through the cell view, while the QPainter, wrapping the same grid, draws the dame
// cross, the frame and the numbers.
void paintCell(Image24& grid, QPainter& painter, const CellPictures& cells, const go::Game& game,
               const PaintOptions& options, int c, int r) {
    const GridGeometry& g = cells.geometry();
    const int w = g.cellWidth, h = g.cellHeight;
    if (w < 1 || h < 1) return;
    const int lines = g.lines;
    const int x0 = g.cellX(c), y0 = g.cellY(r);
    pictures::ImageView cell = grid.view({x0, y0, w, h});
    if (cell.empty()) return;

    // 1. The board picture begins and ends in the middle of the frame cells.
    pictures::copyInto(cell, -(c * w - w / 2), -(r * h - h / 2), cells.board.view());

    const bool point = c >= 1 && r >= 1 && c <= lines && r <= lines;
    if (!point) return;
    const go::Point p{c, r};
    const int gx = w / 2, gy = h / 2;

    // 2. Lines towards the neighbouring points only: corners draw an L, edges a T.
    const Rgb ink{0, 0, 0};
    // A line reaches the cell edge only toward a neighbouring point; otherwise it stops at the
    // centre, inclusive. E.g. c 1 draws from gx to w, so the left arm is missing.
    pictures::fill(cell, {c > 1 ? 0 : gx, gy, (c < lines ? w : gx + 1) - (c > 1 ? 0 : gx), 1}, ink);
    pictures::fill(cell, {gx, r > 1 ? 0 : gy, 1, (r < lines ? h : gy + 1) - (r > 1 ? 0 : gy)}, ink);

    // 3. Star points; too small a cell has no room for one.
    if (gx > 2 && isStarPoint(lines, c, r))
        pictures::blendMasked(cell, gx - 2, gy - 2, cells.star.view(), cells.starMask.view(), 255);

    const go::Board& board = game.board();
    const std::uint8_t m = board.marks(p);

    // 4. Territory: a tint and a half-size stone; never on a dame point.
    if (!(m & go::mark::kDame) && (m & (go::mark::kBlackTerritory | go::mark::kWhiteTerritory))) {
        const bool blackArea = m & go::mark::kBlackTerritory;
        // The tint is blended at level 80, and the half stone sits 2 pixels right of centre.
        pictures::blendColor(cell, {0, 0, w, h}, blackArea ? Rgb{132, 132, 0} : Rgb{248, 248, 8}, 80);
        const Image24& half = blackArea ? cells.halfBlack : cells.halfWhite0;
        pictures::blendMasked(cell, (w - half.width() + 4) / 2, (h - half.height()) / 2, half.view(),
                              cells.halfMask.view(), 255);
    }

    // 5. The stone, faint when marked dead.
    const int picture = m & go::mark::kPictureMask;
    // Picture code 1 is black and codes 2 to 4 pick white[0] to white[2]. Dead stones are blended
    // at 64 instead of 255.
    if (picture >= 1 && picture <= 4) {
        const Image24& stone = picture == 1 ? cells.black : cells.white[picture - 2];
        pictures::blendMasked(cell, 0, 0, stone.view(), cells.mask.view(), (m & go::mark::kDead) ? 64 : 255);
    }

    // 6. Last move.
    const go::Point last = game.lastMove();
    // A pass never marks a point.
    if (!last.isPass() && last == p)
        pictures::blendMasked(cell, w / 4, h / 4, cells.marker.view(), cells.markerMask.view(), 255);

    // 7. Dame cross.
    if (m & go::mark::kDame) {
        // Four arms of h/4 from the centre, the lower two one pixel longer; white on a black stone
        // picture, black otherwise.
        const int q = h / 4;
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(picture == 1 ? Qt::white : Qt::black, 1));
        const QPoint o(x0 + gx, y0 + gy);
        painter.drawLine(o, o + QPoint(-q, -q));
        painter.drawLine(o, o + QPoint(q, -q));
        painter.drawLine(o, o + QPoint(-1 - q, q + 1));
        painter.drawLine(o, o + QPoint(q + 1, q + 1));
    }

    // 8. Selection frame.
    if (options.selected == p) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(QColor(92, 80, 0), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(x0, y0, w - 1, h - 1);
    }

    // 9. Move numbers on the stones.
    if (options.moveNumbers) {
        // Numbers appear only over stones, and only where the board has text for the point.
        const int state = game.pointState(p);
        if (state == go::kStateBlack || state == go::kStateWhite) {
            const std::string text = board.cellText(p);
            if (!text.empty()) {
                painter.setRenderHint(QPainter::TextAntialiasing, true);
                painter.setPen(state == go::kStateBlack ? Qt::white : Qt::black);
                const QStaticText& number = numberText(QString::fromStdString(text), painter.font());
                const QSizeF size = number.size();
                painter.drawStaticText(QPointF(x0 + (w - size.width()) / 2, y0 + (h - size.height()) / 2), number);
            }
        }
    }
}

namespace {

// E.g. a 30x32 cell gives min(12, 13) = 12 pixels; never under 6.
void setNumberFont(QPainter& painter, const GridGeometry& g) {
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(std::max(6, std::min(g.cellHeight * 2 / 5, g.cellWidth * 9 / 20)));
    painter.setFont(font);
}

// Each cell is clipped to itself, so that a cell painted alone looks as it
// does in a whole paint. Only in small cells can a move number (its font is
// never under 6 pixels) or the dame cross reach beyond the cell; in larger
// ones clipping would only cost time.
bool needsClip(const GridGeometry& g) {
    return g.cellWidth < 16 || g.cellHeight < 16;
}

}  // namespace

// Paints every cell, frame included, row by row; a null grid or empty cells paint nothing.
void paintBoard(Image24& grid, const CellPictures& cells, const go::Game& game, const PaintOptions& options) {
    const GridGeometry& g = cells.geometry();
    if (grid.isNull() || g.cellWidth < 1 || g.cellHeight < 1) return;
    QImage target = qimageOver(grid);
    QPainter painter(&target);
    setNumberFont(painter, g);
    const bool clip = needsClip(g);
    for (int r = 0; r < g.cells(); ++r)
        for (int c = 0; c < g.cells(); ++c) {
            if (clip) painter.setClipRect(g.cellX(c), g.cellY(r), g.cellWidth, g.cellHeight);
            paintCell(grid, painter, cells, game, options, c, r);
        }
}

// Frame cells keep the default state. The fields cover what paintCell varies per point (marks,
// last move, selection, number and its colour), so equal states mean an unchanged cell for
// updateCells.
CellState cellState(const go::Game& game, const PaintOptions& options, int lines, int c, int r) {
    CellState s;
    if (c < 1 || r < 1 || c > lines || r > lines) return s;
    const go::Point p{c, r};
    const go::Board& board = game.board();
    s.marks = board.marks(p);
    const go::Point last = game.lastMove();
    s.lastMove = !last.isPass() && last == p;
    s.selected = options.selected == p;
    if (options.moveNumbers) {
        const int state = game.pointState(p);
        if (state == go::kStateBlack || state == go::kStateWhite) {
            s.number = board.cellText(p);
            if (!s.number.empty()) s.numberState = state;
        }
    }
    return s;
}

// Same as paintBoard for the listed cells only; an empty list returns before a painter is made.
void paintCells(Image24& grid, const CellPictures& cells, const go::Game& game, const PaintOptions& options,
                std::span<const go::Point> which) {
    const GridGeometry& g = cells.geometry();
    if (grid.isNull() || g.cellWidth < 1 || g.cellHeight < 1 || which.empty()) return;
    QImage target = qimageOver(grid);
    QPainter painter(&target);
    setNumberFont(painter, g);
    const bool clip = needsClip(g);
    for (const go::Point cell : which) {
        if (clip) painter.setClipRect(g.cellX(cell.x), g.cellY(cell.y), g.cellWidth, g.cellHeight);
        paintCell(grid, painter, cells, game, options, cell.x, cell.y);
    }
}

// Cells are kept 700:660, taller than wide, with lines + 2 cells per side counting the frame.
BoardLayout layoutBoardInArea(int areaLeft, int areaTop, int areaWidth, int areaHeight, int lines) {
    const int n = lines + 2;
    // Both sides are cut to a multiple of n, the height after keeping 3 pixels spare.
    int W = n * (areaWidth / n);
    int H = n * ((areaHeight - 3) / n);
    // An area with no room for one pixel per cell falls back to a tiny 5-pixel layout at the
    // origin.
    if (W <= 0 || H <= 0) {
        areaLeft = areaTop = 0;
        areaWidth = areaHeight = 5 * n;
        W = H = 5;
    }
    BoardLayout out;
    GridGeometry& g = out.geometry;
    g.lines = lines;
    // Whichever side limits decides. E.g. 19 lines in 800x600 give W 798 and H 588; since 588*660
    // < 798*700 the height limits, giving cellWidth 554/21 = 26 and cellHeight 28.
    if (H * 660 < W * 700) {
        g.cellWidth = H * 660 / 700 / n;
        g.cellHeight = H / n;
    } else {
        g.cellWidth = W / n;
        g.cellHeight = W * 700 / 660 / n;
    }
    const int right = areaLeft + areaWidth, bottom = areaTop + areaHeight;
    // With areaLeft 0 the grid is centred across. With areaTop 0 it sits 10 pixels below the
    // vertical centre.
    out.left = (right - g.gridWidth()) / 2;
    out.top = (bottom - g.gridHeight() + 20) / 2 + areaTop;
    return out;
}

}  // namespace goui
