// The quick weighted sum of bytes that both passes have.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "jx/base/rounding.h"

namespace kojx::transform::pan_zoom {

/// Eight sums in 16-bit lanes, in units of 1/32 of a code. Every term is rounded down, so a result can be lower than
/// the exact one, but never higher.
class CoarseSum {
 public:
  /// A weight of 8-bit samples, in all lanes.
  static __m128i Lanes(int weight) { return _mm_set1_epi16(Wrap<int16_t>(weight)); }

  /// `samples` holds bytes in 16-bit lanes.
  void Add(__m128i samples, __m128i weight) {
    sums_ = _mm_add_epi16(sums_, _mm_mulhi_epi16(_mm_slli_epi16(samples, kSampleShift), weight));
  }

  /// Rounded to codes, but not yet clamped.
  __m128i Words() const { return _mm_srai_epi16(sums_, kFractionBits); }

 private:
  static constexpr int kSampleShift = 7;
  static constexpr int kFractionBits = 5;

  __m128i sums_ = _mm_set1_epi16(1 << (kFractionBits - 1));
};

}  // namespace kojx::transform::pan_zoom
