// Calls that an effect's own run refuses once the base's checks have passed, of a format, a mode or a parameter, where
// Verify refuses them first for another cause: a mask, a mode without the channels that the effect needs, a region
// off the frames. The code is the one that Verify gives.

#include <gtest/gtest.h>

#include <memory>

#include "jx/composite/blend_modes.h"
#include "jx/composite/fade_over.h"
#include "jx/crop/crop.h"
#include "jx/filter/edge_detectors.h"
#include "jx/grade/advanced_color_correction.h"
#include "jx/grade/channel_switch.h"
#include "jx/grade/color_correction.h"
#include "jx/lut/lut_1d.h"
#include "jx/matte/generate_alpha.h"
#include "jx/point/invert.h"
#include "jx/point/logic.h"
#include "jx/point/ranking.h"
#include "jx/point/tint.h"
#include "jx/processor/over_color.h"
#include "support/refusal_codes.h"

namespace jxtest {
namespace {

TEST(RefusedRun, AFormatThatTheEffectRefusesGetsTheCodeOfVerifysFirstCause) {
  using Cases = RefusalCases<koJXMonadicPixelProc>;
  const Cases cases = {
      // No kernel of these effects takes three samples a pixel, nor the tint, the channel switch and the colour
      // corrections 16-bit mono.
      .formats = {OXELUID_RGB_RAW_24, OXELUID_MONO_RAW_16},
      .makes = {[] { return std::make_unique<koJXInvertImg>(); },
                [] {
                  auto tint = std::make_unique<koJXTintImg>();
                  tint->SetAlpha(0.5);
                  return tint;
                },
                [] { return std::make_unique<koJXChannelSwitch>(); },
                [] { return std::make_unique<koJXImgOverColor>(); },
                [] { return std::make_unique<koJXColorCorrectionImg>(); },
                [] { return std::make_unique<koJXAdvancedColorCorrectionImg>(); }},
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

// The same where the mode leaves the alpha plane to a copy, so that nothing refuses before the colour part runs, or
// where the alpha part's kernel has no fault to find: the colour part refuses in its run, before it writes.
TEST(RefusedRun, AColorPartThatRefusesInItsRunGetsTheCodeOfVerifysFirstCause) {
  using Cases = RefusalCases<koJXMonadicPixelProc>;
  const auto on_color_alone = [](koJXMonadicPixelProc& effect, const RefusalFrames&) {
    effect.SetProcessingMode(koJXModeColor);
  };
  const auto on_one_channel_alone = [](koJXMonadicPixelProc& effect, const RefusalFrames&) {
    effect.SetProcessingMode(koJXModeChannel0);
  };
  const auto on_one_channel_over_no_rows = [](koJXMonadicPixelProc& effect, const RefusalFrames&) {
    effect.SetProcessingMode(koJXModeChannel0);
    effect.SetROI({0, 0, 6, 0});
  };
  std::vector<Cases::SetUp> set_ups = Cases::EverySetUp();
  set_ups.insert(set_ups.end(), {on_color_alone, on_one_channel_alone, on_one_channel_over_no_rows});
  const Cases cases = {
      .formats = {OXELUID_CbYCrYA_V210, OXELUID_CbYCrY709A_10_6_FR, OXELUID_CbYCrYA_FLOAT},
      .makes = {[] { return std::make_unique<koJXInvertImg>(); }, [] { return std::make_unique<koJXChannelSwitch>(); },
                [] { return std::make_unique<koJXColorCorrectionImg>(); },
                [] { return std::make_unique<koJXAdvancedColorCorrectionImg>(); }},
      .set_ups = set_ups,
      .connect = [](koJXMonadicPixelProc& e, const RefusalFrames& f, IHMWUnknown* output) { Connect(e, f.a, output); },
  };
  EXPECT_GE(ExpectExecuteRefusesWithTheCodeOfVerify(cases).before_the_format, 60);
}

// An effect that converts into an output with an alpha plane beside its colour, from an input whose format has no
// planes to split into, runs out of no memory.
TEST(RefusedRun, AnInputWithoutPlanesToSplitIntoGetsTheCodeOfVerify) {
  using Cases = RefusalCases<koJX1DLUT>;
  static constexpr float kTable[] = {0, 0.5f, 1};
  static constexpr float kMinima[] = {0, 0, 0, 0}, kMaxima[] = {1, 1, 1, 1};
  const Frame rgba = Frame::Noise(OXELUID_RGBA_RAW_32, 6, 2, 1);
  const Frame cbycry = Frame::Noise(OXELUID_CbYCrY_16, 6, 2, 1);
  const auto lut = [] { return std::make_unique<koJX1DLUT>(kTable, kTable, kTable, kTable, 3, kMinima, kMaxima); };
  for (const Frame* input : {&rgba, &cbycry}) {
    SCOPED_TRACE(FormatName(input->Format()));
    const Cases cases = {
        .formats = {OXELUID_CbYCrYA_24, OXELUID_CbYCrY709A_10_6_FR, OXELUID_CbYCrYA_S2_14},
        .makes = {lut},
        .set_ups = Cases::EverySetUp(),
        .connect = [input](koJX1DLUT& e, const RefusalFrames&, IHMWUnknown* output) { Connect(e, *input, output); },
        .every_call_refused = true,
    };
    EXPECT_GE(ExpectExecuteRefusesWithTheCodeOfVerify(cases).before_the_format, 10);
  }
}

// An output that takes no colour, where the region reaches past the input, is refused before the effect runs.
TEST(RefusedRun, AnOutputThatNoColorFillsGetsTheCodeOfVerifysFirstCause) {
  const auto past_the_input = [](koJXImgProc& effect) { effect.SetROI({3, 0, 6, 2}); };
  std::vector<std::function<void(koJXImgProc&, const RefusalFrames&)>> set_ups;
  for (const auto& set_up : RefusalCases<koJXImgProc>::EverySetUp()) {
    set_ups.push_back([=](koJXImgProc& effect, const RefusalFrames& f) { past_the_input(effect), set_up(effect, f); });
  }
  const std::vector<_hmwUID> formats = {OXELUID_DIB_RAW_24, OXELUID_RGB_RAW_INDEX_8};
  using Crops = RefusalCases<koJXCropImg>;
  EXPECT_GE(ExpectExecuteRefusesWithTheCodeOfVerify(Crops{
                                                        .formats = formats,
                                                        .makes = {[] { return std::make_unique<koJXCropImg>(); }},
                                                        .set_ups = {set_ups.begin(), set_ups.end()},
                                                        .connect = [](koJXCropImg& e, const RefusalFrames& f,
                                                                      IHMWUnknown* output) { Connect(e, f.a, output); },
                                                    })
                .before_the_format,
            4);
  using Ands = RefusalCases<koJXAndImg>;
  EXPECT_GE(ExpectExecuteRefusesWithTheCodeOfVerify(Ands{
                                                        .formats = formats,
                                                        .makes = {[] { return std::make_unique<koJXAndImg>(); }},
                                                        .set_ups = {set_ups.begin(), set_ups.end()},
                                                    })
                .before_the_format,
            4);
}

// The alpha generation checks its images itself.
TEST(RefusedRun, AnAlphaGenerationThatItsChecksRefuseGetsTheCodeOfVerifysFirstCause) {
  using Cases = RefusalCases<koJXGenerateAlphaImg>;
  const Cases cases = {
      .formats = {OXELUID_RGBA_RAW_32, OXELUID_CbYCrYA_24},
      .makes = {[] { return std::make_unique<koJXGenerateAlphaImg>(); }},
      .set_ups = Cases::EverySetUp(),
      // Input B of another format.
      .connect = [](koJXGenerateAlphaImg& e, const RefusalFrames& f,
                    IHMWUnknown* output) { Connect(e, f.a, f.other_depth, output); },
      .every_call_refused = true,
  };
  EXPECT_GE(ExpectExecuteRefusesWithTheCodeOfVerify(cases).before_the_format, 8);
  // Without alpha in the output, the colour is copied over, by an effect whose Verify finds its own causes.
  const Cases without_alpha = {
      .formats = {OXELUID_CbYCrY709_10_6_FR, OXELUID_RGB_RAW_24},
      .makes = cases.makes,
      .set_ups = Cases::EverySetUp(),
  };
  EXPECT_GE(ExpectExecuteRefusesWithTheCodeOfVerify(without_alpha).before_the_format, 5);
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

// A mask by the alpha of packed 10-bit RGBA, whose plane cannot be viewed apart, is a mask that Verify refuses, and
// no want of memory: where the region lies beyond the input, so that no pixel is processed and the mask need cover
// none, the pixel, spatial and two-input bases refuse it with Verify's code, as they do elsewhere, and write nothing.
TEST(RefusedRun, AMaskByTheAlphaPlaneOfPackedRgbaGetsTheCodeOfVerify) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 6, 2, 1);
  const std::function<std::unique_ptr<koJXImgProc>(const Frame&)> makes[] = {
      [&](const Frame& out) {
        auto invert = std::make_unique<koJXInvertImg>();
        Connect(*invert, in, out);
        return invert;
      },
      [&](const Frame& out) {
        auto edges = std::make_unique<koJXRobertsImg>();
        Connect(*edges, in, out);
        return edges;
      },
      [&](const Frame& out) {
        auto blend = std::make_unique<koJXCompInvSubtractImage>();
        Connect(*blend, in, in, out);
        return blend;
      },
  };
  for (const _hmwUID& mask_format : {OXELUID_RGBA_10BE_VIDEO, OXELUID_RGBA_10LE}) {
    const Frame mask = Frame::Noise(mask_format, 6, 4, 2);
    for (const auto& make : makes) {
      for (const koJXBbox2l& roi : {koJXBbox2l{0, 0, 6, 4}, koJXBbox2l{0, 2, 6, 2}}) {
        const Frame out = Frame::Noise(OXELUID_RGBA_RAW_32, 6, 4, 3), before = out;
        std::unique_ptr<koJXImgProc> effect = make(out);
        SCOPED_TRACE(testing::Message() << effect->GetActualClassName() << " under " << FormatName(mask_format)
                                        << " over rows from " << roi.offset.y);
        effect->SetMask(mask.Bounds(), mask, koJXImageChannelAlpha);
        effect->SetROI(roi);
        const int verified = VerifyError(*effect);
        EXPECT_EQ(verified, oxelErrMaskFormatNotSupported);
        EXPECT_EQ(ExecuteError(*effect), verified);
        EXPECT_EQ(out, before);
      }
    }
  }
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
