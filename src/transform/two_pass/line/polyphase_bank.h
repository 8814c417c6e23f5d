// Choosing a filter of the polyphase bank, and its weights in the arithmetic of a sample type.
#pragma once

#include <cstdint>
#include <span>

#include "jx/base/rounding.h"
#include "jx/transform/two_pass/polyphase_bank.h"

namespace kojx::transform {

/// The weights of one output pixel, and the source pixel that the first of them belongs to.
template <class Weight>
struct Taps {
  int64_t first;
  std::span<const Weight> weights;
};

/// A bank of filters whose weights have the type `Weight`, laid out like koJXCatmullRomCoefficients.
template <class Weight>
struct PolyphaseBank {
  int scales;
  int phases;
  int taps;
  double max_scale;
  const int* first_non_zero;
  const Weight* weights;

  /// The filter for a reduction by `scale`. Between the two ends the index is linear in 1 / scale.
  int GetPolyphaseScaleIndex(double scale) const {
    if (scale <= 1) return 0;
    if (scale >= max_scale) return scales - 1;
    return oxelRnd((scales - 1) * max_scale / (1 - max_scale) * (1 - scale) / scale);
  }

  /// How many taps of a filter are not zero in every phase.
  int TapCount(int scale_index) const { return taps - 2 * first_non_zero[scale_index]; }

  /// Those taps for the position pixel + phase / phases. The phase may be a whole pixel.
  Taps<Weight> TapsAt(int scale_index, int64_t pixel, int phase) const {
    if (phase == phases) {
      phase = 0;
      ++pixel;
    }
    const int count = TapCount(scale_index);
    const Weight* row = weights + (scale_index * phases + phase) * taps;
    return {pixel - (count - 1) / 2, {row + first_non_zero[scale_index], static_cast<size_t>(count)}};
  }
};

/// Fills `weights` from filters of `taps` coefficients each, in the arithmetic of the sampling trait `Format`. It
/// rounds the running sum of a filter rather than each coefficient, so that it still adds up to exactly one and a flat
/// picture stays flat.
template <class Format>
void ConvertFilters(const float* coefficients, int taps, std::span<typename Format::FixedPointType> weights) {
  for (size_t filter = 0; filter < weights.size(); filter += taps) {
    double sum = 0;
    for (size_t index = filter; index < filter + taps; ++index) {
      weights[index] = Format::ConvertToFixedPoint(sum + coefficients[index]) - Format::ConvertToFixedPoint(sum);
      sum += coefficients[index];
    }
  }
}

}  // namespace kojx::transform
