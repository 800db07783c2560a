/*
 * Brings a 32-bit screen picture up to date from a 24-bit board picture, either whole or one
 * changed rectangle at a time.
 */
#include "boardui/screenpicture.h"

#include <cstdint>

namespace boardui {

void copyToScreen(const pictures::Image24& source, pictures::Rect area, QImage& screen) {
    if (source.isNull()) {
        screen = QImage();
        return;
    }
    // A fresh QImage holds undefined pixels, so after it is remade the whole picture is copied,
    // not only the area asked for.
    if (screen.width() != source.width() || screen.height() != source.height() || screen.format() != kScreenFormat) {
        screen = QImage(source.width(), source.height(), kScreenFormat);
        area = {0, 0, source.width(), source.height()};
    }
    const pictures::Rect r = pictures::clipRect(area, source.width(), source.height());
    if (r.empty()) return;
    // A clipped area that covers the entire picture takes the whole-picture conversion.
    if (r.width == source.width() && r.height == source.height()) {
        // The whole picture: Qt's own conversion of its byte order (R, G, B)
        // to the screen format is many times faster than the loop below.
        const QImage bytes(source.row(0), source.width(), source.height(), source.stride(), QImage::Format_RGB888);
        screen = bytes.convertToFormat(kScreenFormat);
        return;
    }
    // Each pixel is packed as 0xAARRGGBB with opaque alpha. Example: bytes 10, 20, 30 become
    // 0xff0a141e.
    for (int y = r.y; y < r.y + r.height; ++y) {
        const std::uint8_t* from = source.row(y) + 3 * r.x;
        auto* to = reinterpret_cast<std::uint32_t*>(screen.scanLine(y)) + r.x;
        for (int x = 0; x < r.width; ++x, from += 3)
            to[x] = 0xff000000u | (std::uint32_t{from[0]} << 16) | (std::uint32_t{from[1]} << 8) | from[2];
    }
}

void copyToScreen(const pictures::Image24& source, QImage& screen) {
    copyToScreen(source, {0, 0, source.width(), source.height()}, screen);
}

}  // namespace boardui
