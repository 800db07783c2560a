/*
 * Draws a Shogi record onto a paged device with QPainter. The layout uses units u and v, each 1/25
 * of the span between the margins, which are taken from the shorter page side. The first page
 * carries the board with its file and rank labels, both seats' names and hands, a header and the
 * move that led to the position. The move list then runs in six columns over as many pages as it
 * needs. PagePrinter holds the current text height and draws plain or turned text, while handLines
 * and moveTextOf prepare the strings it draws.
 */
#include "shogi/printing.h"

#include <QFont>
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "shared/text/sjis.h"
#include "shogi/boardgeometry.h"
#include "shogi/engine/kif.h"
#include "shogi/engine/piece.h"

namespace darido {

namespace {

// Indexed by kind as printName uses it; index 0 (empty) has no name.
const QString kPrintNames[16] = {QString(),          QStringLiteral("歩"), QStringLiteral("飛"), QStringLiteral("角"),
                                 QStringLiteral("香"), QStringLiteral("桂"), QStringLiteral("銀"), QStringLiteral("金"),
                                 QStringLiteral("王"), QStringLiteral("玉"), QStringLiteral("と"), QStringLiteral("竜"),
                                 QStringLiteral("馬"), QStringLiteral("杏"), QStringLiteral("圭"), QStringLiteral("全")};

// Hand order: 飛, 角, 金, 銀, 桂, 香, 歩.
constexpr int kHandOrder[7] = {shogi::kRook, shogi::kBishop, shogi::kGold, shogi::kSilver,
                               shogi::kKnight, shogi::kLance, shogi::kPawn};

QString utf(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QString fullWidthNumber(int n) {
    QString out;
    // Each decimal digit maps to its full-width form, which starts at U+FF10, so 12 becomes "１２".
    for (const QChar c : QString::number(n)) out += QChar(0xFF10 + (c.unicode() - '0'));
    return out;
}

int nearest(double v) { return roundEven(v); }

int sjisBytes(const QString& s) { return static_cast<int>(sjis::byteWidth(s.toStdString())); }

class PagePrinter {
public:
    PagePrinter(QPainter& p) : p_(p) {}

    void setHeight(int h) {
        // Clamped to at least 1 pixel. The font is set on the painter, so all text drawn
        // afterwards uses this height.
        height_ = std::max(1, h);
        QFont f(QStringLiteral("ＭＳ Ｐゴシック"));
        f.setPixelSize(height_);
        p_.setFont(f);
    }
    int height() const { return height_; }

    // Text with its top-left at (x, y).
    void text(int x, int y, const QString& s) {
        // drawText places the baseline, so the ascent is added to put the top of the text at y.
        p_.drawText(x, y + QFontMetrics(p_.font()).ascent(), s);
    }

    // Text turned by `angle` degrees counter-clockwise about (x, y); vertical
    // text stands its characters upright along the turned line.
    void rotated(int x, int y, const QString& s, bool vertical, int angle) {
        // Switches to a second face at the same size and weight, then restores both the painter
        // state and the saved font.
        const QFont saved = p_.font();
        QFont f(QStringLiteral("ＭＳ 明朝"));
        f.setPixelSize(height_);
        f.setWeight(saved.weight());
        p_.save();
        p_.setFont(f);
        p_.translate(x, y);
        const int ascent = QFontMetrics(f).ascent();
        if (!vertical) {
            p_.rotate(-angle);
            p_.drawText(0, ascent, s);
        } else {
            // Written downward for -90; +90 is the same turned upside down.
            if (angle > 0) p_.rotate(180);
            // The characters are stacked one text height apart, just left of x. For +90 the column
            // is first turned half around about (x, y), so it reads upward.
            int top = 0;
            for (const QChar c : s) {
                p_.drawText(-height_, top + ascent, QString(c));
                top += height_;
            }
        }
        p_.restore();
        p_.setFont(saved);
    }

private:
    QPainter& p_;
    int height_ = 1;
};

}  // namespace

// Kinds outside 0..15 give an empty string.
QString printName(int kind) { return kind >= 0 && kind < 16 ? kPrintNames[kind] : QString(); }

QStringList handLines(const shogi::Hand& hand) {
    QString line1, line2;
    for (int kind : kHandOrder) {
        const int n = hand.count(kind);
        if (n <= 0) continue;
        QString entry = printName(kind);
        if (n != 1) entry += fullWidthNumber(n);
        if (sjisBytes(line1) < 16) line1 += entry;
        else line2 += entry;
    }
    // Kinds with a count of zero or less are skipped; a hand with none left prints "なし".
    if (line1.isEmpty()) return {QStringLiteral("なし")};
    if (line2.isEmpty()) return {line1};
    return {line1, line2};
}

QString moveTextOf(const std::string& line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    // Skips leading spaces, the digits and one space, so "  3 ▽８四歩" gives "▽８四歩". A line with no
    // number loses only its leading spaces.
    if (i < line.size() && line[i] == ' ') ++i;
    return utf(std::string_view(line).substr(i));
}

int printRecord(QPagedPaintDevice& device, const PrintInput& in) {
    if (in.game == nullptr) return 0;
    QPainter painter;
    if (!painter.begin(&device)) return 0;
    const shogi::Game& game = *in.game;
    const shogi::Position& pos = game.position();
    const double pageW = device.width();
    const double pageH = device.height();
    // Everything is placed from the shorter side. Example: s = 8000 gives margins 100 and 7900, so
    // u = 7800 / 25 = 312 and l is about 31.
    const double s = std::min(pageW, pageH);
    const double left = nearest(s / 80);
    const double top = left;
    const double right = nearest(s * 79 / 80);
    const double bottom = right;
    const double u = (right - left) / 25;
    const double v = (bottom - top) / 25;
    const double l = u / 10;

    PagePrinter pr(painter);
    // Board text is one row high, less an offset l at each side.
    pr.setHeight(nearest(v - 2 * l));
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);

    // Grid.
    for (int i = 0; i <= 9; ++i) {
        // Ten lines each way: the board spans units 9..18 across and 5..14 down.
        const int y = nearest(top + (i + 5) * v);
        painter.drawLine(nearest(left + 9 * u), y, nearest(left + 18 * u), y);
        const int x = nearest(left + (i + 9) * u);
        painter.drawLine(x, nearest(top + 5 * v), x, nearest(top + 14 * v));
    }
    // Pieces, the first seat always at the bottom.
    const int flip = in.flip ? 1 : 0;
    for (int i = 0; i < 9; ++i) {
        for (int j = 0; j < 9; ++j) {
            // When flipped, both files and ranks are reversed, turning the board half around so
            // the first seat sits at the bottom.
            const shogi::PieceByte p = flip ? pos.board().piece(8 - j, 8 - i) : pos.board().piece(j, i);
            if (shogi::kindOf(p) == shogi::kEmpty) continue;
            // t is 0 for the seat drawn at the bottom and 1 for the other. The top seat's pieces
            // are turned 180 degrees about the far corner of their cell; x works out to left + (j
            // + 9)u + l for t = 0 and left + (j + 10)u − l for t = 1.
            const int t = shogi::sideOf(p) ^ flip;
            pr.rotated(nearest(left + (j + 9 + t) * u - (2 * t - 1) * l),
                       nearest(top + (i + 5 + t) * v - (2 * t - 1) * l), printName(shogi::kindOf(p)), false, 180 * t);
        }
    }
    // File digits above, rank names to the right.
    for (int i = 1; i <= 9; ++i) {
        // 10 − i runs 9 down to 1, so the file digits go from left to right as 9..1.
        pr.text(nearest(left + (i + 8) * u + 2 * l), nearest(top + 4 * v + l), utf(shogi::fullWidthDigit(10 - i)));
        pr.text(nearest(left + 18 * u + 2 * l), nearest(top + (i + 4) * v + l), utf(shogi::rankName(i - 1)));
    }
    // Seats and hands.
    const QStringList firstHand = handLines(pos.hand(flip));
    const QStringList secondHand = handLines(pos.hand(1 - flip));
    pr.rotated(nearest(left + 19 * u + 2 * l), nearest(top + 6 * v + l), QStringLiteral("▲") + in.blackName, false, 0);
    // The bottom seat's hand is written downward to the right of the board, and a second line goes
    // one unit further right.
    pr.rotated(nearest(left + 20 * u + 2 * l), nearest(top + 7 * v + l), firstHand[0], true, -90);
    if (firstHand.size() > 1)
        pr.rotated(nearest(left + 21 * u + 2 * l), nearest(top + 7 * v + l), firstHand[1], true, -90);
    // The other seat's name is turned upside down below-left of the board, and its hand runs
    // upward further left.
    pr.rotated(nearest(left + 9 * u - 2 * l), nearest(top + 13 * v - l), QStringLiteral("△") + in.whiteName, false, 180);
    pr.rotated(nearest(left + 8 * u - l), nearest(top + 12 * v - l), secondHand[0], true, 90);
    if (secondHand.size() > 1)
        pr.rotated(nearest(left + 7 * u - l), nearest(top + 12 * v - l), secondHand[1], true, 90);
    // Header.
    const int handicap = game.setup().handicap;
    const std::string start = shogi::formatStartTime(game.setup().startTime);
    // The date is the start text up to its first space; without a space, find gives npos and the
    // whole text is kept.
    const QString date = utf(start.substr(0, start.find(' ')));
    const int hx = nearest(left + 4 * u);
    const int y0 = nearest(top);
    const int step = nearest(v);
    pr.text(hx, y0, QStringLiteral("開始日時 : %1").arg(date));
    pr.text(hx, y0 + step, utf(game.seatLabel(1)) + QStringLiteral(" : ") + in.whiteName);
    pr.text(hx, y0 + 2 * step, utf(game.seatLabel(0)) + QStringLiteral(" : ") + in.blackName);
    pr.text(hx, y0 + 3 * step, QStringLiteral("手合割 : ") + utf(shogi::handicapName(handicap)));
    // The move that led to the position shown.
    const int n = game.currentMove();
    const auto& lines = game.moveList();
    // Entry k of the move list is taken as the line of move k; indexes outside 1..size−1 give
    // empty text.
    auto textOf = [&lines](int k) { return k >= 1 && k < static_cast<int>(lines.size()) ? moveTextOf(lines[k]) : QString(); };
    if (n > 0)
        pr.text(nearest(left + 9 * u), nearest(top + 14 * v),
                QStringLiteral("[盤面 第%1手 %2]").arg(n).arg(textOf(n)));
    // The whole move list, six columns a row.
    pr.setHeight(pr.height() * 2 / 3);
    double listTop = top + 18 * v;
    int c = 0;
    int page = 1;
    int y = nearest(listTop);
    const int moves = game.record().size();
    for (int k = 1; k <= moves; ++k) {
        const int x = nearest(left + u + 4 * u * (c % 6));
        y = nearest(listTop + 2 * v * (c / 6) / 3);
        // (c + 6) / 6 is the row count including the current one, so a page breaks when this row's
        // bottom would pass pageH − v. The finished page gets its number at the upper right, and
        // the list restarts at top + 2v on the new page.
        if (pageH - v < nearest(listTop + 2 * v * ((c + 6) / 6) / 3)) {
            pr.text(nearest(left + 27 * u), nearest(top + v), QStringLiteral("page %1").arg(page));
            ++page;
            device.newPage();
            listTop = top + 2 * v;
            c = 0;
            y = nearest(listTop);
        }
        // Numbers are zero-padded to three digits, so move 7 prints as "007:".
        pr.text(x, y, QStringLiteral("%1:%2").arg(k, 3, 10, QLatin1Char('0')).arg(textOf(k)));
        ++c;
    }
    pr.text(nearest(left + 27 * u), nearest(top + v), QStringLiteral("page %1").arg(page));
    // Placed one row below the last list row, on whatever page the list ended.
    if (n > 0) pr.text(nearest(left + 4 * u), y + nearest(v), QStringLiteral("棋譜 %1手まで").arg(moves));
    painter.end();
    // The pages written; 0 comes back earlier when there is no game or the painter could not
    // begin.
    return page;
}

}  // namespace darido
