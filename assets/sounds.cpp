#include "assets/sounds.h"

#include "assets/noise.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace assetgen {
namespace {

constexpr double kPi = 3.14159265358979323846;

using Buffer = std::vector<double>;

Buffer silence(double seconds) {
    return Buffer(static_cast<std::size_t>(seconds * kSampleRate), 0.0);
}

// A bell-like note: a few partials with their own decays and a soft attack.
void addBell(Buffer& out, double start, double freq, double gain, double decay,
             std::initializer_list<std::pair<double, double>> partials) {
    const std::size_t first = static_cast<std::size_t>(start * kSampleRate);
    for (std::size_t i = first; i < out.size(); ++i) {
        const double t = static_cast<double>(i - first) / kSampleRate;
        const double attack = std::min(1.0, t / 0.006);
        double v = 0;
        for (const auto& [ratio, amp] : partials)
            v += amp * std::sin(2 * kPi * freq * ratio * t) * std::exp(-t * ratio / decay);
        out[i] += gain * attack * v;
    }
}

// A damped resonance: one mode of a struck body.
void addMode(Buffer& out, double freq, double gain, double decay, double phase = 0) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        out[i] += gain * std::sin(2 * kPi * freq * t + phase) * std::exp(-t / decay);
    }
}

// The contact transient of a hard object on wood: a few milliseconds of noise,
// brightened by differencing.
void addImpact(Buffer& out, std::uint32_t seed, double gain, double length, double brightness) {
    Rng rng(seed);
    const std::size_t n = std::min(out.size(), static_cast<std::size_t>(length * kSampleRate));
    double previous = 0, low = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double white = rng.next();
        low += 0.35 * (white - low);
        const double bright = white - previous;
        previous = white;
        const double env = std::exp(-t / (length / 4));
        out[i] += gain * env * (brightness * bright + (1 - brightness) * low);
    }
}

// Scales to the given peak, fades the last milliseconds out and converts.
std::vector<std::int16_t> finish(Buffer buffer, double peak) {
    double maximum = 0;
    for (double v : buffer) maximum = std::max(maximum, std::abs(v));
    const double scale = maximum > 0 ? peak / maximum : 0;
    const std::size_t fade = std::min<std::size_t>(buffer.size(), kSampleRate / 100);
    std::vector<std::int16_t> out(buffer.size());
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        double v = buffer[i] * scale;
        const std::size_t left = buffer.size() - i;
        if (left < fade) v *= static_cast<double>(left) / fade;
        out[i] = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
    }
    return out;
}

}  // namespace

std::vector<std::int16_t> messageChime() {
    Buffer b = silence(0.9);
    addBell(b, 0.00, 1318.5, 1.0, 0.30, {{1, 1.0}, {2, 0.25}, {3.01, 0.08}});  // E6
    addBell(b, 0.16, 1046.5, 1.0, 0.38, {{1, 1.0}, {2, 0.22}, {3.01, 0.07}});  // C6
    return finish(std::move(b), 0.55);
}

std::vector<std::int16_t> messageChime2() {
    Buffer b = silence(0.95);
    addBell(b, 0.00, 784.0, 1.0, 0.22, {{1, 1.0}, {3.0, 0.18}, {4.2, 0.05}});   // G5
    addBell(b, 0.11, 987.8, 0.9, 0.22, {{1, 1.0}, {3.0, 0.18}, {4.2, 0.05}});   // B5
    addBell(b, 0.22, 1174.7, 0.9, 0.34, {{1, 1.0}, {3.0, 0.15}, {4.2, 0.04}});  // D6
    return finish(std::move(b), 0.55);
}

std::vector<std::int16_t> byoyomiTick() {
    Buffer b = silence(0.14);
    addBell(b, 0.0, 1760.0, 1.0, 0.035, {{1, 1.0}, {2, 0.15}});
    addImpact(b, 7u, 0.25, 0.004, 0.8);
    return finish(std::move(b), 0.6);
}

std::vector<std::int16_t> callAlert() {
    Buffer b = silence(1.0);
    for (int i = 0; i < 4; ++i) {
        const double start = i * 0.22;
        addBell(b, start, i % 2 == 0 ? 880.0 : 1174.7, 1.0, 0.12, {{1, 1.0}, {2, 0.3}, {3, 0.12}});
    }
    return finish(std::move(b), 0.6);
}

std::vector<std::int16_t> stoneClick() {
    // The sharp contact of slate or shell on kaya, then the board's body ringing
    // briefly at a few low modes.
    Buffer b = silence(0.32);
    addImpact(b, 11u, 1.0, 0.006, 0.7);
    addMode(b, 2950.0, 0.30, 0.010);
    addMode(b, 1720.0, 0.35, 0.018, 0.4);
    addMode(b, 940.0, 0.35, 0.040, 1.1);
    addMode(b, 415.0, 0.30, 0.070, 0.3);
    addMode(b, 182.0, 0.22, 0.090, 2.0);
    return finish(std::move(b), 0.8);
}

std::vector<std::int16_t> pieceClick() {
    // A boxwood piece snapped down: drier, brighter, with hardly any body.
    Buffer b = silence(0.16);
    addImpact(b, 23u, 1.0, 0.004, 0.85);
    addMode(b, 4300.0, 0.25, 0.006);
    addMode(b, 2550.0, 0.30, 0.010, 0.7);
    addMode(b, 1280.0, 0.22, 0.016, 1.3);
    addMode(b, 610.0, 0.12, 0.025, 0.2);
    return finish(std::move(b), 0.8);
}

}  // namespace assetgen
