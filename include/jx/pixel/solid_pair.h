// A solid colour as 4:2:2 samples.
#pragma once

#include <array>

#include "jx/color/color_samples.h"
#include "jx/pixel/pair_layout.h"

namespace kojx {

/// A pair of equal pixels, from Y, Cb and Cr.
template <class Sample>
constexpr std::array<Sample, 4> SolidPair(const std::array<Sample, 4>& ycc, const PairLayout& layout) {
  std::array<Sample, 4> pair;
  pair[layout.y0] = pair[layout.y1] = ycc[0];
  pair[layout.cb] = ycc[1];
  pair[layout.cr] = ycc[2];
  return pair;
}

}  // namespace kojx
