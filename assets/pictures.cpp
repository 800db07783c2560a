/*
 * Paints every picture the generator writes: wood and tatami textures, Go stones and their disc
 * mask, shogi pieces with a matching mask sheet, player panels and lobby button faces. Textures
 * are computed pixel by pixel from seeded Noise, so the noise depends only on the fixed seeds.
 * Shapes and text are then drawn with QPainter. The stones share shadeAt for their lighting, and
 * the pieces share pentagon and pieceSize, so each mask cell covers its piece. The lobby faces
 * reuse the stone and piece renderers for their motifs.
 */
#include "assets/pictures.h"

#include "assets/noise.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>

namespace assetgen {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Rounds and clamps, so results out of range saturate: 300.4 gives 255 and −3 gives 0.
int channel(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); }

// Blends linearly from a towards b by t, then scales by brightness before clamping. Black and
// (200, 100, 50) at t 0.5 and brightness 1.2 give (120, 60, 30).
QRgb mixRgb(const QColor& a, const QColor& b, double t, double brightness) {
    const double r = (a.red() + (b.red() - a.red()) * t) * brightness;
    const double g = (a.green() + (b.green() - a.green()) * t) * brightness;
    const double bl = (a.blue() + (b.blue() - a.blue()) * t) * brightness;
    return qRgb(channel(r), channel(g), channel(bl));
}

// ---- Go stones --------------------------------------------------------------

constexpr double kStoneCentre = kStoneSize / 2.0;
// One pixel inside half the size, so the antialiased edge of the disc never touches the border of
// the picture.
constexpr double kStoneRadius = kStoneSize / 2.0 - 1.0;

// The lighting of one stone pixel, shared by the black and white stones.
struct Shading {
    double nx, ny, nz;   // surface normal
    double rr;           // squared distance from the centre, 0..1
    double diffuse;      // light from the upper left
    double specular;     // cosine towards the half vector
};

// Maps the pixel centre onto the unit disc, so the middle pixel has rr near 0 and a normal facing
// the viewer. diffuse is the normal dotted with a fixed light direction. specular is Blinn-Phong,
// with the viewer looking along +z.
Shading shadeAt(int x, int y) {
    double nx = (x + 0.5 - kStoneCentre) / kStoneRadius;
    double ny = (y + 0.5 - kStoneCentre) / kStoneRadius;
    double rr = nx * nx + ny * ny;
    if (rr > 1) {  // just outside the disc: continue the rim so edge pixels blend well
        const double k = 1 / std::sqrt(rr);
        nx *= k; ny *= k; rr = 1;
    }
    // A biconvex stone is flatter than a ball: compress the slope a little.
    double nz = std::sqrt(std::max(0.0, 1 - rr)) * 1.15;
    // Renormalised after the 1.15 stretch of z, so both dot products stay cosines.
    const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    const double ux = nx / len, uy = ny / len, uz = nz / len;
    const double lx = -0.46, ly = -0.56, lz = 0.69;  // normalised light direction
    // The half vector between the light and a viewer along +z. It is normalised only in the
    // specular division by hl.
    const double hx = lx, hy = ly, hz = lz + 1;
    const double hl = std::sqrt(hx * hx + hy * hy + hz * hz);
    return {ux, uy, uz, rr, std::max(0.0, ux * lx + uy * ly + uz * lz),
            std::max(0.0, (ux * hx + uy * hy + uz * hz) / hl)};
}

// ---- Shogi pieces -----------------------------------------------------------

struct PieceKind {
    const char* glyph;
    double scale;    // relative size: the kings are the largest, the pawn the smallest
    bool promoted;
};

// Indexed by kind − 1. Kinds 1 to 9 are unpromoted; 10 to 15 are promoted and drawn in red. The
// order also fixes each kind's column in both sheets.
constexpr std::array<PieceKind, 15> kKinds{{
    {"歩", 0.86, false}, {"飛", 0.96, false}, {"角", 0.96, false}, {"香", 0.89, false},
    {"桂", 0.91, false}, {"銀", 0.94, false}, {"金", 0.94, false}, {"王", 1.00, false},
    {"玉", 1.00, false}, {"と", 0.86, true},  {"龍", 0.96, true},  {"馬", 0.96, true},
    {"杏", 0.89, true},  {"圭", 0.91, true},  {"全", 0.94, true},
}};

// Also the background of the piece sheet, so resampling a cell only mixes in the same colour as
// the edge line.
const QColor kPieceEdge(118, 82, 42);

// The pentagon of a piece of height h and base width w, its bounding box centred
// on the origin, pointing up.
QPainterPath pentagon(double w, double h) {
    QPainterPath path;
    const double top = -h / 2, bottom = h / 2, shoulder = top + 0.24 * h;
    path.moveTo(0, top);
    path.lineTo(0.41 * w, shoulder);
    path.lineTo(0.5 * w, bottom);
    path.lineTo(-0.5 * w, bottom);
    path.lineTo(-0.41 * w, shoulder);
    path.closeSubpath();
    return path;
}

// Leaves 4 pixels of margin on each side, scaled by kind, with width 0.86 of height. kind must be
// 1 to 15. For cell 60 and the pawn, h = 52·0.86 = 44.72 and w ≈ 38.46.
void pieceSize(int kind, int cell, double& w, double& h) {
    h = (cell - 8) * kKinds[static_cast<std::size_t>(kind - 1)].scale;
    w = h * 0.86;
}

// One upright piece, centred in a cell × cell picture; `background` fills the
// outside (transparent for motifs, the edge colour for the sheet so that
// resampling never drags a foreign colour into the rim).
QImage renderPiece(int kind, int cell, QColor background) {
    // Steps in order: a diagonal gradient fills the body, noise varies its brightness, the bevel
    // and edge line go on top, and the glyph goes last.
    const PieceKind& def = kKinds[static_cast<std::size_t>(kind - 1)];
    double w = 0, h = 0;
    pieceSize(kind, cell, w, h);
    QImage img(cell, cell, QImage::Format_ARGB32_Premultiplied);
    img.fill(background);
    const QPainterPath body = pentagon(w, h);
    const QPointF centre(cell / 2.0, cell / 2.0);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(centre);
        QLinearGradient wood(QPointF(-w / 2, -h / 2), QPointF(w / 2, h / 2));
        wood.setColorAt(0.0, QColor(248, 226, 172));
        wood.setColorAt(0.55, QColor(236, 205, 146));
        wood.setColorAt(1.0, QColor(214, 176, 114));
        p.setPen(Qt::NoPen);
        p.setBrush(wood);
        p.drawPath(body);
    }
    // Fine boxwood fibres running along the piece.
    const Noise fibre(1000u + static_cast<unsigned>(kind));
    // Only pixels whose centres lie inside the body change. The noise is stretched much more along
    // y than x, so streaks run down the piece, and brightness varies by at most about ±4.5%.
    for (int y = 0; y < cell; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < cell; ++x) {
            if (!body.contains(QPointF(x + 0.5, y + 0.5) - centre)) continue;
            const double f = fibre.fbm(x * 0.45, y * 0.035, 2) - 0.5;
            const double k = 1 + 0.09 * f;
            const QRgb c = row[x];
            row[x] = qRgba(channel(qRed(c) * k), channel(qGreen(c) * k), channel(qBlue(c) * k), qAlpha(c));
        }
    }
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(centre);
    // Bevel: a light inner line on the upper left, the rim in darker wood.
    p.save();
    // Clipped to the body, each shifted outline shows only as a line inside it. The light one,
    // moved down-right, lands along the upper-left edges; the dark one, moved up-left, lands along
    // the lower-right.
    p.setClipPath(body);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 248, 225, 140), cell / 32.0));
    p.drawPath(body.translated(cell / 70.0, cell / 70.0));
    p.setPen(QPen(QColor(150, 108, 60, 120), cell / 40.0));
    p.drawPath(body.translated(-cell / 90.0, -cell / 90.0));
    p.restore();
    p.setPen(QPen(kPieceEdge, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(body);

    // The character: Mincho, thickened a little like a brush stroke.
    QFont font(QStringLiteral("IPAMincho"));
    // The glyph is built as a path at 200 pixels, then scaled by the tighter of two limits: half
    // the piece height, or 70% of its width.
    font.setPixelSize(200);
    QPainterPath glyph;
    glyph.addText(0, 0, font, QString::fromUtf8(def.glyph));
    const QRectF box = glyph.boundingRect();
    const double fit = std::min(h * 0.50 / box.height(), w * 0.70 / box.width());
    QTransform t;
    t.translate(0, h * 0.07);
    // QTransform applies the last call first: centre the glyph box on the origin, scale it, then
    // shift it down by 7% of h.
    t.scale(fit, fit);
    t.translate(-box.center().x(), -box.center().y());
    const QPainterPath ink = t.map(glyph);
    const QColor inkColour = def.promoted ? QColor(196, 24, 22) : QColor(18, 14, 10);
    p.setBrush(inkColour);
    p.setPen(QPen(inkColour, h * 0.018, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(ink);
    return img;
}

// The same pentagon and size as renderPiece, white on black and without a glyph. The mask cell
// covers exactly the piece body.
QImage renderPieceMask(int kind, int cell) {
    double w = 0, h = 0;
    pieceSize(kind, cell, w, h);
    QImage img(cell, cell, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(cell / 2.0, cell / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(pentagon(w, h));
    return img;
}

// Lays out 15 kinds × 2 facing rows; row 1 is row 0 turned half round.
template <typename Render>
QImage sheet(QColor background, Render render) {
    // The cell for kind k starts at x (k − 1)·c + 1, at y 1 in row 0 and c + 1 in row 1. For a
    // cell of 40, kind 3 starts at x 81. Flipping both axes with mirrored gives the half turn.
    const int c = kPieceCell;
    QImage out(15 * c, 2 * c + 1, QImage::Format_RGB32);
    out.fill(background);
    QPainter p(&out);
    for (int kind = 1; kind <= 15; ++kind) {
        const QImage up = render(kind);
        p.drawImage(QPoint((kind - 1) * c + 1, 1), up);
        p.drawImage(QPoint((kind - 1) * c + 1, c + 1), up.mirrored(true, true));
    }
    return out;
}

// ---- Lobby faces ------------------------------------------------------------

const QColor kWindowColour(233, 231, 211);  // the selection windows' background
const QColor kIvory(252, 247, 228);
const QColor kGold(214, 184, 102);

// A green plate on the window colour. Cloud noise sets the base shade, and a thin vein appears
// where the second noise is near 0.5, since 1 − |2v − 1| peaks there and the 8th power sharpens
// it. Brightness falls from 1.05 at the top to 0.80 at the bottom. A gloss covers the upper 55%,
// then come a dark outline and an inset gold line.
QImage jadePlate(int w, int h, unsigned seed) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kWindowColour);
    QImage jade(w, h, QImage::Format_RGB32);
    const Noise cloud(seed), vein(seed + 1);
    const QColor deep(16, 84, 64), light(52, 146, 112);
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(jade.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double v = cloud.fbm(x * 0.02, y * 0.03, 4);
            const double streak = std::pow(1 - std::abs(vein.fbm(x * 0.012, y * 0.02, 3) * 2 - 1), 8);
            const double vertical = 1.0 - 0.25 * y / h;
            row[x] = mixRgb(deep, light, clamp01(v * 0.9 + streak * 0.35), vertical + 0.05);
        }
    }
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the outline stroke on pixel rows and columns.
    const QRectF plate(0.5, 0.5, w - 1, h - 1);
    const double radius = std::min(w, h) * 0.14;
    QPainterPath outline;
    outline.addRoundedRect(plate, radius, radius);
    p.setClipPath(outline);
    p.drawImage(0, 0, jade);
    QLinearGradient gloss(0, 0, 0, h * 0.55);
    gloss.setColorAt(0, QColor(255, 255, 255, 70));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(0, 0, w, h * 0.55), gloss);
    p.setClipping(false);
    p.setPen(QPen(QColor(10, 52, 40), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    // The gold line sits 7% of the height in, but never less than 3 pixels. A 44-pixel plate gets
    // 3.08.
    const double inset = std::max(3.0, h * 0.07);
    p.setPen(QPen(kGold, 1.1));
    p.drawRoundedRect(plate.adjusted(inset, inset, -inset, -inset), radius * 0.6, radius * 0.6);
    return img;
}

QFont faceFont(const char* family, int pixels, bool bold) {
    QFont f(QString::fromUtf8(family));
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Ivory text with a soft dark shadow, centred in `box`.
void engrave(QPainter& p, const QRectF& box, const QString& text, const QFont& font, QColor colour = kIvory) {
    p.setFont(font);
    p.setPen(QColor(6, 40, 30, 170));
    p.drawText(box.translated(1.2, 1.4), Qt::AlignCenter, text);
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter, text);
}

// Uses the mask's red channel as alpha, then scales. The stone can then be drawn by QPainter over
// any background. The stone and the mask must be the same size.
QImage stoneWithAlpha(const QImage& stone, int size) {
    QImage rgba = stone.convertToFormat(QImage::Format_ARGB32);
    const QImage mask = stoneMask();
    for (int y = 0; y < rgba.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(rgba.scanLine(y));
        const QRgb* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < rgba.width(); ++x)
            row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), qRed(m[x]));
    }
    return rgba.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The side comes from the area's height alone. Lines sit at quarter steps, starting half a step in
// and running to the far edges, and the board is clipped to rounded corners. Stones are 96% of a
// step and centred on intersections: a 68-pixel area gives step 17 and 16-pixel stones.
void drawGoMotif(QPainter& p, const QRectF& area) {
    const int side = static_cast<int>(area.height());
    const QImage board = woodTexture(side, side, {QColor(228, 186, 120), QColor(196, 142, 78)}, 77u, 7.0);
    QPainterPath clip;
    clip.addRoundedRect(area, 4, 4);
    p.save();
    p.setClipPath(clip);
    p.drawImage(area.topLeft(), board);
    const double step = side / 4.0;
    p.setPen(QPen(QColor(30, 22, 12), 1.0));
    for (int i = 1; i <= 3; ++i) {
        p.drawLine(QPointF(area.left() + i * step, area.top() + step * 0.5),
                   QPointF(area.left() + i * step, area.bottom()));
        p.drawLine(QPointF(area.left() + step * 0.5, area.top() + i * step),
                   QPointF(area.right(), area.top() + i * step));
    }
    p.restore();
    p.setPen(QPen(QColor(10, 52, 40), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(clip);
    const int stone = static_cast<int>(step * 0.96);
    const QImage black = stoneWithAlpha(blackStone(), stone);
    const QImage white = stoneWithAlpha(whiteStone(0), stone);
    auto place = [&](const QImage& s, int col, int row) {
        p.drawImage(QPointF(area.left() + col * step - stone / 2.0, area.top() + row * step - stone / 2.0), s);
    };
    place(black, 2, 1);
    place(white, 1, 2);
    place(black, 2, 2);
    place(white, 3, 1);
}

// A pawn at 84% of the cell, turned 14° anticlockwise and offset down-left, is drawn first. The
// full-size kind 8 piece is drawn afterwards, so it sits in front.
void drawShogiMotif(QPainter& p, const QRectF& area) {
    const int cell = static_cast<int>(area.height());
    p.save();
    p.translate(area.center() + QPointF(-cell * 0.14, cell * 0.06));
    p.rotate(-14);
    p.drawImage(QPointF(-cell * 0.42, -cell * 0.42), pieceImage(1, static_cast<int>(cell * 0.84)));
    p.restore();
    p.drawImage(area.topLeft() + QPointF(cell * 0.10, -cell * 0.02), pieceImage(8, cell));
}

// A 240×96 plate: the motif in a 68-pixel square on the left, the room name in large Mincho, a
// gold rule, then the sub-caption. Each caller passes its own seed, so no two plates share a
// texture.
QImage roomButton(bool go, const QString& sub, unsigned seed) {
    const int w = 240, h = 96;
    QImage img = jadePlate(w, h, seed);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF motif(14, 14, 68, 68);
    if (go) drawGoMotif(p, motif); else drawShogiMotif(p, motif);
    engrave(p, QRectF(92, 10, 140, 52), go ? QStringLiteral("囲碁") : QStringLiteral("将棋"),
            faceFont("IPAMincho", 40, true));
    p.setPen(QPen(kGold, 1));
    p.drawLine(QPointF(112, 63), QPointF(212, 63));
    engrave(p, QRectF(92, 64, 140, 22), sub, faceFont("IPAGothic", 14, false), QColor(232, 244, 232));
    return img;
}

QImage textButton(int w, int h, const QString& text, int pixels, unsigned seed) {
    QImage img = jadePlate(w, h, seed);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    engrave(p, QRectF(0, 0, w, h), text, faceFont("IPAMincho", pixels, true));
    return img;
}

// The title in a 160-pixel box, a vertical gold rule at x 182, then two caption lines on the
// right.
QImage loginTitle() {
    const int w = 400, h = 100;
    QImage img = jadePlate(w, h, 401u);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    engrave(p, QRectF(14, 4, 160, 92), QStringLiteral("翠盤"), faceFont("IPAMincho", 62, true));
    p.setPen(QPen(kGold, 1.2));
    p.drawLine(QPointF(182, 22), QPointF(182, 78));
    engrave(p, QRectF(190, 16, 200, 40), QStringLiteral("囲碁・将棋クラブ"), faceFont("IPAMincho", 25, true));
    engrave(p, QRectF(190, 56, 200, 26), QStringLiteral("SUIBAN  GO & SHOGI CLUB"),
            faceFont("IPAGothic", 11, false), QColor(222, 238, 226));
    return img;
}

}  // namespace

// The distance from a centre two widths to the left gives rings that cross the picture as long,
// nearly vertical arcs. Width 1200 puts cx at −2400. Slow noise warps the radius by ±18, and knot
// noise by ±3. The phase then adds a slow wander of ±7 rings and a faster one of ±1.25.
QImage woodTexture(int width, int height, WoodTone tone, unsigned seed, double ringSpacing) {
    QImage img(width, height, QImage::Format_RGB32);
    const Noise warp(seed), fibre(seed + 1), patch(seed + 2), rings(seed + 3), knots(seed + 4);
    // The tree's centre lies far to the left, so the rings cross the board as
    // long, gently curved lines.
    const double cx = -2.0 * width, cy = 0.42 * height;
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double dx = x - cx, dy = y - cy;
            double r = std::sqrt(dx * dx + dy * dy);
            r += (warp.fbm(x * 0.0016, y * 0.0007, 4) - 0.5) * 36.0;
            r += (knots.fbm(x * 0.010, y * 0.004, 2) - 0.5) * 6.0;
            // Good and poor years: the ring width wanders slowly across the board.
            const double phase = r / ringSpacing + (rings.fbm(r * 0.0015, 0.5, 3) - 0.5) * 14.0 +
                                 (rings.fbm(r * 0.012, 7.5, 2) - 0.5) * 2.5;
            const double ring = std::floor(phase);
            const double t = phase - ring;
            // Early wood darkens slowly into late wood, which ends in a crisp line;
            // some years leave a darker line than others.
            const double strength = 0.35 + 0.65 * rings.lattice(static_cast<int>(ring), 91);
            const double late = strength * std::pow(smoothstep(0.35, 0.97, t), 2.2);
            // The fibre noise is stretched along y. The lattice term stays constant over 9 rows
            // for each column, giving short vertical flecks.
            const double fib = fibre.fbm(x * 0.55, y * 0.012, 2) - 0.5 + (fibre.lattice(x, y / 9) - 0.5) * 0.35;
            const double tone2 = patch.fbm(x * 0.0022, y * 0.0018, 3) - 0.5;
            const double brightness = 1.0 + 0.09 * fib + 0.16 * tone2;
            // The mix toward the late colour is mostly the late-wood term with a little fibre.
            // With late 1 and neutral fibre, t = 0.78 + 0.06 = 0.84.
            row[x] = mixRgb(tone.early, tone.late, clamp01(0.78 * late + 0.12 * (fib + 0.5)), brightness);
        }
    }
    return img;
}

// Stalks are 4 rows high, each shaded round by a sine from 0.76 at its edges to 1 in its middle.
// Along-stalk noise wraps every size/16 lattice units and tint every size/32. Seams repeat every
// 32 pixels, so the pattern wraps horizontally when size is a multiple of 32.
QImage tatamiTexture(int size, QColor straw, unsigned seed) {
    QImage img(size, size, QImage::Format_RGB32);
    const Noise stalk(seed), speck(seed + 5), hue(seed + 9);
    constexpr int kRow = 4, kSeam = 32;
    // A darker, greener shade of the straw, with each channel floored at zero.
    const QColor green(std::max(0, straw.red() - 40), std::max(0, straw.green() - 18), std::max(0, straw.blue() - 30));
    const int period = size / 16;
    for (int y = 0; y < size; ++y) {
        const int r = y / kRow;
        const double v = (y % kRow + 0.5) / kRow;
        const double round = 0.76 + 0.24 * std::sin(kPi * v);  // each rush stalk is round
        const double rowTone = (stalk.lattice(r, 17) - 0.5) * 0.12;
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < size; ++x) {
            const double along = stalk.at(x / 16.0, r * 3.7, period, 0) - 0.5;
            const double tint = hue.at(x / 32.0, r * 0.9, size / 32, 0);
            const int sx = x % kSeam;
            const double d = std::min(sx, kSeam - sx) + 0.5;
            // Darkens 20% at the seam line, falling off as a Gaussian. At distance 1.5,
            // 0.20·e^(−0.9) ≈ 0.081.
            const double seam = 0.20 * std::exp(-d * d / 2.5);  // the hidden warp pinches the weave
            const double grain = (speck.lattice(x, y) - 0.5) * 0.05;
            const double brightness = round * (1 + rowTone + 0.10 * along + grain) * (1 - seam);
            row[x] = mixRgb(straw, green, clamp01(tint * 0.8), brightness);
        }
    }
    return img;
}

// Samples 4×4 points per pixel; the grey level is the share inside the radius. Eight of 16 inside
// gives 8·255/16 = 127. In blendThrough and drawStone, 255 shows the stone and 0 the background.
QImage stoneMask() {
    QImage img(kStoneSize, kStoneSize, QImage::Format_RGB32);
    constexpr int kSub = 4;
    for (int y = 0; y < kStoneSize; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < kStoneSize; ++x) {
            int inside = 0;
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx) {
                    const double px = x + (sx + 0.5) / kSub - kStoneCentre;
                    const double py = y + (sy + 0.5) / kSub - kStoneCentre;
                    if (px * px + py * py <= kStoneRadius * kStoneRadius) ++inside;
                }
            const int v = inside * 255 / (kSub * kSub);
            row[x] = qRgb(v, v, v);
        }
    }
    return img;
}

// A dark base lit by diffuse light, plus surface grain and a rim glow near the edge where nx and
// ny are positive. A broad and a tight specular lobe are added. The final factors 0.96, 0.98 and
// 1.05 tint it slightly blue.
QImage blackStone() {
    QImage img(kStoneSize, kStoneSize, QImage::Format_RGB32);
    const Noise slate(31u);
    for (int y = 0; y < kStoneSize; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < kStoneSize; ++x) {
            const Shading s = shadeAt(x, y);
            const double grain = (slate.fbm(x * 0.15, y * 0.15, 3) - 0.5) * 6;
            const double rim = 14 * std::pow(s.rr, 6) * clamp01(s.nx * 0.6 + s.ny * 0.8);  // reflected board light
            const double base = 20 + 30 * std::pow(s.diffuse, 1.6) + grain + rim;
            const double glow = 38 * std::pow(s.specular, 7) + 95 * std::pow(s.specular, 60);
            row[x] = qRgb(channel((base + glow) * 0.96), channel((base + glow) * 0.98), channel((base + glow) * 1.05));
        }
    }
    return img;
}

// variant is clamped to 0 to 2. Each variant has its own stripe angle, frequency, curvature, depth
// and noise seed.
QImage whiteStone(int variant) {
    struct Stripes { double angle, frequency, curve, amount; unsigned seed; };
    constexpr std::array<Stripes, 3> kStripes{{
        {0.10, 11.0, 0.30, 12, 41u}, {-0.35, 15.0, 0.45, 10, 42u}, {0.55, 8.5, 0.18, 13, 43u}}};
    const Stripes& st = kStripes[static_cast<std::size_t>(std::clamp(variant, 0, 2))];
    QImage img(kStoneSize, kStoneSize, QImage::Format_RGB32);
    const Noise wobble(st.seed), shell(st.seed + 100);
    const double ca = std::cos(st.angle), sa = std::sin(st.angle);
    for (int y = 0; y < kStoneSize; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < kStoneSize; ++x) {
            const Shading s = shadeAt(x, y);
            const double px = (x + 0.5 - kStoneCentre) / kStoneRadius, py = (y + 0.5 - kStoneCentre) / kStoneRadius;
            // The disc coordinates are rotated by the stripe angle. The bands follow v + curve·u²,
            // so they bow. Raising the cosine to the 5th power keeps each line narrow.
            const double u = px * ca + py * sa, v = -px * sa + py * ca;
            // Clamshell growth lines: gently curved bands of slightly varying width.
            const double band = (v + st.curve * u * u) * st.frequency + (wobble.fbm(u * 2 + 5, v * 2 + 5, 3) - 0.5) * 0.7;
            const double line = std::pow(0.5 + 0.5 * std::cos(2 * kPi * band), 5);
            const double mottle = (shell.fbm(x * 0.08, y * 0.08, 3) - 0.5) * 6;
            const double light = 0.70 + 0.30 * std::pow(s.diffuse, 0.75);
            const double edge = 1 - 0.10 * std::pow(s.rr, 3);
            const double hi = 34 * std::pow(s.specular, 22);
            // The line depth is taken 0.55, 0.70 and 1.00 times from red, green and blue, so the
            // lines read warm. Shading, the edge fall-off and the highlight are applied after.
            const double r = (242 - st.amount * 0.55 * line + mottle) * light * edge + hi;
            const double g = (239 - st.amount * 0.70 * line + mottle) * light * edge + hi;
            const double b = (229 - st.amount * 1.00 * line + mottle) * light * edge + hi;
            row[x] = qRgb(channel(r), channel(g), channel(b));
        }
    }
    return img;
}

// ---- Player panels ----------------------------------------------------------

namespace {

// A stone of the given diameter, blended onto `dst` through the disc mask.
void drawStone(QImage& dst, bool white, QPointF centre, int diameter) {
    // Scales the stone and the mask to the diameter and mixes by the mask's red channel alone. The
    // 12-pixel compact stone centred at (w − 10, 7.5) gets its top-left at lround(w − 16) and
    // lround(1.5) = 2.
    const QImage stone = (white ? whiteStone(0) : blackStone())
                             .scaled(diameter, diameter, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage mask = stoneMask().scaled(diameter, diameter, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const int left = static_cast<int>(std::lround(centre.x() - diameter / 2.0));
    const int top = static_cast<int>(std::lround(centre.y() - diameter / 2.0));
    for (int y = 0; y < diameter; ++y) {
        const int dy = top + y;
        if (dy < 0 || dy >= dst.height()) continue;
        QRgb* row = reinterpret_cast<QRgb*>(dst.scanLine(dy));
        for (int x = 0; x < diameter; ++x) {
            const int dx = left + x;
            if (dx < 0 || dx >= dst.width()) continue;
            const int m = qRed(mask.pixel(x, y));
            const QRgb s = stone.pixel(x, y), o = row[dx];
            auto mix = [m](int a, int b) { return ((255 - m) * a + m * b) / 255; };
            row[dx] = qRgb(mix(qRed(o), qRed(s)), mix(qGreen(o), qGreen(s)), mix(qBlue(o), qBlue(s)));
        }
    }
}

// Washi: a warm light ground with soft fibres; `tone` shifts it towards grey.
QRgb paperAt(const Noise& fibres, const Noise& cloud, int x, int y, double tone) {
    // The tone is added to the mix factor and pushes toward the warm colour. With v 0.5 and tone
    // 0.08, t is 0.53.
    const double f = fibres.fbm(x * 0.35, y * 0.06, 3);  // long fibres run across
    const double c = cloud.fbm(x * 0.05, y * 0.05, 3);
    const double v = 0.5 * f + 0.5 * c;
    const QColor light(248, 242, 226), warm(226, 214, 186);
    return mixRgb(light, warm, clamp01(v * 0.9 + tone), 1.0);
}

}  // namespace

// Compact panels have a lacquer band over their top 15 rows and paper below. Full panels are paper
// throughout, warming downwards by up to 0.08 in mix, with a rule at y 21.5 and a double frame.
QImage playerPanel(bool white, bool compact) {
    const int w = compact ? kPanelCompactWidth : kPanelFullWidth;
    const int h = compact ? kPanelCompactHeight : kPanelFullHeight;
    QImage img(w, h, QImage::Format_RGB32);
    const Noise fibres(white ? 61u : 51u), cloud(white ? 62u : 52u), lacquer(white ? 63u : 53u);
    // The band of the name line: ink blue-black for Black, a warm grey for White
    // (the white name line stays readable on both).
    const QColor bandTop = white ? QColor(112, 104, 96) : QColor(30, 34, 44);
    const QColor bandBottom = white ? QColor(84, 78, 72) : QColor(14, 16, 22);
    const int band = compact ? 15 : 21;
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            if (compact && y < band) {
                const double grain = (lacquer.fbm(x * 0.2, y * 0.5, 2) - 0.5) * 0.18;
                row[x] = mixRgb(bandTop, bandBottom, clamp01(double(y) / band + grain), 1.0);
            } else {
                row[x] = paperAt(fibres, cloud, x, y, compact ? 0.0 : 0.08 * y / h);
            }
        }
    }
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (!compact) {
        // A thin rule under the name line and a frame round the whole.
        p.setPen(QPen(QColor(150, 120, 80), 1));
        p.drawLine(QPointF(6, band + 0.5), QPointF(w - 34, band + 0.5));
        p.setPen(QPen(QColor(120, 92, 56), 1));
        p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
        p.setPen(QPen(QColor(255, 252, 240, 160), 1));
        p.drawRect(QRectF(1.5, 1.5, w - 3, h - 3));
    } else {
        p.setPen(QPen(QColor(0, 0, 0, 120), 1));
        p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    }
    // The painter is ended before drawStone writes pixels directly through scanLine.
    p.end();
    if (compact) {
        // The 12-pixel stone is centred vertically in the 15-pixel band.
        drawStone(img, white, QPointF(w - 10, 7.5), 12);
        if (!white) {  // a black stone on the dark band needs a rim of light
            QPainter rim(&img);
            rim.setRenderHint(QPainter::Antialiasing);
            rim.setPen(QPen(QColor(220, 210, 190, 150), 1));
            rim.drawEllipse(QPointF(w - 10, 7.5), 6.2, 6.2);
        }
    } else {
        // The 26-pixel stone sits in the top-right corner, at the right end of the rule under the
        // name line.
        drawStone(img, white, QPointF(w - 17, 16), 26);
    }
    return img;
}

// Kind is clamped to 1 to 15, and the outside is left transparent for painting over other
// pictures.
QImage pieceImage(int kind, int cell) {
    return renderPiece(std::clamp(kind, 1, 15), cell, Qt::transparent);
}

// The edge colour fills both the cell backgrounds and the sheet. Each cell is converted to RGB32
// because the bitmap carries no alpha.
QImage pieceSheet() {
    return sheet(kPieceEdge, [](int kind) {
        return renderPiece(kind, kPieceCell, kPieceEdge).convertToFormat(QImage::Format_RGB32);
    });
}

// The same layout as pieceSheet, so one block offset addresses a piece and its mask alike. The
// black background hides everything outside the pentagons.
QImage pieceMaskSheet() {
    return sheet(Qt::black, [](int kind) { return renderPieceMask(kind, kPieceCell); });
}

// Each face has its own seed, so no two plates share a texture. A value outside the listed cases
// gives a null image.
QImage lobbyFace(Face face) {
    switch (face) {
    case Face::LoginTitle: return loginTitle();
    case Face::IdPassword: return textButton(220, 44, QStringLiteral("ID・パスワード"), 22, 402u);
    case Face::Connect: return textButton(160, 48, QStringLiteral("接続"), 26, 403u);
    case Face::Record: return textButton(160, 48, QStringLiteral("棋譜"), 26, 404u);
    case Face::Close: return textButton(160, 48, QStringLiteral("閉じる"), 26, 405u);
    case Face::GoRoom: return roomButton(true, QStringLiteral("対局室に入る"), 406u);
    case Face::ShogiRoom: return roomButton(false, QStringLiteral("対局室に入る"), 407u);
    case Face::GoRecord: return roomButton(true, QStringLiteral("棋譜モード"), 408u);
    case Face::ShogiRecord: return roomButton(false, QStringLiteral("棋譜モード"), 409u);
    }
    return {};
}

}  // namespace assetgen
