// The non-additive mixes, which take one of the two pixels whole.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "composite/modes/blend_operator.h"
#include "jx/format/format_enums.h"

namespace kojx::composite {

// A luma model is oxelColorModelYCC for Rec. 601, and any other value for Rec. 709.

/// The luma of a pixel, on the pixel's own scale. Rec. 601 is summed in double precision, Rec. 709 in single.
template <class Value>
float FloatLuma(const std::array<Value, 4>& pixel, int luma_model) {
  const float red = float(pixel[0]);
  const float green = float(pixel[1]);
  const float blue = float(pixel[2]);
  if (luma_model == oxelColorModelYCC) return float((red * 0.299 + green * 0.587) + blue * 0.114);
  return (red * 0.2126f + green * 0.7152f) + blue * 0.0722f;
}

inline constexpr int kLumaFractionBits = 16;

/// The luma of an integer pixel with kLumaFractionBits still to be rounded off, which each caller does its own way.
constexpr int64_t FixedLuma(const std::array<int64_t, 4>& pixel, int luma_model) {
  if (luma_model == oxelColorModelYCC) return pixel[0] * 19595 + pixel[1] * 38470 + pixel[2] * 7471;
  return pixel[0] * 13933 + pixel[1] * 46871 + pixel[2] * 4732;
}

/// The luma of a pixel, in every lane.
inline __m128 SplatLuma(__m128 pixel, int luma_model) {
  const __m128 terms = pixel * (luma_model == oxelColorModelYCC ? _mm_setr_ps(0.299f, 0.587f, 0.114f, 0)
                                                                : _mm_setr_ps(0.2126f, 0.7152f, 0.0722f, 0));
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
    const float front_luma = FloatLuma(front, luma_model);
    if constexpr (std::is_floating_point_v<T>) {
      return FrontWins(front_luma, FloatLuma(back, luma_model)) ? front : back;
    } else {
      const int64_t back_luma = ShiftHalfAway(FixedLuma(back, luma_model), kLumaFractionBits);
      return FrontWins<int64_t>(RoundSaturate<int32_t>(front_luma), back_luma) ? front : back;
    }
  }

  /// The luma by which the colour composite compares, the same on both sides. Negative ones round down.
  template <class T>
  static Wide<T> ColorLuma(const WidePixel<T>& pixel, int luma_model) {
    if constexpr (std::is_floating_point_v<T>) {
      return FloatLuma(pixel, luma_model);
    } else {
      return ShiftSignedBias(FixedLuma(pixel, luma_model), kLumaFractionBits);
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
