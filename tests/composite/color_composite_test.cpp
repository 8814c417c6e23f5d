/*
 * Exercises the composite that blends one constant colour, as the front, onto a back image. Most
 * tests build a Tint, adjust it through its setters, run it and compare the output with numbers
 * worked by hand; others compare it with the two-image composites or hand the class to shared
 * contract checks. Settings stay on a Tint between runs, so where a test runs the same object
 * again, the order of the setter calls matters. The tests go from general behaviour and error
 * codes to RGBA and mono arithmetic, and then to 4:2:2 pairs, where chroma is shared and alpha may
 * be absent.
 */
#include "jx/composite/color_composite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "jx/composite/composite_factory.h"
#include "support/colors.h"
#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/pairs_422.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

// Takes the mode as a plain int so that tests can loop over modes and also pass values that are no
// mode, such as -1 and 33.
struct Tint : OneInputRun<koJXColorCompImg> {
  Tint(const Frame& back, int mode, const koJXColor& color) : OneInputRun(back) {
    SetBlendingMode(koJXBlendingMode(mode));
    SetColor(color);
  }
};

/// The colour that becomes these codes where `unity` is one.
koJXColor Codes(double unity, double red, double green, double blue, double alpha) {
  // Components may be negative or above unity; nothing is clamped here, so the composite sees them
  // as given.
  return {red / unity, green / unity, blue / unity, alpha / unity};
}

Frame Rgba8(const Samples& row) { return Frame::FromRow(OXELUID_RGBA_RAW_32, row); }

std::vector<int> AllModes() {
  std::vector<int> modes;
  for (int mode = 0; mode <= koJXBlendingModeSaturation; ++mode) {
    // 33 lies inside the range but is not a mode: Verify answers it with oxelErrInvalidMode on
    // float RGBA.
    if (mode != 33) modes.push_back(mode);
  }
  return modes;
}

// ---- The class

TEST(ColorComposite, KeepsTheContract) {
  for (const koJXBlendingMode mode : {koJXBlendingModeOver, koJXBlendingModeXor, koJXBlendingModeHue}) {
    const auto set_up = [&](koJXColorCompImg& composite) {
      composite.SetBlendingMode(mode);
      composite.SetColor({0.6, 0.3, 0.1, 0.7});
      composite.SetOpacity(0.8);
      composite.SetProcessingMode(koJXModeAllChannels);
      // Off for Over and on for the other two modes, so the contract is checked with both
      // settings.
      composite.SetClampAlphaWhenUsedAsOpacity(mode != koJXBlendingModeOver);
      composite.SetDoFiltering(1);
    };
    EXPECT_TRUE(KeepsContract<koJXColorCompImg>(set_up, {.noise = NoiseRange::kWide, .falls_back = true}))
        << "mode " << mode;
  }
}

TEST(ColorComposite, RunsInPlace) {
  const auto set_up = [](koJXColorCompImg& composite) {
    // Atop needs the back's alpha for every colour sample. With all channels enabled and output on
    // top of input, an alpha stored before its colours were computed would show.
    composite.SetBlendingMode(koJXBlendingModeAtop);
    composite.SetColor({0.6, 0.3, 0.1, 0.7});
    composite.SetProcessingMode(koJXModeAllChannels);
  };
  EXPECT_TRUE(KeepsContract<koJXColorCompImg>(set_up, {.in_place = true}));
}

TEST(ColorComposite, InitTakesTheDefaultColor) {
  koJXColorCompImg composite;
  EXPECT_EQ(composite.GetColor(), koJXColor(0, 0, 0, 0));
  composite.SetDefaultColor(kBlue);
  // The default colour reaches the current one only through Init, which is why the getter is read
  // after this call.
  composite.Init();
  EXPECT_EQ(composite.GetColor(), kBlue);
  EXPECT_STREQ(composite.GetActualClassName(), "koJXColorCompImg");
}

TEST(ColorComposite, EveryPairOfFormatAndModeThatVerifiesRuns) {
  int accepted = 0;
  for (const _hmwUID& format : FrameFormats()) {
    Tint tint(Frame::Noise(format, 6, 2), 0, {0.6, 0.3, 0.1, 0.7});
    for (int mode = -1; mode <= 39; ++mode) {
      tint.SetBlendingMode(koJXBlendingMode(mode));
      // Execute runs before Verify is asked, also for modes that will be refused, so its success
      // cannot depend on an earlier Verify.
      const int executed = tint.Execute();
      if (tint.Verify() != oxelSuccess) continue;
      ++accepted;
      EXPECT_EQ(executed, oxelSuccess) << FormatName(format) << ", mode " << mode;
    }
  }
  // The total is 398: four formats take 38 of the 41 modes tried, five take 30 and sixteen take 6.
  // Supporting another format or mode means updating this sum.
  EXPECT_EQ(accepted, 4 * 38 + 5 * 30 + 16 * 6);
}

TEST(ColorComposite, ReportsWhatIsWrong) {
  // The rows also fix which error wins. Mode 33 with a mix of 1.5 reports the mix, and mode 33 on
  // a 4:2:2 format reports the format rather than the mode.
  const struct {
    const _hmwUID& format;
    int mode;
    double mix;
    int clamp;
    int error;
  } cases[] = {
      {OXELUID_RGBA_FLOAT, 33, 1, 0, oxelErrInvalidMode},
      {OXELUID_MONO_RAW_8, -1, 1, 0, oxelErrInvalidMode},
      {OXELUID_CbYCrY_16, 33, 1, 0, oxelErrFormatNotSupported},
      {OXELUID_MONO_RAW_8, koJXBlendingModeLightness, 1, 0, oxelErrFormatNotSupported},
      {OXELUID_RGBA_RAW_32, 33, 1.5, 0, oxelErrMixOutOfRange},
      {OXELUID_RGBA_RAW_32, koJXBlendingModeOver, -0.0001, 0, oxelErrMixOutOfRange},
      {OXELUID_CbYCrY_S2_14, koJXBlendingModeOver, 1, 1, oxelErrFormatNotSupported},
      {OXELUID_RGBA_S2_14, koJXBlendingModeOver, 0, 1, oxelErrNone},
  };
  for (const auto& c : cases) {
    Tint tint(Frame(c.format, 2, 2), c.mode, kRed);
    tint.SetMix(c.mix);
    tint.SetClampToUnitRange(c.clamp);
    // Set in every case, including the one that expects no error, so an opacity above one is not
    // refused.
    tint.SetOpacity(5);
    EXPECT_EQ(VerifyError(tint), c.error) << FormatName(c.format) << ", mode " << c.mode;
  }
}

TEST(ColorComposite, WhatTheRowsCannotWalkGetsTheCodeOfVerify) {
  const struct {
    const _hmwUID& format;
    int mode;
  } cases[] = {
      {OXELUID_RGB_RAW_24, koJXBlendingModeOver},  {OXELUID_YCCA_RAW_32, koJXBlendingModeOver},
      {OXELUID_CbYCrY_V210, koJXBlendingModeOver}, {OXELUID_CbYCrY_16, koJXBlendingModeMultiply},
      {OXELUID_MONO_RAW_8, koJXBlendingModeHue},   {OXELUID_RGBA_RAW_32, 33},
  };
  for (const auto& c : cases) {
    Tint tint(Frame::Noise(c.format, 6, 2), c.mode, kRed);
    const int verified = VerifyError(tint);
    // Without this check the comparison below would also pass if neither call had reported an
    // error.
    EXPECT_NE(verified, kNoCode);
    EXPECT_EQ(ExecuteError(tint), verified) << FormatName(c.format);
    // A refused call must leave the output untouched, so it is still blank.
    EXPECT_EQ(tint.output, tint.input.Blank());
  }

  // A mask that Verify refuses, which the rows can read, gives the code that Verify gives the call.
  Tint tint(Frame(OXELUID_RGBA_RAW_64, 2, 2), koJXBlendingModeOver, kRed);
  // The float mask does not match the 16-bit image in depth, though the mode and format are
  // themselves accepted.
  const Frame wide_mask(OXELUID_RGBA_FLOAT, 2, 2);
  tint.SetMask(wide_mask.Bounds(), wide_mask, koJXImageChannel0);
  EXPECT_EQ(ExecuteError(tint), oxelErrMaskDepthMismatch);
}

TEST(ColorComposite, ADriverRunsItsOwnMode) {
  struct AlwaysMultiply : Tint {
    using Tint::DoEffect;
    using Tint::Tint;
    // Replaces the choice by mode. The object is set to Add, which would saturate red at 255, but
    // Multiply by opaque red leaves 10 and 40 and clears green and blue.
    int DoEffect() override { return DoEffectMultiplyOperation(); }
  };
  EXPECT_EQ(AlwaysMultiply(Rgba8({10, 20, 30, 40}), koJXBlendingModeAdd, kRed).Run().Row(), Samples(10, 0, 0, 40));
}

TEST(ColorComposite, AnInterruptLeavesOnlyTheLastRowWritten) {
  // Three rows of one pixel show the direction of the walk: the bottom row is written first, and
  // the interrupt stops the run before the two above it.
  Tint tint(Frame(OXELUID_MONO_RAW_8, 1, 3), koJXBlendingModeOver, kRed);
  InterruptOnceStarted(tint);
  EXPECT_EQ(tint.Run(), Frame::FromRows(OXELUID_MONO_RAW_8, {{0}, {0}, {255}}));
}

// ---- RGBA and mono

/// Rows longer than a block, against the scalar path of the two-image composites.
TEST(ColorComposite, AgreesWithTheCompositeOfTwoImages) {
  const ScalarPathGuard guard;
  // The float colours are float literals, so the value given to the Tint equals the one stored in
  // the solid frame and the results can be compared exactly.
  const struct {
    const _hmwUID& format;
    double unity;
    Samples front;
  } cases[] = {{OXELUID_RGBA_RAW_32, 255, {200, 100, 50, 220}},
               {OXELUID_RGBA_S2_14, 16384, {13001, 6002, -303, 14004}},
               {OXELUID_RGBA_FLOAT, 1, {0.8f, 0.4f, 0.15f, 0.9f}}};
  for (const auto& [format, unity, codes] : cases) {
    const Frame back = Frame::Noise(format, 300, 2);
    const Frame front = Frame::Solid(format, 300, 2, codes);
    for (const int mode : AllModes()) {
      const bool selects_by_luma = mode == koJXBlendingModeNonAdd || mode == koJXBlendingModeInvNonAdd;
      // These modes may differ from the two-image result and are skipped: Exclusion in float, and
      // in the integer formats the two that choose a pixel by luma. Over is left out for all
      // formats and has its own test.
      const bool rounds_its_own_way = unity == 1 ? mode == koJXBlendingModeExclusion : selects_by_luma;
      if (mode == koJXBlendingModeOver || rounds_its_own_way) continue;

      const Frame expected = back.Blank();
      const std::unique_ptr<koJXCompImg> composite(koJXGetDyadicCompProcessor(koJXBlendingMode(mode)));
      Connect(*composite, back, front, expected);
      // The colour composite takes both the colour and the back as premultiplied, so the reference
      // has to be told the same or it would weigh the colours by alpha once more.
      composite->SetBackPremultiplied(1);
      composite->SetFrontPremultiplied(1);
      composite->SetProcessingMode(koJXModeAllChannels);
      ASSERT_EQ(composite->Execute(), oxelSuccess);

      Tint tint(back, mode, Codes(unity, codes[0], codes[1], codes[2], codes[3]));
      EXPECT_TRUE(SamePixels(tint.Run(), expected)) << FormatName(format) << ", mode " << mode;
    }
  }
}

TEST(ColorComposite, OverWeighsTheBackByTheColorsAlpha) {
  // The back is weighed by 127 / 255: red is 200 + 10 * 127 / 255 = 205 and alpha 128 + 128 * 127
  // / 255 = 192. Over the white pixel red would be 327 and stops at 255.
  const koJXColor color = Codes(255, 200, 100, 50, 128);
  EXPECT_EQ(Tint(Rgba8({10, 20, 30, 128, 255, 255, 255, 255}), koJXBlendingModeOver, color).Run().Row(),
            Samples(205, 110, 65, 192, 255, 227, 177, 255));

  const Frame floats = Frame::FromRow(OXELUID_RGBA_FLOAT, {0.5, 2, -1, 0.5});
  EXPECT_EQ(Tint(floats, koJXBlendingModeOver, {0.5, 0.25, 0, 0.75}).Run().Row(), Samples(0.625, 0.75, -0.25, 0.875));
}

TEST(ColorComposite, SixteenBitOperatorsOnMonoAndRgba) {
  // All values are 16-bit codes. SteepInterp gives 2 * 32768 + 1000 - 65535 = 1001. The two rows
  // with 32768 and 32767 sit on either side of the middle, where Overlay branches on the back and
  // HardLight on the front.
  const struct {
    koJXBlendingMode mode;
    int front;
    int back;
    int expected;
  } cases[] = {
      {koJXBlendingModeOver, 32768, 65535, 65535},
      {koJXBlendingModeXor, 65535, 16384, 49151},
      {koJXBlendingModeAdd, 10000, 60000, 65535},
      {koJXBlendingModeAddNoClip, 32768, 32768, 49152},
      {koJXBlendingModeExclusion, 65535, 1000, 64535},
      {koJXBlendingModeDarkAdd, 30000, 30000, 0},
      {koJXBlendingModeNegativeSum, 40000, 40000, 51070},
      {koJXBlendingModeDifference, 1000, 3000, 2000},
      {koJXBlendingModeSubtract, 1000, 3000, 0},
      {koJXBlendingModeMultiply, 32768, 32768, 16384},
      {koJXBlendingModeDivide, 32768, 65535, 32768},
      {koJXBlendingModeDivide, 7, 0, 65535},
      {koJXBlendingModeLinearInterp, 65535, 0, 32768},
      {koJXBlendingModeSmoothInterp, 16384, 16384, 10240},
      {koJXBlendingModeSmoothInterp, 65535, 0, 32768},
      {koJXBlendingModeSteepInterp, 32768, 1000, 1001},
      {koJXBlendingModeOverlay, 49152, 16384, 24576},
      {koJXBlendingModeOverlay, 32768, 32767, 32768},
      {koJXBlendingModeHardLight, 49152, 16384, 40961},
      {koJXBlendingModeHardLight, 32768, 32767, 32767},
      {koJXBlendingModeSoftLight, 65535, 16384, 32768},
      {koJXBlendingModeColorDodge, 32768, 16384, 32769},
      {koJXBlendingModeColorDodge, 65535, 0, 0},
      {koJXBlendingModeColorBurn, 2, 65534, 32768},
      {koJXBlendingModeColorBurn, 0, 65535, 0},
      {koJXBlendingModeDodgedInvBurn, 0, 65535, 32767},
      {koJXBlendingModeDodgedInvBurn, 32768, 16384, 16384},
      {koJXBlendingModeDarkDodge, 1, 65535, 65535},
      {koJXBlendingModeBrightBurn, 65535, 1, 2},
      {koJXBlendingModeBurnInvDodged, 65535, 0, 32767},
      {koJXBlendingModeUnsharp, 10000, 30000, 50000},
  };
  for (const auto& [mode, front, back, expected] : cases) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    // One value fills the colour and its alpha, and below one value fills the back and its alpha.
    // A mono sample acts as its own alpha, so the mono and RGBA runs must agree.
    const koJXColor color = Codes(65535, front, front, front, front);
    EXPECT_EQ(Tint(Frame::FromRow(OXELUID_MONO_RAW_16, {back}), mode, color).Run().Row(), Samples(expected));
    EXPECT_EQ(Tint(Frame::FromRow(OXELUID_RGBA_RAW_64, {back, back, back, back}), mode, color).Run().Row(),
              Samples(expected, expected, expected, expected));
  }
}

TEST(ColorComposite, AMonoSampleIsItsOwnAlpha) {
  // Indexed by mode. The second entry is 200 * 100 / 255 = 78, where the sample 100 serves as the
  // back's alpha. The fifth is 122 + 50 = 172, two products rounded apart; their unrounded sum is
  // 171.4.
  const int expected[] = {250, 78, 122, 128, 172, 255};
  for (int mode = koJXBlendingModeOver; mode <= koJXBlendingModeAdd; ++mode) {
    Tint tint(Frame::FromRow(OXELUID_MONO_RAW_8, {100}), mode, Codes(255, 200, 7, 9, 128));
    // No channel is enabled, yet the single mono sample is still processed.
    tint.SetProcessingMode(0);
    EXPECT_EQ(tint.Run().Row(), Samples(expected[mode])) << "mode " << mode;
  }
}

TEST(ColorComposite, FloatSumsKeepTheirOrder) {
  const auto mono = [](int mode, const koJXColor& color, float back) {
    return Tint(Frame::FromRow(OXELUID_MONO_FLOAT, {back}), mode, color).Run().Sample(0, 0);
  };
  // The back value goes into alpha as well, to match the mono case, where the sample is its own
  // alpha.
  const auto rgba = [](int mode, const koJXColor& color, float back) {
    return Tint(Frame::FromRow(OXELUID_RGBA_FLOAT, {back, 0, 0, back}), mode, color).Run().Sample(0, 0);
  };
  // Mono subtracts one before it adds the back, so 1e-9 survives. RGBA adds first, and 1 + 1e-9 is
  // 1 in float, which leaves 0. Regrouping either sum changes these results.
  EXPECT_EQ(mono(koJXBlendingModeDarkAdd, kWhite, 1e-9f), 1e-9f);
  EXPECT_EQ(rgba(koJXBlendingModeDarkAdd, kWhite, 1e-9f), 0);
  EXPECT_EQ(mono(koJXBlendingModeSteepInterp, {0.5, 0, 0}, 1e-9f), 1e-9f);
  EXPECT_EQ(rgba(koJXBlendingModeSteepInterp, {0.5, 0, 0}, 1e-9f), 0);
  EXPECT_EQ(mono(koJXBlendingModeAtop, {0.7622801, 0, 0, 0.0021060533}, 0.44538718f), 0.783958972f);
  EXPECT_EQ(rgba(koJXBlendingModeAtop, {0.7622801, 0, 0, 0.0021060533}, 0.44538718f), 0.783958912f);
  // (F + B) - 2FB would lose 2^-24 in its first sum, and give 2^-23.
  EXPECT_EQ(rgba(koJXBlendingModeExclusion, kWhite, 1 - 0x1p-24f), 0x1p-24f);
}

TEST(ColorComposite, WholePixelModesInEightBits) {
  // Alpha comes from the colour, so 0.5 becomes 128. Lightness keeps the back's hue and
  // saturation: half of 255 times 1.6, 0.8 and 0.4 gives 204, 102 and 51. Chroma shifts each
  // channel by the difference of the lumas, 124 - 29 = 95, onto the colour, and blue stops at 255.
  const struct {
    koJXBlendingMode mode;
    koJXColor color;
    Samples expected;
  } cases[] = {
      {koJXBlendingModeLightness, {0, 0, 1, 0.5}, {204, 102, 51, 128}},
      {koJXBlendingModeColor, kBlue, {0, 0, 250, 255}},
      {koJXBlendingModeLuma, kBlack, {76, 0, 0, 255}},
      {koJXBlendingModeChroma, kBlue, {95, 95, 255, 255}},
      {koJXBlendingModeHue, kBlue, {50, 50, 200, 255}},
      {koJXBlendingModeSaturation, kRed, {250, 83, 0, 255}},
  };
  for (const auto& [mode, color, expected] : cases) {
    EXPECT_EQ(Tint(Rgba8({200, 100, 50, 255}), mode, color).Run().Row(), expected) << "mode " << mode;
  }
  // The 16-bit result swaps the back's largest and smallest values into blue's hue, and its alpha
  // of 1 gives way to the colour's full alpha.
  const Frame deep = Frame::FromRow(OXELUID_RGBA_RAW_64, {50000, 20000, 10000, 1});
  EXPECT_EQ(Tint(deep, koJXBlendingModeHue, kBlue).Run().Row(), Samples(10000, 10000, 50000, 65535));
}

TEST(ColorComposite, NonAdditiveMixesCompareRoundedLumas) {
  // Red has a luma of about 76 by the default weights and 54 by Rec. 709, while the green of 128
  // has 75 and 92. The winner thus changes with the model.
  const Frame green = Rgba8({0, 128, 0, 200, 255, 0, 0, 9});  // The second pixel ties with the colour.
  // The tied second pixel keeps the back's alpha of 9, so on equal lumas the back stays.
  const Samples front_wins(255, 0, 0, 255, 255, 0, 0, 9);
  for (const int model : {oxelColorModelYCC, oxelColorModelYCC709}) {
    Tint brighter(green, koJXBlendingModeNonAdd, kRed);
    Tint darker(green, koJXBlendingModeInvNonAdd, kRed);
    brighter.SetLumaColorModel(model);
    darker.SetLumaColorModel(model);
    EXPECT_EQ(brighter.Run().Row(), model == oxelColorModelYCC ? front_wins : green.Row());
    EXPECT_EQ(darker.Run().Row(), model == oxelColorModelYCC ? green.Row() : front_wins);
  }

  // The darkest pixel's luma does not wrap, and a luma of -0.114 rounds down to -1.
  const Frame negative = Frame::FromRow(OXELUID_RGBA_S2_14, {-32768, -32768, -32768, 5, 0, 0, -1, 5});
  // The transparent black colour is brighter than both pixels, so it replaces them whole,
  // including their alpha of 5.
  EXPECT_EQ(Tint(negative, koJXBlendingModeNonAdd, {0, 0, 0, 0}).Run(), negative.Blank());
}

TEST(ColorComposite, MixScalesTheColorAndOpacityBlendsTheResult) {
  const Frame back = Rgba8({200, 100, 50, 255});
  const auto run = [&](int mode, double mix, double opacity) {
    Tint tint(back, mode, kBlue);
    tint.SetMix(mix);
    tint.SetOpacity(opacity);
    // Alpha is disabled, so each row keeps the back's 255.
    tint.SetProcessingMode(koJXModeColor);
    return tint.Run().Row();
  };
  // A mix of 0 blackens the colour, and Multiply then gives black, not the back. An opacity of 0
  // gives the back, and 5 acts like 1. For Lightness a mix of 0.5 halves the colour's lightness
  // and gives 102 for red, whereas an opacity of 0.5 stops midway between 200 and 204.
  EXPECT_EQ(run(koJXBlendingModeMultiply, 0, 1), Samples(0, 0, 0, 255));
  EXPECT_EQ(run(koJXBlendingModeMultiply, 1, 0), back.Row());
  EXPECT_EQ(run(koJXBlendingModeMultiply, 1, 5), Samples(0, 0, 50, 255));
  EXPECT_EQ(run(koJXBlendingModeLightness, 0.5, 1), Samples(102, 51, 26, 255));
  EXPECT_EQ(run(koJXBlendingModeLightness, 1, 0.5), Samples(202, 101, 51, 255));
}

TEST(ColorComposite, TheMaskSeesASaturatedResult) {
  // The mask is zero up to column 255, half at 256 and full at 257, so the columns checked lie
  // around a multiple of 256.
  Frame mask(OXELUID_MONO_RAW_8, 258, 1);
  mask.SetPixel(256, 0, {128});
  mask.SetPixel(257, 0, {255});
  Tint tint(Frame::Solid(OXELUID_RGBA_RAW_32, 258, 1, {100, 100, 100, 100}), koJXBlendingModeInvSubtract,
            Codes(255, 200, 200, 0, 200));
  // Back minus front is -100 in red and alpha and is stored as 0 before the mask weighs it, so
  // half a mask gives 50; the raw -100 would have given about 0. Green has its channel switched
  // off and stays 100.
  tint.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
  tint.SetProcessingMode(koJXModeAllChannels & ~koJXModeChannel1);
  EXPECT_EQ(tint.Run().Crop({255, 0, 3, 1}).Row(), Samples(100, 100, 100, 100, 50, 100, 100, 50, 0, 100, 100, 0));
}

TEST(ColorComposite, OpacityFallsBackOnTheClampedBackAndTheMaskOnTheStoredOne) {
  // With an opacity of 0, the first pixel shows what opacity falls back on, and the second, where
  // the mask is zero, shows what the mask falls back on.
  const Frame mask = Frame::FromRow(OXELUID_MONO_S2_14, {16384, 0});
  const auto run = [&](const Frame& back, int clamp_alpha, int clamp_to_unit) {
    Tint tint(back, koJXBlendingModeAdd, kWhite);
    tint.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
    tint.SetOpacity(0);
    tint.SetClampAlphaWhenUsedAsOpacity(clamp_alpha);
    tint.SetClampToUnitRange(clamp_to_unit);
    const Frame& output = tint.Run();
    EXPECT_EQ(output.Pixel(1), back.Pixel(1));
    return output.Pixel(0);
  };
  const Frame rgba = Frame::Solid(OXELUID_RGBA_S2_14, 2, 1, {12288, -6, 0, 24576});
  EXPECT_EQ(run(rgba, 0, 0), Samples(12288, -6, 0, 24576));
  // An alpha of 24576 is 1.5, so clamping it to 16384 scales the colours by 2/3 as well: 12288
  // becomes 8192 and -6 becomes -4. The unit clamp in the next check limits each sample by itself
  // instead.
  EXPECT_EQ(run(rgba, 1, 0), Samples(8192, -4, 0, 16384));
  EXPECT_EQ(run(rgba, 0, 1), Samples(12288, 0, 0, 16384));
  const Frame mono = Frame::Solid(OXELUID_MONO_S2_14, 2, 1, {20000});
  EXPECT_EQ(run(mono, 0, 0), Samples(20000));
  EXPECT_EQ(run(mono, 1, 0), Samples(16384));
}

TEST(ColorComposite, ClampsTheColorsAlphaAndOnRequestTheResult) {
  // The colour's alpha of 2 is cut to 1 and its components are halved with it, giving 0.5 + 0.75 =
  // 1.25 in red. The sum itself may pass one until the unit clamp is turned on.
  Tint tint(Frame::FromRow(OXELUID_RGBA_FLOAT, {0.75, 0, 0, 0.5}), koJXBlendingModeAdd, {1, -1, 0, 2});
  EXPECT_EQ(tint.Run().Row(), Samples(1.25, -0.5, 0, 1.5));
  tint.SetClampToUnitRange(1);
  EXPECT_EQ(tint.Run().Row(), Samples(1, 0, 0, 1));
}

// ---- 4:2:2

TEST(ColorComposite, PairsWithoutAlpha) {
  // Samples are in the order of the format, and a missing alpha counts as opaque, so Out leaves
  // black, (128, 16, 128, 16). Blending works on distances from the black levels: white adds 219
  // to luma, so 20 becomes 239, and adds nothing to chroma. Half-transparent black pulls a chroma
  // of 200 to 164, halfway to 128.
  const struct {
    const _hmwUID& format;
    koJXBlendingMode mode;
    koJXColor color;
    Samples back;
    Samples expected;
  } cases[] = {
      {OXELUID_CbYCrY_16, koJXBlendingModeOver, kRed, {1, 2, 3, 4}, {90, 81, 240, 81}},
      {OXELUID_CbYCrY709_16_SF_TFF, koJXBlendingModeOver, kRed, {1, 2, 3, 4}, {102, 63, 240, 63}},
      {OXELUID_YCC_422_16, koJXBlendingModeOver, kRed, {1, 2, 3, 4}, {81, 90, 81, 240}},
      {OXELUID_CbYCrY_16, koJXBlendingModeOver, {0, 0, 0, 0.5}, {200, 100, 60, 235}, {164, 58, 94, 125}},
      {OXELUID_CbYCrY_16, koJXBlendingModeOver, {0, 0, 0, 1.004}, {200, 100, 60, 235}, {128, 16, 128, 16}},
      {OXELUID_CbYCrY_16, koJXBlendingModeOut, kRed, {1, 2, 3, 4}, {128, 16, 128, 16}},
      {OXELUID_CbYCrY_16, koJXBlendingModeAdd, kWhite, {120, 235, 130, 20}, {120, 255, 130, 239}},
      {OXELUID_CbYCrY_10_6, koJXBlendingModeAdd, kWhite, {9, 4112, 9, 60000}, {9, 60395, 9, 65535}},
      {OXELUID_CbYCrY_S2_14, koJXBlendingModeAdd, kWhite, {-9, 100, 9, 30000}, {-9, 16484, 9, 32767}},
      {OXELUID_CbYCrY_FLOAT, koJXBlendingModeXor, {1, 0, 0, 0.75}, {-0.5, 1, 0.5, 2}, {-0.125, 0.25, 0.125, 0.5}},
  };
  for (const auto& [format, mode, color, back, expected] : cases) {
    EXPECT_EQ(Tint(Frame::FromRows(format, {back, back}), mode, color).Run().Row(), expected)
        << FormatName(format) << ", mode " << mode;
  }
  // Red has a negative Cb, and a negative number times a coverage of zero is minus zero. The
  // output must hold plus zero.
  EXPECT_FALSE(std::signbit(Tint(Frame(OXELUID_CbYCrY_FLOAT, 2, 1), koJXBlendingModeOut, kRed).Run().Sample(0, 0)));
}

TEST(ColorComposite, OpacityOnPairsSeesUnlimitedColorAndSaturatedAlpha) {
  // Luma in the first pixel is 100 above black and the sum 319; half opacity gives 209.5 above
  // black, hence 226. Stopping the sum at 255 first would give a lower value. Alpha does stop at
  // 255 before it is mixed with 155, which gives 205.
  Tint tint(Frame::FromRow(OXELUID_CbYCrYA_24, {128, 116, 128, 16}, {155, 0}), koJXBlendingModeAdd, kWhite);
  tint.SetOpacity(0.5);
  EXPECT_EQ(tint.Run(), Frame::FromRow(OXELUID_CbYCrYA_24, {128, 226, 128, 126}, {205, 128}));
}

TEST(ColorComposite, TheOddPixelRepeatsItsNeighbor) {
  // The third pixel has no partner and takes the result of the second. Its own alpha of 7 would
  // have given 248, not 255.
  const Frame three = Frame::FromRow(OXELUID_CbYCrYA_24, {128, 16, 128, 235, 7, 7}, {255, 0, 7});
  EXPECT_EQ(Tint(three, koJXBlendingModeOut, kWhite).Run(),
            Frame::FromRow(OXELUID_CbYCrYA_24, {128, 16, 128, 235, 128, 235}, {0, 255, 255}));
  // A single pixel has no neighbour to repeat and comes out as transparent black.
  EXPECT_EQ(Tint(Frame::FromRow(OXELUID_CbYCrYA_24, {7, 7}, {7}), koJXBlendingModeOver, kWhite).Run().Pixel(0),
            Samples(128, 16, 0));
}

TEST(ColorComposite, ChromaTakesTheFilteredAlphaOnRequest) {
  Frame edge(OXELUID_CbYCrYA_24, 8, 1);
  edge.SetAlphaRow(0, {0, 0, 0, 0, 255, 255, 255, 255});
  Tint tint(edge, koJXBlendingModeIn, kRed);
  // The region begins exactly where alpha turns from 0 to 255, so unfiltered chroma sees only
  // opaque pixels.
  tint.SetROI({4, 0, 2, 1});
  EXPECT_EQ(tint.Run().Crop({0, 0, 2, 1}).Row(), Samples(90, 81, 240, 81));
  // The filter reaches left of the region, and gives 223.
  tint.SetDoFiltering(1);
  EXPECT_EQ(tint.Run().Crop({0, 0, 2, 1}).Row(), Samples(95, 81, 226, 81));
  // Shifted in place it reads a copy of the region and of the two columns either side that the filter reads, as they
  // were, and gives what the run onto another image gives. It read only the region, and gave (90, 81, 240, 81).
  tint.SetOutputOffset({2, 0});
  // Columns 4 to 7 are written to columns 2 to 5, which covers part of the source and the columns
  // that the filter reads to its left.
  tint.SetROI({4, 0, 4, 1});
  const Frame apart = tint.Run();
  tint.SetOutputImg(tint.input);
  tint.Run();
  EXPECT_EQ(tint.input.Crop({2, 0, 4, 1}), apart.Crop({2, 0, 4, 1}));
  EXPECT_EQ(tint.input.Crop({2, 0, 2, 1}).Row(), Samples(95, 81, 226, 81));
}

TEST(ColorComposite, AnIllegalAlphaRescalesItsSamplesButDisabledPlanesAreCopied) {
  // An alpha of 2 is cut to 1 and its samples are halved, 0.5 to 0.25, while the pixel with alpha
  // 0.5 stays as it is.
  const Frame back = Frame::FromRow(OXELUID_CbYCrYA_FLOAT, {0.5, 1, -0.5, 1}, {2, 0.5});
  Tint tint(back, koJXBlendingModeOver, {0, 0, 0, 0});
  tint.SetProcessingMode(koJXModeColor);
  EXPECT_TRUE(Near(tint.Run().Row(), {0.25, 0.5, -0.25, 1}, 1e-6));
  // With alpha disabled the stored 2 is copied, although the colour was computed from the clamped
  // value. With only alpha enabled, further down, the reverse holds: the colours are copied and
  // alpha becomes 1.
  EXPECT_EQ(tint.output.AlphaRow(), back.AlphaRow());
  tint.SetProcessingMode(koJXModeAlpha);
  EXPECT_EQ(tint.Run().Row(), back.Row());
  EXPECT_EQ(tint.output.AlphaRow(), Samples(1, 0.5));
}

TEST(ColorComposite, OverAndAddGiveTheSameWholeOrSplit) {
  const koJXColor color(0.4, 0.1, 0.3, 0.6);
  for (const int mode : {koJXBlendingModeOver, koJXBlendingModeAdd}) {
    Tint whole(Frame::Noise(OXELUID_CbYCrY709A_24, 16, 2), mode, color);
    Tint split(whole.input, mode, color);
    // The two objects differ only in this switch. An 8-bit alpha cannot exceed one, so there is
    // nothing to clamp and the results must match.
    split.SetClampAlphaWhenUsedAsOpacity(0);
    EXPECT_TRUE(SamePixels(split.Run(), whole.Run())) << "mode " << mode;
    // A run must leave the colour as the caller set it.
    EXPECT_EQ(split.GetColor(), color);
  }
}

/// The colour composite refuses in Execute each 4:2:2 placement that Verify refuses for cutting pairs, with its code
/// and before it writes, and keeps whole the pairs of the others.
TEST(ColorComposite, ExecuteRefusesThePlacementsThatCutPairsAsVerifyDoes) {
  const PairSweep sweep = ExpectOneInputKeepsThePairsThatVerifyKeeps<koJXColorCompImg>();
  // Guards against a sweep that passes because it accepted no placement at all.
  EXPECT_GT(sweep.accepted, 0);
  EXPECT_GT(sweep.refused, sweep.accepted);
}

}  // namespace
}  // namespace jxtest
