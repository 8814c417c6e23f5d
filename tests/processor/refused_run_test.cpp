// Calls that an effect's own run refuses once the base's checks have passed, of a format, a mode or a parameter, where
// Verify refuses them first for another cause: a mask, a mode without the channels that the effect needs, a region
// off the frames. The code is the one that Verify gives.

#include <gtest/gtest.h>

#include <memory>

#include "jx/composite/fade_over.h"
#include "jx/grade/channel_switch.h"
#include "jx/point/invert.h"
#include "jx/point/ranking.h"
#include "jx/point/tint.h"
#include "jx/processor/over_color.h"
#include "support/refusal_codes.h"

namespace jxtest {
namespace {

TEST(RefusedRun, AFormatThatTheEffectRefusesGetsTheCodeOfVerifysFirstCause) {
  using Cases = RefusalCases<koJXMonadicPixelProc>;
  const Cases cases = {
      // No kernel of these effects takes three samples a pixel, nor the tint and the channel switch 16-bit mono.
      .formats = {OXELUID_RGB_RAW_24, OXELUID_MONO_RAW_16},
      .makes = {[] { return std::make_unique<koJXInvertImg>(); },
                [] {
                  auto tint = std::make_unique<koJXTintImg>();
                  tint->SetAlpha(0.5);
                  return tint;
                },
                [] { return std::make_unique<koJXChannelSwitch>(); },
                [] { return std::make_unique<koJXImgOverColor>(); }},
      .set_ups = Cases::EverySetUp(),
      .connect = [](koJXMonadicPixelProc& e, const RefusalFrames& f, IHMWUnknown* output) { Connect(e, f.a, output); },
  };
  EXPECT_GE(ExpectExecuteRefusesWithTheCodeOfVerify(cases).before_the_format, 20);
}

// An output with an alpha plane beside 4:2:2 is run in two parts, which refuse before either writes.
TEST(RefusedRun, APartThatTheEffectRefusesGetsTheCodeOfVerifysFirstCause) {
  using Cases = RefusalCases<koJXMonadicPixelProc>;
  const Cases cases = {
      .formats = {OXELUID_CbYCrYA_24, OXELUID_CbYCrY709A_10_6},
      .makes = {[] { return std::make_unique<koJXInvertImg>(); }, [] { return std::make_unique<koJXChannelSwitch>(); }},
      .set_ups = Cases::EverySetUp(),
      .connect = [](koJXMonadicPixelProc& e, const RefusalFrames& f, IHMWUnknown* output) { Connect(e, f.a, output); },
  };
  EXPECT_GE(ExpectExecuteRefusesWithTheCodeOfVerify(cases).refused, 10);
}

TEST(RefusedRun, ATintOfNoChannelsGetsTheCodeOfVerifyWhereItsCopyRefuses) {
  using Cases = RefusalCases<koJXTintImg>;
  // The copy that stands for the tint writes off the output, under no mask.
  const auto under_a_mask_off_the_frames = [](koJXTintImg& tint, const RefusalFrames& f) {
    tint.SetOutputOffset({20, 20});
    tint.SetMask(f.other_depth.Bounds(), f.other_depth, koJXImageChannelMono);
  };
  const Cases cases = {
      .formats = {OXELUID_RGBA_RAW_32},
      .makes = {[] {
        auto tint = std::make_unique<koJXTintImg>();
        tint->SetHLSChannels(0);
        return tint;
      }},
      .set_ups = {under_a_mask_off_the_frames,
                  [=](koJXTintImg& tint, const RefusalFrames& f) {
                    under_a_mask_off_the_frames(tint, f);
                    Cases::OnAlphaAlone(tint, f);
                  }},
      .connect = [](koJXTintImg& e, const RefusalFrames& f, IHMWUnknown* output) { Connect(e, f.a, output); },
      .every_call_refused = true,
  };
  EXPECT_EQ(ExpectExecuteRefusesWithTheCodeOfVerify(cases).before_the_format, 2);
}

TEST(RefusedRun, AFadeOverARegionOffTheFramesGetsTheCodeOfVerifysFirstCause) {
  using Cases = RefusalCases<koJXFadeOverImage>;
  const Cases cases = {
      .formats = {OXELUID_RGBA_RAW_32},
      .makes = {[] {
        auto fade = std::make_unique<koJXFadeOverImage>();
        fade->SetFadeAmount(0.5);
        fade->SetMixAppliesToBack(1);
        return fade;
      }},
      // Rows below the output's.
      .set_ups = {[](koJXFadeOverImage& fade, const RefusalFrames&) {
        fade.SetOutputOffset({0, 30});
      }},
      .every_call_refused = true,
  };
  EXPECT_EQ(ExpectExecuteRefusesWithTheCodeOfVerify(cases).before_the_format, 1);
}

TEST(RefusedRun, ARankingOfAnUnknownModeGetsTheCodeOfVerifysFirstCause) {
  using Cases = RefusalCases<koJXRankingProc>;
  const Cases cases = {
      .formats = {OXELUID_RGBA_RAW_32},
      .makes = {[] {
        auto ranking = std::make_unique<koJXRankingProc>();
        ranking->SetRankingMode(koJXRankingMode(7));
        return ranking;
      }},
      .set_ups = {[](koJXRankingProc& ranking, const RefusalFrames&) { ranking.SetFillInMode(koJXFillMode(5)); }},
      .connect =
          [](koJXRankingProc& e, const RefusalFrames& f, IHMWUnknown* output) {
            IWGImage* inputs[] = {f.a, f.b};
            e.SetInputImages(inputs, 2);
            e.SetOutputImg(output);
          },
      .every_call_refused = true,
  };
  EXPECT_EQ(ExpectExecuteRefusesWithTheCodeOfVerify(cases).before_the_format, 1);
}

}  // namespace
}  // namespace jxtest
