// Running a converter effect on whole frames.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "support/frame.h"

namespace jxtest::runs {

struct Switches {
  bool filter = false;
  bool dither = false;
};

template <class Effect>
Effect& Stage(Effect& effect, const Frame& in, const Frame& out) {
  effect.SetInputImg(in);
  effect.SetOutputImg(out);
  return effect;
}

template <class Effect>
Frame Converted(const Frame& in, const _hmwUID& format, Switches switches = {}) {
  Frame out(format, in.Width(), in.Height());
  Effect effect;
  effect.SetDoFiltering(switches.filter);
  effect.SetDoDithering(switches.dither);
  EXPECT_EQ(Stage(effect, in, out).Execute(), 1) << FormatName(in.Format()) << " to " << FormatName(format);
  return out;
}

/// How many of the registered pairs `holds` for.
template <class Predicate>
int CountPairs(Predicate holds) {
  int count = 0;
  const std::vector<_hmwUID> formats = AllFormats();
  for (const _hmwUID& from : formats) {
    for (const _hmwUID& to : formats) count += holds(from, to) ? 1 : 0;
  }
  return count;
}

/// The mean of one sample of every `step`th pixel of the first row.
inline double MeanSample(const Frame& frame, int index, int step = 1) {
  double sum = 0;
  for (int x = 0; x < frame.Width(); x += step) sum += frame.Sample(x, 0, index);
  return sum * step / frame.Width();
}

}  // namespace jxtest::runs
