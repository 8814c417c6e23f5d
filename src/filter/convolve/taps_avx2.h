// Q15Taps at twice the width.
#pragma once

#include <cstddef>
#include <span>

#include "filter/convolve/taps_sse2.h"
#include "jx/pixel/avx2.h"

namespace kojx::filter {

/// The sums of Q15Taps::Sum, sixteen centres at a time: each lane adds the same terms in the same order. Does the
/// leading whole blocks of `count` and gives how many centres that was; the SSE2 code does the rest.
template <class In, class Out>
JX_AVX2 ptrdiff_t SumQ15PairsAvx2(std::span<const Q15Pair<2>> folded, std::span<const Q15Pair<1>> plain,
                                  const In* centers, ptrdiff_t count, Out* out);

/// SumSideBySide of all the centres, with each channel's in two vectors.
JX_AVX2 inline void SumSideBySideAvx2(const TapGrid& grid, const SideBySideRuns& runs, float* sums) {
  static_assert(SideBySideRuns::kCenters == 16);
  const ptrdiff_t width = 2 * ptrdiff_t{grid.radius.x} + 1;
  const ptrdiff_t height = 2 * ptrdiff_t{grid.radius.y} + 1;
  constexpr ptrdiff_t length = SideBySideRuns::kSpan;
  __m256 low0 = _mm256_setzero_ps(), low1 = low0, low2 = low0, low3 = low0;
  __m256 high0 = low0, high1 = low0, high2 = low0, high3 = low0;
  const float* weight = grid.weights;
  for (ptrdiff_t k = 0; k < height; ++k) {
    const float* lines = runs.AtKernelRow(k);
    for (ptrdiff_t x = 0; x < width; ++x, ++weight) {
      const __m256 w = _mm256_broadcast_ss(weight);
      const float* run = lines + runs.column_starts[x];
      low0 = _mm256_add_ps(low0, _mm256_mul_ps(w, _mm256_loadu_ps(run)));
      high0 = _mm256_add_ps(high0, _mm256_mul_ps(w, _mm256_loadu_ps(run + 8)));
      low1 = _mm256_add_ps(low1, _mm256_mul_ps(w, _mm256_loadu_ps(run + length)));
      high1 = _mm256_add_ps(high1, _mm256_mul_ps(w, _mm256_loadu_ps(run + length + 8)));
      low2 = _mm256_add_ps(low2, _mm256_mul_ps(w, _mm256_loadu_ps(run + 2 * length)));
      high2 = _mm256_add_ps(high2, _mm256_mul_ps(w, _mm256_loadu_ps(run + 2 * length + 8)));
      low3 = _mm256_add_ps(low3, _mm256_mul_ps(w, _mm256_loadu_ps(run + 3 * length)));
      high3 = _mm256_add_ps(high3, _mm256_mul_ps(w, _mm256_loadu_ps(run + 3 * length + 8)));
    }
  }
  constexpr ptrdiff_t kChannel = SideBySideRuns::kCenters;
  _mm256_storeu_ps(sums, low0);
  _mm256_storeu_ps(sums + 8, high0);
  _mm256_storeu_ps(sums + kChannel, low1);
  _mm256_storeu_ps(sums + kChannel + 8, high1);
  _mm256_storeu_ps(sums + 2 * kChannel, low2);
  _mm256_storeu_ps(sums + 2 * kChannel + 8, high2);
  _mm256_storeu_ps(sums + 3 * kChannel, low3);
  _mm256_storeu_ps(sums + 3 * kChannel + 8, high3);
  avx2::LeaveAvx();
}

}  // namespace kojx::filter
