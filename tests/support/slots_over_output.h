// Runs of a processor of a list of images whose slots of one image lie over the output's memory, at many columns.
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include "jx/format/format_queries.h"
#include "jx/processor/multi_pixel.h"
#include "support/frame.h"
#include "support/held_pixel_memory.h"
#include "support/over_input.h"
#include "support/status.h"

namespace jxtest {

/// What a run over the first input's memory gave.
struct SlotsOverOutput {
  int code;                 ///< Its error code.
  bool as_apart;            ///< Whether it left the output as the same run from a copy of the input leaves one.
  unsigned long long held;  ///< The most pixel memory that it held at once.
};

/// Runs `Effect` on `inputs` frames of `format`, 960 x 68 (the others 64 rows high), with the output on the first's
/// memory 4 lines on, and `fill_ins` fill-in slots of it before them at as many even columns and three rows. `set_up`
/// sets what else the effect needs.
template <class Effect>
SlotsOverOutput RunSlotsAtManyColumns(const _hmwUID& format, int inputs, int fill_ins,
                                      const std::function<void(Effect&)>& set_up = {}) {
  std::vector<koJXVector2l> offsets(size_t(fill_ins + inputs));
  for (int slot = 0; slot < fill_ins; ++slot) offsets[size_t(slot)] = {2 * slot - fill_ins, slot % 3 - 1};
  const Frame memory = Frame::Noise(format, 960, 68, 1);
  std::vector<Frame> others;
  for (int input = 1; input < inputs; ++input) others.push_back(Frame::Noise(format, 960, 64, uint32_t(input + 1)));
  const iptr<IWGImage2> over = OnMemoryOf(memory, 4, 0, format, 960);
  const auto run = [&](IWGImage* first, IHMWUnknown* output) {
    Effect effect;
    std::vector<IWGImage*> images = {first};
    for (const Frame& other : others) images.push_back(other);
    effect.SetInputImages(images.data(), unsigned(images.size()));
    effect.SetOutputImg(output);
    effect.SetNbFillInImages(unsigned(fill_ins), 0);
    effect.SetInputImageOffsets(offsets.data(), unsigned(offsets.size()));
    if (set_up) set_up(effect);
    return ExecuteError(effect);
  };
  const Frame apart = Frame::CopyOf(memory);
  Frame expected = Frame::CopyOf(over.Get());
  const int code_apart = run(apart, expected);

  HeldPixelMemory held;
  const int code = run(memory, over.Get());
  const bool as_apart = code == code_apart && Frame::CopyOf(over.Get()) == expected;
  return {code, as_apart, held.Most()};
}

/// A host's effect derived from `Effect`, whose own DoEffect writes the pixels of the second slot, one that Effect's
/// own DoEffect does not read: a fill-in slot, or any slot in a format or mode that it refuses. Of a format whose
/// pixels lie in one plane, a whole number of bytes each.
template <class Effect>
class TakesTheSecondSlot : public Effect {
 public:
  int DoEffect() override {
    const size_t bytes = size_t(oxelGetPixelSizeFromFormat(this->OutputFormat()));
    return this->ForEachRow({}, [&](const kojx::Row& row) {
      const uint8_t* second = this->m_ppSlotViews[1].template PixelAs<uint8_t>(row.x, row.y);
      std::copy_n(second, size_t(row.width) * bytes, row.template Out<uint8_t>());
    });
  }
};

/// Whether TakesTheSecondSlot<Effect>, in `format` over the first of three inputs' memory with 300 fill-in slots
/// before them, succeeds and leaves the output as the same run from a copy of that input does. The second slot is
/// placed 6 rows up and then 6 down, so that one of its runs reads lines of the output that the run has written.
template <class Effect>
bool DerivedClassReadsAsApart(const _hmwUID& format = OXELUID_RGBA_FLOAT,
                              const std::function<void(TakesTheSecondSlot<Effect>&)>& set_up = {}) {
  bool as_apart = true;
  for (const int rows : {6, -6}) {
    const SlotsOverOutput run =
        RunSlotsAtManyColumns<TakesTheSecondSlot<Effect>>(format, 3, 300, [&](TakesTheSecondSlot<Effect>& effect) {
          unsigned count = 0;
          const koJXVector2l* given = effect.GetInputImageOffsets(&count);
          std::vector<koJXVector2l> offsets(given, given + count);
          offsets[1].y = rows;
          effect.SetInputImageOffsets(offsets.data(), count);
          if (set_up) set_up(effect);
        });
    EXPECT_EQ(run.code, oxelErrNone) << rows;
    as_apart = as_apart && run.code == oxelErrNone && run.as_apart;
  }
  return as_apart;
}

}  // namespace jxtest
