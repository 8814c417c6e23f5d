#pragma once

#include "support/frame.h"
#include "support/status.h"

namespace jxtest {

/// A two-input effect that has its images, an output of its own, and all four channels enabled.
template <class Effect>
struct Staged : Effect {
  Staged(const Frame& a, const Frame& b, unsigned mode = koJXModeAllChannels) : output(a.Blank()) {
    this->SetInputImgA(a);
    this->SetInputImgB(b);
    this->SetOutputImg(output);
    this->SetProcessingMode(mode);
  }

  /// Executes without verifying.
  const Frame& Run() {
    EXPECT_EQ(this->Execute(), oxelSuccess);
    return output;
  }

  const Frame& Through(const Frame& mask, koJXImageChannel channel = koJXImageChannelMono) {
    this->SetMask(mask.Bounds(), mask, channel);
    return Run();
  }

  int VerifyError() { return ErrorOf(*this, this->Verify()); }
  int ExecuteError() { return ErrorOf(*this, this->Execute()); }

  Frame output;
};

}  // namespace jxtest
