// Setting an effect up and running it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "jx/base/thread_manager.h"
#include "jx/processor/channels.h"
#include "jx/processor/processor.h"
#include "support/frame.h"
#include "support/status.h"

namespace jxtest {

/// Gives an effect its input and its output.
template <class Effect>
Effect& Connect(Effect& effect, IHMWUnknown* input, IHMWUnknown* output) {
  effect.SetInputImg(input);
  effect.SetOutputImg(output);
  return effect;
}

/// The same for an effect with two inputs. In a composite, input A is the back.
template <class Effect>
Effect& Connect(Effect& effect, IHMWUnknown* input_a, IHMWUnknown* input_b, IHMWUnknown* output) {
  effect.SetInputImgA(input_a);
  effect.SetInputImgB(input_b);
  effect.SetOutputImg(output);
  return effect;
}

/// An effect that is connected as it is constructed: `Connected<koJXCopyImg>(in, out).Execute()`.
template <class Effect>
struct Connected : Effect {
  Connected(IHMWUnknown* input, IHMWUnknown* output) { Connect(*this, input, output); }
};

/// What OneInputRun and TwoInputRun share.
template <class Effect>
struct EffectRun : Effect {
  /// Executes without verifying.
  const Frame& Run() {
    EXPECT_EQ(ExecuteError(*this), oxelErrNone);
    return output;
  }

  const Frame& VerifyAndRun() {
    EXPECT_TRUE(VerifiesAndExecutes(*this));
    return output;
  }

  void UseMask(const Frame& new_mask, koJXImageChannel channel = koJXImageChannelMono) {
    mask = new_mask;
    this->SetMask(mask.Bounds(), mask, channel);
  }

  /// Run, with a mask.
  const Frame& Through(const Frame& new_mask, koJXImageChannel channel = koJXImageChannelMono) {
    UseMask(new_mask, channel);
    return Run();
  }

  Frame output;
  Frame mask;

 protected:
  EffectRun(const Frame& input, unsigned mode) : output(input.Blank()), mask(OXELUID_MONO_RAW_8, 1, 1) {
    this->SetProcessingMode(mode);
  }
};

/// An effect that keeps its own frames, with a blank output like its input:
///
///     OneInputRun<koJXCropImg> crop(Frame::FromRow(...));
///     crop.SetCropBox({1, 0, 2, 1});
///     EXPECT_EQ(crop.Run().Row(), Samples(...));
template <class Effect>
struct OneInputRun : EffectRun<Effect> {
  explicit OneInputRun(const Frame& source, unsigned mode = koJXModeAllChannels)
      : EffectRun<Effect>(source, mode), input(source) {
    Connect(*this, input, this->output);
  }

  Frame input;
};

/// The same with two inputs, and an output like input A.
template <class Effect>
struct TwoInputRun : EffectRun<Effect> {
  TwoInputRun(const Frame& input_a, const Frame& input_b, unsigned mode = koJXModeAllChannels)
      : EffectRun<Effect>(input_a, mode), a(input_a), b(input_b) {
    Connect(*this, a, b, this->output);
  }

  Frame a;
  Frame b;
};

/// Lets the next run pass the poll that comes before its rows, and interrupts it at every later one. The run gets one
/// thread, so that the rows it writes until then do not depend on the machine.
inline void InterruptOnceStarted(koJXProcessor& effect, volatile int* flag = nullptr) {
  static int polls;
  polls = 0;
  effect.SetInterruptFct([] { return int{++polls > 1}; }, flag);
  effect.SetProcessingConcurrency(1);
}

/// The most threads that any job which `run()` hands the thread manager gets: 1 if it hands it none.
template <class Run>
int MostThreads(Run run) {
  koJXTBBManager& manager = s_oGlobalTBBManager;
  // A fresh ring holds records of no threads, so the whole of it can be read even after it has wrapped.
  manager.EnableStats(0);
  manager.EnableStats(1);
  run();
  int most = 1;
  if (const _TBBJobStatistics* jobs = manager.GetStatsArray()) {
    for (int i = 0; i < g_StatsArraySize; ++i) most = std::max(most, int{jobs[i].concurrency});
  }
  manager.EnableStats(0);
  return most;
}

/// Whether `run(concurrency)` keeps to one thread at a concurrency of 1 and, on a machine of two cores or more, shares
/// its rows at the automatic one: how a call that takes a concurrency and whose line says "in parallel" runs.
template <class Run>
testing::AssertionResult SharesUpToItsConcurrency(Run run) {
  const int at_one = MostThreads([&] { run(1u); });
  if (at_one != 1) return testing::AssertionFailure() << "a job had " << at_one << " threads at concurrency 1";
  if (s_oGlobalTBBManager.GetMaxArenaConcurrency() < 2) return testing::AssertionSuccess();
  if (MostThreads([&] { run(unsigned{koJXAutoConcurrency}); }) > 1) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "no job shared its rows at the automatic concurrency";
}

/// Whether every job that `run()` hands the thread manager gets one thread, as an effect of concurrency 1 asks of the
/// effects that it runs as its stages.
template <class Run>
testing::AssertionResult RunsOnOneThread(Run run) {
  const int most = MostThreads(run);
  if (most == 1) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "a job had " << most << " threads";
}

}  // namespace jxtest
