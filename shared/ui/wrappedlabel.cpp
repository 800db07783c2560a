/*
 * Wraps a label's text with QTextLayout, one paragraph per newline, breaking at word boundaries or
 * anywhere. heightForWidth, linesAt and paintEvent share the same paragraph split and line rules
 * at the same inner width, so the height the label asks for is the height it paints. fitWidth sets
 * the minimum width from the widest unwrapped paragraph, and sizeHint derives the height from that
 * width.
 */
#include "shared/ui/wrappedlabel.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

QTextOption wrapOption(Qt::Alignment alignment) {
    // Only the horizontal alignment bits go into the text option; vertical centring is done by
    // paintEvent itself.
    QTextOption option(alignment & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Lays out one paragraph at `width`; calls `line` for each line.
template <typename F>
void layOut(const QString& paragraph, const QFont& font, Qt::Alignment alignment, int width, F&& line) {
    QTextLayout layout(paragraph, font);
    layout.setTextOption(wrapOption(alignment));
    layout.beginLayout();
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
        // Held to at least 1 pixel, since margins wider than the label would give a zero or
        // negative width.
        l.setLineWidth(std::max(1, width));
        line(layout, l);
    }
    layout.endLayout();
}

QStringList paragraphs(const QString& text) {
    // CRLF becomes LF first so no stray carriage return is laid out; empty text still gives one
    // empty paragraph.
    return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
}

}  // namespace

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setAlignment(Qt::AlignCenter);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappedLabel::widestLine() const {
    int widest = 0;
    const QFontMetrics metrics(font());
    for (const QString& p : paragraphs(text())) widest = std::max(widest, metrics.horizontalAdvance(p));
    return widest;
}

void WrappedLabel::fitWidth(int least, int most) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        most = std::min(most, screen->availableGeometry().width() * 6 / 10);
    setMinimumWidth(std::clamp(widestLine() + 8, least, std::max(least, most)));
    updateGeometry();
}

QStringList WrappedLabel::linesAt(int width) const {
    QStringList lines;
    // The inner width matches the one paintEvent lays out at, so the lines reported are the lines
    // drawn.
    const int inner = width - contentsMargins().left() - contentsMargins().right() - 2 * margin();
    for (const QString& p : paragraphs(text())) {
        if (p.isEmpty()) {
            lines << QString();
            continue;
        }
        layOut(p, font(), alignment(), inner,
               [&](const QTextLayout&, const QTextLine& l) { lines << p.mid(l.textStart(), l.textLength()); });
    }
    return lines;
}

int WrappedLabel::heightForWidth(int width) const {
    const int inner = width - contentsMargins().left() - contentsMargins().right() - 2 * margin();
    const QFontMetrics metrics(font());
    qreal height = 0;
    for (const QString& p : paragraphs(text())) {
        if (p.isEmpty()) {
            height += metrics.lineSpacing();
            continue;
        }
        layOut(p, font(), alignment(), inner, [&](const QTextLayout&, const QTextLine& l) { height += l.height(); });
    }
    // Rounded up so fractional line heights never lose a pixel, then the margins are added back.
    return static_cast<int>(std::ceil(height)) + contentsMargins().top() + contentsMargins().bottom() + 2 * margin();
}

QSize WrappedLabel::sizeHint() const {
    const int width = std::max(minimumWidth(), 1);
    return {width, heightForWidth(width)};
}

// Same as sizeHint, so layouts never squeeze the label below the height its lines need.
QSize WrappedLabel::minimumSizeHint() const { return sizeHint(); }

void WrappedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const qreal total = heightForWidth(width()) - contentsMargins().top() - contentsMargins().bottom() - 2 * margin();
    qreal y = area.top();
    // With AlignVCenter the block starts half the spare height lower; text taller than the area
    // starts at the top.
    if (alignment() & Qt::AlignVCenter) y += std::max<qreal>(0, (area.height() - total) / 2);
    const QFontMetrics metrics(font());
    for (const QString& p : paragraphs(text())) {
        if (p.isEmpty()) {
            y += metrics.lineSpacing();
            continue;
        }
        QTextLayout layout(p, font());
        layout.setTextOption(wrapOption(alignment()));
        layout.beginLayout();
        qreal top = 0;
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            l.setLineWidth(std::max(1, area.width()));
            l.setPosition(QPointF(0, top));
            top += l.height();
        }
        layout.endLayout();
        layout.draw(&painter, QPointF(area.left(), y));
        y += top;
    }
}

}  // namespace ui
