#include "shared/ui/lazyicon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>

namespace ui {
namespace {

class LazyStandardIconEngine : public QIconEngine {
public:
    explicit LazyStandardIconEngine(QStyle::StandardPixmap which) : which_(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        real().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return real().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return real().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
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
    const QIcon& real() {
        if (!made_) {
            made_ = true;
            if (QStyle* style = QApplication::style()) icon_ = style->standardIcon(which_);
        }
        return icon_;
    }

    QStyle::StandardPixmap which_;
    bool made_ = false;
    QIcon icon_;
};

}  // namespace

QIcon lazyStandardIcon(QStyle::StandardPixmap which) { return QIcon(new LazyStandardIconEngine(which)); }

}  // namespace ui
