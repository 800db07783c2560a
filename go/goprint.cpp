/*
 * Paints a game's current position: printBoard opens a painter on a paged device and passes the
 * page size to drawDiagram, which draws the grid and then a disc for each black or white point.
 */
#include "go/goprint.h"

#include <QFont>
#include <QPagedPaintDevice>
#include <QPainter>
#include <cmath>

namespace goui {
namespace {

// Rounded to the nearest whole number, halves to the even one.
int nearest(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

bool printBoard(QPagedPaintDevice& device, const go::Game& game) {
    QPainter painter;
    if (!painter.begin(&device)) return false;
    drawDiagram(painter, painter.device()->width(), painter.device()->height(), game);
    // The result of end() is returned as well, so a page that fails to finish also reports false.
    return painter.end();
}

void drawDiagram(QPainter& painter, int pageWidth, int pageHeight, const go::Game& game) {
    const double s = std::min(pageWidth, pageHeight);
    // The square uses the shorter side, so it sits toward the top left of a non-square page: with
    // a shorter side of 1000, left and top are 100 and right and bottom are 900.
    const int left = nearest(s / 10), top = left, right = nearest(s * 9 / 10), bottom = right;
    const int lines = game.board().lines();
    // Each line owns a cell of w by h, and lines run through cell centres: on 19 lines over 800
    // units, w is about 42.1 and the first line lies about 21 units in.
    const double w = double(right - left) / lines, h = double(bottom - top) / lines;

    painter.setPen(QPen(Qt::black, 0));
    for (int i = 1; i <= lines; ++i) {
        const int y = nearest(top + h * i - h / 2);
        painter.drawLine(nearest(left + w / 2), y, nearest(right - w / 2), y);
        const int x = nearest(left + w * i - w / 2);
        painter.drawLine(x, nearest(top + h / 2), x, nearest(bottom - h / 2));
    }

    QFont font = painter.font();
    font.setPixelSize(std::max(1, nearest(w * 2 / 5)));
    painter.setFont(font);
    const int u = nearest(w);
    for (int r = 1; r <= lines; ++r)
        for (int c = 1; c <= lines; ++c) {
            const go::Point p{c, r};
            const int state = game.pointState(p);
            // Points in any other state draw nothing.
            if (state != go::kStateBlack && state != go::kStateWhite) continue;
            const QRect square(left + u * (c - 1), top + u * (r - 1), u, u);
            const bool black = state == go::kStateBlack;
            painter.setPen(QPen(Qt::black, 0));
            painter.setBrush(black ? Qt::black : Qt::white);
            painter.drawEllipse(square);
            // The cell text is trimmed, and a point whose text is empty keeps a plain disc.
            const QString number = QString::fromStdString(game.board().cellText(p)).trimmed();
            if (!number.isEmpty()) {
                painter.setPen(black ? Qt::white : Qt::black);
                painter.drawText(square, Qt::AlignCenter | Qt::TextSingleLine, number);
            }
        }
}

}  // namespace goui
