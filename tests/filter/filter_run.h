// Running a convolution or a blur on a frame of its own.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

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

/// Whether runs that the interrupt stops at each of `stops` polls leave the same output on four threads as on one.
/// Rows that go in parallel without an interrupt keep their order with one. `run(effect)` sets up an effect of its own
/// and runs it.
template <class Effect, class Run>
testing::AssertionResult LeavesTheSameRowsWhenInterrupted(const Frame& in, Run run,
                                                          std::initializer_list<int> stops = {2, 5, 9}) {
  static int polls, last_poll;
  for (const int stop : stops) {
    std::vector<Frame> outputs;
    for (const unsigned concurrency : {4u, 1u}) {
      OneInputRun<Effect> effect(in);
      polls = 0;
      last_poll = stop;
      effect.SetInterruptFct([] { return int{++polls >= last_poll}; });
      effect.SetProcessingConcurrency(concurrency);
      outputs.push_back(run(effect));
    }
    if (!(outputs[0] == outputs[1])) return testing::AssertionFailure() << "stopped at poll " << stop;
  }
  return testing::AssertionSuccess();
}

}  // namespace jxtest
