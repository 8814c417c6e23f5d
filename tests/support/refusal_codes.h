// Whether an effect's Execute refuses a call with the code that Verify gives the same call, and writes nothing.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "jx/base/error_codes.h"
#include "jx/format/format.h"
#include "support/formats.h"
#include "support/frame.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {

/// The frames of one format that a walk of refusals connects and masks its effects with, all 6 x 2.
struct RefusalFrames {
  explicit RefusalFrames(const _hmwUID& format)
      : a(Frame::Noise(format, 6, 2, 1)),
        b(Frame::Noise(format, 6, 2, 2)),
        c(Frame::Noise(format, 6, 2, 4)),
        mask(MaskFormatFor(format), 6, 2),
        other_depth(MaskFormatFor(format) == OXELUID_MONO_RAW_8 ? OXELUID_MONO_FLOAT : OXELUID_MONO_RAW_8, 6, 2),
        packed(OXELUID_CbYCrY_V210, 6, 2) {}

  /// Noise in the format, for up to three inputs.
  Frame a, b, c;
  /// A mask of the depth that the format's masks take, and one of another depth.
  Frame mask, other_depth;
  /// A mask of packed words, which no effect's rows read.
  Frame packed;
};

/// The calls of a walk: each effect that `makes` gives, on each of `formats`, under each of `set_ups`.
template <class Effect>
struct RefusalCases {
  using Make = std::function<std::unique_ptr<Effect>()>;
  using SetUp = std::function<void(Effect&, const RefusalFrames&)>;
  using Connection = std::function<void(Effect&, const RefusalFrames&, IHMWUnknown* output)>;

  std::vector<_hmwUID> formats;
  std::vector<Make> makes;
  /// Each is applied after the effect is connected and set to process all channels.
  std::vector<SetUp> set_ups;
  /// Gives the effect its inputs and `output`; without it, inputs A and B.
  Connection connect;
  /// Every call is one that Execute must refuse.
  bool every_call_refused = false;
  /// Where Verify refuses without a code, Execute may keep its own; without this, such a call fails.
  bool verify_may_record_no_code = false;

  // Set-ups that most walks take.
  static void AsConnected(Effect&, const RefusalFrames&) {}
  static void UnderTheMask(Effect& effect, const RefusalFrames& frames) {
    effect.SetMask(frames.mask.Bounds(), frames.mask, koJXImageChannelMono);
  }
  static void UnderAMaskOfAnotherDepth(Effect& effect, const RefusalFrames& frames) {
    effect.SetMask(frames.other_depth.Bounds(), frames.other_depth, koJXImageChannelMono);
  }
  static void OnAlphaAlone(Effect& effect, const RefusalFrames&) { effect.SetProcessingMode(koJXModeAlpha); }
  static void OverARegionOffTheFrames(Effect& effect, const RefusalFrames&) { effect.SetROI({20, 20, 4, 2}); }
  /// An empty region beside the output, which Verify refuses and a run may take.
  static void OverAnEmptyRegionBesideTheOutput(Effect& effect, const RefusalFrames&) { effect.SetROI({20, 20, 0, 2}); }
  static void UnderAPackedMask(Effect& effect, const RefusalFrames& frames) {
    effect.SetMask(frames.packed.Bounds(), frames.packed, koJXImageChannelLuma);
  }
  /// Each of the set-ups above: the call as connected, and under each mask, mode and region that Verify refuses.
  static std::vector<SetUp> EverySetUp() {
    return {AsConnected,
            UnderTheMask,
            UnderAMaskOfAnotherDepth,
            OnAlphaAlone,
            OverARegionOffTheFrames,
            OverAnEmptyRegionBesideTheOutput,
            UnderAPackedMask};
  }
};

/// What a walk of refusals found.
struct RefusalTally {
  int refused = 0;            ///< Calls that Execute refused.
  int before_the_format = 0;  ///< Of those, calls whose code Verify gave for a cause other than the format.
};

/// Runs each call of `cases` on a twin effect with Verify and on another with Execute, connected alike, over an output
/// of noise. Where Execute refuses, it must record a code, the one that Verify gives (see `cases` for a Verify that
/// gives none), and leave the output as it was. A call that Execute runs is passed over, unless every call is to be
/// refused.
template <class Effect>
RefusalTally ExpectExecuteRefusesWithTheCodeOfVerify(const RefusalCases<Effect>& cases) {
  RefusalTally tally;
  for (const _hmwUID& format : cases.formats) {
    const RefusalFrames frames(format);
    for (const auto& make : cases.makes) {
      for (const auto& set_up : cases.set_ups) {
        Frame out = Frame::Noise(format, 6, 2, 3);
        const Frame before = out;
        const auto verified = make(), executed = make();
        for (Effect* effect : {verified.get(), executed.get()}) {
          if (cases.connect) {
            cases.connect(*effect, frames, out);
          } else if constexpr (requires { effect->SetInputImgA(nullptr); }) {
            Connect(*effect, frames.a, frames.b, out);
          } else {
            ADD_FAILURE() << "The effect has no input A; give the cases a connection.";
          }
          effect->SetProcessingMode(koJXModeAllChannels);
          set_up(*effect, frames);
        }
        SCOPED_TRACE(testing::Message() << executed->GetActualClassName() << " on " << FormatName(format) << ", case "
                                        << &set_up - cases.set_ups.data());
        const int verify_code = VerifyError(*verified);
        const int code = ExecuteError(*executed);
        if (code == oxelErrNone) {
          if (cases.every_call_refused) ADD_FAILURE() << "Execute ran the call; Verify gave " << verify_code;
          continue;
        }
        ++tally.refused;
        EXPECT_NE(code, kNoCode);
        EXPECT_TRUE(SameBytes(out, before));
        if (verify_code == kNoCode && cases.verify_may_record_no_code) continue;
        EXPECT_EQ(code, verify_code);
        tally.before_the_format +=
            code == verify_code && code != oxelErrFormatNotSupported && code != oxelErrFormatNotRGB;
      }
    }
  }
  return tally;
}

/// Walks the refusals of a filter of one input that reads a neighbourhood of its radius, as `set_up` sets it up on
/// `formats`: an input of another format at `radius`, a radius below 0 and radii far too large, each as connected and
/// under every mask, mode and region that Verify refuses first (an empty region beside the output, which a run may
/// take, among them). Every call of the first walk must be refused; of the others, a filter may run those that it
/// documents as run without verifying. A filter that sets its own radius as it prepares walks no far radii. Gives the
/// tallies of the first two walks.
template <class Filter>
std::pair<RefusalTally, RefusalTally> ExpectAFilterRefusesWithTheCodeOfVerify(
    const std::vector<_hmwUID>& formats, const std::function<void(Filter&)>& set_up = {}, float radius = 1,
    bool far_radii = true) {
  using Cases = RefusalCases<Filter>;
  const auto made = [set_up](float radius) {
    return [=] {
      auto filter = std::make_unique<Filter>();
      if (set_up) set_up(*filter);
      filter->SetRadius(radius);
      return filter;
    };
  };
  const std::vector<typename Cases::SetUp> set_ups = Cases::EverySetUp();
  const RefusalTally other_format = ExpectExecuteRefusesWithTheCodeOfVerify<Filter>({
      .formats = formats,
      .makes = {made(radius)},
      .set_ups = set_ups,
      .connect = [](Filter& filter, const RefusalFrames& f, IHMWUnknown* out) { Connect(filter, f.other_depth, out); },
      .every_call_refused = true,
  });
  const RefusalTally below_0 = ExpectExecuteRefusesWithTheCodeOfVerify<Filter>({
      .formats = formats,
      .makes = {made(-1)},
      .set_ups = set_ups,
      .connect = [](Filter& filter, const RefusalFrames& f, IHMWUnknown* out) { Connect(filter, f.a, out); },
  });
  // A radius far past what Verify takes leaves a neighbourhood that no memory holds.
  if (far_radii) {
    ExpectExecuteRefusesWithTheCodeOfVerify<Filter>({
        .formats = formats,
        .makes = {made(std::numeric_limits<float>::infinity()), made(3e9f)},
        .set_ups = set_ups,
        .connect = [](Filter& filter, const RefusalFrames& f, IHMWUnknown* out) { Connect(filter, f.a, out); },
    });
  }
  return {other_format, below_0};
}

}  // namespace jxtest
