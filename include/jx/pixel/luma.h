#pragma once

#include <cstdint>

#include "jx/base/rounding.h"

namespace kojx {

/// The full-range Rec. 601 luma of 8-bit or 16-bit red, green and blue, rounded.
template <class Sample>
constexpr Sample Luma601(Sample red, Sample green, Sample blue) {
  // 0.299, 0.587 and 0.114 in 16 bits. They sum to 65536, so white gives full scale and nothing overflows.
  return static_cast<Sample>(ShiftHalfUp(19595u * red + 38470u * green + 7471u * blue, 16));
}

}  // namespace kojx
