// The AVX2 twin of the gather of a run of neighbours: two pixels' four channels side by side in each register, each
// lane added to in the order of SumRunInsideSse2's, without fused products, so that every pixel gets its sums exactly.
#pragma once

#include <cstdint>

#include "jx/pixel/avx2.h"
#include "motion_blur/path_walk.h"

namespace kojx::motion_blur {

/// SumRunInsideSse2 of `kPixels` neighbours, an even number, two a register.
template <int kPixels>
JX_AVX2 [[gnu::noinline]] void SumRunInsideAvx2(const EntryList& entries, const Picture& picture, const float* src,
                                                int64_t shift, __m128 (&totals)[kPixels]) {
  static_assert(kPixels % 2 == 0);
  constexpr int kPairs = kPixels / 2;
  const float* weights = entries.Weights();
  const int64_t* starts = entries.CellStarts(picture.width, 4);
  const float* moved = src + 4 * shift;
  const int64_t count = entries.size();
  // Unrolled in full, so that the sums live in registers throughout and are not first zeroed in memory.
  __m256 sums[kPairs];
#pragma GCC unroll 16
  for (__m256& sum : sums) sum = _mm256_setzero_ps();
  for (int64_t k = 0; k < count; ++k) {
    const __m256 weight = avx2::Splat(weights[k]);
    const float* cells = moved + starts[k];
#pragma GCC unroll 16
    for (int p = 0; p < kPairs; ++p)
      sums[p] = _mm256_add_ps(sums[p], _mm256_mul_ps(weight, avx2::LoadFloats(cells + 8 * p)));
  }
#pragma GCC unroll 16
  for (int p = 0; p < kPairs; ++p) {
    totals[2 * p] = avx2::Low(sums[p]);
    totals[2 * p + 1] = avx2::High(sums[p]);
  }
}

}  // namespace kojx::motion_blur
