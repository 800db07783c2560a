// Resampling the board picture (1600 x 1400 -> 900 x 900) and the stone
// pictures (64 x 64 -> 120 x 120) with stretchf, beside Qt's smooth scaling
// of the same 24-bit pictures, and decoding a 1600 x 1400 JPEG. CPU time is
// the whole process's, since Qt spreads large scalings over worker threads.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>

#include <random>

#include "shared/pictures/image.h"
#include "shared/pictures/jpeg.h"
#include "shared/pictures/stretchf.h"

namespace {

// A board-like picture: smooth grain plus noise, so JPEG has work to do.
pictures::Image24 boardPicture(int w, int h) {
  // The fixed seed gives the same picture on every run.
  pictures::Image24 img(w, h);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> noise(0, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The grain runs 0..39 in diagonal bands three rows high. For example, at x=3, y=6 it is
      // (21+26)%40=7. With noise, red stays within 190..215, green within 150..169 and blue within
      // 90..114, so no channel overflows a byte.
      const int grain = (x * 7 + (y / 3) * 13) % 40;
      img.setPixel(x, y, {static_cast<std::uint8_t>(190 + grain / 2 + noise(rng) / 4),
                          static_cast<std::uint8_t>(150 + grain / 3 + noise(rng) / 4),
                          static_cast<std::uint8_t>(90 + noise(rng))});
    }
  return img;
}

QImage asQImage(const pictures::Image24& img) {
  // The QImage uses img's buffer with its stride rather than copying it, so img must outlive the
  // result. The callers keep `src` alive for the whole loop.
  return QImage(img.data(), img.width(), img.height(), img.stride(), QImage::Format_RGB888);
}

// The target is allocated once outside the loop, so only the resampling is timed. ClobberMemory
// keeps the writes into dst from being dropped.
void stretchfInto(benchmark::State& state, int sw, int sh, int tw, int th) {
  const pictures::Image24 src = boardPicture(sw, sh);
  pictures::Image24 dst(tw, th);
  for (auto _ : state) {
    pictures::stretchf(src.view(), dst.view());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}

// A new target image is made on every iteration, so allocation is included in the time, unlike
// stretchfInto.
void stretchfNew(benchmark::State& state, int sw, int sh, int tw, int th) {
  const pictures::Image24 src = boardPicture(sw, sh);
  for (auto _ : state) {
    pictures::Image24 dst = pictures::stretchf(src.view(), tw, th);
    benchmark::DoNotOptimize(dst.data());
  }
}

void qtSmooth(benchmark::State& state, int sw, int sh, int tw, int th) {
  const pictures::Image24 src = boardPicture(sw, sh);
  const QImage image = asQImage(src);
  for (auto _ : state) {
    // IgnoreAspectRatio matches the stretchf targets. For example, 1600 x 1400 to 900 x 900
    // changes the aspect ratio.
    QImage out = image.scaled(tw, th, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    benchmark::DoNotOptimize(out.constBits());
  }
}

void BM_StretchfBoard(benchmark::State& s) { stretchfInto(s, 1600, 1400, 900, 900); }
void BM_StretchfBoardNewImage(benchmark::State& s) { stretchfNew(s, 1600, 1400, 900, 900); }
void BM_QtSmoothBoard(benchmark::State& s) { qtSmooth(s, 1600, 1400, 900, 900); }
void BM_StretchfStone(benchmark::State& s) { stretchfInto(s, 64, 64, 120, 120); }
void BM_StretchfStoneNewImage(benchmark::State& s) { stretchfNew(s, 64, 64, 120, 120); }
void BM_QtSmoothStone(benchmark::State& s) { qtSmooth(s, 64, 64, 120, 120); }

void BM_JpegDecodeBoard(benchmark::State& state) {
  const pictures::Image24 src = boardPicture(1600, 1400);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The JPEG is encoded once, at quality 90, before timing begins. Only decodeJpeg is measured.
  if (!asQImage(src).save(&buffer, "JPG", 90)) {
    state.SkipWithError("Qt could not write the JPEG");
    return;
  }
  // The span views the bytes held by `bytes`, which lives until the function returns.
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                           static_cast<std::size_t>(bytes.size()));
  for (auto _ : state) {
    pictures::LoadResult r = pictures::decodeJpeg(data);
    if (!r.ok()) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(r.image.data());
  }
  // The size of the compressed input, for reading the time per byte.
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

}  // namespace

BENCHMARK(BM_StretchfBoard)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_StretchfBoardNewImage)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_QtSmoothBoard)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_StretchfStone)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_StretchfStoneNewImage)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_QtSmoothStone)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_JpegDecodeBoard)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
