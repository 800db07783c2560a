#include "shared/pictures/stretchf.h"

#include <atomic>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "shared/pictures/stretchf_paths.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace pictures {
namespace {

// Every target pixel is a weighted sum of source pixels whose weights add up to
// exactly 1 << shift, so a pass needs no division and rounds to nearest. The
// vertical pass works in 16 bits; the horizontal one in 15, so that two weights
// fit the signed 16-bit lanes that multiply-add pairs of pixels at once.
constexpr int kVShift = 16;
constexpr int kHShift = 15;
constexpr std::uint32_t kVHalf = 1u << (kVShift - 1);

// The weights of one axis: target j reads `taps` source pixels from first[j],
// with weights weight[j * taps ...]. All targets read the same number of
// pixels (short ones padded with zero weights) so the inner loop is uniform.
struct Axis {
  int shift = 0;
  int taps = 0;
  std::vector<int> first;
  std::vector<std::uint32_t> weight;
  bool identity = false;
};

struct Tap {
  int index;
  std::uint32_t weight;
};

// Shrinking: target j covers [j * src / dst, (j + 1) * src / dst) of the source,
// measured in 1/256 of a pixel; each source pixel weighs what it covers.
void shrinkWeights(int src, int dst, int shift, std::vector<Tap>& taps, std::vector<int>& begin) {
  const std::int64_t one = std::int64_t{1} << shift;
  auto boundary = [&](std::int64_t j) { return (j * src * 256 + dst / 2) / dst; };
  for (int j = 0; j < dst; ++j) {
    begin[j] = static_cast<int>(taps.size());
    const std::int64_t b0 = boundary(j);
    const std::int64_t b1 = boundary(j + 1);
    const std::int64_t total = b1 - b0;
    for (std::int64_t i = b0 >> 8; i <= (b1 - 1) >> 8; ++i) {
      const std::int64_t covered = std::min(b1, (i + 1) * 256) - std::max(b0, i * 256);
      if (covered > 0) taps.push_back({static_cast<int>(i), static_cast<std::uint32_t>(covered)});
    }
    // Scale the coverages to sum to one; the rounding rest goes to the largest.
    std::int64_t sum = 0;
    std::size_t largest = begin[j];
    for (std::size_t k = begin[j]; k < taps.size(); ++k) {
      if (taps[k].weight > taps[largest].weight) largest = k;
      taps[k].weight = static_cast<std::uint32_t>(taps[k].weight * one / total);
      sum += taps[k].weight;
    }
    taps[largest].weight += static_cast<std::uint32_t>(one - sum);
  }
  begin[dst] = static_cast<int>(taps.size());
}

// Enlarging: target centre j + 1/2 maps to source position (j + 1/2) * src / dst
// - 1/2 (in 16-bit fixed point), between the two nearest source centres; the
// ends repeat the edge pixel.
void enlargeWeights(int src, int dst, int shift, std::vector<Tap>& taps, std::vector<int>& begin) {
  for (int j = 0; j < dst; ++j) {
    begin[j] = static_cast<int>(taps.size());
    std::int64_t pos = (std::int64_t{2 * j + 1} * src * 65536) / (std::int64_t{2} * dst) - 32768;
    if (pos < 0) pos = 0;
    int k = static_cast<int>(pos >> 16);
    auto f = static_cast<std::uint32_t>((pos & 0xFFFF) >> (16 - shift));
    if (k >= src - 1) {
      k = src - 1;
      f = 0;
    }
    const std::uint32_t one = 1u << shift;
    if (f == 0) {
      taps.push_back({k, one});
    } else {
      taps.push_back({k, one - f});
      taps.push_back({k + 1, f});
    }
  }
  begin[dst] = static_cast<int>(taps.size());
}

Axis makeAxis(int src, int dst, int shift) {
  Axis axis;
  axis.shift = shift;
  if (src == dst) {
    axis.identity = true;
    return axis;
  }
  std::vector<Tap> taps;
  taps.reserve(static_cast<std::size_t>(src) + 2 * static_cast<std::size_t>(dst));
  std::vector<int> begin(static_cast<std::size_t>(dst) + 1);
  if (dst < src)
    shrinkWeights(src, dst, shift, taps, begin);
  else
    enlargeWeights(src, dst, shift, taps, begin);
  for (int j = 0; j < dst; ++j) axis.taps = std::max(axis.taps, begin[j + 1] - begin[j]);
  axis.first.resize(dst);
  axis.weight.assign(static_cast<std::size_t>(dst) * axis.taps, 0);
  const std::uint32_t one = 1u << shift;
  for (int j = 0; j < dst; ++j) {
    // Pad to the uniform tap count, staying inside the source row.
    const int first = std::min(taps[begin[j]].index, src - axis.taps);
    axis.first[j] = first;
    std::uint32_t* w = axis.weight.data() + static_cast<std::size_t>(j) * axis.taps;
    for (int k = begin[j]; k < begin[j + 1]; ++k) w[taps[k].index - first] = taps[k].weight;
    // A lone full weight does not fit 16 signed bits: one part of it moves to a
    // neighbour, which changes no result (the neighbour's share is below half
    // a level and cannot cross a rounding step).
    if (axis.taps > 1 && shift == kHShift) {
      for (int k = 0; k < axis.taps; ++k) {
        if (w[k] != one) continue;
        w[k] -= 1;
        w[k == 0 ? 1 : k - 1] += 1;
        break;
      }
    }
  }
  return axis;
}

template <int kTaps>
void horizontalFixed(const std::uint8_t* in, std::uint8_t* out, const Axis& axis, int from, int to) {
  const std::uint32_t* w = axis.weight.data() + static_cast<std::size_t>(from) * kTaps;
  const int* first = axis.first.data();
  const std::uint32_t half = 1u << (kHShift - 1);
  out += 3 * from;
  for (int j = from; j < to; ++j, w += kTaps, out += 3) {
    const std::uint8_t* p = in + 3 * first[j];
    std::uint32_t r = half, g = half, b = half;
    for (int k = 0; k < kTaps; ++k, p += 3) {
      r += w[k] * p[0];
      g += w[k] * p[1];
      b += w[k] * p[2];
    }
    out[0] = static_cast<std::uint8_t>(r >> kHShift);
    out[1] = static_cast<std::uint8_t>(g >> kHShift);
    out[2] = static_cast<std::uint8_t>(b >> kHShift);
  }
}

void horizontalAny(const std::uint8_t* in, std::uint8_t* out, const Axis& axis, int from, int to) {
  const int taps = axis.taps;
  const std::uint32_t* w = axis.weight.data() + static_cast<std::size_t>(from) * taps;
  const std::uint32_t half = 1u << (kHShift - 1);
  out += 3 * from;
  for (int j = from; j < to; ++j, w += taps, out += 3) {
    const std::uint8_t* p = in + 3 * axis.first[j];
    std::uint32_t r = half, g = half, b = half;
    for (int k = 0; k < taps; ++k, p += 3) {
      r += w[k] * p[0];
      g += w[k] * p[1];
      b += w[k] * p[2];
    }
    out[0] = static_cast<std::uint8_t>(r >> kHShift);
    out[1] = static_cast<std::uint8_t>(g >> kHShift);
    out[2] = static_cast<std::uint8_t>(b >> kHShift);
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Two to four taps with SSSE3 (two targets at a time with AVX2): one 16-byte
// load holds the pixels of a target, a byte shuffle lines up each channel of
// two neighbouring taps in 16-bit lanes, and one multiply-add per pair of taps
// sums them into 32-bit channel totals.
struct SimdWeights {
  // Per pair of targets (j, j + 1): [w0 w1 w0 w1 w0 w1 0 0] of j, the same of
  // j + 1, then [w2 w3 w2 w3 w2 w3 0 0] of j and of j + 1.
  std::vector<std::int16_t> pairs;
  int end = 0;  // targets [0, end) may load 16 bytes and store 4
  bool avx2 = false;
};

const std::int16_t* simdWeightsOf(const SimdWeights& s, int j) {
  return s.pairs.data() + static_cast<std::size_t>(j / 2) * 32 + (j % 2) * 8;
}

SimdWeights makeSimdWeights(const Axis& axis, int srcWidth, int dstWidth, bool avx2) {
  SimdWeights s;
  s.avx2 = avx2;
  if (axis.taps < 2 || axis.taps > 4) return s;
  s.pairs.assign(static_cast<std::size_t>(dstWidth + 1) / 2 * 32, 0);
  for (int j = 0; j < dstWidth; ++j) {
    const std::uint32_t* w = axis.weight.data() + static_cast<std::size_t>(j) * axis.taps;
    auto* out = const_cast<std::int16_t*>(simdWeightsOf(s, j));
    for (int k = 0; k < axis.taps; ++k)
      for (int c = 0; c < 3; ++c) out[(k / 2) * 16 + c * 2 + (k % 2)] = static_cast<std::int16_t>(w[k]);
  }
  // The last target is left to the plain loop too: its 4-byte store would
  // reach past the row.
  while (s.end < dstWidth - 1 && 3 * axis.first[s.end] + 16 <= 3 * srcWidth) ++s.end;
  return s;
}

__attribute__((target("ssse3"))) inline void horizontalOne(const std::uint8_t* in, std::uint8_t* out,
                                                            const Axis& axis, const SimdWeights& sw,
                                                            int j) {
  const __m128i shuffle01 = _mm_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1);
  const __m128i shuffle23 = _mm_setr_epi8(6, -1, 9, -1, 7, -1, 10, -1, 8, -1, 11, -1, -1, -1, -1, -1);
  const auto* w = reinterpret_cast<const __m128i*>(simdWeightsOf(sw, j));
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * axis.first[j]));
  __m128i acc = _mm_add_epi32(_mm_set1_epi32(1 << (kHShift - 1)),
                              _mm_madd_epi16(_mm_shuffle_epi8(v, shuffle01), _mm_loadu_si128(w)));
  if (axis.taps > 2)
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_shuffle_epi8(v, shuffle23), _mm_loadu_si128(w + 2)));
  acc = _mm_srli_epi32(acc, kHShift);
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(acc, acc), acc);
  const int pixel = _mm_cvtsi128_si32(bytes);
  std::memcpy(out + 3 * j, &pixel, 4);  // the fourth byte is overwritten by the next pixel
}

__attribute__((target("ssse3"))) void horizontalSsse3(const std::uint8_t* in, std::uint8_t* out,
                                                       const Axis& axis, const SimdWeights& sw) {
  for (int j = 0; j < sw.end; ++j) horizontalOne(in, out, axis, sw, j);
}

__attribute__((target("avx2"))) void horizontalAvx2(const std::uint8_t* in, std::uint8_t* out,
                                                     const Axis& axis, const SimdWeights& sw) {
  const __m256i shuffle01 = _mm256_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1,
                                             0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1);
  const __m256i shuffle23 = _mm256_setr_epi8(6, -1, 9, -1, 7, -1, 10, -1, 8, -1, 11, -1, -1, -1, -1, -1,
                                             6, -1, 9, -1, 7, -1, 10, -1, 8, -1, 11, -1, -1, -1, -1, -1);
  const __m256i half = _mm256_set1_epi32(1 << (kHShift - 1));
  const bool four = axis.taps > 2;
  const int* first = axis.first.data();
  int j = 0;
  for (; j + 1 < sw.end; j += 2) {
    const auto* w = reinterpret_cast<const __m256i*>(simdWeightsOf(sw, j));
    const __m256i v = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * first[j]))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * first[j + 1])), 1);
    __m256i acc = _mm256_add_epi32(half, _mm256_madd_epi16(_mm256_shuffle_epi8(v, shuffle01),
                                                           _mm256_loadu_si256(w)));
    if (four)
      acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_shuffle_epi8(v, shuffle23),
                                                    _mm256_loadu_si256(w + 1)));
    acc = _mm256_srli_epi32(acc, kHShift);
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(acc, acc), acc);
    const int p0 = _mm_cvtsi128_si32(_mm256_castsi256_si128(bytes));
    const int p1 = _mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1));
    std::memcpy(out + 3 * j, &p0, 4);
    std::memcpy(out + 3 * j + 3, &p1, 4);
  }
  for (; j < sw.end; ++j) horizontalOne(in, out, axis, sw, j);
}

#endif

std::atomic<detail::SimdLevel> simdCap{detail::SimdLevel::Avx2};

bool haveSsse3() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool have = __builtin_cpu_supports("ssse3");
  return have && simdCap.load() >= detail::SimdLevel::Ssse3;
#else
  return false;
#endif
}

bool haveAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool have = __builtin_cpu_supports("avx2");
  return have && simdCap.load() >= detail::SimdLevel::Avx2;
#else
  return false;
#endif
}

class Resampler {
 public:
  Resampler(ConstImageView source, ImageView target)
      : src_(source),
        dst_(target),
        h_(makeAxis(source.width, target.width, kHShift)),
        v_(makeAxis(source.height, target.height, kVShift)),
        rowBytes_(static_cast<std::size_t>(target.width) * 3) {
    if (!h_.identity) {
      for (auto& slot : slots_) slot.pixels.resize(rowBytes_);
    }
    switch (h_.taps) {
      case 1: horizontal_ = horizontalFixed<1>; break;
      case 2: horizontal_ = horizontalFixed<2>; break;
      case 3: horizontal_ = horizontalFixed<3>; break;
      case 4: horizontal_ = horizontalFixed<4>; break;
      default: horizontal_ = horizontalAny; break;
    }
#if defined(__x86_64__) || defined(__i386__)
    if (!h_.identity && haveSsse3())
      simd_ = makeSimdWeights(h_, source.width, target.width, haveAvx2());
#endif
  }

  void run() {
    if (v_.identity) {
      for (int y = 0; y < dst_.height; ++y) horizontalInto(y, dst_.row(y));
      return;
    }
    accumulator_.resize(rowBytes_);
    const std::uint8_t* rows[kMaxFused];
    std::uint32_t weights[kMaxFused];
    for (int j = 0; j < dst_.height; ++j) {
      const std::uint32_t* w = v_.weight.data() + static_cast<std::size_t>(j) * v_.taps;
      int live = 0;
      for (int k = 0; k < v_.taps; ++k) {
        if (w[k] == 0) continue;
        if (live == kMaxFused) {
          accumulate(rows, weights, live);
          live = 0;
        }
        rows[live] = intermediate(v_.first[j] + k);
        weights[live] = w[k];
        ++live;
      }
      std::uint8_t* out = dst_.row(j);
      if (live == 1 && !accumulating_) {
        std::memcpy(out, rows[0], rowBytes_);
      } else if ((live == 2 || live == 3) && !accumulating_) {
        blendRows(out, rows, weights, live, rowBytes_);
      } else {
        accumulate(rows, weights, live);
        finish(out);
      }
    }
  }

 private:
  static constexpr int kMaxFused = 4;

  // Rows with more than a few weights (strong shrinking) are summed in 32 bits.
  void accumulate(const std::uint8_t* const* rows, const std::uint32_t* weights, int count) {
    std::uint32_t* __restrict acc = accumulator_.data();
    const std::size_t n = rowBytes_;
    if (!accumulating_) {
      std::fill(acc, acc + n, kVHalf);
      accumulating_ = true;
    }
    for (int k = 0; k < count; ++k) {
      const std::uint8_t* __restrict row = rows[k];
      const std::uint32_t wk = weights[k];
      for (std::size_t i = 0; i < n; ++i) acc[i] += wk * row[i];
    }
  }

  void finish(std::uint8_t* __restrict out) {
    const std::uint32_t* __restrict acc = accumulator_.data();
    for (std::size_t i = 0; i < rowBytes_; ++i) out[i] = static_cast<std::uint8_t>(acc[i] >> kVShift);
    accumulating_ = false;
  }

  // With two or three weights each is below 1 << 16, so every product is a
  // 16 x 16 -> 32-bit multiply: the low and high halves of pmullw/pmulhuw.
  static void blendRows(std::uint8_t* __restrict out, const std::uint8_t* const* rows,
                        const std::uint32_t* weights, int count, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(static_cast<int>(kVHalf));
    __m128i w[3];
    for (int k = 0; k < count; ++k) w[k] = _mm_set1_epi16(static_cast<short>(weights[k]));
    for (; i + 16 <= n; i += 16) {
      __m128i acc0 = half, acc1 = half, acc2 = half, acc3 = half;
      for (int k = 0; k < count; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
        const __m128i lo8 = _mm_unpacklo_epi8(v, zero);
        const __m128i hi8 = _mm_unpackhi_epi8(v, zero);
        const __m128i loL = _mm_mullo_epi16(lo8, w[k]), loH = _mm_mulhi_epu16(lo8, w[k]);
        const __m128i hiL = _mm_mullo_epi16(hi8, w[k]), hiH = _mm_mulhi_epu16(hi8, w[k]);
        acc0 = _mm_add_epi32(acc0, _mm_unpacklo_epi16(loL, loH));
        acc1 = _mm_add_epi32(acc1, _mm_unpackhi_epi16(loL, loH));
        acc2 = _mm_add_epi32(acc2, _mm_unpacklo_epi16(hiL, hiH));
        acc3 = _mm_add_epi32(acc3, _mm_unpackhi_epi16(hiL, hiH));
      }
      const __m128i lo = _mm_packs_epi32(_mm_srli_epi32(acc0, kVShift), _mm_srli_epi32(acc1, kVShift));
      const __m128i hi = _mm_packs_epi32(_mm_srli_epi32(acc2, kVShift), _mm_srli_epi32(acc3, kVShift));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < n; ++i) {
      std::uint32_t sum = kVHalf;
      for (int k = 0; k < count; ++k) sum += weights[k] * rows[k][i];
      out[i] = static_cast<std::uint8_t>(sum >> kVShift);
    }
  }

  // One source row through the horizontal pass.
  void horizontal(const std::uint8_t* in, std::uint8_t* out) {
    int from = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (simd_.end > 0) {
      if (simd_.avx2)
        horizontalAvx2(in, out, h_, simd_);
      else
        horizontalSsse3(in, out, h_, simd_);
      from = simd_.end;
    }
#endif
    horizontal_(in, out, h_, from, dst_.width);
  }

  struct Slot {
    int row = -1;
    std::vector<std::uint8_t> pixels;
  };

  void horizontalInto(int y, std::uint8_t* out) {
    if (h_.identity)
      std::memcpy(out, src_.row(y), rowBytes_);
    else
      horizontal(src_.row(y), out);
  }

  // Source row y after the horizontal pass. Rows are asked for in rising order
  // and at most kMaxFused are in use at once; replacing the lowest cached row
  // keeps those and means every source row is resampled once.
  const std::uint8_t* intermediate(int y) {
    if (h_.identity) return src_.row(y);
    for (auto& slot : slots_)
      if (slot.row == y) return slot.pixels.data();
    Slot* victim = &slots_[0];
    for (auto& slot : slots_)
      if (slot.row < victim->row) victim = &slot;
    horizontal(src_.row(y), victim->pixels.data());
    victim->row = y;
    return victim->pixels.data();
  }

  ConstImageView src_;
  ImageView dst_;
  Axis h_;
  Axis v_;
  std::size_t rowBytes_;
  Slot slots_[kMaxFused];
  std::vector<std::uint32_t> accumulator_;
  bool accumulating_ = false;
  void (*horizontal_)(const std::uint8_t*, std::uint8_t*, const Axis&, int, int) = nullptr;
#if defined(__x86_64__) || defined(__i386__)
  SimdWeights simd_;
#endif
};

}  // namespace

detail::SimdLevel detail::capSimdLevel(SimdLevel level) { return simdCap.exchange(level); }

void stretchf(ConstImageView source, ImageView target) {
  if (source.empty() || target.empty()) return;
  Resampler(source, target).run();
}

Image24 stretchf(ConstImageView source, int width, int height) {
  if (source.empty() || !sizeAllowed(width, height)) return {};
  Image24 out(width, height);
  stretchf(source, out.view());
  return out;
}

}  // namespace pictures
