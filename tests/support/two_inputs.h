#pragma once

#include <gtest/gtest.h>

#include "jx/processor/channels.h"
#include "support/frame.h"
#include "support/status.h"

namespace jxtest {

/// A two-input effect that keeps its own frames, with a blank output like input A:
///
///     TwoInputRun<koJXBlendImg> blend(Frame::FromRow(...), Frame::FromRow(...));
///     blend.SetAlpha(0.5);
///     EXPECT_EQ(blend.Run().Row(), Samples(...));
template <class Effect>
struct TwoInputRun : Effect {
  TwoInputRun(const Frame& input_a, const Frame& input_b, unsigned mode = koJXModeAllChannels)
      : a(input_a), b(input_b), output(input_a.Blank()), mask(input_a.Blank()) {
    this->SetInputImgA(a);
    this->SetInputImgB(b);
    this->SetOutputImg(output);
    this->SetProcessingMode(mode);
  }

  const Frame& Run() {
    EXPECT_EQ(this->Execute(), oxelSuccess);
    return output;
  }

  const Frame& Through(const Frame& new_mask, koJXImageChannel channel = koJXImageChannelMono) {
    mask = new_mask;
    this->SetMask(mask.Bounds(), mask, channel);
    return Run();
  }

  int VerifyError() { return ErrorOf(*this, this->Verify()); }
  int ExecuteError() { return ErrorOf(*this, this->Execute()); }

  Frame a, b, output, mask;
};

/// `value` in every sample of one row.
inline Frame FlatRow(const _hmwUID& format, int width, double value) {
  Frame frame(format, width, 1);
  frame.Paint([&](int, int) { return Samples(std::vector<double>(frame.Pixel(0).size(), value)); });
  return frame;
}

}  // namespace jxtest
