// What both colour corrections do with an output region that the input does not cover, and with a separate alpha
// plane that they cannot correct.
#pragma once

#include <gtest/gtest.h>

#include "support/frame.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {

/// An effect whose fill with a colour fails, as on memory that ran out.
template <class Effect>
struct FailingFill : Effect {
  using Effect::FillOutput;
  int FillOutput(const koJXBbox2l&, const koJXBbox2l&, const koJXColor&) override { return oxelFailure; }
};

/// The separate alpha plane of 4:2:2, which the corrections fill and correct apart from the colour, takes the
/// default colour's alpha as the colour planes do, and a fill of it that fails fails Execute. An output that cannot
/// take a colour fails Execute as Verify does.
template <class Effect>
void ExpectTheDefaultColorOutsideTheInput() {
  const Frame in = Frame::Solid(OXELUID_CbYCrYA_24, 10, 2, {128, 100, 128, 100, 7});
  for (const unsigned mode : {unsigned{koJXModeAllChannels}, unsigned{koJXModeAlpha}}) {
    SCOPED_TRACE(mode);
    OneInputRun<Effect> effect(in, mode);
    effect.SetROI({20, 0, 10, 2});
    effect.SetDefaultColor({0, 0, 0, 1});
    EXPECT_EQ(effect.Run().AlphaRow(1), Samples::Repeated(255, 10));

    OneInputRun<FailingFill<Effect>> failing(in, mode);
    failing.SetROI({20, 0, 10, 2});
    EXPECT_EQ(ExecuteError(failing), oxelErrOutOfMemory);
  }

  for (const _hmwUID& format : {OXELUID_RGBA_HALF, OXELUID_BGRA_HALF}) {
    SCOPED_TRACE(FormatName(format));
    OneInputRun<Effect> effect(Frame::Noise(format, 10, 2));
    effect.SetROI({20, 0, 10, 2});
    EXPECT_EQ(VerifyError(effect), oxelErrFormatNotSupported);
    EXPECT_EQ(ExecuteError(effect), oxelErrFormatNotSupported);
  }
}

/// YCCA_24's colour takes a kernel and its whole format none: the run, whose alpha part is prepared for the whole
/// format after the colour is corrected or copied, refuses it before that, with the output apart or in place.
/// `change` gives the effect parameters that change the colour, so that a colour part in place shows.
template <class Effect, class Change>
void ExpectAWholeFormatWithoutAKernelRefusedBeforeTheColorIsWritten(const Change& change) {
  for (const unsigned mode : {unsigned{koJXModeAllChannels}, unsigned{koJXModeAlpha}, unsigned{koJXModeColor}}) {
    for (const bool in_place : {false, true}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", in place " << in_place);
      OneInputRun<Effect> effect(Frame::Noise(OXELUID_YCCA_24, 12, 3, 1), mode);
      change(effect);
      effect.output.FillNoise(2);
      Frame& output = in_place ? effect.input : effect.output;
      effect.SetOutputImg(output);
      const Frame before = output;
      EXPECT_EQ(VerifyError(effect), oxelErrFormatNotSupported);
      if (mode == koJXModeColor) {
        EXPECT_EQ(ExecuteError(effect), oxelErrNone);  // Only the colour part runs.
        continue;
      }
      EXPECT_EQ(ExecuteError(effect), oxelErrFormatNotSupported);
      EXPECT_EQ(output, before);
    }
  }
}

}  // namespace jxtest
