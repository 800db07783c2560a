#include "shared/ui/lazyicon.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStyleOption>

#include <algorithm>
#include <iterator>

#include "shared/ui/imagefile.h"

namespace ui {
namespace {

int stripIndex(QStyle::StandardPixmap which) {
    const auto* it = std::find(std::begin(kStripIcons), std::end(kStripIcons), which);
    return it == std::end(kStripIcons) ? -1 : static_cast<int>(it - std::begin(kStripIcons));
}

bool isStripSize(const QSize& size) {
    return size.width() == size.height() &&
           std::find(std::begin(kStripSizes), std::end(kStripSizes), size.width()) != std::end(kStripSizes);
}

// The strips read so far, by file; a strip that is missing or has the wrong
// size is remembered as null.
const QImage& strip(const QString& folder, int size) {
    static QHash<QString, QImage> strips;
    const QString file = QDir(folder).filePath(stripFileName(size));
    auto it = strips.find(file);
    if (it == strips.end()) {
        QImage image = readImageFile(file);
        if (image.width() != size * static_cast<int>(std::size(kStripIcons)) || image.height() != size)
            image = QImage();
        else
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        it = strips.insert(file, image);
    }
    return *it;
}

class LazyStandardIconEngine : public QIconEngine {
public:
    LazyStandardIconEngine(QStyle::StandardPixmap which, QString folder)
        : which_(which), index_(stripIndex(which)), folder_(std::move(folder)) {}

    // As the style's icons do, the picture fills the rectangle.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const QPixmap pm = ready(rect.size(), mode, state);
        if (!pm.isNull())
            painter->drawPixmap(rect, pm);
        else
            real().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (stripFor(size, state) != nullptr) return size;
        return real().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QPixmap pm = ready(size, mode, state);
        return pm.isNull() ? real().pixmap(size, mode, state) : pm;
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        if (scale == 1) return pixmap(size, mode, state);
        return real().pixmap(scale > 0 ? size / scale : size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return real().availableSizes(mode, state);
    }
    // Asked when widgets lay out; the style has every standard icon, so the
    // answer needs no picture.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("suiban.lazyStandardIcon"); }
    QIconEngine* clone() const override { return new LazyStandardIconEngine(*this); }

private:
    // The icon at `size` from its strip, as the style's own icon would give
    // it: other modes are made from the normal picture by the style. Null
    // when there is no strip for it.
    QPixmap ready(const QSize& size, QIcon::Mode mode, QIcon::State state) {
        const QImage* s = stripFor(size, state);
        if (s == nullptr) return {};
        QPixmap pm = QPixmap::fromImage(s->copy(index_ * size.width(), 0, size.width(), size.height()));
        if (mode != QIcon::Normal)
            if (QStyle* style = QApplication::style()) {
                QStyleOption option;
                option.palette = QGuiApplication::palette();
                const QPixmap made = style->generatedIconPixmap(mode, pm, &option);
                if (!made.isNull()) pm = made;
            }
        return pm;
    }

    const QImage* stripFor(const QSize& size, QIcon::State state) const {
        if (index_ < 0 || state != QIcon::Off || !isStripSize(size)) return nullptr;
        const QImage& s = strip(folder_.isEmpty() ? defaultFolder() : folder_, size.width());
        return s.isNull() ? nullptr : &s;
    }

    static QString defaultFolder() { return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Img")); }

    const QIcon& real() {
        if (!made_) {
            made_ = true;
            if (QStyle* style = QApplication::style()) icon_ = style->standardIcon(which_);
        }
        return icon_;
    }

    QStyle::StandardPixmap which_;
    int index_;
    QString folder_;
    bool made_ = false;
    QIcon icon_;
};

}  // namespace

QIcon lazyStandardIcon(QStyle::StandardPixmap which, const QString& pictureFolder) {
    return QIcon(new LazyStandardIconEngine(which, pictureFolder));
}

}  // namespace ui
