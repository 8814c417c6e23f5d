#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "jx/color/color.h"
#include "jx/processor/row.h"

namespace kojx::convert {

/// Takes pixels of four 8-bit or 16-bit samples from one colour model to another, by way of koJXColor.
template <class Sample, oxelColorModel kFrom, oxelColorModel kTo>
void ChangeColorModel(const Row& row) {
  koJXColor color;
  for (size_t x = 0; x < static_cast<size_t>(row.width); ++x) {
    std::array<Sample, 4> pixel;
    std::memcpy(&pixel, row.in + x * sizeof pixel, sizeof pixel);
    if constexpr (sizeof(Sample) == 1) {
      color.SetColorAs32(pixel.data(), kFrom);
      color.GetColorAs32(pixel.data(), kTo);
    } else {
      color.SetColorAs64(pixel.data(), kFrom);
      color.GetColorAs64(pixel.data(), kTo);
    }
    std::memcpy(row.out + x * sizeof pixel, &pixel, sizeof pixel);
  }
}

}  // namespace kojx::convert
