/*
 * Paints a push button face by hand: a fill, a raised bevel or sunken frame, an optional centred
 * picture and caption, and a focus frame. A handler set with setOnDraw takes over the whole
 * painting instead. Colours start from the widget palette, and each setter stores its value and
 * schedules a repaint. setPicture also updates the geometry because sizeHint is derived from the
 * picture. picturePosition places both picture and caption, so both shift together by one pixel
 * when pressed.
 */
#include "lobby/HButton.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace lobby {

THButton::THButton(QWidget* parent) : QAbstractButton(parent) {
    const QPalette& pal = palette();
    color_ = pal.color(QPalette::Button);
    focusColor_ = pal.color(QPalette::WindowText);  // the window-frame colour
    highlightColor_ = pal.color(QPalette::Light);
    shadowColor_ = pal.color(QPalette::Dark);
    // Strong focus lets the button take focus by Tab and by click, and paintEvent shows that focus
    // as a frame.
    setFocusPolicy(Qt::StrongFocus);
}

void THButton::setPicture(const QPixmap& picture) {
    picture_ = picture;
    updateGeometry();
    update();
}

void THButton::setColor(const QColor& c) {
    color_ = c;
    update();
}

void THButton::setFocusColor(const QColor& c) {
    focusColor_ = c;
    update();
}

void THButton::setHighlightColor(const QColor& c) {
    highlightColor_ = c;
    update();
}

void THButton::setShadowColor(const QColor& c) {
    shadowColor_ = c;
    update();
}

void THButton::setOnDraw(DrawHandler handler) {
    onDraw_ = std::move(handler);
    update();
}

QSize THButton::sizeHint() const {
    // Without a picture the base size is 75 by 25, giving 83 by 33; a 64 by 32 picture gives 72 by
    // 40, leaving four pixels of margin on each side.
    QSize s = picture_.isNull() ? QSize(75, 25) : picture_.deviceIndependentSize().toSize();
    return s + QSize(8, 8);
}

// With a client of 83 by 33 and a picture of 75 by 25 this gives (4, 4), or (5, 5) when pressed; a
// 10-wide client with a 13-wide picture gives -3 / 2 = -1.
QPoint THButton::picturePosition(QSize client, QSize picture, bool pressed) {
    // Integer division rounds toward zero, as the face has always been placed.
    QPoint p((client.width() - picture.width()) / 2, (client.height() - picture.height()) / 2);
    if (pressed) p += QPoint(1, 1);
    return p;
}

void THButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ItemState state{isDown(), hasFocus()};
    // The handler gets the painter and the pressed and focused state, and it replaces every step
    // below, fill included.
    if (onDraw_) {
        onDraw_(this, painter, state);
        return;
    }
    QRect r = rect();
    painter.fillRect(r, isEnabled() ? color_ : color_.lighter(105));
    // Focus adds a one-pixel frame in the focus colour, and the bevel is drawn inside it.
    if (state.focused) {
        painter.setPen(focusColor_);
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    if (state.pressed) {
        painter.setPen(shadowColor_);
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    } else {
        painter.setPen(highlightColor_);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(focusColor_);
        painter.drawLine(r.topRight(), r.bottomRight());
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.setPen(shadowColor_);
        painter.drawLine(r.topRight() + QPoint(-1, 1), r.bottomRight() + QPoint(-1, -1));
        painter.drawLine(r.bottomLeft() + QPoint(1, -1), r.bottomRight() + QPoint(-1, -1));
    }
    QSize client = size();
    if (!picture_.isNull()) {
        QSize ps = picture_.deviceIndependentSize().toSize();
        QPoint at = picturePosition(client, ps, state.pressed);
        // Disabled pictures are drawn at half opacity; opacity is then reset so the caption and
        // focus frame are drawn fully opaque.
        if (!isEnabled()) painter.setOpacity(0.5);
        painter.drawPixmap(at, picture_);
        painter.setOpacity(1.0);
    }
    if (!text().isEmpty()) {
        QSize ts = fontMetrics().size(Qt::TextSingleLine, text());
        QPoint at = picturePosition(client, ts, state.pressed);
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        painter.drawText(QRect(at, ts), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
    if (state.focused) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = r.adjusted(4, 4, -4, -4);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void THButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click is a second press, not a swallowed one.
    mousePressEvent(event);
}

void THButton::changeEvent(QEvent* event) {
    // The face depends on isEnabled, so enabling or disabling the button repaints it.
    if (event->type() == QEvent::EnabledChange) update();
    QAbstractButton::changeEvent(event);
}

}  // namespace lobby
