/*
 * Shows the renderer's board picture, turns mouse presses, drags and releases into
 * piece-controller calls, and slides pieces on a timer. Layout waits in layoutPending_ until a
 * paint or ensureLayout finds it due. The renderer's overlay carries the dragged or sliding piece:
 * each drag or slide begins it, moves it and ends it, in that order. screen_ keeps a copy of the
 * shown picture that paintEvent updates only where the renderer reports changes.
 */
#include "shogi/boardview.h"

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "boardui/screenpicture.h"

#include "shogi/engine/piece.h"

namespace darido {

namespace {

// A slide takes at most 20 ticks of 10 ms, about 200 ms, and ends sooner over short distances.
constexpr int kAnimationSteps = 20;
constexpr int kAnimationIntervalMs = 10;

QString utf(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

BoardView::BoardView(const shogi::Game& game, PieceController& controller, QWidget* parent)
    : QWidget(parent), game_(game), controller_(controller) {
    // Every paint covers the whole widget with either the picture or dark grey, so Qt need not
    // clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setMinimumSize(320, 200);
    animTimer_.setInterval(kAnimationIntervalMs);
    connect(&animTimer_, &QTimer::timeout, this, &BoardView::animationStep);
}

void BoardView::setPictures(BoardPictures p) {
    renderer_.setPictures(std::move(p));
    // Laid out when the view gets its size; a hidden view waits for its first show.
    if (isVisible()) relayout();
    else layoutPending_ = true;
}

void BoardView::setShowCoordinates(bool on) {
    coordinates_ = on;
    update();
}

void BoardView::setFlip(bool on) {
    // In this widget flip_ only chooses the coordinate labels; the board picture comes from the
    // renderer's scene.
    flip_ = on;
    update();
}

Scene BoardView::scene() const {
    Scene s;
    s.position = &game_.position();
    s.marks = controller_.marks();
    // A piece that has been picked up but not yet released is drawn lifted, either from the hand
    // or from its cell.
    if (controller_.state() != DragState::kIdle) {
        const PickedPiece& p = controller_.picked();
        if (p.fromHand) s.liftedEntry = p.handIndex;
        else s.lifted = p.cell;
    }
    s.hidden = hidden_;
    // A waiting preview overrides the animation's hidden cell: its source is drawn empty and the
    // piece appears on its target.
    if (previewTo_.valid()) {
        s.hidden = previewFrom_;
        s.preview = previewTo_;
        s.previewPiece = previewPiece_;
    }
    return s;
}

void BoardView::refresh() {
    // While a layout is due, drawing is skipped, because layoutNow draws the scene itself.
    if (layoutPending_) return;
    renderer_.redraw(scene());
    update();
}

void BoardView::relayout() {
    layoutNow();
    update();
}

void BoardView::layoutNow() {
    layoutPending_ = false;
    renderer_.layout(width(), height(), scene());
}

void BoardView::ensureLayout() {
    if (layoutPending_ || renderer_.geometry().width != width() || renderer_.geometry().height != height())
        layoutNow();
}

void BoardView::setPreview(shogi::Square from, shogi::Square to, shogi::PieceByte piece) {
    previewFrom_ = from;
    previewTo_ = to;
    previewPiece_ = piece;
    refresh();
}

void BoardView::clearPreview() {
    // Unlike setPreview, this does not redraw; the cleared preview shows at the next refresh.
    previewFrom_ = previewTo_ = shogi::Square{};
    previewPiece_ = 0;
}

QPoint BoardView::cellPoint(shogi::Square s) const {
    const Rect r = renderer_.geometry().cell(s.x, s.y);
    return {r.x, r.y};
}

QPoint BoardView::standPoint(int side, int kind) const {
    const auto p = renderer_.geometry().standPoint(side, kind);
    return {p[0], p[1]};
}

QPoint BoardView::cellCentre(int x, int y) const {
    const BoardGeometry& g = renderer_.geometry();
    const Rect r = g.cell(x, y);
    return {r.x + g.cw / 2, r.y + g.ch / 2};
}

QPoint BoardView::standEntryCentre(int side, int kind) const {
    const auto& entries = renderer_.standEntries();
    // Entries are searched from the last, so the last matching entry wins; (-1, -1) means no entry
    // shows that piece.
    for (int i = static_cast<int>(entries.size()) - 1; i >= 0; --i) {
        const StandEntry& e = entries[i];
        if (e.piece == shogi::makePiece(kind, side)) return {e.hit.x + e.hit.width / 2, e.hit.y + e.hit.height / 2};
    }
    return {-1, -1};
}

bool BoardView::animate(QPoint from, QPoint to, shogi::PieceByte piece, shogi::Square hidden, std::function<void()> done) {
    if (animating()) return false;
    // Lays out first so that the overlay's coordinates refer to the current size.
    ensureLayout();
    hidden_ = hidden;
    refresh();
    animFrom_ = from;
    animTo_ = to;
    animStep_ = 0;
    animPiece_ = piece;
    animDone_ = std::move(done);
    renderer_.beginOverlay();
    renderer_.moveOverlay(from.x(), from.y(), piece, shogi::Square{});
    update();
    animTimer_.start();
    return true;
}

void BoardView::animationStep() {
    ++animStep_;
    // Steps are linear: from (100, 0) to (300, 0), step 5 lands at (150, 0) and step 20 lands
    // exactly on the target.
    const QPointF p = animFrom_ + (animTo_ - animFrom_) * (double(animStep_) / kAnimationSteps);
    renderer_.moveOverlay(qRound(p.x()), qRound(p.y()), animPiece_, shogi::Square{});
    update();
    const QPointF left = animTo_ - p;
    // The slide ends within one pixel of the target: over 20 pixels that is step 19, and over no
    // distance it is the first step.
    if (std::abs(left.x()) <= 1 && std::abs(left.y()) <= 1) finishAnimation();
}

void BoardView::finishAnimation() {
    // Returns when no slide runs, so a second call cannot run the completion twice.
    if (!animTimer_.isActive()) return;
    animTimer_.stop();
    renderer_.endOverlay();
    hidden_ = shogi::Square{};
    // The timer is stopped and the member emptied before the completion runs, so the completion
    // may start another slide.
    auto done = std::move(animDone_);
    animDone_ = nullptr;
    if (done) done();
    refresh();
}

void BoardView::paintEvent(QPaintEvent* event) {
    ensureLayout();
    // The screen picture follows the shown picture where it changed.
    const pictures::Image24& img = renderer_.shown();
    const BoardRenderer::Changes changes = renderer_.takeChanges();
    // A null or resized screen copy differs in size from the picture and is copied whole;
    // otherwise only the changed areas are copied.
    if (changes.all || screen_.width() != img.width() || screen_.height() != img.height()) {
        boardui::copyToScreen(img, screen_);
    } else {
        for (const Rect& r : changes.areas) boardui::copyToScreen(img, r, screen_);
    }
    QPainter painter(this);
    if (screen_.isNull()) {
        painter.fillRect(rect(), Qt::darkGray);
    } else {
        // A plain copy of the exposed part: the picture is kept in the screen's format.
        const QRect exposed = event->rect() & screen_.rect();
        painter.drawImage(exposed.topLeft(), screen_, exposed);
        // The area beyond the picture is filled grey: a full-height strip on the right and a strip
        // below the picture. The opaque-paint attribute leaves nothing else to cover them.
        if (img.width() < width() || img.height() < height()) {
            painter.fillRect(img.width(), 0, width() - img.width(), height(), Qt::darkGray);
            painter.fillRect(0, img.height(), img.width(), height() - img.height(), Qt::darkGray);
        }
    }
    if (coordinates_) {
        const BoardGeometry& g = renderer_.geometry();
        const int fh = coordinateFontHeight(g);
        if (fh > 0) {
            QFont f(QStringLiteral("ＭＳ 明朝"));
            f.setPixelSize(fh);
            painter.setFont(f);
            painter.setPen(Qt::black);
            // Labels give their top, while drawText takes a baseline, so the ascent is added to y.
            const int ascent = QFontMetrics(f).ascent();
            for (const CoordinateLabel& label : coordinateLabels(g, flip_))
                painter.drawText(label.x, label.y + ascent, utf(label.text));
        }
    }
}

void BoardView::resizeEvent(QResizeEvent*) {
    // The next paint lays out once for the final size.
    layoutPending_ = true;
    update();
}

bool BoardView::pressBoard(QPoint p) {
    const BoardGeometry& g = renderer_.geometry();
    const shogi::Square c = g.cellAt(p.x(), p.y());
    if (!c.valid()) return false;
    const shogi::PieceByte piece = game_.position().board().piece(c.x, c.y);
    const Rect r = g.cell(c.x, c.y);
    // Only an opaque pixel of the piece picture under the pointer counts as a press on the piece.
    if (!renderer_.opaqueAt(piece, p.x() - r.x - 1, p.y() - r.y - 1)) return false;
    // The rules are asked anew at each press, with the default PickRules when none are set.
    // kNothing fails silently; any other refusal is signalled.
    const PickResult res = controller_.pressCell(c.x, c.y, rules_ ? rules_() : PickRules{});
    if (res != PickResult::kPicked) {
        if (res != PickResult::kNothing) emit pickRefused(res);
        return false;
    }
    // The pointer's offset inside the cell keeps the dragged piece at the same place under the
    // pointer.
    grab_ = {p.x() - r.x, p.y() - r.y};
    return true;
}

bool BoardView::pressStand(QPoint p) {
    const auto& entries = renderer_.standEntries();
    for (int side = 0; side < 2; ++side) {
        // Side 0's entries are tried before side 1's, each from the last entry back. The first hit
        // inside its rectangle and on an opaque pixel decides.
        for (int i = static_cast<int>(entries.size()) - 1; i >= 0; --i) {
            const StandEntry& e = entries[i];
            if (shogi::sideOf(e.piece) != side) continue;
            const Rect& h = e.hit;
            if (p.x() < h.x || p.x() >= h.x + h.width || p.y() < h.y || p.y() >= h.y + h.height) continue;
            if (!renderer_.opaqueAt(e.piece, p.x() - e.draw.x, p.y() - e.draw.y)) continue;
            const PickResult res =
                controller_.pressHand(side, shogi::kindOf(e.piece), i, rules_ ? rules_() : PickRules{});
            if (res != PickResult::kPicked) {
                if (res != PickResult::kNothing) emit pickRefused(res);
                return false;
            }
            const BoardGeometry& g = renderer_.geometry();
            // For a hand piece, the grab offset comes from the geometry, not from where the entry
            // was hit.
            grab_ = {g.mx, g.my};
            return true;
        }
    }
    return false;
}

void BoardView::mousePressEvent(QMouseEvent* event) {
    // Only a left press starts a pick, and only while nothing is picked up and no slide runs.
    if (event->button() != Qt::LeftButton || controller_.state() != DragState::kIdle || animating()) return;
    ensureLayout();
    const QPoint p = event->position().toPoint();
    const bool picked = renderer_.geometry().inBoard(p.x(), p.y()) ? pressBoard(p) : pressStand(p);
    if (!picked) return;
    refresh();
    renderer_.beginOverlay();
    setCursor(Qt::ClosedHandCursor);
}

void BoardView::mouseMoveEvent(QMouseEvent* event) {
    if (controller_.state() != DragState::kDragging) return;
    const QPoint p = event->position().toPoint();
    const shogi::Square c = renderer_.geometry().cellAt(p.x(), p.y());
    controller_.pointerOver(c);
    // The overlay's top-left follows the pointer minus the grab offset; c is invalid when the
    // pointer is off the board.
    renderer_.moveOverlay(p.x() - grab_.x(), p.y() - grab_.y(), controller_.picked().piece, c);
    update();
}

void BoardView::mouseReleaseEvent(QMouseEvent* event) {
    if (controller_.state() == DragState::kIdle) return;
    unsetCursor();
    const QPoint p = event->position().toPoint();
    const shogi::Square target = renderer_.geometry().cellAt(p.x(), p.y());
    bool onEntry = false;
    const PickedPiece& picked = controller_.picked();
    const auto& entries = renderer_.standEntries();
    // onEntry tells whether a hand piece came back over its own stand entry. The index is checked
    // against the current entries first.
    if (picked.fromHand && picked.handIndex >= 0 && picked.handIndex < static_cast<int>(entries.size())) {
        const Rect& h = entries[picked.handIndex].hit;
        onEntry = p.x() >= h.x && p.x() < h.x + h.width && p.y() >= h.y && p.y() < h.y + h.height;
    }
    const Release r = controller_.release(target, event->button() == Qt::LeftButton, onEntry);
    renderer_.endOverlay();
    // Only a release that the controller turns into a move is signalled.
    if (r.action == ReleaseAction::kMove) emit moveRequested(r);
    refresh();
}

}  // namespace darido
