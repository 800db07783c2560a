#include "lobby/facepicture.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtGlobal>

#include <cstring>
#include <optional>
#include <string>

#include "shared/ui/picturecache.h"

namespace lobby {

namespace {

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

QPixmap facePicture(const QString& file, const ui::PictureCache& cache) {
    if (!cache.keeps()) return QPixmap(file);
    // QPixmap(file) reads through QImageReader too; made this way the cached
    // rows are the ones it would show.
    const std::optional<pictures::Image24> decoded =
        cache.decodedJpeg(file.toStdString(), recipe(), [&] { return toImage24(QImageReader(file).read()); });
    if (!decoded || decoded->isNull()) return QPixmap(file);
    const pictures::Image24& pixels = *decoded;
    QImage rows(pixels.width(), pixels.height(), QImage::Format_RGB888);
    if (rows.isNull()) return QPixmap(file);
    const std::size_t rowBytes = static_cast<std::size_t>(pixels.width()) * pictures::Image24::kBytesPerPixel;
    for (int y = 0; y < pixels.height(); ++y) std::memcpy(rows.scanLine(y), pixels.row(y), rowBytes);
    return QPixmap::fromImage(std::move(rows));
}

}  // namespace lobby
