#pragma once

#include <vector>

#include "support/effect_contract.h"

namespace jxtest {

/// The formats that Verify accepts when every image of a new `Effect`, set up by `set_up`, is a small frame of them.
template <class Effect, class SetUp>
std::vector<_hmwUID> AcceptedFormats(const SetUp& set_up) {
  std::vector<_hmwUID> accepted;
  for (const _hmwUID& format : FrameFormats()) {
    const Frame a(format, 6, 2), b(format, 6, 2), output(format, 6, 2);
    Effect effect;
    contract_detail::Stage(effect, {.roi = output.Bounds(), .inputs = {a, b}, .output = output});
    effect.SetProcessingMode(koJXModeAllChannels);
    set_up(effect);
    if (effect.Verify() == oxelSuccess) accepted.push_back(format);
  }
  return accepted;
}

template <class Effect>
std::vector<_hmwUID> AcceptedFormats() {
  return AcceptedFormats<Effect>([](Effect&) {});
}

}  // namespace jxtest
