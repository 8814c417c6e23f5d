// Where an effect of one or two inputs may place its images on 4:2:2: that Execute keeps the pairs that Verify keeps.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "jx/base/error_codes.h"
#include "jx/format/format_info.h"
#include "support/accepted_formats.h"
#include "support/formats.h"
#include "support/frame.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {

/// What a sweep of placements found.
struct PairSweep {
  int accepted = 0;  ///< Runs that Verify took and Execute ran.
  int refused = 0;   ///< Runs that both refused for cutting pairs.
};

/// Runs `Effect` on two 12 x 2 frames of each of `formats`, over every placement of input B at column 0 or 1, either
/// input dominant, a region from column 0 or 1 of width 7 or 8, at output column 0 or 1, and no mask or a mask of noise
/// from column 0 or 1. Where Verify refuses a run for cutting pairs, Execute must refuse it with that code and write
/// nothing. Where Verify takes one, Execute must run it, and on solid inputs whose chroma samples differ each pair that
/// it leaves must be whole: the pair of a run over whole frames, of either input, of the default colour, or as it was.
/// An input whose pairs start on an odd column of the output would give Cr for Cb, and a region that starts or ends
/// inside a pair would leave it half written. `set_up` gives the effect its parameters; formats that it does not take
/// over whole frames fail.
template <class Effect>
PairSweep ExpectExecuteKeepsThePairsThatVerifyKeeps(const std::vector<_hmwUID>& formats,
                                                    const std::function<void(Effect&)>& set_up, bool masks = true) {
  PairSweep sweep;
  for (const _hmwUID& format : formats) {
    const Frame noise_a = Frame::Noise(format, 12, 2, 1), noise_b = Frame::Noise(format, 12, 2, 2);
    const Frame mask = Frame::Noise(OXELUID_MONO_RAW_8, 12, 2, 3);
    // Solid inputs whose chroma samples, taken from the noise, differ within each pair and between the two.
    const auto solid = [](const Frame& from) {
      Frame frame = from.Blank();
      frame.Paint([&](int x, int) { return from.Pixel(x % 2); });
      return frame;
    };
    const Frame solid_a = solid(noise_a), solid_b = solid(noise_b);
    // Over whole frames, and over none, which fills the output with the default colour, under either dominant input.
    std::vector<Frame> known = {solid_a, solid_b, noise_a.Blank()};
    bool runs = true;
    for (const bool b_dominant : {false, true}) {
      for (const koJXBbox2l& roi : {solid_a.Bounds(), koJXBbox2l(20, 0, 12, 2)}) {
        TwoInputRun<Effect> run(solid_a, solid_b);
        set_up(run);
        if (b_dominant) run.SetDominantInput(run.b);
        run.SetROI(roi);
        runs = runs && VerifyError(run) == oxelErrNone && ExecuteError(run) == oxelErrNone;
        known.push_back(run.output);
      }
    }
    if (!runs) {
      ADD_FAILURE() << FormatName(format) << ": a run over whole frames, or one that only fills, failed";
      continue;
    }

    for (int placement = 0; placement < (masks ? 96 : 32); ++placement) {
      SCOPED_TRACE(testing::Message() << FormatName(format) << ", placement " << placement);
      const auto place = [&](TwoInputRun<Effect>& run) {
        set_up(run);
        run.SetInputOffset({placement & 1, 0});
        if (placement & 2) run.SetDominantInput(run.b);
        run.SetROI({placement >> 2 & 1, 0, 7 + (placement >> 3 & 1), 2});
        run.SetOutputOffset({placement >> 4 & 1, 0});
        if (const int masked = placement >> 5) run.SetMask({masked - 1, 0, 12, 2}, mask, koJXImageChannelMono);
      };
      TwoInputRun<Effect> run(noise_a, noise_b);
      place(run);
      const int verified = VerifyError(run);
      if (verified != oxelErrNone && verified != oxelErrInvalidYCCRegion) continue;
      const int executed = ExecuteError(run);
      if (verified == oxelErrInvalidYCCRegion) {
        EXPECT_EQ(executed, verified);
        EXPECT_EQ(run.output, run.output.Blank());
        ++sweep.refused;
        continue;
      }
      EXPECT_EQ(executed, oxelErrNone);
      ++sweep.accepted;
      if (placement >> 5) continue;
      TwoInputRun<Effect> solids(solid_a, solid_b);
      place(solids);
      EXPECT_EQ(ExecuteError(solids), oxelErrNone);
      for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 12; x += 2) {
          const auto is_pair_of = [&](const Frame& frame) {
            return solids.output.Pixel(x, y) == frame.Pixel(x, y) &&
                   solids.output.Pixel(x + 1, y) == frame.Pixel(x + 1, y);
          };
          EXPECT_TRUE(std::ranges::any_of(known, is_pair_of)) << "pair at " << x << ", " << y;
        }
      }
    }
  }
  return sweep;
}

/// Runs `Effect`, of one input, on a 12 x 2 frame of each 4:2:2 format of frames that its Verify takes, over every
/// placement of a region from column
/// -1, 0 or 1 of width 7 or 8, at output column 0 or 1, and no mask rectangle or one from column 0 or 1. Where Verify
/// refuses a run for cutting pairs, Execute must refuse it with that code and write nothing; where Verify takes one,
/// Execute must run it, and on a solid input whose chroma samples differ each pair that it leaves must be whole: the
/// pair of a run over the whole frame, of the input, of the default colour, or as it was.
template <class Effect>
PairSweep ExpectOneInputKeepsThePairsThatVerifyKeeps(const std::function<void(Effect&)>& set_up = [](Effect&) {}) {
  PairSweep sweep;
  for (const _hmwUID& format : AcceptedFormats<Effect>(set_up)) {
    const kojx::FormatInfo& info = kojx::FindFormat(format);
    if (!info.HasPixelPairs() || info.IsSplitField()) continue;
    const Frame noise = Frame::Noise(format, 12, 2, 1);
    Frame solid = noise.Blank();
    solid.Paint([&](int x, int) { return noise.Pixel(x % 2); });
    std::vector<Frame> known = {solid, noise.Blank()};
    bool runs = true;
    for (const koJXBbox2l& roi : {solid.Bounds(), koJXBbox2l(20, 0, 12, 2)}) {
      OneInputRun<Effect> run(solid);
      set_up(run);
      run.SetROI(roi);
      runs = runs && VerifyError(run) == oxelErrNone && ExecuteError(run) == oxelErrNone;
      known.push_back(run.output);
    }
    if (!runs) {
      ADD_FAILURE() << FormatName(format) << ": a run over the whole frame, or one that only fills, failed";
      continue;
    }

    for (int placement = 0; placement < 36; ++placement) {
      SCOPED_TRACE(testing::Message() << FormatName(format) << ", placement " << placement);
      const auto place = [&](OneInputRun<Effect>& run) {
        set_up(run);
        run.SetROI({placement % 3 - 1, 0, 7 + (placement / 3 & 1), 2});
        run.SetOutputOffset({placement / 6 & 1, 0});
        if (const int masked = placement / 12) run.SetMask({masked - 1, 0, 12, 2}, nullptr, koJXImageChannelMono);
      };
      OneInputRun<Effect> run(noise);
      place(run);
      const int verified = VerifyError(run);
      if (verified != oxelErrNone && verified != oxelErrInvalidYCCRegion) continue;
      const int executed = ExecuteError(run);
      if (verified == oxelErrInvalidYCCRegion) {
        EXPECT_EQ(executed, verified);
        EXPECT_EQ(run.output, run.output.Blank());
        ++sweep.refused;
        continue;
      }
      EXPECT_EQ(executed, oxelErrNone);
      ++sweep.accepted;
      OneInputRun<Effect> on_solid(solid);
      place(on_solid);
      EXPECT_EQ(ExecuteError(on_solid), oxelErrNone);
      for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 12; x += 2) {
          const auto is_pair_of = [&](const Frame& frame) {
            return on_solid.output.Pixel(x, y) == frame.Pixel(x, y) &&
                   on_solid.output.Pixel(x + 1, y) == frame.Pixel(x + 1, y);
          };
          EXPECT_TRUE(std::ranges::any_of(known, is_pair_of)) << "pair at " << x << ", " << y;
        }
      }
    }
  }
  return sweep;
}

}  // namespace jxtest
