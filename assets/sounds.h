#pragma once
// Synthesised sound cues: chimes, the byo-yomi tick, the call, and the clicks of
// a stone and a piece on wood. Mono 16-bit samples at kSampleRate.
#include <cstdint>
#include <vector>

namespace assetgen {

inline constexpr int kSampleRate = 22050;

std::vector<std::int16_t> messageChime();
std::vector<std::int16_t> messageChime2();
std::vector<std::int16_t> byoyomiTick();
std::vector<std::int16_t> callAlert();
std::vector<std::int16_t> stoneClick();
std::vector<std::int16_t> pieceClick();

}  // namespace assetgen
