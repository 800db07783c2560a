// Draws the toolbar icon strips of the program folder (see lazyicon.h): for
// each strip size, every strip icon as the application style draws it, side by
// side, into <folder>/icons<size>.png.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QList>
#include <QSaveFile>
#include <QGuiApplication>
#include <QStyle>
#include <QStyleOption>

#include <cstdio>
#include <cstring>
#include <iterator>

#include "shared/ui/lazyicon.h"

namespace {

// Whether the other modes of `icon` at `size` are what the programs make of
// its normal picture `pm` (the style's generated pixmap with the
// application's palette). The style makes some icons' other modes from a
// picture of another size; those are left out of the strip.
bool madeAlike(const QIcon& icon, const QPixmap& pm, int size, QStyle* style) {
    for (QIcon::Mode mode : {QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
        QStyleOption option;
        option.palette = QGuiApplication::palette();
        const QPixmap made = style->generatedIconPixmap(mode, pm, &option);
        const QImage a = (made.isNull() ? pm : made).toImage();
        const QImage b = icon.pixmap(QSize(size, size), mode).toImage();
        if (a.size() != b.size()) return false;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: icongen <picture folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "icongen: cannot make %s\n", argv[1]);
        return 1;
    }
    const int count = static_cast<int>(std::size(ui::kStripIcons));
    for (int size : ui::kStripSizes) {
        QImage strip(size * count, size, QImage::Format_ARGB32_Premultiplied);
        strip.fill(Qt::transparent);
        QList<QSize> sizes;
        for (int i = 0; i < count; ++i) {
            const QIcon styleIcon = app.style()->standardIcon(ui::kStripIcons[i]);
            const QPixmap pm = styleIcon.pixmap(QSize(size, size));
            // The pixels as the style's icon gives them, converted the way a
            // caller would convert them (no painter in between).
            const QImage icon = pm.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            if (!madeAlike(styleIcon, pm, size, app.style())) {
                sizes << QSize(0, 0);  // left out: the style makes it otherwise
                continue;
            }
            const QSize own = icon.size().boundedTo(QSize(size, size));
            const QRect at = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, own, QRect(i * size, 0, size, size));
            for (int y = 0; y < own.height(); ++y)
                std::memcpy(strip.scanLine(at.y() + y) + 4 * at.x(), icon.constScanLine(y), 4 * std::size_t(own.width()));
            sizes << own;
        }
        QByteArray bytes(ui::kStripMagic, sizeof ui::kStripMagic);
        const auto put = [&bytes](quint64 value, int width) {
            for (int i = 0; i < width; ++i) bytes.append(static_cast<char>((value >> (8 * i)) & 0xff));
        };
        put(static_cast<quint64>(count), 4);
        put(static_cast<quint64>(size), 4);
        for (const QSize& own : sizes) {
            put(static_cast<quint64>(own.width()), 2);
            put(static_cast<quint64>(own.height()), 2);
        }
        for (int y = 0; y < strip.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(strip.constScanLine(y));
            for (int x = 0; x < strip.width(); ++x) put(row[x], 4);
        }
        const QString file = folder.filePath(ui::stripFileName(size));
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
            std::fprintf(stderr, "icongen: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
