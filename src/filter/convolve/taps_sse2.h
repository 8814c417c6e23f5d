#pragma once

#include <array>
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

/// Two weights of 1.15 fixed point, for one multiply-add. Each has `kTaps` taps, whose samples are added first.
template <int kTaps>
struct Q15Pair {
  std::array<int16_t, 8> weights;  ///< The first and the second, by turns.
  std::array<ptrdiff_t, kTaps> first;
  std::array<ptrdiff_t, kTaps> second;
};

/// SumTaps with weights in 1.15 fixed point, for a count that is a multiple of 8. Results are rounded and saturate.
class Q15Taps {
 public:
  /// No sample will be larger in magnitude than `largest_sample`. Sums run at twice the width where UseAvx2() holds.
  Q15Taps(const TapGrid& grid, int largest_sample);

  /// The same bound for the results.
  int LargestResult() const { return largest_result_; }

  /// In and Out are uint8_t or int16_t.
  template <class In, class Out>
  void Sum(const In* centers, ptrdiff_t count, Out* out) const;

 private:
  /// Sums `8 * kVectors` centres.
  template <int kVectors, class In, class Out>
  void SumBlock(const In* centers, Out* out) const;

  int largest_result_;
  bool avx2_;
  std::vector<Q15Pair<1>> plain_;
  /// Opposite taps of equal weight, which halves the multiplications of a symmetric kernel. They come first.
  std::vector<Q15Pair<2>> folded_;
};

}  // namespace kojx::filter
