#pragma once
// The lobby's picture button: draws its own face (fill colour, centred picture
// and caption, a raised or pressed frame, the focus frame). A double click acts
// as a second press.
#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

#include <functional>

namespace lobby {

class THButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QPixmap Picture READ picture WRITE setPicture)
    Q_PROPERTY(QColor Color READ color WRITE setColor)
    Q_PROPERTY(QColor FocusColor READ focusColor WRITE setFocusColor)
    Q_PROPERTY(QColor HighlightColor READ highlightColor WRITE setHighlightColor)
    Q_PROPERTY(QColor ShadowColor READ shadowColor WRITE setShadowColor)
public:
    struct ItemState {
        bool pressed = false;
        bool focused = false;
    };
    // Replaces the built-in drawing when set.
    using DrawHandler = std::function<void(THButton* sender, QPainter& canvas, ItemState state)>;

    explicit THButton(QWidget* parent = nullptr);

    const QPixmap& picture() const { return picture_; }
    void setPicture(const QPixmap& picture);
    QColor color() const { return color_; }
    void setColor(const QColor& c);
    QColor focusColor() const { return focusColor_; }
    void setFocusColor(const QColor& c);
    QColor highlightColor() const { return highlightColor_; }
    void setHighlightColor(const QColor& c);
    QColor shadowColor() const { return shadowColor_; }
    void setShadowColor(const QColor& c);
    void setOnDraw(DrawHandler handler);

    QSize sizeHint() const override;

    // Where the picture's top left corner goes in a client rectangle of `client`
    // size: centred, rounding toward zero, one pixel right and down when pressed.
    static QPoint picturePosition(QSize client, QSize picture, bool pressed);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPixmap picture_;
    QColor color_;
    QColor focusColor_;
    QColor highlightColor_;
    QColor shadowColor_;
    DrawHandler onDraw_;
};

}  // namespace lobby
