// Checks the program folder the build generated: every picture, sound and data
// file exists in the format its reader expects, and the generator is repeatable.
#include "shared/text/sjis.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Each test reads files straight from the built program folder named by SUIBAN_BIN_DIR. BMP and
// WAV headers are parsed by hand through the little-endian reader `le`, while JPEGs and pictures
// go through QImage. Picture tests sample luminance at fixed points or over a grid and compare it
// with thresholds, instead of matching exact pixels. The last test runs the generator into a
// temporary folder and compares its output byte for byte with the program folder.
const QDir kProgramDir(QStringLiteral(SUIBAN_BIN_DIR));

// A file that cannot be opened yields an empty array, so the callers' size and signature checks
// fail instead of reading garbage.
QByteArray readBytes(const QString& relative) {
    QFile f(kProgramDir.filePath(relative));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Reads `bytes` (1 to 4) bytes at `at` as an unsigned little-endian number, starting from the
// highest byte; for example 36 00 00 00 gives 54. There is no bounds check, so callers check the
// array size first.
std::uint32_t le(const QByteArray& b, qsizetype at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
    return v;
}

// Integer weights 30/59/11 sum to 100, so the result stays in 0..255; pure red (255,0,0) gives 76
// and white gives 255.
int luminance(QRgb c) { return (qRed(c) * 30 + qGreen(c) * 59 + qBlue(c) * 11) / 100; }

// Standard deviation of the luminance over a grid of samples: a flat placeholder
// picture has none.
double luminanceSpread(const QImage& img) {
    // The step is a 64th of each dimension, but at least 1, so about 64 × 64 samples are taken
    // whatever the size; a picture under 64 pixels on a side is sampled at every pixel. The result
    // is the population standard deviation.
    std::vector<int> values;
    for (int y = 0; y < img.height(); y += std::max(1, img.height() / 64))
        for (int x = 0; x < img.width(); x += std::max(1, img.width() / 64)) values.push_back(luminance(img.pixel(x, y)));
    double mean = 0;
    for (int v : values) mean += v;
    mean /= static_cast<double>(values.size());
    double var = 0;
    for (int v : values) var += (v - mean) * (v - mean);
    return std::sqrt(var / static_cast<double>(values.size()));
}

// `ok` is set only when the header passes the checks in readBmpHeader; the other fields may be
// filled even when it is false.
struct BmpInfo {
    bool ok = false;
    int width = 0, height = 0, bits = 0;
};

// Offsets follow the 54-byte file header plus info header: 10 pixel data offset, 18 width, 22
// height, 28 bit count, 30 compression. The row stride assumes 3 bytes per pixel rounded up to 4
// bytes, e.g. width 177 gives 531, padded to 532. The bit count itself is checked by the tests.
BmpInfo readBmpHeader(const QString& relative) {
    const QByteArray b = readBytes(relative);
    BmpInfo info;
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return info;
    info.width = static_cast<int>(le(b, 18, 4));
    info.height = static_cast<int>(le(b, 22, 4));
    info.bits = static_cast<int>(le(b, 28, 2));
    const std::uint32_t offset = le(b, 10, 4), compression = le(b, 30, 4);
    const qsizetype stride = (info.width * 3 + 3) & ~3;
    info.ok = info.width > 0 && info.height > 0 && compression == 0 &&
              b.size() >= static_cast<qsizetype>(offset) + stride * info.height;
    return info;
}

// Qt picks the decoder from the file contents; a missing file gives a null image.
QImage picture(const QString& relative) { return QImage(kProgramDir.filePath(relative)); }

// Each picture must start with FF D8, decode, reach its minimum size and vary in luminance by more
// than 3 levels of standard deviation. "Img" and "img" are kept as separate paths because the
// program folder uses both spellings.
TEST(GeneratedPictures, JpegsDecodeAndAreNotFlat) {
    struct Case { const char* name; int minWidth, minHeight; };
    const Case cases[] = {
        {"Img/moku.jpg", 1000, 1000}, {"Img/tatami.jpg", 64, 64}, {"Img/bandai.jpg", 200, 150},
        {"img/igomoku.jpg", 600, 600}, {"img/igotatami.jpg", 64, 64},
        {"img/Logintitle.jpg", 300, 80}, {"img/Idpassji.jpg", 120, 30}, {"img/setuzokuji.jpg", 120, 40},
        {"img/kifuji.jpg", 120, 40}, {"img/endji.jpg", 120, 40}, {"img/igobo.jpg", 200, 80},
        {"img/shougibo.jpg", 200, 80}, {"img/localigo.jpg", 200, 80}, {"img/localshougi.jpg", 200, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = readBytes(QString::fromLatin1(c.name));
        ASSERT_GE(bytes.size(), 4);
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]), 0xFF);  // JPEG start-of-image marker
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[1]), 0xD8);
        const QImage img = QImage::fromData(bytes, "JPEG");
        ASSERT_FALSE(img.isNull());
        EXPECT_GE(img.width(), c.minWidth);
        EXPECT_GE(img.height(), c.minHeight);
        EXPECT_GT(luminanceSpread(img), 3.0) << "flat picture";
    }
}

// Compares the wrap-around step with the largest step between neighbouring columns or rows inside
// the tile. One luminance level of slack is allowed for JPEG noise.
TEST(GeneratedPictures, BackgroundsTileSeamlessly) {
    for (const char* name : {"Img/tatami.jpg", "img/igotatami.jpg"}) {
        SCOPED_TRACE(name);
        const QImage tile = picture(QString::fromLatin1(name));
        ASSERT_FALSE(tile.isNull());
        // The step across the wrap (last column to first, last row to first) is no
        // larger than the ordinary steps inside the tile.
        auto columnStep = [&](int x0, int x1) {
            double sum = 0;
            for (int y = 0; y < tile.height(); ++y) sum += std::abs(luminance(tile.pixel(x0, y)) - luminance(tile.pixel(x1, y)));
            return sum / tile.height();
        };
        auto rowStep = [&](int y0, int y1) {
            double sum = 0;
            for (int x = 0; x < tile.width(); ++x) sum += std::abs(luminance(tile.pixel(x, y0)) - luminance(tile.pixel(x, y1)));
            return sum / tile.width();
        };
        double columns = 0, rows = 0;
        for (int x = 1; x < tile.width(); ++x) columns = std::max(columns, columnStep(x - 1, x));
        for (int y = 1; y < tile.height(); ++y) rows = std::max(rows, rowStep(y - 1, y));
        EXPECT_LE(columnStep(tile.width() - 1, 0), columns + 1.0);
        EXPECT_LE(rowStep(tile.height() - 1, 0), rows + 1.0);
    }
}

TEST(GeneratedPictures, StonesAre24BitAndShareTheMaskDisc) {
    // The mask and all four stone BMPs must be 24-bit and share one size. The mask is then checked
    // to be white at its centre and black in all four corners.
    const BmpInfo mask = readBmpHeader("Img/GoMask.bmp");
    ASSERT_TRUE(mask.ok);
    EXPECT_EQ(mask.bits, 24);
    for (const char* name : {"Img/kuro00.bmp", "Img/siro00.bmp", "Img/siro01.bmp", "Img/siro02.bmp"}) {
        SCOPED_TRACE(name);
        const BmpInfo stone = readBmpHeader(QString::fromLatin1(name));
        ASSERT_TRUE(stone.ok);
        EXPECT_EQ(stone.bits, 24);
        EXPECT_EQ(stone.width, mask.width);
        EXPECT_EQ(stone.height, mask.height);
    }
    const QImage m = picture("Img/GoMask.bmp");
    const int w = m.width(), h = m.height();
    EXPECT_EQ(m.pixel(w / 2, h / 2), qRgb(255, 255, 255));
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        EXPECT_EQ(m.pixel(corner), qRgb(0, 0, 0));
    // The disc reaches (nearly) the picture's edges, so the stone fills its cell.
    EXPECT_GT(qRed(m.pixel(2, h / 2)), 128);
    // The disc reaches three pixels from the bottom, which matches the two-pixel margin checked at
    // the left.
    EXPECT_GT(qRed(m.pixel(w / 2, h - 3)), 128);

    const QImage black = picture("Img/kuro00.bmp");
    // The point at three quarters of the height lies below the highlight, so the black stone must
    // be dark there.
    EXPECT_LT(luminance(black.pixel(w / 2, h * 3 / 4)), 90);
    // Shaded round: the lit upper left is brighter than the lower right.
    EXPECT_GT(luminance(black.pixel(w * 3 / 8, h * 3 / 8)), luminance(black.pixel(w * 3 / 4, h * 3 / 4)));
    const QImage whites[3] = {picture("Img/siro00.bmp"), picture("Img/siro01.bmp"), picture("Img/siro02.bmp")};
    for (const QImage& white : whites) {
        EXPECT_GT(luminance(white.pixel(w / 2, h / 2)), 180);
        // The lower-right sample at 7/8 of the width still falls inside the disc, on the shaded
        // side.
        EXPECT_GT(luminance(white.pixel(w * 3 / 8, h * 3 / 8)), luminance(white.pixel(w * 7 / 8, h * 3 / 4)));
    }
    // QImage inequality compares pixels, so the three stripe variants must differ pairwise.
    EXPECT_NE(whites[0], whites[1]);
    EXPECT_NE(whites[1], whites[2]);
    EXPECT_NE(whites[0], whites[2]);
}

// Sizes must equal kPanelFullWidth/Height and kPanelCompactWidth/Height. The sampled points are
// where the programs draw their labels.
TEST(GeneratedPictures, PlayerPanelsFitTheirLayoutsAndTheirTexts) {
    struct Case { const char* name; int width, height; bool compact, white; };
    const Case cases[] = {
        {"Img/BPanelL.bmp", 184, 90, false, false}, {"Img/WPanelL.bmp", 184, 90, false, true},
        {"Img/BPanelS.bmp", 177, 30, true, false},  {"Img/WPanelS.bmp", 177, 30, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BmpInfo info = readBmpHeader(QString::fromLatin1(c.name));
        ASSERT_TRUE(info.ok);
        EXPECT_EQ(info.bits, 24);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        const QImage img = picture(QString::fromLatin1(c.name));
        // Where the labels stand: dark text needs a light ground, the compact
        // layout's white name line a dark one.
        if (c.compact) {
            EXPECT_LT(luminance(img.pixel(40, 7)), 120);
            EXPECT_GT(luminance(img.pixel(40, 22)), 190);
        } else {
            for (const int y : {10, 34, 54, 74}) EXPECT_GT(luminance(img.pixel(60, y)), 190) << y;
        }
        // The side's stone sits at the right end of the name line.
        const QPoint stone = c.compact ? QPoint(c.width - 10, 7) : QPoint(c.width - 17, 16);
        if (c.white) {
            EXPECT_GT(luminance(img.pixel(stone)), 170);
        } else {
            EXPECT_LT(luminance(img.pixel(stone)), 80);
        }
    }
}

TEST(GeneratedPictures, PieceSheetsHaveFifteenKindsInTwoFacingRows) {
    // The piece sheet and its mask are both 24-bit. The cell size is derived from the width, so
    // with kPieceCell 96 the sheet must be 1440 × 193.
    const BmpInfo pieceInfo = readBmpHeader("Img/k2001.bmp");
    const BmpInfo maskInfo = readBmpHeader("Img/k2002.bmp");
    ASSERT_TRUE(pieceInfo.ok);
    ASSERT_TRUE(maskInfo.ok);
    EXPECT_EQ(pieceInfo.bits, 24);
    EXPECT_EQ(maskInfo.bits, 24);
    const QImage pieces = picture("Img/k2001.bmp"), mask = picture("Img/k2002.bmp");
    ASSERT_EQ(pieces.width() % 15, 0);
    const int c = pieces.width() / 15;
    ASSERT_GE(c, 32);
    EXPECT_EQ(pieces.height(), 2 * c + 1);
    EXPECT_EQ(mask.size(), pieces.size());

    // Every mask pixel must be grey (equal channels), so any one channel can stand for the whole
    // pixel below.
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) {
            const QRgb m = mask.pixel(x, y);
            ASSERT_TRUE(qRed(m) == qGreen(m) && qGreen(m) == qBlue(m)) << x << "," << y;
        }

    // Counts mask pixels brighter than 128 along row y of the block starting at bx, over c − 1
    // columns; this is the piece's width at that height.
    auto whiteRun = [&](int bx, int y) {
        int n = 0;
        for (int x = bx; x < bx + c - 1; ++x) n += qRed(mask.pixel(x, y)) > 128;
        return n;
    };
    for (int kind = 1; kind <= 15; ++kind)
        for (int side = 0; side < 2; ++side) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " side " << side);
            // Blocks begin one pixel in from the sheet's left and top edges; for c = 96, kind 3 in
            // row 1 starts at (193, 97). The clamp keeps kind 15's right edge (1439) inside the
            // sheet.
            const int bx = (kind - 1) * c + 1, by = side * c + 1;
            const int right = std::min(bx + c - 2, mask.width() - 1), bottom = by + c - 2;
            for (const QPoint corner : {QPoint(bx, by), QPoint(right, by), QPoint(bx, bottom), QPoint(right, bottom)})
                EXPECT_EQ(mask.pixel(corner), qRgb(0, 0, 0));
            EXPECT_EQ(mask.pixel(bx + c / 2, by + c / 2), qRgb(255, 255, 255));
            // Row 0 points up (narrow near the top of the block), row 1 down.
            const int nearTop = whiteRun(bx, by + c / 5), nearBottom = whiteRun(bx, by + c * 4 / 5);
            if (side == 0) {
                EXPECT_LT(nearTop, nearBottom);
            } else {
                EXPECT_GT(nearTop, nearBottom);
            }
            // Row 1 is row 0 turned half round.
            if (side == 1) {
                // Every third pixel of the row 1 block is compared with the row 0 pixel mirrored
                // in both axes, i.e. turned 180°. Row 0 starts at y = 1, hence the `1 +`. The edge
                // columns 0 and c − 1 are left out.
                for (int j = 0; j < c; j += 3)
                    for (int i = 1; i < c - 1; i += 3)
                        ASSERT_EQ(mask.pixel(bx + i, by + j), mask.pixel(bx + c - 1 - i, 1 + c - 1 - j));
            }
            // The character is drawn: dark ink, or red for a promoted piece.
            int ink = 0, red = 0;
            // Only the central half of the block is scanned. Kinds 10 to 15 are expected to be red
            // and the others black, each above c²/100 pixels (92 for c = 96).
            for (int y = by + c / 4; y < by + c * 3 / 4; ++y)
                for (int x = bx + c / 4; x < bx + c * 3 / 4; ++x) {
                    const QRgb p = pieces.pixel(x, y);
                    ink += luminance(p) < 70;
                    red += qRed(p) > 150 && qGreen(p) < 80 && qBlue(p) < 80;
                }
            if (kind >= 10) {
                EXPECT_GT(red, c * c / 100);
            } else {
                EXPECT_GT(ink, c * c / 100);
            }
            // Boxwood around the character.
            EXPECT_GT(luminance(pieces.pixel(bx + c / 2, by + (side == 0 ? c * 7 / 8 : c / 8))), 150);
        }
}

// Holds the fmt chunk fields and the data chunk decoded as signed 16-bit samples; `ok` means a
// data chunk followed a fmt chunk.
struct WavInfo {
    bool ok = false;
    int format = 0, channels = 0, rate = 0, bits = 0;
    std::vector<std::int16_t> samples;
};

// The RIFF size field must equal the file size minus 8. Chunks are then walked, and one running
// past the end of the file aborts with `ok` false. A data chunk seen before fmt is skipped. Odd
// chunk sizes are followed by one pad byte.
WavInfo readWav(const QString& relative) {
    const QByteArray b = readBytes(relative);
    WavInfo info;
    if (b.size() < 12 || !b.startsWith("RIFF") || b.mid(8, 4) != "WAVE") return info;
    if (le(b, 4, 4) + 8 != static_cast<std::uint32_t>(b.size())) return info;
    qsizetype at = 12;
    bool haveFormat = false;
    while (at + 8 <= b.size()) {
        const QByteArray id = b.mid(at, 4);
        const qsizetype size = le(b, at + 4, 4);
        if (at + 8 + size > b.size()) return info;
        if (id == "fmt " && size >= 16) {
            info.format = static_cast<int>(le(b, at + 8, 2));
            info.channels = static_cast<int>(le(b, at + 10, 2));
            info.rate = static_cast<int>(le(b, at + 12, 4));
            info.bits = static_cast<int>(le(b, at + 22, 2));
            haveFormat = true;
        } else if (id == "data" && haveFormat) {
            // Each byte pair is read unsigned and narrowed, so 0xFFFF becomes −1.
            for (qsizetype i = 0; i + 1 < size; i += 2)
                info.samples.push_back(static_cast<std::int16_t>(le(b, at + 8 + i, 2)));
            info.ok = true;
        }
        at += 8 + size + (size & 1);
    }
    return info;
}

// Format 1 is uncompressed PCM. finish() in the generator scales to peaks of 0.55 to 0.8 of 32767
// (about 18000 to 26200), which lies inside the 8000–32000 window. Its closing fade keeps the last
// sample near zero.
TEST(GeneratedSounds, ArePcmMonoShortAndUnclipped) {
    for (const char* name : {"wav/message.wav", "wav/message2.wav", "wav/byou.wav", "wav/call.wav",
                             "wav/go1.wav", "wav/koma.wav"}) {
        SCOPED_TRACE(name);
        const WavInfo wav = readWav(QString::fromLatin1(name));
        ASSERT_TRUE(wav.ok);
        EXPECT_EQ(wav.format, 1);
        EXPECT_EQ(wav.channels, 1);
        EXPECT_TRUE(wav.rate == 22050 || wav.rate == 44100);
        EXPECT_EQ(wav.bits, 16);
        const double seconds = static_cast<double>(wav.samples.size()) / wav.rate;
        EXPECT_GT(seconds, 0.05);
        EXPECT_LT(seconds, 2.0);
        int peak = 0;
        for (std::int16_t s : wav.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
        EXPECT_GT(peak, 8000);   // audible
        EXPECT_LT(peak, 32000);  // never at full scale
        EXPECT_LT(std::abs(static_cast<int>(wav.samples.back())), 200);  // no click at the end
    }
}

// Lines of a Shift-JIS CR LF file decoded to UTF-8; fails the test on a lone CR
// or LF or on bytes that are not Shift-JIS.
std::vector<std::string> sjisLines(const QString& relative) {
    // Decoding marks undecodable bytes with U+FFFD (bytes EF BF BD). Re-encoding must then give
    // the raw bytes back exactly. The text is split on CR LF only; the final CR LF checked above
    // means nothing is left over.
    const QByteArray bytes = readBytes(relative);
    EXPECT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    const std::string raw(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const std::string text = sjis::toUtf8(raw);
    EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << "not Shift-JIS";
    EXPECT_EQ(sjis::fromUtf8(text), raw);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find('\r'), std::string::npos);
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
    return lines;
}

// Each expected entry must be a whole line exactly as written, with no spaces around '='.
TEST(GeneratedDataFiles, SettingsFilePointsAtTheLocalClubServer) {
    const std::vector<std::string> lines = sjisLines("suiban.ini");
    auto has = [&](const char* l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    EXPECT_TRUE(has("[server]"));
    EXPECT_TRUE(has("login=127.0.0.1:17900"));
    EXPECT_TRUE(has("igo1=127.0.0.1:17901"));
    EXPECT_TRUE(has("darido1=127.0.0.1:17902"));
    EXPECT_TRUE(has("[wind]"));
    EXPECT_TRUE(has("windowmax=1"));
}

// A heading is a line that starts with neither tab nor space. A phrase is one tab followed by a
// character that is neither tab nor space. Each heading needs at least one phrase; the last
// heading is checked after the loop.
TEST(GeneratedDataFiles, PhraseFilesAreHeadingsWithOneTabPhrases) {
    struct Case { const char* file; const char* phrase; };
    for (const Case c : {Case{"igoteikei.txt", "持碁ですね"}, Case{"shougiteikei.txt", "参りました"}}) {
        SCOPED_TRACE(c.file);
        const std::vector<std::string> lines = sjisLines(QString::fromLatin1(c.file));
        ASSERT_FALSE(lines.empty());
        int headings = 0, phrasesUnderHeading = 0;
        bool found = false, greeting = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            ASSERT_FALSE(line.empty()) << "line " << i;
            if (line[0] != '\t') {
                ASSERT_NE(line[0], ' ') << "line " << i;
                if (headings > 0) {
                    EXPECT_GT(phrasesUnderHeading, 0) << "empty heading before line " << i;
                }
                ++headings;
                phrasesUnderHeading = 0;
                continue;
            }
            ASSERT_GT(headings, 0) << "phrase before any heading";
            ASSERT_GT(line.size(), 1u);
            EXPECT_NE(line[1], '\t') << "line " << i;
            EXPECT_NE(line[1], ' ') << "line " << i;
            ++phrasesUnderHeading;
            found |= line.substr(1) == c.phrase;
            greeting |= line.substr(1) == "よろしくお願いします";
        }
        EXPECT_GT(phrasesUnderHeading, 0);
        EXPECT_GE(headings, 3);
        EXPECT_TRUE(found);
        EXPECT_TRUE(greeting);
    }
}

// Pictures and sounds are build products; the settings and phrase files of the
// program folder may have been written by the programs since (credentials,
// phrases), so only a fresh folder is compared for them.
TEST(Generator, WritesTheSameBytesEveryTime) {
    // The generator gets a picture folder and a contact-sheet folder and has up to 300 seconds to
    // finish. Its output must exit normally with code 0.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess gen;
    gen.setProcessChannelMode(QProcess::ForwardedChannels);
    gen.start(QStringLiteral(SUIBAN_ASSETGEN), {dir.filePath("bin"), dir.filePath("sheet")});
    ASSERT_TRUE(gen.waitForFinished(300000));
    ASSERT_EQ(gen.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(gen.exitCode(), 0);
    const QDir fresh(dir.filePath("bin"));
    int compared = 0;
    // The empty name lists the top-level files, but the loop skips them, so only the Img, img and
    // wav files are compared and counted. Those must number exactly 31.
    for (const QString& sub : {QStringLiteral("Img"), QStringLiteral("img"), QStringLiteral("wav"), QString()}) {
        const QDir folder(fresh.filePath(sub));
        for (const QString& name : folder.entryList(QDir::Files)) {
            const QString relative = sub.isEmpty() ? name : sub + "/" + name;
            if (sub.isEmpty()) continue;
            QFile f(folder.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(f.readAll() == readBytes(relative)) << relative.toStdString();
            ++compared;
        }
    }
    EXPECT_EQ(compared, 31);
    EXPECT_TRUE(QFile::exists(dir.filePath("sheet/contact-sheet.png")));
}

}  // namespace
