// What both colour corrections do with an output region that the input does not cover.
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

}  // namespace jxtest
