// The four-channel gather in SSE2: one pixel's four channels in the four lanes. Each lane does to its channel what the
// scalar gather does, in the same order and without fused products, so the two agree exactly.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "jx/pixel/sse2.h"
#include "motion_blur/path_walk.h"

namespace kojx::motion_blur {

/// The weighted sum of the four channels of the entries' cells, moved `shift` columns on, which all lie inside.
/// Apart from its callers, so that the sum stays in a register: kept in memory, each addition would wait for the
/// store of the one before.
[[gnu::noinline]] inline __m128 SumInsideSse2(const EntryList& entries, const Picture& picture, const float* src,
                                              int64_t shift) {
  const float* weights = entries.Weights();
  const int64_t* starts = entries.CellStarts(picture.width, 4);
  const float* moved = src + 4 * shift;
  __m128 total = _mm_setzero_ps();
  for (int64_t k = 0; k < entries.size(); ++k) {
    total = _mm_add_ps(total, _mm_mul_ps(sse2::Splat(weights[k]), sse2::LoadFloats(moved + starts[k])));
  }
  return total;
}

/// SumInsideSse2 for `kPixels` neighbours at once, the entries moved `shift` to `shift` + kPixels - 1 columns on: each
/// pixel's sum in a register of its own, added to in the same order, so that the additions of one do not wait for
/// those of another.
template <int kPixels>
[[gnu::noinline]] void SumRunInsideSse2(const EntryList& entries, const Picture& picture, const float* src,
                                        int64_t shift, __m128 (&totals)[kPixels]) {
  const float* weights = entries.Weights();
  const int64_t* starts = entries.CellStarts(picture.width, 4);
  const float* moved = src + 4 * shift;
  // Unrolled in full, so that the sums live in registers throughout and are not first zeroed in memory.
  __m128 sums[kPixels];
#pragma GCC unroll 16
  for (__m128& sum : sums) sum = _mm_setzero_ps();
  for (int64_t k = 0; k < entries.size(); ++k) {
    const __m128 weight = sse2::Splat(weights[k]);
    const float* cells = moved + starts[k];
#pragma GCC unroll 16
    for (int p = 0; p < kPixels; ++p)
      sums[p] = _mm_add_ps(sums[p], _mm_mul_ps(weight, sse2::LoadFloats(cells + 4 * p)));
  }
#pragma GCC unroll 16
  for (int p = 0; p < kPixels; ++p) totals[p] = sums[p];
}

/// The same where cells may lie outside, and give the border's colour. Apart from its callers too, and each colour
/// loaded from where it lies: one put together in memory first could not be forwarded from its stores to the load.
[[gnu::noinline]] inline __m128 SumAnySse2(const EntryList& entries, const Picture& picture, const float* src,
                                           int64_t shift) {
  const float* weights = entries.Weights();
  __m128 total = _mm_setzero_ps();
  for (int64_t k = 0; k < entries.size(); ++k) {
    const int column = static_cast<int>(entries.Column(k) + shift), row = entries.Row(k);
    const float* values = picture.Contains(column, row) ? src + 4 * (int64_t{row} * picture.width + column)
                                                        : picture.OutsideValues(column, row, src);
    const __m128 color = values ? sse2::LoadFloats(values) : _mm_setzero_ps();
    total = _mm_add_ps(total, _mm_mul_ps(sse2::Splat(weights[k]), color));
  }
  return total;
}

}  // namespace kojx::motion_blur
