// What the limiter's AVX2 twins share: eight lanes as two blocks of four, the low half the first block and the high
// half the next, with the sums of the SSE2 lanes.
#pragma once

#include <cstddef>

#include "jx/pixel/avx2.h"

namespace kojx::grade::legal::lanes_avx2 {

/// The four floats of each of four lanes of each half, turned: _MM_TRANSPOSE4_PS half by half.
JX_AVX2 inline void Transpose(__m256& row0, __m256& row1, __m256& row2, __m256& row3) {
  const __m256 low01 = _mm256_unpacklo_ps(row0, row1), low23 = _mm256_unpacklo_ps(row2, row3);
  const __m256 high01 = _mm256_unpackhi_ps(row0, row1), high23 = _mm256_unpackhi_ps(row2, row3);
  row0 = _mm256_shuffle_ps(low01, low23, _MM_SHUFFLE(1, 0, 1, 0));
  row1 = _mm256_shuffle_ps(low01, low23, _MM_SHUFFLE(3, 2, 3, 2));
  row2 = _mm256_shuffle_ps(high01, high23, _MM_SHUFFLE(1, 0, 1, 0));
  row3 = _mm256_shuffle_ps(high01, high23, _MM_SHUFFLE(3, 2, 3, 2));
}

/// Eight groups of four floats from `p` as four planes: plane i holds float i of each group.
JX_AVX2 inline void LoadPlanes(const float* p, __m256 (&planes)[4]) {
  for (int i = 0; i < 4; ++i) planes[i] = avx2::Join(_mm_loadu_ps(p + 4 * i), _mm_loadu_ps(p + 16 + 4 * i));
  Transpose(planes[0], planes[1], planes[2], planes[3]);
}

/// a + b, or a where a is NaN.
JX_AVX2 inline __m256 AddKeepingFirstNan(__m256 a, __m256 b) {
  return avx2::Select(_mm256_cmp_ps(a, a, _CMP_UNORD_Q), a, _mm256_add_ps(a, b));
}

/// SumLanes of eight lanes.
template <bool kKeepFirstNan>
JX_AVX2 inline __m256 SumLanes(__m256 a, __m256 b) {
  if constexpr (kKeepFirstNan) {
    return AddKeepingFirstNan(a, b);
  } else {
    return _mm256_add_ps(a, b);
  }
}

/// Whether any lane of the vectors is NaN.
template <size_t kCount>
JX_AVX2 inline bool AnyNan(const __m256 (&lanes)[kCount]) {
  __m256 any = _mm256_cmp_ps(lanes[0], lanes[kCount - 1], _CMP_UNORD_Q);
  for (size_t i = 1; i + 1 < kCount; i += 2)
    any = _mm256_or_ps(any, _mm256_cmp_ps(lanes[i], lanes[i + 1], _CMP_UNORD_Q));
  return _mm256_movemask_ps(any) != 0;
}

/// The lanes of the pair after each of eight pairs: lanes 1 to 7 of `lanes`, then `ninth`.
JX_AVX2 inline __m256 Following(__m256 lanes, float ninth) {
  const __m256 shifted = _mm256_permutevar8x32_ps(lanes, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7));
  return _mm256_blend_ps(shifted, _mm256_set1_ps(ninth), 0x80);
}

/// Planes of eight groups of four floats, turned back and stored as the groups from `p`: LoadPlanes the other way.
JX_AVX2 inline void StorePlanes(float* p, __m256 (&planes)[4]) {
  Transpose(planes[0], planes[1], planes[2], planes[3]);
  for (int i = 0; i < 4; ++i) {
    _mm_storeu_ps(p + 4 * i, avx2::Low(planes[i]));
    _mm_storeu_ps(p + 16 + 4 * i, avx2::High(planes[i]));
  }
}

}  // namespace kojx::grade::legal::lanes_avx2
