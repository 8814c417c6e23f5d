// The AVX2 twin of the tetrahedral vector rows of the 3-D LUT: the pixels located four at a time as the SSE2 rows
// locate them, then two a vector, each half one pixel with the SSE2 rows' operations, so the same bits.
#pragma once

#include <immintrin.h>

#include "jx/pixel/avx2.h"
#include "lut/lut_3d_sse2.h"

namespace kojx {

/// Corner k of pixels i and i + 1 of a block, corner 0 being the origin, then the tetrahedron's three.
JX_AVX2 inline __m256 CornerPair(const TetrahedralBlock& block, int i, int k) {
  const float* first = block.origin[i] + (k > 0 ? block.corners[i][k - 1] : 0);
  const float* second = block.origin[i + 1] + (k > 0 ? block.corners[i + 1][k - 1] : 0);
  return avx2::Join(_mm_load_ps(first), _mm_load_ps(second));
}

/// The weights of pixels i and i + 1, each in the lanes of its half.
JX_AVX2 inline __m256 WeightPair(const float* weights, int i) {
  return avx2::Join(_mm_set1_ps(weights[i]), _mm_set1_ps(weights[i + 1]));
}

template <class Spec>
JX_AVX2 int _3DLUTProcessRow<Spec>::ProcessRow_AVX2_Tetrahedral(const TetrahedralWalk<Spec>& walk, const Sample* src,
                                                                Sample* dst, int width) const {
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    TetrahedralBlock block;
    walk.Locate(src + 4 * x, block);
    for (int i = 0; i < 4; i += 2) {
      const __m256 origin = CornerPair(block, i, 0), second = CornerPair(block, i, 1);
      const __m256 third = CornerPair(block, i, 2), fourth = CornerPair(block, i, 3);
      const __m256 color = origin + (second - origin) * WeightPair(block.largest, i) +
                           (third - second) * WeightPair(block.middle, i) +
                           (fourth - third) * WeightPair(block.smallest, i);
      StoreTetrahedral(avx2::Low(color), block.codes[i], src + 4 * (x + i), dst + 4 * (x + i));
      StoreTetrahedral(avx2::High(color), block.codes[i + 1], src + 4 * (x + i + 1), dst + 4 * (x + i + 1));
    }
  }
  return x;
}

}  // namespace kojx
