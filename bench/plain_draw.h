#pragma once
// The floor beside the board display benchmarks: a widget that draws one
// picture of its own size, nothing else.
#include <benchmark/benchmark.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QWidget>

#include <string>
#include <utility>

namespace benchfloor {

class PlainPicture : public QWidget {
public:
    explicit PlainPicture(QImage picture) : picture_(std::move(picture)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(picture_.size());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), picture_);
    }

private:
    QImage picture_;
};

// Renders a plain picture of `size` filled with `colour` once per iteration;
// the label is the size.
inline void measurePlainDraw(benchmark::State& state, QSize size, QColor colour) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    PlainPicture plain(picture);
    QPixmap target(plain.size());
    for (auto _ : state) {
        plain.render(&target);
        benchmark::DoNotOptimize(target.cacheKey());
    }
    state.SetLabel(std::to_string(plain.width()) + "x" + std::to_string(plain.height()));
}

}  // namespace benchfloor
