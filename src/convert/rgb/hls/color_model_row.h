// The changes of colour model between RGBA and HLSA: their rows, through koJXColor, and their table of kernels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "jx/base/memory.h"
#include "jx/base/uid.h"
#include "jx/color/color.h"
#include "jx/processor/row.h"
#include "jx/processor/row_runner.h"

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

/// A row of ChangeColorModel, for ForEachRow.
template <class Sample, oxelColorModel kFrom, oxelColorModel kTo>
constexpr auto kColorModelRow = [](const Row& row) { ChangeColorModel<Sample, kFrom, kTo>(row); };

/// The rows of a change of colour model do not depend on each other.
constexpr RowOptions kColorModelRows = {.poll = Poll::kAfterEachRow, .parallel_unless_observed = true};

/// A format that an effect of `Effect` changes, the format that it gives, and its pass for them.
template <class Effect>
struct ColorModelKernel {
  const _hmwUID* from;
  const _hmwUID* to;
  int (Effect::*run)();
};

}  // namespace kojx::convert
