// Runs of a processor of a list of images whose slots of one image lie over the output's memory, at many columns.
#pragma once

#include <functional>
#include <vector>

#include "jx/processor/multi_processor.h"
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

}  // namespace jxtest
