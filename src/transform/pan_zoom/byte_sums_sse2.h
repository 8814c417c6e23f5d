// The two weighted sums of bytes that both passes have: an exact one, and a quicker one.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "jx/base/rounding.h"
#include "jx/pixel/sampling_traits.h"

namespace kojx::transform::pan_zoom {

/// Four exact sums in 32-bit lanes, which take their terms two at a time.
class ExactSum {
 public:
  /// `weights` are two weights of 8-bit samples, by turns. `samples` holds bytes in 16-bit lanes, alternating alike.
  void Add(__m128i samples, __m128i weights) { sums_ = _mm_add_epi32(sums_, _mm_madd_epi16(samples, weights)); }

  /// Rounded to codes with ties up, but not yet clamped.
  __m128i Rounded() const { return sse2::ShiftLanesHalfUp(sums_, Sampling::NumBits()); }
  /// In codes. Nothing is lost, since a sum has fewer than 24 bits.
  __m128 Floats() const { return _mm_cvtepi32_ps(sums_) * _mm_set1_ps(1.0f / Sampling::OneFixedPoint()); }

 private:
  using Sampling = koJXTransFormatUByte;

  __m128i sums_ = _mm_setzero_si128();
};

/// Eight sums in 16-bit lanes, in units of 1/32 of a code. Every term is rounded down, so a result can be lower than
/// the exact one, but never higher.
class CoarseSum {
 public:
  /// Where the samples and the sums keep their bits.
  static constexpr int kSampleShift = 7;
  static constexpr int kFractionBits = 5;

  /// `samples` holds bytes in 16-bit lanes, and `weight` a weight of 8-bit samples in all of them.
  void Add(__m128i samples, __m128i weight) {
    sums_ = _mm_add_epi16(sums_, _mm_mulhi_epi16(_mm_slli_epi16(samples, kSampleShift), weight));
  }

  /// Rounded to codes, but not yet clamped.
  __m128i Words() const { return _mm_srai_epi16(sums_, kFractionBits); }

 private:
  __m128i sums_ = _mm_set1_epi16(1 << (kFractionBits - 1));
};

}  // namespace kojx::transform::pan_zoom
