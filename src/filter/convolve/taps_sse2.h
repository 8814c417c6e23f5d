#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "filter/convolve/taps.h"

namespace kojx::filter {

/// Whether every weight lies in the range of 1.15 fixed point.
bool FitsQ15(std::span<const float> weights);

/// Whether rounding the weights to 1.15 changes their sum by at most 1/32. Many small weights can all round one way.
bool KeepsGainInQ15(std::span<const float> weights);

/// SumTaps with weights in 1.15 fixed point, for a count that is a multiple of 8. Results are rounded and saturate.
class Q15Taps {
 public:
  explicit Q15Taps(const TapGrid& grid);

  /// In and Out are uint8_t or int16_t.
  template <class In, class Out>
  void Sum(const In* centers, ptrdiff_t count, Out* out) const;

 private:
  /// Two taps, for one multiply-add.
  struct Pair {
    int16_t weights[8];  ///< The first tap's and the second's, by turns.
    ptrdiff_t first;
    ptrdiff_t second;
  };

  /// Sums `8 * kVectors` centres.
  template <int kVectors, class In, class Out>
  void SumBlock(const In* centers, Out* out) const;

  std::vector<Pair> pairs_;
};

}  // namespace kojx::filter
