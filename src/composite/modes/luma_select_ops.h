// The non-additive mixes, which take one of the two pixels whole.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "composite/modes/blend_operator.h"
#include "jx/format/format_enums.h"
#include "jx/pixel/luma.h"

namespace kojx::composite {

/// Any other value stands for Rec. 709.
constexpr bool IsRec601(int luma_model) { return luma_model == oxelColorModelYCC; }

/// On the pixel's own scale.
template <class Value>
float FloatLumaOf(const std::array<Value, 4>& pixel, int luma_model) {
  return FloatLuma(float(pixel[0]), float(pixel[1]), float(pixel[2]), IsRec601(luma_model));
}

constexpr int64_t FixedLumaOf(const std::array<int64_t, 4>& pixel, int luma_model) {
  return FixedLuma(pixel[0], pixel[1], pixel[2], IsRec601(luma_model));
}

/// The luma of a pixel, in every lane.
inline __m128 SplatLuma(__m128 pixel, int luma_model) {
  const LumaWeights& weights = IsRec601(luma_model) ? kRec601Weights : kRec709Weights;
  const __m128 terms = pixel * _mm_setr_ps(float(weights.red), float(weights.green), float(weights.blue), 0);
  return (sse2::SplatLane<0>(terms) + sse2::SplatLane<1>(terms)) + sse2::SplatLane<2>(terms);
}

enum class Winner { kBrighter, kDarker };

/// A tie or a NaN gives the back, so neither of the two is the other with its inputs exchanged.
template <Winner kWinner>
struct LumaSelectOperation {
  template <class Luma>
  static constexpr bool FrontWins(Luma front, Luma back) {
    return kWinner == Winner::kBrighter ? front > back : front < back;
  }

  /// In integers the two lumas are formed differently, so equal colours can compare unequal.
  template <class T>
  static WidePixel<T> DoPixel(const WidePixel<T>& front, const WidePixel<T>& back, int luma_model) {
    const float front_luma = FloatLumaOf(front, luma_model);
    if constexpr (std::is_floating_point_v<T>) {
      return FrontWins(front_luma, FloatLumaOf(back, luma_model)) ? front : back;
    } else {
      const int64_t back_luma = ShiftHalfAway(FixedLumaOf(back, luma_model), kLumaFractionBits);
      return FrontWins<int64_t>(RoundSaturate<int32_t>(front_luma), back_luma) ? front : back;
    }
  }

  /// The luma by which the colour composite compares, the same on both sides. Negative ones round down.
  template <class T>
  static Wide<T> ColorLuma(const WidePixel<T>& pixel, int luma_model) {
    if constexpr (std::is_floating_point_v<T>) {
      return FloatLumaOf(pixel, luma_model);
    } else {
      return ShiftSignedBias(FixedLumaOf(pixel, luma_model), kLumaFractionBits);
    }
  }

  static __m128 DoOperation_SSE2(__m128 front, __m128 back, int luma_model) {
    const __m128 lead = SplatLuma(front - back, luma_model);
    const __m128 zero = _mm_setzero_ps();
    return sse2::Select(kWinner == Winner::kBrighter ? _mm_cmpgt_ps(lead, zero) : _mm_cmplt_ps(lead, zero), front,
                        back);
  }
};

using NonAddOperation = LumaSelectOperation<Winner::kBrighter>;
using InvNonAddOperation = LumaSelectOperation<Winner::kDarker>;

}  // namespace kojx::composite
