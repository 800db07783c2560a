#pragma once
// The board area of the Shogi window: shows the renderer's pictures, turns
// mouse presses, moves and releases into the piece controller's terms, runs
// the sliding animation and writes the coordinates.
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "shogi/boardrenderer.h"
#include "shogi/piececontrol.h"

namespace darido {

class BoardView : public QWidget {
    Q_OBJECT
public:
    BoardView(const shogi::Game& game, PieceController& controller, QWidget* parent = nullptr);

    void setPictures(BoardPictures p);
    BoardRenderer& renderer() { return renderer_; }
    const BoardRenderer& renderer() const { return renderer_; }

    // Who may pick up pieces now; asked at every press.
    void setRules(std::function<PickRules()> rules) { rules_ = std::move(rules); }
    void setShowCoordinates(bool on);
    bool showCoordinates() const { return coordinates_; }
    void setFlip(bool on);
    bool flipped() const { return flip_; }

    // Redraws the board picture from the game and the controller.
    void refresh();
    // Lays out again (size, pictures) and redraws.
    void relayout();

    // While a promotion question waits, the moved piece is drawn on its target.
    void setPreview(shogi::Square from, shogi::Square to, shogi::PieceByte piece);
    void clearPreview();

    // Slides `piece` from one top-left point to another, one twentieth of the
    // way per step, then runs `done`. False (and nothing happens) while
    // another slide runs. `hidden` is drawn empty meanwhile.
    bool animate(QPoint from, QPoint to, shogi::PieceByte piece, shogi::Square hidden, std::function<void()> done);
    bool animating() const { return animTimer_.isActive(); }
    // Ends a running slide at once, running its completion.
    void finishAnimation();

    // Top-left of cell (x, y) and of a kind's stand point.
    QPoint cellPoint(shogi::Square s) const;
    QPoint standPoint(int side, int kind) const;
    // Centre of a cell and of a stand entry (for tests and tools that drive the mouse).
    QPoint cellCentre(int x, int y) const;
    QPoint standEntryCentre(int side, int kind) const;

signals:
    // A release that makes a move.
    void moveRequested(const darido::Release& release);
    // A press on a piece that may not be picked up.
    void pickRefused(darido::PickResult why);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Scene scene() const;
    void layoutNow();
    // Lays out when the size changed since the last layout.
    void ensureLayout();
    void animationStep();
    bool pressBoard(QPoint p);
    bool pressStand(QPoint p);

    const shogi::Game& game_;
    PieceController& controller_;
    BoardRenderer renderer_;
    QImage screen_;  // the shown picture as the screen paints it
    std::function<PickRules()> rules_;
    bool coordinates_ = false;
    bool flip_ = false;
    bool layoutPending_ = true;
    QPoint grab_;
    shogi::Square previewFrom_, previewTo_;
    shogi::PieceByte previewPiece_ = 0;
    shogi::Square hidden_;

    QTimer animTimer_;
    QPointF animFrom_, animTo_;
    int animStep_ = 0;
    shogi::PieceByte animPiece_ = 0;
    std::function<void()> animDone_;
};

}  // namespace darido
