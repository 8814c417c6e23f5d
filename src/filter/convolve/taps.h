// The inner loop of a convolution: weighted sums of samples at fixed distances.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "jx/base/geometry.h"

namespace kojx::filter {

/// Weights, and how to reach the samples under them.
struct TapGrid {
  const float* weights;
  koJXVector2l radius;
  ptrdiff_t column_step;  ///< In samples, as is the next.
  ptrdiff_t row_step;
};

template <class Weight>
struct Tap {
  ptrdiff_t offset;  ///< From the sample under the centre.
  Weight weight;
};

/// The grid's taps in the kernel's order, with `convert` applied to each weight. Zero weights are left out, so that not
/// even an infinite sample counts under them.
template <class Convert>
auto ListTaps(const TapGrid& grid, Convert convert) {
  // Counted first, so that a kernel far larger than the frame takes no more than its list.
  const ptrdiff_t count = (2 * ptrdiff_t{grid.radius.x} + 1) * (2 * ptrdiff_t{grid.radius.y} + 1);
  std::vector<Tap<decltype(convert(0.0f))>> taps;
  taps.reserve(size_t(std::count_if(grid.weights, grid.weights + count, [](float weight) { return weight != 0; })));
  const float* weight = grid.weights;
  for (int y = -grid.radius.y; y <= grid.radius.y; ++y) {
    for (int x = -grid.radius.x; x <= grid.radius.x; ++x, ++weight) {
      if (*weight != 0) taps.push_back({y * grid.row_step + x * grid.column_step, convert(*weight)});
    }
  }
  return taps;
}

/// What SumTaps gives over ListTaps of the grid's own weights, for the `kCount` consecutive centres from `centers`,
/// read straight from the grid, so that a few centres need no list.
template <int kCount, class In, class Out, class Finish>
void SumGrid(const TapGrid& grid, const In* centers, Out* out, Finish finish) {
  float sums[kCount] = {};
  const float* weight = grid.weights;
  for (int y = -grid.radius.y; y <= grid.radius.y; ++y) {
    for (int x = -grid.radius.x; x <= grid.radius.x; ++x, ++weight) {
      if (*weight == 0) continue;
      const In* samples = centers + (y * grid.row_step + x * grid.column_step);
      for (int i = 0; i < kCount; ++i) sums[i] += *weight * float(samples[i]);
    }
  }
  for (int i = 0; i < kCount; ++i) out[i] = finish(sums[i]);
}

/// Writes `finish(sum)` for `count` consecutive centres. Sums have the type of the weights.
template <class Sum, class In, class Out, class Finish>
void SumTaps(const std::vector<Tap<Sum>>& taps, const In* centers, ptrdiff_t count, Out* out, Finish finish) {
  // With the taps outermost the compiler vectorises across samples, and each sum keeps the order of its terms.
  constexpr ptrdiff_t kBlock = 256;
  for (ptrdiff_t first = 0; first < count; first += kBlock) {
    const ptrdiff_t size = std::min(kBlock, count - first);
    Sum sums[kBlock] = {};
    for (const auto [offset, weight] : taps) {
      const In* samples = centers + first + offset;
      for (ptrdiff_t i = 0; i < size; ++i) sums[i] += weight * Sum(samples[i]);
    }
    for (ptrdiff_t i = 0; i < size; ++i) out[first + i] = finish(sums[i]);
  }
}

}  // namespace kojx::filter
