// Alphas that are made of a pixel's colour.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "jx/base/rounding.h"
#include "jx/color/color_transform.h"
#include "jx/pixel/level_maps.h"
#include "jx/pixel/luma.h"
#include "jx/pixel/sample_traits.h"
#include "jx/pixel/sse2.h"

namespace kojx::matte {

template <class T>
T LumaOfRgb(T red, T green, T blue, bool rec601) {
  if constexpr (std::is_floating_point_v<T>) {
    return FloatLuma(red, green, blue, rec601);
  } else {
    return Saturate<T>(ShiftSignedBias(FixedLuma(red, green, blue, rec601), kLumaFractionBits));
  }
}

/// Stored luma at full range. `Block` takes eight 8-bit samples in 16-bit lanes, and leaves saturating to the pack.
struct VideoLuma {
  static uint8_t Sample(uint8_t luma) { return s_ubYToMono[luma]; }
  static uint16_t Sample(uint16_t luma) {
    constexpr int64_t kSpan = 219 * 257;
    return Saturate<uint16_t>(DivRound(std::max(luma - UShort::kLumaBlack, 0) * int64_t{UShort::kUnity}, kSpan));
  }
  static int16_t Sample(int16_t luma) { return luma; }
  static float Sample(float luma) { return luma; }

  /// With only ten fraction bits, ten codes come out one below Sample.
  static __m128i Block(__m128i luma) {
    constexpr int16_t kGain = 1192, kOffset = -18565;
    const __m128i terms = sse2::AlternateWords(kGain, kOffset);
    const __m128i one = _mm_set1_epi16(1);
    return _mm_packs_epi32(_mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(luma, one), terms), 10),
                           _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(luma, one), terms), 10));
  }
};

/// The same for 8-bit luma that runs from 1 to 254.
struct DvLuma {
  static uint8_t Sample(uint8_t luma) { return s_ubY_DV_1_254_ToMono[luma]; }

  static __m128i Block(__m128i luma) {
    // A comparison that holds gives -1.
    const __m128i is_black = _mm_cmpeq_epi16(luma, _mm_set1_epi16(1));
    const __m128i is_white = _mm_cmpeq_epi16(luma, _mm_set1_epi16(254));
    return _mm_sub_epi16(_mm_add_epi16(luma, is_black), is_white);
  }
};

/// The red, green or blue (`channel` 0, 1 or 2) of a YCbCr pixel.
template <class T>
class ChannelOfYcc {
 public:
  ChannelOfYcc(int channel, bool rec709) {
    const StoredMatrix& matrix = StoredYccToRgb<T>(rec709);
    of_luma_ = WeightOf(matrix[0][channel], 1);
    of_cb_ = WeightOf(matrix[1][channel], 1);
    of_cr_ = WeightOf(matrix[2][channel], 1);
    constant_ = WeightOf(matrix[3][channel], koJXFormat<T>::kUnity);
  }

  T operator()(T luma, T cb, T cr) const {
    const Weight sum = luma * of_luma_ + constant_ + cr * of_cr_ + cb * of_cb_;
    if constexpr (kIsFloat) {
      return float(sum);
    } else {
      return Saturate<T>(ShiftSignedBias(sum, kFractionBits));
    }
  }

 private:
  static constexpr bool kIsFloat = std::is_floating_point_v<T>;
  static constexpr int kFractionBits = sizeof(T) == 1 ? 16 : 31;
  using Weight = std::conditional_t<kIsFloat, double, int64_t>;

  static Weight WeightOf(double coefficient, double unit) {
    if constexpr (kIsFloat) {
      return coefficient;
    } else {
      const double scaled = coefficient * (unit * (int64_t{1} << kFractionBits));
      // Unsigned samples add the half to negative weights too.
      return std::is_signed_v<T> ? RoundSaturate<Weight>(scaled) : TruncSaturate<Weight>(scaled + 0.5);
    }
  }

  Weight of_luma_;
  Weight of_cb_;
  Weight of_cr_;
  Weight constant_;
};

}  // namespace kojx::matte
