#pragma once
// Deterministic lattice noise for the procedural textures. Every texture takes a
// fixed seed, so a rebuild writes the same bytes.
#include <cmath>
#include <cstdint>

namespace assetgen {

// Value noise on an integer lattice, optionally periodic (for tiling textures).
class Noise {
public:
    explicit Noise(std::uint32_t seed) : seed_(seed) {}

    // Pseudo-random value in [0, 1) of one lattice point.
    double lattice(int ix, int iy) const {
        std::uint32_t h = static_cast<std::uint32_t>(ix) * 374761393u +
                          static_cast<std::uint32_t>(iy) * 668265263u + seed_ * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        h ^= h >> 16;
        return (h & 0xffffffu) / 16777216.0;
    }

    // Smoothly interpolated noise in [0, 1). A period > 0 wraps that axis.
    double at(double x, double y, int periodX = 0, int periodY = 0) const {
        const double fx = std::floor(x), fy = std::floor(y);
        int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
        const double tx = smooth(x - fx), ty = smooth(y - fy);
        int x1 = x0 + 1, y1 = y0 + 1;
        if (periodX > 0) { x0 = wrap(x0, periodX); x1 = wrap(x1, periodX); }
        if (periodY > 0) { y0 = wrap(y0, periodY); y1 = wrap(y1, periodY); }
        const double a = lattice(x0, y0), b = lattice(x1, y0);
        const double c = lattice(x0, y1), d = lattice(x1, y1);
        return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
    }

    // Fractal sum of octaves, normalised to [0, 1). Periods double with each octave.
    double fbm(double x, double y, int octaves, int periodX = 0, int periodY = 0) const {
        double sum = 0, amp = 1, norm = 0;
        for (int o = 0; o < octaves; ++o) {
            sum += amp * at(x, y, periodX, periodY);
            norm += amp;
            amp *= 0.5;
            x *= 2; y *= 2;
            periodX *= 2; periodY *= 2;
        }
        return sum / norm;
    }

private:
    static double smooth(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
    static int wrap(int v, int p) { v %= p; return v < 0 ? v + p : v; }
    std::uint32_t seed_;
};

// Small deterministic generator for sound synthesis (xorshift32).
class Rng {
public:
    explicit Rng(std::uint32_t seed) : state_(seed ? seed : 1u) {}
    // Uniform value in [-1, 1).
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return (state_ & 0xffffffu) / 8388608.0 - 1.0;
    }
private:
    std::uint32_t state_;
};

inline double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline double smoothstep(double a, double b, double v) {
    const double t = clamp01((v - a) / (b - a));
    return t * t * (3 - 2 * t);
}

}  // namespace assetgen
