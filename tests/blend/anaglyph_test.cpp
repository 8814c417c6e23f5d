/*
 * Checks the joining of two views into one picture, where some colour channels come from the first
 * view and the rest from the second. RGB rows show which view feeds which channel, and 4:2:2 rows
 * show that the views are turned to RGB, combined and turned back. The other tests cover masks,
 * swapped inputs, an unknown mode and placements that would split a chroma pair.
 */
#include "jx/blend/anaglyph.h"

#include "support/accepted_formats.h"
#include "support/pairs_422.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using Anaglyph = TwoInputRun<koJXAnaglyphImg>;

TEST(Anaglyph, KeepsTheContractOnSixteenFormats) {
  EXPECT_EQ(AcceptedFormats<koJXAnaglyphImg>().size(), 16u);
  const auto set_up = [](koJXAnaglyphImg& anaglyph) {
    anaglyph.SetAnaglyphMode(koJXAnaglyphAmberBlue);
    anaglyph.SetProcessingMode(koJXModeAllChannels);
  };
  EXPECT_TRUE(KeepsContract<koJXAnaglyphImg>(set_up, {.noise = NoiseRange::kWide, .in_place = true}));
}

TEST(Anaglyph, RefusesAnUnknownMode) {
  Anaglyph anaglyph(FlatRow(OXELUID_RGBA_RAW_32, 1, 0), FlatRow(OXELUID_RGBA_RAW_32, 1, 0));
  anaglyph.SetAnaglyphMode(koJXAnaglyphMode(3));
  EXPECT_EQ(VerifyError(anaglyph), oxelErrInvalidMode);
  EXPECT_EQ(ExecuteError(anaglyph), oxelErrInvalidMode);
}

// Red-cyan takes red from the first view and the rest from the second, by colour and not by
// position: in BGRA the third sample is the one from the first view. Mono views are reduced to
// luma first, so pure red gives 255 * 0.299 = 76 and pure green 255 * 0.587 = 150. Amber-blue
// keeps the first view's red and green even then, and mixes only blue, with other weights: 80,
// where those of luma would give 124. Alpha comes out opaque whatever the inputs hold.
TEST(Anaglyph, CombinesRgbViews) {
  const struct {
    _hmwUID format;
    koJXAnaglyphMode mode;
    bool mono;
    Samples first, second, result;
  } cases[] = {
      {OXELUID_RGBA_RAW_32, koJXAnaglyphRedCyan, false, {1, 2, 3, 4}, {5, 6, 7, 8}, {1, 6, 7, 255}},
      {OXELUID_BGRA_RAW_32_VIDEO, koJXAnaglyphRedCyan, false, {1, 2, 3, 4}, {5, 6, 7, 8}, {5, 6, 3, 255}},
      {OXELUID_RGBA_FLOAT, koJXAnaglyphGreenMagenta, false, {1, 2, 3, 4}, {5, 6, 7, 8}, {5, 2, 7, 1}},
      {OXELUID_RGBA_RAW_32, koJXAnaglyphRedCyan, true, {255, 0, 0, 0}, {0, 255, 0, 0}, {76, 150, 150, 255}},
      {OXELUID_RGBA_S2_14, koJXAnaglyphGreenMagenta, true, {-255, 0, 0, 0}, {0, 0, 1000, 0}, {114, -76, 114, 16384}},
      {OXELUID_RGBA_RAW_32, koJXAnaglyphAmberBlue, true, {1, 2, 3, 4}, {200, 100, 50, 0}, {1, 2, 80, 255}},
  };
  for (const auto& [format, mode, mono, first, second, result] : cases) {
    Anaglyph anaglyph(Frame::FromRow(format, first), Frame::FromRow(format, second));
    anaglyph.SetAnaglyphMode(mode);
    anaglyph.SetMonoImages(mono);
    EXPECT_EQ(anaglyph.Run().Row(), result);
  }
}

TEST(Anaglyph, TheBackgroundFollowsTheSwap) {
  Anaglyph anaglyph(FlatRow(OXELUID_RGBA_RAW_32, 3, 0), FlatRow(OXELUID_RGBA_RAW_32, 3, 255), koJXModeColor);
  // The swap makes the white frame the first view and also the background. Where the mask is 0 the
  // result is therefore white, and at 128 green and blue are 255 * 127 / 255 = 127.
  anaglyph.SetSwapImages(1);
  EXPECT_EQ(anaglyph.Through(Frame::FromRow(OXELUID_MONO_RAW_8, {0, 128, 255})).Row(),
            Samples(255, 255, 255, 255, 255, 127, 127, 255, 255, 0, 0, 255));
}

// White and black make pure red, whose chroma the black pixel beside it shares. The odd pixel is left alone.
TEST(Anaglyph, CombinesYccViewsAsRgb) {
  const struct {
    _hmwUID format;
    double chroma, black, white, opaque;
    Samples red;
  } cases[] = {{OXELUID_CbYCrYA_24, 128, 16, 235, 255, {90, 81, 240}},
               {OXELUID_CbYCrY709A_24, 128, 16, 235, 255, {102, 63, 240}},
               {OXELUID_CbYCrYA_S2_14, 0, 0, 16384, 16384, {-2764, 4898, 8192}},  // Weights have 13 bits.
               {OXELUID_CbYCrYA_FLOAT, 0, 0, 1, 1, {-0.16874, 0.299, 0.5}}};
  for (const auto& [format, chroma, black, white, opaque, red] : cases) {
    // Both views have an alpha of 0, so the opaque alpha expected below can't have been copied
    // from them.
    const Frame first = Frame::Solid(format, 3, 1, {chroma, white, chroma, black, 0});
    const Frame second = Frame::Solid(format, 3, 1, {chroma, black, chroma, black, 0});
    EXPECT_EQ(Anaglyph(first, second).Run(),
              Frame::FromRow(format, {red[0], red[1], red[2], black, 0, 0}, {opaque, opaque, opaque}));
  }
}

TEST(Anaglyph, OddPixelsTakeMidwayChromaAndLevelsAreLimited) {
  const Frame first = Frame::FromRow(OXELUID_CbYCrY_FLOAT, {0, 0, 0, 0, 0, 9, 0.5, 0});
  const Frame result = Anaglyph(first, first.Blank()).Run();
  const double luma_per_cr = 1.402 * 0.299;
  EXPECT_TRUE(Near(result.Row(), {0, 0, 0, 0.25 * luma_per_cr, -0.5, 1, 0.5, 0.5 * luma_per_cr}, 1e-6));
}

/// The anaglyph combines each pair of both views as colour, and reads each input's chroma sample where the output has
/// its own: Execute refuses each placement that Verify refuses for cutting pairs, with its code and before it writes,
/// and keeps whole the pairs of each one that it takes.
TEST(Anaglyph, ExecuteRefusesThePlacementsThatCutPairsAsVerifyDoes) {
  const PairSweep sweep = ExpectExecuteKeepsThePairsThatVerifyKeeps<koJXAnaglyphImg>(
      {OXELUID_CbYCrY_16, OXELUID_CbYCrYA_S2_14, OXELUID_CbYCrY709_FLOAT}, [](koJXAnaglyphImg&) {});
  EXPECT_GT(sweep.accepted, 0);
  EXPECT_GT(sweep.refused, sweep.accepted);
}

}  // namespace
}  // namespace jxtest
