// AVX2 twins of the mixes of sample_mix_sse2.h, equal to them in every bit.
#pragma once

#include "jx/pixel/avx2.h"

namespace kojx::avx2 {

/// sse2::LerpMinMax for 32 bytes.
JX_AVX2 inline __m256i LerpMinMax(__m256i from, __m256i to, __m256i weight) {
  const __m256i low = _mm256_min_epu8(from, to);
  const __m256i distance = _mm256_sub_epi8(_mm256_max_epu8(from, to), low);
  const __m256i weight_of_high = _mm256_xor_si256(weight, _mm256_cmpeq_epi8(low, to));
  return _mm256_add_epi8(low, Mul8CoarseBytes(distance, weight_of_high));
}

}  // namespace kojx::avx2
