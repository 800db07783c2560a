#pragma once
// The board widgets of the Go window: `StringGrid1`, the grid of point cells
// painted by the cell painter, and the board area behind it that shows the
// tiled background and the coordinates.
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <vector>

#include "go/boardpaint.h"

namespace goui {

// The grid of cells. Its window shows only the part between the centres of the
// frame cells, so half a frame cell of board picture lies beyond the outer lines.
class BoardGrid : public QWidget {
    Q_OBJECT
public:
    BoardGrid(const go::Game& game, const BoardPictures& pictures, QWidget* parent = nullptr);

    // Places the grid with its top-left (border included) at `gridTopLeft` in
    // the parent, rebuilds the cell pictures for the geometry and repaints.
    void layoutGrid(const GridGeometry& geometry, QPoint gridTopLeft);
    const GridGeometry& geometry() const { return target_; }
    // The grid rectangle in the parent (border included, not clipped).
    QRect gridRect() const { return gridRect_; }
    // Rebuilds the cell pictures from the pictures (after the board picture changed).
    void rebuildPictures();

    void setMoveNumbers(bool on);
    bool moveNumbers() const { return options_.moveNumbers; }
    // The cell framed by the mouse; (-1, -1) for none.
    go::Point selectedCell() const { return options_.selected; }
    void selectCell(go::Point p);
    // Centre of a point cell in widget coordinates.
    QPoint cellCentre(go::Point p) const;
    // The point cell under a widget position; (-1, -1) off the points.
    go::Point pointAt(QPoint pos) const;

    // Redraw every cell at the next paint (the position changed).
    void refresh();
    // While detached the grid does not repaint (a record is being replayed).
    void setPainterAttached(bool attached);

    // The painted grid picture (tests and benchmarks look at it).
    const pictures::Image24& gridPicture() const { return grid_; }
    // Paints every cell now (after rebuilding the cell pictures when the
    // geometry changed).
    void repaintCells();
    // Paints the cells whose state changed since they were last painted (all
    // of them after a layout or a change of pictures).
    void updateCells();

signals:
    void cellClicked(go::Point p, Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPoint offset() const;  // grid pixel at the widget's top-left
    void ensurePictures();

    const go::Game& game_;
    const BoardPictures& pictures_;
    CellPictures cells_;
    GridGeometry target_;  // the geometry laid out; cells_ follows at the next paint
    bool picturesStale_ = true;
    pictures::Image24 grid_;
    QImage screen_;                     // grid_ as the screen paints it
    std::vector<CellState> painted_;    // what each cell showed when painted, row by row
    PaintOptions options_;
    QRect gridRect_;
    bool dirty_ = true;
    bool attached_ = true;
};

// The area left of the splitter: the tiled background, the coordinates around
// the grid, and the grid itself as a child.
class BoardArea : public QWidget {
    Q_OBJECT
public:
    explicit BoardArea(QWidget* parent = nullptr);
    // The background picture, tiled from the top-left corner as far as the area reaches.
    void setBackground(const pictures::Image24& tilePicture);
    // What the coordinates are drawn around; lines = 0 draws none.
    void setCoordinates(bool shown, int lines, QRect gridRect, int cellWidth, int cellHeight);

signals:
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPixmap background_;
    bool coordinates_ = true;
    int lines_ = 0;
    QRect gridRect_;
    int cellWidth_ = 0, cellHeight_ = 0;
};

}  // namespace goui
