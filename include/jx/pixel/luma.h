// The full-range luma of red, green and blue.
#pragma once

#include <array>
#include <cstdint>

#include "jx/base/rounding.h"
#include "jx/color/color_coefficients.h"

namespace kojx {

/// The weights of red, green and blue in fixed point. Each set sums to one, so white gives full scale.
inline constexpr int kLumaFractionBits = 16;
inline constexpr std::array<uint32_t, 3> kRec601FixedWeights = {19595, 38470, 7471};
inline constexpr std::array<uint32_t, 3> kRec709FixedWeights = {13933, 46871, 4732};

/// Rec. 601 weights that take full-range red, green and blue to the 219 steps of video luma: add 16, or 16 * 257 in
/// 16-bit samples, after rounding.
inline constexpr std::array<uint32_t, 3> kRec601VideoFixedWeights = {16829, 33039, 6416};

/// The Rec. 601 luma of 8-bit or 16-bit samples, rounded.
template <class Sample>
constexpr Sample Luma601(Sample red, Sample green, Sample blue) {
  const auto& weights = kRec601FixedWeights;
  return static_cast<Sample>(ShiftHalfUp(weights[0] * red + weights[1] * green + weights[2] * blue, kLumaFractionBits));
}

/// Rec. 601 or 709, with kLumaFractionBits still to be rounded off, which each caller does its own way.
constexpr int64_t FixedLuma(int64_t red, int64_t green, int64_t blue, bool rec601) {
  const auto& weights = rec601 ? kRec601FixedWeights : kRec709FixedWeights;
  return red * weights[0] + green * weights[1] + blue * weights[2];
}

/// Video-level luma of full-range 8-bit or 16-bit samples, rounded: `black` is 16 or 16 * 257.
constexpr int64_t VideoLuma601(int64_t red, int64_t green, int64_t blue, int64_t black) {
  const auto& weights = kRec601VideoFixedWeights;
  return ShiftHalfUp(red * weights[0] + green * weights[1] + blue * weights[2], kLumaFractionBits) + black;
}

/// Rec. 601 is summed in double precision, and Rec. 709 in single.
constexpr float FloatLuma(float red, float green, float blue, bool rec601) {
  if (rec601) return float(red * kRec601Weights.red + green * kRec601Weights.green + blue * kRec601Weights.blue);
  return red * float(kRec709Weights.red) + green * float(kRec709Weights.green) + blue * float(kRec709Weights.blue);
}

}  // namespace kojx
