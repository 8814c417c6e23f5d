#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "jx/base/memory.h"
#include "jx/color/color.h"
#include "jx/processor/row.h"

namespace kojx::convert {

/// Takes pixels of four 8-bit or 16-bit samples from one colour model to another, by way of koJXColor.
template <class Sample, oxelColorModel kFrom, oxelColorModel kTo>
void ChangeColorModel(const Row& row) {
  koJXColor color;
  for (size_t x = 0; x < static_cast<size_t>(row.width); ++x) {
    auto pixel = LoadUnaligned<std::array<Sample, 4>>(row.In<Sample>() + 4 * x);
    if constexpr (sizeof(Sample) == 1) {
      color.SetColorAs32(pixel.data(), kFrom);
      color.GetColorAs32(pixel.data(), kTo);
    } else {
      color.SetColorAs64(pixel.data(), kFrom);
      color.GetColorAs64(pixel.data(), kTo);
    }
    StoreUnaligned(row.Out<Sample>() + 4 * x, pixel);
  }
}

}  // namespace kojx::convert
