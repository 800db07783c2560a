#pragma once
// The text of the message windows. Japanese has no spaces between words, so the
// text breaks between characters (never before "。" or "、"), and a run without
// any break opportunity (a long path or address) breaks anywhere rather than
// running out of the window. The label asks for exactly the height its lines
// take at its width, so a window sized from it never cuts a line.
#include <QLabel>
#include <QStringList>

namespace ui {

class WrappedLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappedLabel(const QString& text = QString(), QWidget* parent = nullptr);

    // Makes the label as wide as the longest line of its text, kept between
    // `least` and `most` pixels (`most` is also held to 60 % of the screen
    // width); longer lines wrap.
    void fitWidth(int least, int most);

    // The lines the text breaks into at `width` pixels.
    QStringList linesAt(int width) const;
    // The widest line, unwrapped.
    int widestLine() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace ui
