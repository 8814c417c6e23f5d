// The two weighted sums of bytes at twice the width: each half of a vector holds what ExactSum or CoarseSum holds.
#pragma once

#include "jx/pixel/avx2.h"
#include "transform/pan_zoom/byte_sums_sse2.h"

namespace kojx::transform::pan_zoom {

/// Eight exact sums in 32-bit lanes, which take their terms two at a time.
class ExactSumAvx2 {
 public:
  JX_AVX2 ExactSumAvx2() : sums_(_mm256_setzero_si256()) {}

  /// `weights` are two weights of 8-bit samples, by turns. `samples` holds bytes in 16-bit lanes, alternating alike.
  JX_AVX2 void Add(__m256i samples, __m256i weights) {
    sums_ = _mm256_add_epi32(sums_, _mm256_madd_epi16(samples, weights));
  }

  /// Rounded to codes with ties up, but not yet clamped.
  JX_AVX2 __m256i Rounded() const {
    constexpr int kBits = Sampling::NumBits();
    return _mm256_srai_epi32(_mm256_add_epi32(sums_, _mm256_set1_epi32(1 << (kBits - 1))), kBits);
  }
  /// In codes.
  JX_AVX2 __m256 Floats() const {
    return _mm256_mul_ps(_mm256_cvtepi32_ps(sums_), _mm256_set1_ps(1.0f / Sampling::OneFixedPoint()));
  }

 private:
  using Sampling = koJXTransFormatUByte;

  __m256i sums_;
};

/// Sixteen sums in 16-bit lanes, in units of 1/32 of a code, rounded down term by term as CoarseSum's are.
class CoarseSumAvx2 {
 public:
  JX_AVX2 CoarseSumAvx2() : sums_(_mm256_set1_epi16(1 << (CoarseSum::kFractionBits - 1))) {}

  /// `samples` holds bytes in 16-bit lanes, and `weight` a weight of 8-bit samples in all of them.
  JX_AVX2 void Add(__m256i samples, __m256i weight) {
    sums_ = _mm256_add_epi16(sums_, _mm256_mulhi_epi16(_mm256_slli_epi16(samples, CoarseSum::kSampleShift), weight));
  }

  /// Rounded to codes, but not yet clamped.
  JX_AVX2 __m256i Words() const { return _mm256_srai_epi16(sums_, CoarseSum::kFractionBits); }

 private:
  __m256i sums_;
};

}  // namespace kojx::transform::pan_zoom
