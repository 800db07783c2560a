#pragma once
// The instruction sets stretchf may use. It picks the best the processor has;
// tests cap it to prove that every path gives the same pixels.
namespace pictures::detail {

enum class SimdLevel { None, Ssse3, Avx2 };

// Caps the instruction set used from now on (never above what the processor
// has) and returns the previous cap.
SimdLevel capSimdLevel(SimdLevel level);

}  // namespace pictures::detail
