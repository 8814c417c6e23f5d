// The formats that an effect's Verify accepts.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "support/effect_contract.h"

namespace jxtest {

/// The formats that Verify accepts when every image of a new `Effect`, set up by `set_up`, is a small frame of them.
template <class Effect, class SetUp = void (*)(Effect&)>
std::vector<_hmwUID> AcceptedFormats(const SetUp& set_up = [](Effect&) {}) {
  std::vector<_hmwUID> accepted;
  for (const _hmwUID& format : FrameFormats()) {
    const Frame a(format, 6, 2), b(format, 6, 2), output(format, 6, 2);
    Effect effect;
    Stage(effect, {.roi = output.Bounds(), .inputs = {a, b}, .output = output});
    effect.SetProcessingMode(koJXModeAllChannels);
    set_up(effect);
    if (effect.Verify() == oxelSuccess) accepted.push_back(format);
  }
  return accepted;
}

/// How many formats Verify accepts once `set_images(effect, frame)` has given `effect` a small frame of each. Execute
/// must succeed on exactly those.
template <class Effect, class SetImages>
int CountFormatsThatRun(Effect&& effect, const SetImages& set_images) {
  int count = 0;
  for (const _hmwUID& format : FrameFormats()) {
    const Frame frame(format, 6, 2);
    set_images(effect, frame);
    const int verified = effect.Verify();
    EXPECT_EQ(effect.Execute(), verified) << FormatName(format);
    count += verified == oxelSuccess;
  }
  return count;
}

}  // namespace jxtest
