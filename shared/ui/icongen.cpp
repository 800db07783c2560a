// Draws the toolbar icon strips of the program folder (see lazyicon.h): for
// each strip size, every strip icon as the application style draws it, side by
// side, into <folder>/icons<size>.png.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QStyle>

#include <cstdio>
#include <iterator>

#include "shared/ui/lazyicon.h"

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
        QStringList sizes;
        {
            QPainter painter(&strip);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            for (int i = 0; i < count; ++i) {
                const QPixmap pm = app.style()->standardIcon(ui::kStripIcons[i]).pixmap(QSize(size, size));
                const QRect square(i * size, 0, size, size);
                const QSize own = pm.size().boundedTo(square.size());
                painter.drawPixmap(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, own, square), pm);
                sizes << QStringLiteral("%1x%2").arg(own.width()).arg(own.height());
            }
        }
        strip.setText(QStringLiteral("sizes"), sizes.join(u' '));
        const QString file = folder.filePath(ui::stripFileName(size));
        if (!strip.save(file, "PNG")) {
            std::fprintf(stderr, "icongen: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
