/*
 * Reads a picture by the format its suffix names, detecting the format only as a fallback.
 */
#include "shared/ui/imagefile.h"

#include <QFileInfo>
#include <QImageReader>

namespace ui {

QImage readImageFile(const QString& path) {
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    if (!suffix.isEmpty()) {
        QImageReader reader(path, suffix);
        reader.setAutoDetectImageFormat(false);
        QImage image = reader.read();
        if (!image.isNull()) return image;
    }
    // Reached with no suffix, or when the named reader fails; detects the format from content.
    return QImage(path);
}

}  // namespace ui
