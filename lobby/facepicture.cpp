#include "lobby/facepicture.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtGlobal>

#include <cstring>
#include <string>

#include "shared/ui/picturecache.h"

namespace lobby {

namespace {

// The header of every picture the login window shows lies well within this.
constexpr qint64 kHeadBytes = 64 * 1024;

bool isFrameMarker(std::uint8_t m) {
    // SOF0..SOF15, without DHT (C4), JPG (C8) and DAC (CC).
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// How the cached pixels were made: Qt's decoder of this Qt version, as RGB rows.
std::string recipe() { return std::string("qimagereader-rgb888-") + qVersion(); }

pictures::Image24 toImage24(const QImage& decoded) {
    if (decoded.isNull()) return {};
    const QImage rgb = decoded.convertToFormat(QImage::Format_RGB888);
    pictures::Image24 out(rgb.width(), rgb.height());
    if (out.isNull()) return {};
    const std::size_t rowBytes = static_cast<std::size_t>(rgb.width()) * pictures::Image24::kBytesPerPixel;
    for (int y = 0; y < rgb.height(); ++y) std::memcpy(out.row(y), rgb.constScanLine(y), rowBytes);
    return out;
}

}  // namespace

std::optional<PictureSize> jpegFrameSize(std::span<const std::uint8_t> head) {
    if (head.size() < 4 || head[0] != 0xFF || head[1] != 0xD8) return std::nullopt;
    std::size_t at = 2;
    while (at + 1 < head.size()) {
        if (head[at] != 0xFF) return std::nullopt;
        // Any number of fill bytes may come before a marker.
        while (at < head.size() && head[at] == 0xFF) ++at;
        if (at >= head.size()) return std::nullopt;
        const std::uint8_t marker = head[at++];
        // Markers without a length.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        // The scan starts or the image ends before any frame header.
        if (marker == 0xDA || marker == 0xD9 || marker == 0xD8) return std::nullopt;
        if (at + 2 > head.size()) return std::nullopt;
        const std::size_t length = (std::size_t{head[at]} << 8) | head[at + 1];
        if (length < 2) return std::nullopt;
        if (isFrameMarker(marker)) {
            if (length < 7 || at + 7 > head.size()) return std::nullopt;
            const int height = (head[at + 3] << 8) | head[at + 4];
            const int width = (head[at + 5] << 8) | head[at + 6];
            // A height of zero is given later in the data (DNL): not read here.
            if (width < 1 || height < 1) return std::nullopt;
            return PictureSize{width, height};
        }
        at += length;
    }
    return std::nullopt;
}

QPixmap facePicture(const QString& file, const ui::PictureCache& cache) {
    if (!cache.keeps()) return QPixmap(file);
    std::optional<PictureSize> size;
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) return QPixmap(file);
        const QByteArray head = in.read(kHeadBytes);
        size = jpegFrameSize(std::span(reinterpret_cast<const std::uint8_t*>(head.constData()),
                                       static_cast<std::size_t>(head.size())));
    }
    if (!size) return QPixmap(file);
    // QPixmap(file) reads through QImageReader too; made this way the cached
    // rows are the ones it would show.
    const pictures::Image24 pixels = cache.picture(file.toStdString(), recipe(), size->width, size->height,
                                                   [&] { return toImage24(QImageReader(file).read()); });
    if (pixels.isNull()) return QPixmap(file);
    QImage rows(pixels.width(), pixels.height(), QImage::Format_RGB888);
    if (rows.isNull()) return QPixmap(file);
    const std::size_t rowBytes = static_cast<std::size_t>(pixels.width()) * pictures::Image24::kBytesPerPixel;
    for (int y = 0; y < pixels.height(); ++y) std::memcpy(rows.scanLine(y), pixels.row(y), rowBytes);
    return QPixmap::fromImage(std::move(rows));
}

}  // namespace lobby
