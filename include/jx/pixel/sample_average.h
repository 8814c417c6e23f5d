#pragma once

#include <type_traits>

namespace kojx {

/// Halfway between two samples. Integer halves are rounded up.
template <class Sample>
constexpr Sample AverageOfTwo(Sample a, Sample b) {
  if constexpr (std::is_floating_point_v<Sample>) {
    return (a + b) * Sample{0.5};
  } else {
    return static_cast<Sample>((a + b + 1) >> 1);
  }
}

}  // namespace kojx
