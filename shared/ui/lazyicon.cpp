#include "shared/ui/lazyicon.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOption>
#include <QtEndian>

#include <algorithm>
#include <iterator>
#include <utility>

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

struct Strip {
    QImage image;        // null when the strip is missing or damaged
    QList<QRect> icons;  // where each icon lies in it (null: left out)
};

// A little-endian number of `width` bytes (2 or 4) at `at`.
quint32 number(const QByteArray& bytes, qsizetype at, int width) {
    const char* p = bytes.constData() + at;
    return width == 2 ? qFromLittleEndian<quint16>(p) : qFromLittleEndian<quint32>(p);
}

// The strip in `file` (see lazyicon.h); null unless it is whole and made for
// these icons at this size.
Strip readStrip(const QString& file, int size) {
    const int count = static_cast<int>(std::size(kStripIcons));
    const qsizetype head = qsizetype(sizeof kStripMagic) + 8 + 4 * count;
    const qsizetype pixels = qsizetype(size) * size * count;
    Strip s;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly) || in.size() != head + 4 * pixels) return s;
    const QByteArray bytes = in.readAll();
    if (bytes.size() != head + 4 * pixels || !bytes.startsWith(QByteArray(kStripMagic, sizeof kStripMagic)) ||
        number(bytes, sizeof kStripMagic, 4) != quint32(count) || number(bytes, sizeof kStripMagic + 4, 4) != quint32(size))
        return s;
    for (int i = 0; i < count; ++i) {
        const qsizetype at = qsizetype(sizeof kStripMagic) + 8 + 4 * i;
        const int w = static_cast<int>(number(bytes, at, 2)), h = static_cast<int>(number(bytes, at + 2, 2));
        if (w == 0 && h == 0) {
            s.icons << QRect();  // left out
            continue;
        }
        if (w < 1 || h < 1 || w > size || h > size) return s;
        s.icons << QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(w, h), QRect(i * size, 0, size, size));
    }
    QImage image(size * count, size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return s;
    const char* data = bytes.constData() + head;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x, data += 4) row[x] = qFromLittleEndian<quint32>(data);
    }
    s.image = image;
    return s;
}

// The strips read so far, by file.
const Strip& strip(const QString& folder, int size) {
    static QHash<QString, Strip> strips;
    const QString file = QDir(folder).filePath(stripFileName(size));
    auto it = strips.find(file);
    if (it == strips.end()) it = strips.insert(file, readStrip(file, size));
    return *it;
}

// The application style with lazily made standard icons.
class LazyIconStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // An icon asked for with a plain option keeps a copy of it (its direction
    // decides which way an arrow points); one asked for with a richer option
    // is made at once.
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override;
};

// The style that draws the standard icons: the application's, or the one
// behind the lazy one.
QStyle* iconStyle() {
    QStyle* style = QApplication::style();
    if (auto* lazy = dynamic_cast<LazyIconStyle*>(style)) return lazy->baseStyle();
    return style;
}

class LazyStandardIconEngine : public QIconEngine {
public:
    LazyStandardIconEngine(QStyle::StandardPixmap which, QString folder, const QStyleOption* option = nullptr)
        : which_(which), index_(stripIndex(which)), folder_(std::move(folder)) {
        if (option != nullptr) {
            option_ = *option;
            // The widget that asked may be gone when the icon is made.
            option_.styleObject = nullptr;
            hasOption_ = true;
            // The strips were drawn without an option.
            index_ = -1;
        }
    }

    // QIcon::paint hands over a rectangle of the icon's own size. The style
    // draws an icon that is not square afresh from its larger picture there.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm = rect.width() == rect.height() ? ready(rect.size(), mode, state) : QPixmap();
        if (pm.isNull() || pm.size() != rect.size()) pm = real().pixmap(rect.size(), mode, state);
        painter->drawPixmap(rect, pm);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (const Strip* s = stripFor(size, state)) return s->icons[index_].size();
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
        const Strip* s = stripFor(size, state);
        if (s == nullptr) return {};
        QPixmap pm = QPixmap::fromImage(s->image.copy(s->icons[index_]));
        if (mode != QIcon::Normal)
            if (QStyle* style = iconStyle()) {
                QStyleOption option;
                option.palette = QGuiApplication::palette();
                const QPixmap made = style->generatedIconPixmap(mode, pm, &option);
                if (!made.isNull()) pm = made;
            }
        return pm;
    }

    const Strip* stripFor(const QSize& size, QIcon::State state) const {
        if (index_ < 0 || state != QIcon::Off || !isStripSize(size)) return nullptr;
        const Strip& s = strip(folder_.isEmpty() ? defaultFolder() : folder_, size.width());
        return s.image.isNull() || s.icons[index_].isNull() ? nullptr : &s;
    }

    static QString defaultFolder() { return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Img")); }

    const QIcon& real() {
        if (!made_) {
            made_ = true;
            if (QStyle* style = iconStyle()) icon_ = style->standardIcon(which_, hasOption_ ? &option_ : nullptr);
        }
        return icon_;
    }

    QStyle::StandardPixmap which_;
    int index_;
    QString folder_;
    QStyleOption option_;
    bool hasOption_ = false;
    bool made_ = false;
    QIcon icon_;
};

QIcon LazyIconStyle::standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const {
    if (option != nullptr && option->type != QStyleOption::SO_Default)
        return QProxyStyle::standardIcon(which, option, widget);
    return QIcon(new LazyStandardIconEngine(which, {}, option));
}

}  // namespace

QIcon lazyStandardIcon(QStyle::StandardPixmap which, const QString& pictureFolder) {
    return QIcon(new LazyStandardIconEngine(which, pictureFolder));
}

void useLazyStandardIcons() {
    if (dynamic_cast<LazyIconStyle*>(QApplication::style()) == nullptr)
        QApplication::setStyle(new LazyIconStyle(QApplication::style()->name()));
}

}  // namespace ui
