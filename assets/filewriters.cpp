/*
 * Turns images, samples and text lines into file bytes. The BMP and WAV headers are assembled byte
 * by byte in little-endian order with putLe. The BMP, WAV and text writers pass their bytes to
 * writeAll, which creates the folder and writes through QSaveFile, so a failed write leaves any
 * earlier file in place. JPEG instead goes straight through Qt's image writer after ensureParent.
 */
#include "assets/filewriters.h"

#include "shared/text/sjis.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace assetgen {
namespace {

// Appends the lowest byte first. For example, value 54 with 4 bytes appends 36 00 00 00.
void putLe(QByteArray& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

bool writeAll(const QByteArray& bytes, const QString& path) {
    if (!ensureParent(path)) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // A short write returns before commit, so QSaveFile discards the partial file and the target
    // keeps its old contents.
    if (file.write(bytes) != bytes.size()) return false;
    return file.commit();
}

}  // namespace

bool ensureParent(const QString& path) {
    return QDir().mkpath(QFileInfo(path).absolutePath());
}

bool writeBmp24(const QImage& image, const QString& path) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const int w = rgb.width(), h = rgb.height();
    // Each row is padded to a multiple of four bytes. Width 13 needs 39 bytes, and (39 + 3) & ~3
    // gives a stride of 40.
    const int stride = (w * 3 + 3) & ~3;
    const std::uint32_t pixelBytes = static_cast<std::uint32_t>(stride) * static_cast<std::uint32_t>(h);
    QByteArray out;
    out.reserve(static_cast<qsizetype>(54 + pixelBytes));
    out.append("BM");
    // The file size is the 54 bytes of file and info headers plus the pixels. The next fields are
    // reserved 0, the pixel offset 54 and the info header size 40, followed by width, a positive
    // height, 1 plane and 24 bits.
    putLe(out, 54 + pixelBytes, 4);
    putLe(out, 0, 4);
    putLe(out, 54, 4);
    putLe(out, 40, 4);
    putLe(out, static_cast<std::uint32_t>(w), 4);
    putLe(out, static_cast<std::uint32_t>(h), 4);
    putLe(out, 1, 2);
    putLe(out, 24, 2);
    putLe(out, 0, 4);  // no compression
    putLe(out, pixelBytes, 4);
    putLe(out, 2835, 4);  // 72 dpi
    putLe(out, 2835, 4);
    putLe(out, 0, 4);
    putLe(out, 0, 4);
    // With a positive height the rows are stored bottom row first, and each pixel in blue, green,
    // red order. That is why the RGB888 bytes are swapped.
    for (int y = h - 1; y >= 0; --y) {
        const uchar* row = rgb.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            out.append(static_cast<char>(row[3 * x + 2]));
            out.append(static_cast<char>(row[3 * x + 1]));
            out.append(static_cast<char>(row[3 * x]));
        }
        for (int p = w * 3; p < stride; ++p) out.append('\0');
    }
    return writeAll(out, path);
}

bool writeJpeg(const QImage& image, const QString& path, int quality) {
    if (!ensureParent(path)) return false;
    return image.convertToFormat(QImage::Format_RGB32).save(path, "JPEG", quality);
}

bool writeWav(const std::vector<std::int16_t>& samples, int sampleRate, const QString& path) {
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    QByteArray out;
    out.append("RIFF");
    // The 36 counts the bytes after this size field up to the samples: "WAVE", the 24-byte fmt
    // chunk, and the 8-byte data header.
    putLe(out, 36 + dataBytes, 4);
    out.append("WAVEfmt ");
    putLe(out, 16, 4);
    putLe(out, 1, 2);  // PCM
    putLe(out, 1, 2);  // mono
    putLe(out, static_cast<std::uint32_t>(sampleRate), 4);
    // The byte rate is the sample rate times 2 bytes per mono sample. The next fields are the
    // block align (2) and the bit depth (16).
    putLe(out, static_cast<std::uint32_t>(sampleRate) * 2, 4);
    putLe(out, 2, 2);
    putLe(out, 16, 2);
    out.append("data");
    putLe(out, dataBytes, 4);
    // Each signed sample is written as its 16-bit two's-complement pattern, so -1 becomes FF FF.
    for (std::int16_t s : samples) putLe(out, static_cast<std::uint16_t>(s), 2);
    return writeAll(out, path);
}

bool writeSjisLines(const std::vector<std::string>& utf8Lines, const QString& path) {
    std::string text;
    for (const std::string& line : utf8Lines) {
        // Every line, the last included, ends with CR LF. An empty vector gives an empty file.
        text += sjis::fromUtf8(line);
        text += "\r\n";
    }
    return writeAll(QByteArray(text.data(), static_cast<qsizetype>(text.size())), path);
}

}  // namespace assetgen
