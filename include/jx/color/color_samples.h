// A colour as samples of a type that a template chooses.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "jx/color/color.h"

namespace kojx {

/// The three components of `model` and then alpha, as uint8_t, uint16_t, int16_t (S2.14) or float samples: whichever of
/// GetColorAs32, GetColorAs64, GetColorAsS2_14 and GetColorAsFloat gives those.
template <class Sample>
std::array<Sample, 4> ColorSamples(const koJXColor& color, oxelColorModel model) {
  std::array<Sample, 4> samples = {};
  if constexpr (std::is_same_v<Sample, uint8_t>) {
    color.GetColorAs32(samples.data(), model);
  } else if constexpr (std::is_same_v<Sample, uint16_t>) {
    color.GetColorAs64(samples.data(), model);
  } else if constexpr (std::is_same_v<Sample, int16_t>) {
    color.GetColorAsS2_14(samples.data(), model);
  } else {
    color.GetColorAsFloat(samples.data(), model);
  }
  return samples;
}

}  // namespace kojx
