// The trilinear rows of the 3-D LUT with SSE2: each pixel is one vector of red, green, blue and alpha, and each corner
// of its cell one aligned load from the padded cube. The interpolated values are the scalar method's, bit for bit;
// only the rounding of the stored bytes and samples differs, ties going to even.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "jx/pixel/sse2.h"
#include "lut/lut_3d_row.h"

namespace kojx {

template <class Spec>
int _3DLUTProcessRow<Spec>::ProcessRow_SSE2(const Sample* src, Sample* dst, int begin, int end) const {
  using namespace sse2;
  if (begin >= end - 3) return begin;
  const int groups = (end - begin) / 4;
  const __m128 low = Splat(m_InputMin), top = Splat(m_InputTop), scale = Splat(m_Scale), one = Splat(1.0f);
  const __m128 last_cell = Splat(static_cast<float>(m_Lut.m_Extents[1] - 2));
  const uint32_t red_step = m_Lut.m_Strides[1], green_step = m_Lut.m_Strides[0], blue_step = m_Lut.m_Extents[0];
  const float* cube = m_Lut.m_Data;

  for (int x = begin; x < begin + 4 * groups; ++x) {
    const __m128 codes = LoadAsFloats(src + 4 * x);
    __m128 input = codes;
    if constexpr (!std::is_same_v<Sample, float>) input = input * Splat(kInputScale);
    // In this order NaN goes to the top.
    const __m128 position = (_mm_max_ps(_mm_min_ps(input, top), low) - low) * scale;
    const __m128 cell = _mm_min_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(position)), last_cell);
    const __m128 fraction = position - cell;
    alignas(16) int32_t index[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_cvttps_epi32(cell));

    const float* base = cube + m_Lut.Offset(index[0], index[1], index[2]);
    const auto p = [&](uint32_t dr, uint32_t dg, uint32_t db) {
      return _mm_load_ps(base + dr * red_step + dg * green_step + db * blue_step);
    };
    const __m128 fr = SplatLane<0>(fraction), fg = SplatLane<1>(fraction), fb = SplatLane<2>(fraction);
    const __m128 a00 = p(0, 0, 0) * (one - fr) + p(1, 0, 0) * fr;
    const __m128 a10 = p(0, 1, 0) * (one - fr) + p(1, 1, 0) * fr;
    const __m128 a01 = p(0, 0, 1) * (one - fr) + p(1, 0, 1) * fr;
    const __m128 a11 = p(0, 1, 1) * (one - fr) + p(1, 1, 1) * fr;
    const __m128 c0 = a00 * (one - fg) + a10 * fg;
    const __m128 c1 = a01 * (one - fg) + a11 * fg;
    const __m128 color = c0 * (one - fb) + c1 * fb;

    // Alpha goes back as it came, a code in the lane of the unscaled input.
    if constexpr (std::is_same_v<Sample, float>) {
      StreamOrStoreRounded<4>(dst + 4 * x, Floats<4>{WithAlpha(color, codes)});
    } else {
      StoreRounded(dst + 4 * x, WithAlpha(color * Splat(Spec::kColor.EncodeScale()), codes));
    }
  }
  return begin + 4 * groups;
}

}  // namespace kojx
