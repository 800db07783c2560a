/*
 * Shows the board as a grid widget that paints lazily. Layout and state changes only set flags;
 * the next paint event rebuilds the scaled cell pictures if the geometry changed, then repaints
 * only the cells whose CellState differs from what was last drawn. It paints into an Image24 and
 * copies that into a screen-format QImage. The widget is clipped to the span between frame-cell
 * centres, so offset() converts between widget and grid pixels in cellCentre, pointAt and
 * painting. BoardArea behind it tiles the background and draws the row numbers and column letters
 * from the grid rectangle it is given.
 */
#include "go/boardgrid.h"

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "boardui/screenpicture.h"

namespace goui {

// Keeps references to the game and the pictures, which must outlive the grid. Mouse tracking lets
// a move without a pressed button select the cell under the cursor. The opaque-paint flag holds
// because paintEvent fills every exposed pixel.
BoardGrid::BoardGrid(const go::Game& game, const BoardPictures& pictures, QWidget* parent)
    : QWidget(parent), game_(game), pictures_(pictures) {
    setObjectName("StringGrid1");
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

// The grid pixel at the widget's top-left is the 1-pixel border plus half a cell: e.g. 30x32 cells
// give (16, 17).
QPoint BoardGrid::offset() const {
    const GridGeometry& g = target_;
    return {1 + g.cellWidth / 2, 1 + g.cellHeight / 2};
}

// Only a change of cell size or line count, or a first layout (no grid picture yet), marks the
// pictures stale; a plain move only updates the rectangles.
void BoardGrid::layoutGrid(const GridGeometry& geometry, QPoint gridTopLeft) {
    if (geometry.cellWidth != target_.cellWidth || geometry.cellHeight != target_.cellHeight ||
        geometry.lines != target_.lines || grid_.isNull()) {
        // The cell pictures are rebuilt at the next paint, so that the several
        // layouts of a start or a window drag cost one resampling.
        target_ = geometry;
        picturesStale_ = true;
        dirty_ = true;
    }
    gridRect_ = QRect(gridTopLeft, QSize(geometry.gridWidth(), geometry.gridHeight()));
    // Clipped from the centre of the top-left frame cell to the centre of the
    // bottom-right one.
    const int n = geometry.cells();
    // E.g. with cells() 21 and 30-pixel cells the widget is 600 pixels wide and starts 16 pixels
    // right of gridTopLeft.
    setGeometry(QRect(gridTopLeft + offset(), QSize((n - 1) * geometry.cellWidth, (n - 1) * geometry.cellHeight)));
    update();
}

// Runs the deferred rebuild. The grid picture is reallocated only when its size changed, and any
// rebuild forces every cell to repaint.
void BoardGrid::ensurePictures() {
    if (!picturesStale_) return;
    picturesStale_ = false;
    cells_.rebuild(pictures_, target_);
    if (grid_.width() != target_.gridWidth() || grid_.height() != target_.gridHeight())
        grid_ = pictures::Image24(target_.gridWidth(), target_.gridHeight());
    dirty_ = true;
}

void BoardGrid::rebuildPictures() {
    picturesStale_ = true;
    refresh();
}

void BoardGrid::setMoveNumbers(bool on) {
    options_.moveNumbers = on;
    refresh();
}

// Returning early on the same point keeps mouse moves within one cell from repainting.
void BoardGrid::selectCell(go::Point p) {
    if (p == options_.selected) return;
    options_.selected = p;
    refresh();
}

QPoint BoardGrid::cellCentre(go::Point p) const {
    const GridGeometry& g = target_;
    return QPoint(g.cellX(p.x) + g.cellWidth / 2, g.cellY(p.y) + g.cellHeight / 2) - offset();
}

// Inverse of cellCentre: back to grid pixels inside the border, then divided by the cell size.
// With 30-pixel cells, x 0 maps to grid x 15, which is frame cell 0, and gives (-1, -1); x 15 maps
// to grid x 30, which is point 1.
go::Point BoardGrid::pointAt(QPoint pos) const {
    const GridGeometry& g = target_;
    if (g.cellWidth < 1 || g.cellHeight < 1) return {-1, -1};
    const QPoint gp = pos + offset() - QPoint(1, 1);
    if (gp.x() < 0 || gp.y() < 0) return {-1, -1};
    const go::Point p{gp.x() / g.cellWidth, gp.y() / g.cellHeight};
    if (p.x < 1 || p.y < 1 || p.x > g.lines || p.y > g.lines) return {-1, -1};
    return p;
}

// Only marks the cells. While detached no paint is scheduled, and the mark waits for
// setPainterAttached(true).
void BoardGrid::refresh() {
    dirty_ = true;
    if (attached_) update();
}

void BoardGrid::setPainterAttached(bool attached) {
    attached_ = attached;
    if (attached) refresh();
}

// Full paint: every cell is drawn and its state is recorded in painted_ at index r * cells() + c,
// which updateCells compares against.
void BoardGrid::repaintCells() {
    ensurePictures();
    paintBoard(grid_, cells_, game_, options_);
    boardui::copyToScreen(grid_, screen_);
    const GridGeometry& g = cells_.geometry();
    painted_.resize(static_cast<std::size_t>(g.cells() * g.cells()));
    for (int r = 0; r < g.cells(); ++r)
        for (int c = 0; c < g.cells(); ++c)
            painted_[static_cast<std::size_t>(r * g.cells() + c)] = cellState(game_, options_, g.lines, c, r);
    dirty_ = false;
}

void BoardGrid::updateCells() {
    // Read before ensurePictures clears it, because new cell pictures invalidate every painted
    // cell, not only those whose state changed.
    const bool stale = picturesStale_;
    ensurePictures();
    const GridGeometry& g = cells_.geometry();
    if (stale || painted_.size() != static_cast<std::size_t>(g.cells() * g.cells()) || screen_.isNull()) {
        repaintCells();
        return;
    }
    std::vector<go::Point> changed;
    for (int r = 0; r < g.cells(); ++r)
        for (int c = 0; c < g.cells(); ++c) {
            CellState now = cellState(game_, options_, g.lines, c, r);
            CellState& before = painted_[static_cast<std::size_t>(r * g.cells() + c)];
            if (now == before) continue;
            before = std::move(now);
            changed.push_back({c, r});
        }
    paintCells(grid_, cells_, game_, options_, changed);
    for (const go::Point p : changed)
        boardui::copyToScreen(grid_, {g.cellX(p.x), g.cellY(p.y), g.cellWidth, g.cellHeight}, screen_);
    dirty_ = false;
}

void BoardGrid::paintEvent(QPaintEvent* event) {
    // Painting is deferred to here, so several changes between paints cost one update. While
    // detached, the last screen picture is shown unchanged.
    if ((dirty_ || picturesStale_) && attached_) updateCells();
    QPainter painter(this);
    if (screen_.isNull()) {
        painter.fillRect(rect(), QColor(222, 178, 102));
    } else {
        // A plain copy of the exposed part: the picture is kept in the screen's format.
        const QRect exposed = event->rect();
        // screen_ is in grid pixels, so the exposed widget rectangle is shifted by offset() to
        // find its source.
        painter.drawImage(exposed.topLeft(), screen_, exposed.translated(offset()));
    }
}

void BoardGrid::mouseMoveEvent(QMouseEvent* event) {
    const go::Point p = pointAt(event->position().toPoint());
    if (p.x >= 1) selectCell(p);
}

void BoardGrid::mousePressEvent(QMouseEvent* event) {
    const go::Point p = pointAt(event->position().toPoint());
    if (p.x >= 1) selectCell(p);
    // Emitted for every press, with the button, including (-1, -1) off the points, so the handler
    // decides what such a click means.
    emit cellClicked(p, event->button());
}

void BoardGrid::leaveEvent(QEvent*) {}

BoardArea::BoardArea(QWidget* parent) : QWidget(parent) {
    setObjectName("boardArea");
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The QImage only wraps the Image24 pixels; QPixmap::fromImage converts them into the pixmap's own
// data.
void BoardArea::setBackground(const pictures::Image24& background) {
    if (background.isNull()) {
        background_ = QPixmap();
    } else {
        const QImage view(background.data(), background.width(), background.height(), background.stride(),
                          QImage::Format_RGB888);
        background_ = QPixmap::fromImage(view);
    }
    update();
}

void BoardArea::setCoordinates(bool shown, int lines, QRect gridRect, int cellWidth, int cellHeight) {
    coordinates_ = shown;
    lines_ = lines;
    gridRect_ = gridRect;
    cellWidth_ = cellWidth;
    cellHeight_ = cellHeight;
    update();
}

void BoardArea::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (background_.isNull())
        painter.fillRect(rect(), QColor(150, 160, 100));
    else
        painter.drawTiledPixmap(rect(), background_);
    // Coordinates are skipped when hidden, before any line count is set, or when cells are under 2
    // pixels high.
    if (!coordinates_ || lines_ < 1 || cellHeight_ < 2) return;
    QFont font = painter.font();
    font.setPixelSize(std::max(6, cellHeight_ * 4 / 5));
    font.setBold(true);
    painter.setFont(font);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const int h = cellHeight_, w = cellWidth_;
    for (int n = 1; n <= lines_; ++n) {
        // Numbers centred on the grid's left edge at the height of their row.
        const int rowCentre = gridRect_.top() + 1 + n * h + h / 2;
        const QRect numberBox(gridRect_.left() - w, rowCentre - h / 2, 2 * w, h);
        painter.setPen(QColor(30, 20, 10));
        painter.drawText(numberBox, Qt::AlignCenter, QString::number(n));
        // Letters centred over their column, a quarter row above the grid's top.
        const int colLeft = gridRect_.left() + 1 + n * w;
        const QRect letterBox(colLeft, gridRect_.top() - h / 4, w, h * 4 / 5 + 2);
        painter.drawText(letterBox, Qt::AlignHCenter | Qt::AlignTop, QString(QChar(64 + n)));
    }
}

// Lets a listener lay the board out again for the new size.
void BoardArea::resizeEvent(QResizeEvent*) { emit resized(); }

}  // namespace goui
