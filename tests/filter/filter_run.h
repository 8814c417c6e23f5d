// Running a convolution or a blur on a frame of its own.
#pragma once

#include <gtest/gtest.h>

#include "jx/processor/edge_mode.h"
#include "support/runs.h"

namespace jxtest {

/// A filter of all channels, with repeated edges.
template <class Filter>
struct FilterRun : OneInputRun<Filter> {
  explicit FilterRun(const Frame& source) : OneInputRun<Filter>(source) { this->SetEdgeMode(koJXEdgeModeRepeat); }

  /// Runs one routine in place of DoEffect.
  template <class Routine, class... Arguments>
  const Frame& RunRoutine(Routine routine, Arguments... arguments) {
    EXPECT_EQ(this->PrepareData(), oxelSuccess);
    EXPECT_EQ((this->*routine)(arguments...), oxelSuccess);
    this->CleanData();
    return this->output;
  }
};

}  // namespace jxtest
