// The AVX2 twins of the vector rows of the 3-D LUT: the pixels located as the SSE2 rows locate them, then two a
// vector, each half one pixel with the SSE2 rows' operations, so the same bits.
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
JX_AVX2 int _3DLUTProcessRow<Spec>::ProcessRow_AVX2(const Sample* src, Sample* dst, int begin, int end,
                                                    const CubeBounds& bounds) const {
  const uint32_t red_step = m_Lut.m_Strides[1], green_step = m_Lut.m_Strides[0], blue_step = m_Lut.m_Extents[0];
  int x = begin;
  for (; x + 2 <= end; x += 2) {
    const TrilinearCell a = LocateTrilinear(src + 4 * x, bounds), b = LocateTrilinear(src + 4 * x + 4, bounds);
    const __m256 fr = avx2::Join(a.fr, b.fr), fg = avx2::Join(a.fg, b.fg), fb = avx2::Join(a.fb, b.fb);
    const __m256 rr = avx2::Join(a.rr, b.rr), rg = avx2::Join(a.rg, b.rg), rb = avx2::Join(a.rb, b.rb);
    const uint32_t steps[2][2][2] = {
        {{0, blue_step}, {green_step, green_step + blue_step}},
        {{red_step, red_step + blue_step}, {red_step + green_step, red_step + green_step + blue_step}}};
    __m256 p[2][2][2];
    for (int dr = 0; dr < 2; ++dr) {
      for (int dg = 0; dg < 2; ++dg) {
        for (int db = 0; db < 2; ++db) {
          p[dr][dg][db] = avx2::Join(_mm_load_ps(a.base + steps[dr][dg][db]), _mm_load_ps(b.base + steps[dr][dg][db]));
        }
      }
    }
    const __m256 a00 = p[0][0][0] * rr + p[1][0][0] * fr;
    const __m256 a10 = p[0][1][0] * rr + p[1][1][0] * fr;
    const __m256 a01 = p[0][0][1] * rr + p[1][0][1] * fr;
    const __m256 a11 = p[0][1][1] * rr + p[1][1][1] * fr;
    const __m256 c0 = a00 * rg + a10 * fg;
    const __m256 c1 = a01 * rg + a11 * fg;
    const __m256 color = c0 * rb + c1 * fb;
    StoreTrilinear(avx2::Low(color), a.codes, dst + 4 * x);
    StoreTrilinear(avx2::High(color), b.codes, dst + 4 * x + 4);
  }
  return x;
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
