// Writes every picture, sound and data file the programs expect into a program
// folder, and a contact sheet of the pictures for review.
//   assetgen <program folder> <contact sheet folder>
#include "assets/datafiles.h"
#include "assets/filewriters.h"
#include "assets/pictures.h"
#include "assets/sounds.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {

using namespace assetgen;

// One file of the program folder: its path relative to the folder, and a callback that produces
// the content and writes it to the full path. The callback returns false when the file cannot be
// written.
struct Output {
    const char* name;
    std::function<bool(const QString&)> write;
    // Settings and phrase files belong to the members once the programs have
    // written to them (credentials, phrases): a rebuild keeps an existing one.
    bool keepExisting = false;
};

// Builds the files in the order main writes them. Each adapter wraps a content generator in the
// common write signature, and each returns a new lambda. The generator runs only when main calls
// that lambda, so a kept file is never rendered. The "Img/" and "img/" prefixes are used exactly
// as given.
std::vector<Output> outputs() {
    // Wood tones for woodTexture. The [=] lambdas below capture them by value, so they outlive
    // this function's frame.
    const WoodTone kaya{QColor(234, 192, 126), QColor(184, 124, 62)};
    const WoodTone paleKaya{QColor(236, 204, 146), QColor(204, 160, 98)};
    const WoodTone stand{QColor(150, 92, 50), QColor(98, 54, 26)};
    // Each adapter captures the generator by value and returns a writer. The image, samples or
    // lines are produced fresh on each call of the writer.
    auto jpeg = [](std::function<QImage()> make) {
        return [make](const QString& path) { return writeJpeg(make(), path); };
    };
    auto bmp = [](std::function<QImage()> make) {
        return [make](const QString& path) { return writeBmp24(make(), path); };
    };
    auto wav = [](std::function<std::vector<std::int16_t>()> make) {
        // Sounds are written at kSampleRate, the same rate drawWaveform assumes when it spreads
        // one second across its box.
        return [make](const QString& path) { return writeWav(make(), kSampleRate, path); };
    };
    auto text = [](std::function<std::vector<std::string>()> make) {
        return [make](const QString& path) { return writeSjisLines(make(), path); };
    };
    return {
        {"Img/moku.jpg", jpeg([=] { return woodTexture(1200, 1200, kaya, 1u, 11.0); })},
        {"Img/tatami.jpg", jpeg([] { return tatamiTexture(256, QColor(200, 188, 126), 2u); })},
        {"Img/bandai.jpg", jpeg([=] { return woodTexture(512, 384, stand, 3u, 16.0); })},
        {"img/igomoku.jpg", jpeg([=] { return woodTexture(900, 900, paleKaya, 4u, 9.0); })},
        {"img/igotatami.jpg", jpeg([] { return tatamiTexture(256, QColor(184, 186, 112), 5u); })},
        {"Img/GoMask.bmp", bmp(stoneMask)},
        {"Img/kuro00.bmp", bmp(blackStone)},
        {"Img/siro00.bmp", bmp([] { return whiteStone(0); })},
        {"Img/siro01.bmp", bmp([] { return whiteStone(1); })},
        {"Img/siro02.bmp", bmp([] { return whiteStone(2); })},
        {"Img/k2001.bmp", bmp(pieceSheet)},
        {"Img/k2002.bmp", bmp(pieceMaskSheet)},
        {"Img/BPanelL.bmp", bmp([] { return playerPanel(false, false); })},
        {"Img/BPanelS.bmp", bmp([] { return playerPanel(false, true); })},
        {"Img/WPanelL.bmp", bmp([] { return playerPanel(true, false); })},
        {"Img/WPanelS.bmp", bmp([] { return playerPanel(true, true); })},
        {"img/Logintitle.jpg", jpeg([] { return lobbyFace(Face::LoginTitle); })},
        {"img/Idpassji.jpg", jpeg([] { return lobbyFace(Face::IdPassword); })},
        {"img/setuzokuji.jpg", jpeg([] { return lobbyFace(Face::Connect); })},
        {"img/kifuji.jpg", jpeg([] { return lobbyFace(Face::Record); })},
        {"img/endji.jpg", jpeg([] { return lobbyFace(Face::Close); })},
        {"img/igobo.jpg", jpeg([] { return lobbyFace(Face::GoRoom); })},
        {"img/shougibo.jpg", jpeg([] { return lobbyFace(Face::ShogiRoom); })},
        {"img/localigo.jpg", jpeg([] { return lobbyFace(Face::GoRecord); })},
        {"img/localshougi.jpg", jpeg([] { return lobbyFace(Face::ShogiRecord); })},
        {"wav/message.wav", wav(messageChime)},
        {"wav/message2.wav", wav(messageChime2)},
        {"wav/byou.wav", wav(byoyomiTick)},
        {"wav/call.wav", wav(callAlert)},
        {"wav/go1.wav", wav(stoneClick)},
        {"wav/koma.wav", wav(pieceClick)},
        {"suiban.ini", text(settingsLines), true},
        {"igoteikei.txt", text(goPhraseLines), true},
        {"shougiteikei.txt", text(shogiPhraseLines), true},
    };
}

// Blends a picture through a per-channel mask, as the board programs do.
void blendThrough(QImage& dst, const QImage& src, const QImage& mask, QPoint at) {
    // Rows and columns that fall outside dst are skipped, so a picture placed partly off the edge
    // is clipped. dst is written through scanLine as QRgb, so it must be a 32-bit format; the
    // callers convert to RGB32 for this. The mask must be at least as large as src.
    for (int y = 0; y < src.height(); ++y) {
        const int dy = at.y() + y;
        if (dy < 0 || dy >= dst.height()) continue;
        QRgb* d = reinterpret_cast<QRgb*>(dst.scanLine(dy));
        for (int x = 0; x < src.width(); ++x) {
            const int dx = at.x() + x;
            if (dx < 0 || dx >= dst.width()) continue;
            // Each mask channel weights its own channel. Mask 255 takes the source and 0 keeps the
            // destination. For example, dst 100, src 200 and mask 128 give (127·100 + 128·200) /
            // 255 = 150.
            const QRgb s = src.pixel(x, y), m = mask.pixel(x, y), o = d[dx];
            auto mix = [](int dc, int sc, int mc) { return ((255 - mc) * dc + mc * sc) / 255; };
            d[dx] = qRgb(mix(qRed(o), qRed(s), qRed(m)), mix(qGreen(o), qGreen(s), qGreen(m)),
                         mix(qBlue(o), qBlue(s), qBlue(m)));
        }
    }
}

// The pictures as the programs show them: a corner of the board with stones at
// two cell sizes, pieces on the board, and the background tiled.
QImage inUsePreview(const QDir& dir) {
    // Reads the files back from disk instead of regenerating them, so the preview shows what the
    // programs will load, JPEG compression included.
    const QImage moku(dir.filePath("Img/moku.jpg")), tatami(dir.filePath("Img/tatami.jpg"));
    const QImage bandai(dir.filePath("Img/bandai.jpg"));
    const QImage mask(dir.filePath("Img/GoMask.bmp")), black(dir.filePath("Img/kuro00.bmp"));
    const QImage whites[3] = {QImage(dir.filePath("Img/siro00.bmp")), QImage(dir.filePath("Img/siro01.bmp")),
                              QImage(dir.filePath("Img/siro02.bmp"))};
    const QImage pieces(dir.filePath("Img/k2001.bmp")), pieceMask(dir.filePath("Img/k2002.bmp"));
    // A fixed 1460×560 canvas: the Go board at x 0, the shogi crop and stand from x 500, and the
    // tatami tiles to the right of them.
    QImage out(1460, 560, QImage::Format_RGB32);
    out.fill(QColor(58, 64, 62));
    // If a key picture failed to load, the plain background comes back at the same size.
    // writeContactSheet's height arithmetic still holds.
    if (moku.isNull() || mask.isNull() || pieces.isNull()) return out;
    QPainter p(&out);
    // Go: 1:1 board crop, 9 × 9 lines at 48 px cells.
    constexpr int kGoCell = 48;
    // A 480-pixel square crop, 10 cells of 48, with the lines from cell 1 to cell 9 leaving a
    // one-cell margin. It is converted to RGB32 because blendThrough writes it as QRgb scanlines.
    QImage go = moku.copy(0, 0, 10 * kGoCell, 10 * kGoCell).convertToFormat(QImage::Format_RGB32);
    {
        QPainter g(&go);
        g.setPen(QColor(20, 14, 8));
        for (int i = 1; i <= 9; ++i) {
            g.drawLine(i * kGoCell, kGoCell, i * kGoCell, 9 * kGoCell);
            g.drawLine(kGoCell, i * kGoCell, 9 * kGoCell, i * kGoCell);
        }
    }
    // The mask is scaled to one cell like the stones, so mask and stone pixels line up one to one
    // inside blendThrough.
    const QImage smallMask = mask.scaled(kGoCell, kGoCell, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Each entry is {column, row, stone}. Stone 0 is black, and 1 to 3 pick whites[0] to
    // whites[2]. The stone is centred on the intersection by moving back half a cell, so (3, 3)
    // puts its top-left at (120, 120).
    const int moves[][3] = {{3, 3, 0}, {7, 3, 1}, {5, 5, 0}, {3, 7, 2}, {4, 6, 0}, {6, 4, 3}, {7, 7, 0}, {5, 6, 1}};
    for (const auto& m : moves) {
        const QImage& stone = m[2] == 0 ? black : whites[m[2] - 1];
        blendThrough(go, stone.scaled(kGoCell, kGoCell, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), smallMask,
                     QPoint(m[0] * kGoCell - kGoCell / 2, m[1] * kGoCell - kGoCell / 2));
    }
    // Two stones at their written size with the unscaled mask, in the right-hand corners. They
    // show the pictures unresampled next to the scaled ones.
    blendThrough(go, black, mask, QPoint(10 * kGoCell - 140, 10 * kGoCell - 140));
    blendThrough(go, whites[0], mask, QPoint(10 * kGoCell - 140, 2));
    p.drawImage(0, 0, go);
    // Shogi: pieces from the sheet on a board crop, cell 60 (resampled) and the stand.
    const int c = pieces.width() / 15, cell = 60;
    const QImage sheet = pieces.scaled(15 * cell, 2 * cell + 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage sheetMask = pieceMask.scaled(15 * cell, 2 * cell + 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A board crop from (600, 600), 7 by 5 cells, with lines on every cell boundary, edges
    // included.
    QImage shogi = moku.copy(600, 600, 7 * cell, 5 * cell).convertToFormat(QImage::Format_RGB32);
    {
        QPainter g(&shogi);
        g.setPen(QColor(20, 14, 8));
        for (int i = 0; i <= 7; ++i) g.drawLine(i * cell, 0, i * cell, 5 * cell);
        for (int i = 0; i <= 5; ++i) g.drawLine(0, i * cell, 7 * cell, i * cell);
    }
    // Each entry is {column, row, kind, facing}. Kind 1 to 15 selects the sheet column, and facing
    // 1 takes the turned-round row. For example, {3, 0, 9, 1} copies the block at ((9 − 1)·60 + 1,
    // 61) to (181, 1).
    const int placed[][4] = {{0, 0, 4, 1}, {1, 0, 5, 1}, {2, 0, 6, 1}, {3, 0, 9, 1}, {2, 1, 1, 1}, {5, 1, 12, 1},
                             {0, 3, 1, 0}, {1, 3, 10, 0}, {2, 3, 2, 0}, {3, 4, 8, 0}, {4, 4, 7, 0}, {5, 3, 15, 0},
                             {6, 2, 11, 0}, {6, 4, 13, 0}, {5, 4, 14, 0}};
    for (const auto& pc : placed) {
        const QRect block((pc[2] - 1) * cell + 1, pc[3] * cell + 1, cell, cell);
        blendThrough(shogi, sheet.copy(block), sheetMask.copy(block), QPoint(pc[0] * cell + 1, pc[1] * cell + 1));
    }
    p.drawImage(10 * kGoCell + 20, 0, shogi);
    // The stand is scaled to 420×150. Pieces 1 to 7 come from the unscaled sheet at its own cell
    // size, with their left edges 58 pixels apart.
    QImage stand = bandai.scaled(7 * cell, 150, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    for (int k = 1; k <= 7; ++k) {
        const QRect block((k - 1) * c + 1, 1, c, c);
        blendThrough(stand, pieces.copy(block), pieceMask.copy(block), QPoint((k - 1) * 58 + 4, 30));
    }
    p.drawImage(10 * kGoCell + 20, 5 * cell + 20, stand);
    // Background tiled.
    for (int ty = 0; ty < 2; ++ty)
        for (int tx = 0; tx < 2; ++tx) p.drawImage(10 * kGoCell + 40 + 7 * cell + tx * tatami.width(), ty * tatami.height(), tatami);
    // Tiles that reach beyond the 1460×560 canvas are clipped by the painter.
    return out;
}

// Rows of waveform boxes. Three sounds go in each row, so the six sounds fill two.
// writeContactSheet also uses this value for its height.
constexpr int kWaveRows = 2;

// The envelope of a generated sound (our own 44-byte header, 16-bit mono), one
// second across the box.
void drawWaveform(QPainter& p, const QString& path, const QRect& box) {
    // An unreadable file leaves just the filled box. The samples are read from the fixed 44-byte
    // offset that writeWav's header produces.
    p.fillRect(box, QColor(34, 38, 37));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    const qsizetype count = (bytes.size() - 44) / 2;
    const auto* samples = reinterpret_cast<const std::int16_t*>(bytes.constData() + 44);
    p.setPen(QColor(120, 210, 170));
    const int mid = box.center().y();
    // Column x covers samples from x·rate/width up to (x + 1)·rate/width, capped at count, so a
    // sound shorter than a second ends early in the box.
    for (int x = 0; x < box.width(); ++x) {
        const qsizetype from = static_cast<qsizetype>(x) * kSampleRate / box.width();
        const qsizetype to = std::min(count, static_cast<qsizetype>(x + 1) * kSampleRate / box.width());
        int peak = 0;
        for (qsizetype i = from; i < to; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        // The peak magnitude scales to half the box height. With peak 16384 in a 64-pixel box, h =
        // 16384·32 / 32768 = 16 pixels above and below the middle.
        const int h = peak * (box.height() / 2) / 32768;
        if (h > 0) p.drawLine(box.left() + x, mid - h, box.left() + x, mid + h);
    }
}

// Labelled thumbnails of every picture as written (read back from disk), the
// piece sheet and its mask at full size, the pictures in use, and the envelopes
// of the sounds.
bool writeContactSheet(const QDir& programDir, const QString& path) {
    // Every picture output except the two piece sheets, which appear below at full size.
    const QStringList pictures = {
        "Img/moku.jpg", "Img/tatami.jpg", "Img/bandai.jpg", "img/igomoku.jpg", "img/igotatami.jpg",
        "Img/GoMask.bmp", "Img/kuro00.bmp", "Img/siro00.bmp", "Img/siro01.bmp", "Img/siro02.bmp",
        "Img/BPanelL.bmp", "Img/BPanelS.bmp", "Img/WPanelL.bmp", "Img/WPanelS.bmp",
        "img/Logintitle.jpg", "img/Idpassji.jpg", "img/setuzokuji.jpg", "img/kifuji.jpg", "img/endji.jpg",
        "img/igobo.jpg", "img/shougibo.jpg", "img/localigo.jpg", "img/localshougi.jpg"};
    constexpr int kCols = 5, kTileW = 292, kTileH = 250, kThumb = 220, kPad = 16;
    const QImage pieces(programDir.filePath("Img/k2001.bmp"));
    const QImage masks(programDir.filePath("Img/k2002.bmp"));
    // Ceiling division: 23 names over 5 columns give 5 rows.
    const int rows = (static_cast<int>(pictures.size()) + kCols - 1) / kCols;
    // Wide enough for five tiles or the full piece sheet, whichever is larger, plus the padding on
    // both sides.
    const int width = std::max(kCols * kTileW, pieces.width()) + 2 * kPad;
    const QImage preview = inUsePreview(programDir);
    // The height adds the thumbnail rows and the two sheets; each sheet has a 28-pixel label band
    // and a 12-pixel gap, 40 in all. The sheets are counted at the piece sheet's height. Then come
    // the preview with its label and gap, and 96 pixels per waveform row.
    const int height = kPad + rows * kTileH + 2 * (pieces.height() + 40) + preview.height() + 40 + kWaveRows * 96 + kPad;
    QImage sheet(width, height, QImage::Format_RGB32);
    sheet.fill(QColor(58, 64, 62));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    // The family resolves through the substitutions main installs before this runs.
    QFont label(QStringLiteral("IPAGothic"));
    label.setPixelSize(14);
    p.setFont(label);
    for (int i = 0; i < pictures.size(); ++i) {
        const QImage img(programDir.filePath(pictures[i]));
        const int x = kPad + (i % kCols) * kTileW, y = kPad + (i / kCols) * kTileH;
        if (!img.isNull()) {
            // Only pictures larger than 220 pixels on a side are scaled, keeping their aspect
            // ratio; smaller ones are drawn at true size. A picture that fails to load still gets
            // its label, reading 0×0.
            const QImage thumb = (img.width() > kThumb || img.height() > kThumb)
                ? img.scaled(kThumb, kThumb, Qt::KeepAspectRatio, Qt::SmoothTransformation) : img;
            p.drawImage(x + (kTileW - thumb.width()) / 2, y + (kThumb - thumb.height()) / 2, thumb);
        }
        p.setPen(QColor(236, 236, 228));
        p.drawText(QRect(x, y + kThumb + 4, kTileW, 20), Qt::AlignCenter,
                   QStringLiteral("%1  %2×%3").arg(pictures[i]).arg(img.width()).arg(img.height()));
    }
    int y = kPad + rows * kTileH;
    for (const auto& [img, name] : {std::pair{pieces, QStringLiteral("Img/k2001.bmp")},
                                     std::pair{masks, QStringLiteral("Img/k2002.bmp")}}) {
        p.setPen(QColor(236, 236, 228));
        p.drawText(QRect(kPad, y, width, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("%1  %2×%3").arg(name).arg(img.width()).arg(img.height()));
        p.drawImage(kPad, y + 28, img);
        // Moves down by the image height plus 40: the 28-pixel label band above the image and a
        // 12-pixel gap after it.
        y += img.height() + 40;
    }
    p.drawText(QRect(kPad, y, width, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("in use: board 1:1, stones and pieces through their masks, tatami tiled 2 × 2"));
    p.drawImage(kPad, y + 28, preview);
    y += preview.height() + 40;
    const QStringList sounds = {"wav/message.wav", "wav/message2.wav", "wav/byou.wav",
                                "wav/call.wav", "wav/go1.wav", "wav/koma.wav"};
    for (int i = 0; i < sounds.size(); ++i) {
        // Three boxes per row, 486 pixels apart and 470 wide. The 22 pixels above each box hold
        // its label.
        const QRect box(kPad + (i % 3) * 486, y + (i / 3) * 96 + 22, 470, 64);
        drawWaveform(p, programDir.filePath(sounds[i]), box);
        p.setPen(QColor(236, 236, 228));
        p.drawText(QRect(box.left(), box.top() - 22, box.width(), 20), Qt::AlignLeft | Qt::AlignVCenter, sounds[i]);
    }
    // The painter must be ended before the image is saved.
    p.end();
    // Creates the contact sheet's folder first. The format is given explicitly, so the file is PNG
    // whatever the name.
    return ensureParent(path) && sheet.save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
    // Qt reads the platform when QGuiApplication is constructed, so this must come first. A value
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object must exist before fonts are queried or painters draw text. That is
    // why it is created even before the argument count is checked.
    QGuiApplication app(argc, argv);
    // Exit codes: 2 for wrong usage, 1 when any file cannot be written, 0 on success.
    if (argc != 3) {
        std::fprintf(stderr, "usage: assetgen <program folder> <contact sheet folder>\n");
        return 2;
    }
    // The pictures are drawn with the IPA fonts; where only Noto CJK is installed
    // it stands in, so the characters are still real glyphs.
    QFont::insertSubstitutions(QStringLiteral("IPAMincho"), {QStringLiteral("IPA明朝"), QStringLiteral("Noto Serif CJK JP")});
    QFont::insertSubstitutions(QStringLiteral("IPAGothic"), {QStringLiteral("IPAゴシック"), QStringLiteral("Noto Sans CJK JP")});
    // exactMatch is false when the family resolves only through a substitute. That is just a
    // warning, and generation continues.
    if (!QFontInfo(QFont(QStringLiteral("IPAMincho"))).exactMatch())
        std::fprintf(stderr, "assetgen: warning: IPAMincho is not installed; kanji use a substitute font\n");
    const QDir programDir(QString::fromLocal8Bit(argv[1]));
    // Files are written in list order. The first failure ends the run with exit 1, leaving the
    // files already written in place and the contact sheet unwritten.
    for (const Output& out : outputs()) {
        const QString path = programDir.filePath(QString::fromLatin1(out.name));
        // A kept file is never regenerated, so its contents stay as the programs left them.
        if (out.keepExisting && QFileInfo::exists(path)) {
            // Only the time changes, so that the build sees the output as current.
            QFile file(path);
            // ReadWrite does not truncate the file. If it cannot be opened, the time is simply
            // left alone, and the file still counts as kept.
            if (file.open(QIODevice::ReadWrite)) file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
            continue;
        }
        if (!out.write(path)) {
            std::fprintf(stderr, "assetgen: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    // The contact sheet comes last because it reads every output back from the program folder.
    const QString contact = QDir(QString::fromLocal8Bit(argv[2])).filePath(QStringLiteral("contact-sheet.png"));
    if (!writeContactSheet(programDir, contact)) {
        std::fprintf(stderr, "assetgen: cannot write %s\n", qPrintable(contact));
        return 1;
    }
    return 0;
}
