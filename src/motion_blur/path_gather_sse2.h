// The four-channel gather in SSE2: one pixel's four channels in the four lanes. Each lane does to its channel what the
// scalar gather does, in the same order and without fused products, so the two agree exactly.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "jx/pixel/sse2.h"
#include "motion_blur/path_walk.h"

namespace kojx::motion_blur {

/// The weighted sum of the four channels of the entries' cells, outside ones giving the border's colour.
inline void GatherFourChannelsSse2(const EntryList& entries, const Picture& picture, const float* src,
                                   float (&sums)[4]) {
  const float* weights = entries.Weights();
  __m128 total = _mm_setzero_ps();
  for (int64_t k = 0; k < entries.size(); ++k) {
    const int column = entries.Column(k), row = entries.Row(k);
    __m128 color;
    if (picture.Contains(column, row)) {
      color = sse2::LoadFloats(src + 4 * (int64_t{row} * picture.width + column));
    } else {
      float outside[4];
      picture.OutsideColor(column, row, src, outside);
      color = sse2::LoadFloats(outside);
    }
    total = _mm_add_ps(total, _mm_mul_ps(sse2::Splat(weights[k]), color));
  }
  sse2::Store(sums, total);
}

}  // namespace kojx::motion_blur
