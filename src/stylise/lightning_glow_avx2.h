// The glow renderer's distances and its light over the picture four pixels at a time: the pairs of
// lightning_glow_sse2.h side by side. Every lane takes the scalar operations in the scalar order, so the values are
// those of the scalar path, bit for bit.
#pragma once

#include <cmath>
#include <cstdint>

#include "jx/pixel/avx2.h"
#include "jx/pixel/sse2.h"
#include "jx/stylise/lightning.h"
#include "stylise/lightning_glow_sse2.h"

namespace kojx::stylise::avx2 {

/// SquaredDistances of four points.
JX_AVX2 inline __m256d SquaredDistances(const SegmentLanes& piece, __m256d x, __m256d y) {
  const __m256d start_x = kojx::avx2::Twice(piece.start_x), start_y = kojx::avx2::Twice(piece.start_y);
  const __m256d dx = kojx::avx2::Twice(piece.dx), dy = kojx::avx2::Twice(piece.dy);
  const __m256d px = _mm256_sub_pd(x, start_x), py = _mm256_sub_pd(y, start_y);
  const __m256d along = _mm256_add_pd(_mm256_mul_pd(dx, px), _mm256_mul_pd(dy, py));
  const __m256d length_squared = kojx::avx2::Twice(piece.length_squared), one = _mm256_set1_pd(1.0);
  const __m256d before = _mm256_cmp_pd(along, _mm256_setzero_pd(), _CMP_LE_OQ);
  const __m256d beyond = _mm256_cmp_pd(along, length_squared, _CMP_GE_OQ);
  const double length = _mm_cvtsd_f64(piece.length_squared);
  __m256d limited;
  if (length > 0 && length < INFINITY && _mm256_movemask_pd(_mm256_or_pd(before, beyond)) == 15) {
    // Every point lies before the start or beyond the end, whose positions along it, 0 and 1, the quotient would
    // only be limited to.
    limited = _mm256_and_pd(beyond, one);
  } else {
    const __m256d t = _mm256_div_pd(along, length_squared);
    const __m256d at_start = _mm256_cmp_pd(t, _mm256_setzero_pd(), _CMP_LE_OS);
    const __m256d at_end = _mm256_andnot_pd(at_start, _mm256_cmp_pd(t, one, _CMP_GE_OS));
    limited = _mm256_or_pd(_mm256_andnot_pd(_mm256_or_pd(at_start, at_end), t), _mm256_and_pd(at_end, one));
  }
  const __m256d ex = _mm256_sub_pd(px, _mm256_mul_pd(limited, dx)), ey = _mm256_sub_pd(py, _mm256_mul_pd(limited, dy));
  return _mm256_add_pd(_mm256_mul_pd(ex, ex), _mm256_mul_pd(ey, ey));
}

/// For the `count` columns from `begin` of row `y`: the squares of their distances from the segment, the distances
/// and the squares of their ratios to `glow_width`, four columns at a time. Each array has room for `count` rounded
/// up to a multiple of four.
JX_AVX2 inline void SpanDistances(const SegmentLanes& piece, int64_t begin, int y, double glow_width, int64_t count,
                                  double* squares, double* distances, double* ratios) {
  const __m256d row = _mm256_set1_pd(double(y)), width = _mm256_set1_pd(glow_width);
  const __m256d steps = _mm256_setr_pd(0, 1, 2, 3);
  for (int64_t i = 0; i < count; i += 4) {
    const __m256d squared = SquaredDistances(piece, _mm256_add_pd(_mm256_set1_pd(double(begin + i)), steps), row);
    const __m256d distance = _mm256_sqrt_pd(squared);
    const __m256d ratio = _mm256_div_pd(distance, width);
    _mm256_storeu_pd(squares + i, squared);
    _mm256_storeu_pd(distances + i, distance);
    _mm256_storeu_pd(ratios + i, _mm256_mul_pd(ratio, ratio));
  }
}

/// Adds the glow of a segment to the pixels of a span four at a time while four are left, from their squared
/// distances, distances and squared glow ratios, and gives how many were done. A pixel whose squared distance is not
/// below `far` (a NaN is), or whose distance is not below `reach`, keeps its sum; the others add `strength` times the
/// falloff at the ratio, which is 0 outside [0, 4).
JX_AVX2 inline int64_t GlowSpan(const double* squares, const double* distances, const double* ratios, int64_t count,
                                double far, double reach, double strength, const double* falloff, double* glow) {
  const __m256d far_lanes = _mm256_set1_pd(far), reach_lanes = _mm256_set1_pd(reach);
  const __m256d strength_lanes = _mm256_set1_pd(strength), steps = _mm256_set1_pd(256.0);
  const __m256d zero = _mm256_setzero_pd(), four = _mm256_set1_pd(4.0);
  int64_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256d drawn = _mm256_and_pd(_mm256_cmp_pd(_mm256_loadu_pd(squares + i), far_lanes, _CMP_NGE_UQ),
                                        _mm256_cmp_pd(_mm256_loadu_pd(distances + i), reach_lanes, _CMP_LT_OQ));
    if (_mm256_movemask_pd(drawn) == 0) continue;
    const __m256d ratio = _mm256_loadu_pd(ratios + i);
    const __m256d on_table =
        _mm256_and_pd(_mm256_cmp_pd(ratio, zero, _CMP_GE_OQ), _mm256_cmp_pd(ratio, four, _CMP_LT_OQ));
    const __m128i entry = _mm256_cvttpd_epi32(_mm256_and_pd(on_table, _mm256_mul_pd(ratio, steps)));
    const __m256d value = _mm256_mask_i32gather_pd(zero, falloff, entry, on_table, sizeof(double));
    const __m256d sums = _mm256_loadu_pd(glow + i);
    const __m256d added = _mm256_add_pd(sums, _mm256_mul_pd(strength_lanes, value));
    _mm256_storeu_pd(glow + i, _mm256_blendv_pd(sums, added, drawn));
  }
  return i;
}

/// The pixels of a span that a segment's core reaches, in order, into `columns`: those whose squared distance is below
/// `far` (a NaN is not) and whose distance is below `core_reach` or 3. Four at a time while four are left; gives how
/// many there are.
JX_AVX2 inline int64_t CoreColumns(const double* squares, const double* distances, int64_t count, double far,
                                   double core_reach, int32_t* columns) {
  const __m256d far_lanes = _mm256_set1_pd(far), reach_lanes = _mm256_set1_pd(core_reach);
  const __m256d three = _mm256_set1_pd(3.0);
  int64_t found = 0, i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256d distance = _mm256_loadu_pd(distances + i);
    const __m256d near =
        _mm256_or_pd(_mm256_cmp_pd(distance, reach_lanes, _CMP_LT_OQ), _mm256_cmp_pd(distance, three, _CMP_LT_OQ));
    int lanes =
        _mm256_movemask_pd(_mm256_and_pd(_mm256_cmp_pd(_mm256_loadu_pd(squares + i), far_lanes, _CMP_NGE_UQ), near));
    for (; lanes != 0; lanes &= lanes - 1) columns[found++] = int32_t(i + __builtin_ctz(unsigned(lanes)));
  }
  for (; i < count; ++i) {
    if (!(squares[i] >= far) && (distances[i] < core_reach || distances[i] < 3)) columns[found++] = int32_t(i);
  }
  return found;
}

/// min(1, value) as std::min(1.0, value) takes it: the value where it is below 1, else 1.
JX_AVX2 inline __m256d AtMostOne(__m256d value) { return _mm256_min_pd(value, _mm256_set1_pd(1.0)); }

/// The cover of a sum: 0 where it is not above 0, else at most 1.
JX_AVX2 inline __m256d Cover(__m256d sum) {
  return _mm256_andnot_pd(_mm256_cmp_pd(sum, _mm256_setzero_pd(), _CMP_LE_OQ), AtMostOne(sum));
}

/// ClampedByte of four values, in 32-bit lanes: 0 where a value is not above 0, else the value limited to 255 and
/// truncated.
JX_AVX2 inline __m128i ClampedBytes(__m256d value) {
  const __m256d above = _mm256_cmp_pd(value, _mm256_setzero_pd(), _CMP_GT_OQ);
  return _mm256_cvttpd_epi32(_mm256_and_pd(above, _mm256_min_pd(value, _mm256_set1_pd(255.0))));
}

/// Lays the light of a row's cores and glows over its pixels four at a time while four are left, and gives the first
/// column left: each channel moves towards the light's colour by the cover of core and glow together, and alpha
/// becomes 255. `in` may be `out`.
JX_AVX2 inline int LightRow(const ZarnVexor::LightningInfo& info, const double* core, const double* glow,
                            const unsigned char* in, unsigned char* out, int width) {
  const __m256d one = _mm256_set1_pd(1.0), full = _mm256_set1_pd(255.0), eighth = _mm256_set1_pd(0.125);
  const __m256d core_colors[3] = {_mm256_set1_pd(info.coreRed), _mm256_set1_pd(info.coreGreen),
                                  _mm256_set1_pd(info.coreBlue)};
  const __m256d glow_colors[3] = {_mm256_set1_pd(info.glowRed), _mm256_set1_pd(info.glowGreen),
                                  _mm256_set1_pd(info.glowBlue)};
  const __m128i low_byte = _mm_set1_epi32(0xFF), opaque = _mm_set1_epi32(int32_t(0xFF000000u));
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m256d cover_core = Cover(_mm256_loadu_pd(core + x));
    const __m256d cover_glow = Cover(_mm256_mul_pd(_mm256_loadu_pd(glow + x), eighth));
    const __m256d cover = AtMostOne(_mm256_add_pd(cover_core, cover_glow));
    const __m256d kept = _mm256_sub_pd(one, cover);
    const __m128i pixels = kojx::sse2::Load(in + 4 * int64_t{x});
    __m128i channels[3];  // red, green, blue
    for (int c = 0; c < 3; ++c) {
      const __m256d light = AtMostOne(
          _mm256_add_pd(_mm256_mul_pd(core_colors[c], cover_core), _mm256_mul_pd(glow_colors[c], cover_glow)));
      const __m256d level = _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(pixels, 16 - 8 * c), low_byte));
      channels[c] =
          ClampedBytes(_mm256_add_pd(_mm256_mul_pd(level, kept), _mm256_mul_pd(_mm256_mul_pd(light, cover), full)));
    }
    const __m128i pixel = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(channels[0], 16), _mm_slli_epi32(channels[1], 8)),
                                       _mm_or_si128(channels[2], opaque));
    kojx::sse2::Store(out + 4 * int64_t{x}, pixel);
  }
  return x;
}

}  // namespace kojx::stylise::avx2
