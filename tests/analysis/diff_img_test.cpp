/*
 * Checks an effect that shows the difference of two images as a picture around a mid level, where
 * RGBA and 4:2:2 formats follow different arithmetic. The table tests build both inputs from small
 * rows, set the multiplier or swap on the run object, and compare the output of VerifyAndRun with
 * numbers worked out by hand. Settings stay on that object between runs, so later steps of a test
 * build on earlier ones. The Execute tests call that stage directly, to pin what it refuses or
 * leaves alone by itself.
 */
#include "jx/analysis/diff_img.h"

#include <algorithm>
#include <cmath>

#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/pairs_422.h"
#include "support/runs.h"

namespace jxtest {
namespace {

using Diff = TwoInputRun<koJXDiffImg>;

TEST(DiffImg, KeepsTheContractOnSixteenFormats) {
  EXPECT_EQ(AcceptedFormats<koJXDiffImg>().size(), 16u);
  EXPECT_TRUE(KeepsContract<koJXDiffImg>([](koJXDiffImg& diff) { diff.SetMultiplier(1.5f); }, {.in_place = true}));
}

// Integer formats give mid + trunc(multiplier / 2 * (a - b)), clamped to 0..255 around 128 or to
// 0..16384 around 8192; float does the same around 0.5 without truncating. For 200 and 100 with
// multiplier 3 that is 128 + 150 = 278, clamped to 255. Swapping negates the difference: 128 - 50
// = 78.
TEST(DiffImg, RgbaTruncatesAroundTheMidLevel) {
  const struct {
    _hmwUID format;
    double a, b;
    float multiplier;
    int swap;
    double expected;
  } cases[] = {
      {OXELUID_RGBA_RAW_32, 10, 250, 1, 0, 8},
      {OXELUID_RGBA_RAW_32, 200, 100, 1, 0, 178},
      {OXELUID_RGBA_RAW_32, 200, 100, 3, 0, 255},
      {OXELUID_RGBA_RAW_32, 200, 100, 1, 1, 78},
      {OXELUID_RGBA_RAW_32, 100, 101, 1, 0, 128},
      {OXELUID_RGBA_RAW_32, 7, 200, 0, 0, 128},
      {OXELUID_RGBA_RAW_32, 0, 255, -1, 0, 255},
      {OXELUID_BGRA_RAW_32_VIDEO, 200, 100, 1, 0, 178},
      {OXELUID_RGBA_S2_14, 100, 100, 1, 0, 8192},
      {OXELUID_RGBA_S2_14, 16384, 0, 1, 0, 16384},
      {OXELUID_RGBA_S2_14, 3, 0, 1, 0, 8193},
      {OXELUID_RGBA_S2_14, -3, 0, 1, 0, 8191},
      {OXELUID_RGBA_FLOAT, 0.25, 0.25, 1, 0, 0.5},
      {OXELUID_RGBA_FLOAT, 0.75, 0.25, 1, 0, 0.75},
      {OXELUID_RGBA_FLOAT, 0, 1, 3, 0, 0},
      // A product beyond 32 bits still clamps to the ends.
      {OXELUID_RGBA_RAW_32, 200, 100, 1e10f, 0, 255},
      {OXELUID_RGBA_RAW_32, 100, 200, 1e10f, 0, 0},
      {OXELUID_RGBA_S2_14, 200, 100, 1e10f, 0, 16384},
      {OXELUID_RGBA_S2_14, 100, 200, 1e10f, 0, 0},
  };
  for (const auto& [format, a, b, multiplier, swap, expected] : cases) {
    Diff diff(FlatRow(format, 3, a), FlatRow(format, 3, b));
    diff.SetMultiplier(multiplier);
    diff.SetSwapImages(swap);
    // The whole row is compared, so alpha has to follow the same formula as the colour channels
    // here.
    EXPECT_EQ(diff.VerifyAndRun(), FlatRow(format, 3, expected)) << a << " " << b << " " << multiplier;
  }
}

TEST(DiffImg, EightBitRowsMatchTheTruncatedProductForEveryMultiplier) {
  // Multipliers whose half is a small fraction of a power of two take the SSE2 rows; the others the table.
  const Frame a = Frame::Noise(OXELUID_RGBA_RAW_32, 37, 5, 1), b = Frame::Noise(OXELUID_RGBA_RAW_32, 37, 5, 2);
  for (const float multiplier : {1.0f, 2.0f, -3.0f, 0.25f, 1.5f, 0.001f, 200.0f, 256.0f, 258.0f, -1e-9f}) {
    Diff diff(a, b);
    diff.SetMultiplier(multiplier);
    const Frame& out = diff.VerifyAndRun();
    // Every float is exact as a double and halving it loses nothing here, so the reference adds no
    // rounding of its own to the multiplier.
    const double half = double{multiplier} * 0.5;
    bool same = true;
    for (int y = 0; y < 5 && same; ++y) {
      for (int x = 0; x < 37 && same; ++x) {
        for (int c = 0; c < 4; ++c) {
          // Truncation must come before 128 is added, because it goes toward zero: a product of
          // -0.5 becomes 0 and the sample 128, while truncating the sum 127.5 would give 127.
          const double expected =
              std::clamp(std::trunc(half * (a.Pixel(x, y)[c] - b.Pixel(x, y)[c])) + 128, 0.0, 255.0);
          same = same && out.Pixel(x, y)[c] == expected;
        }
      }
    }
    EXPECT_TRUE(same) << multiplier;
  }
}

TEST(DiffImg, TheMaskAndTheChannelsKeepThePassThroughPixel) {
  // v = 255 for every sample; the pass-through pixel is A's, or B's with B dominant.
  Diff diff(FlatRow(OXELUID_RGBA_RAW_32, 4, 255), FlatRow(OXELUID_RGBA_RAW_32, 4, 0));
  // Half of 2 is 1, so each sample is 255 - 0 + 128 = 383, clamped to 255.
  diff.SetMultiplier(2);
  EXPECT_EQ(diff.Through(Frame::FromRow(OXELUID_MONO_RAW_8, {0, 1, 128, 255})).Row(),
            Samples(255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255));
  // B's samples are 0, so blending from B toward 255 by a mask value m gives 255 * m / 255 = m,
  // and the row repeats the mask.
  diff.SetDominantInput(diff.b);
  EXPECT_EQ(diff.Through(Frame::FromRow(OXELUID_MONO_RAW_8, {0, 1, 128, 255})).Row(),
            Samples(0, 0, 0, 0, 1, 1, 1, 1, 128, 128, 128, 128, 255, 255, 255, 255));
  diff.SetProcessingMode(koJXModeColor);
  // The swapped colour is 0 - 255 + 128, clamped to 0. Alpha is left out in colour mode and comes
  // from the pass-through pixel: 255 is A's alpha although B is still set as dominant, so swapping
  // exchanges the pass-through image as well.
  diff.SetSwapImages(1);
  EXPECT_EQ(diff.Through(FlatRow(OXELUID_MONO_RAW_8, 4, 255)).Pixel(0), Samples(0, 0, 0, 255));
}

// These formats round halves away from zero instead of truncating. In 8 bits chroma is centred on
// 128 and luma on 125.5: equal inputs give luma 126, and a difference of -1 gives 125.5 - 0.5 =
// 125 but chroma 127.5, hence 128. In 2.14 chroma is centred on 0, so -3 gives -1.5, hence -2.
TEST(DiffImg, PairsRoundAroundTheirOwnLevels) {
  const struct {
    _hmwUID format;
    Samples a, b, expected;
  } cases[] = {
      {OXELUID_CbYCrY_16, {9, 9, 9, 9}, {9, 9, 9, 9}, {128, 126, 128, 126}},
      {OXELUID_CbYCrY_16, {100, 100, 100, 100}, {101, 101, 101, 101}, {128, 125, 128, 125}},
      {OXELUID_CbYCrY_16, {255, 255, 0, 0}, {0, 0, 255, 255}, {255, 253, 1, 0}},
      {OXELUID_CbYCrY_S2_14, {5, 5, 5, 5}, {5, 5, 5, 5}, {0, 8192, 0, 8192}},
      {OXELUID_CbYCrY_S2_14, {3, 3, -3, -3}, {0, 0, 0, 0}, {2, 8194, -2, 8191}},
      {OXELUID_CbYCrY709_FLOAT, {0.25, 0.25, 0, 0}, {0.25, 0.25, 0.5, 0.5}, {0, 0.5, -0.25, 0.25}},
  };
  for (const auto& [format, a, b, expected] : cases) {
    Diff diff(Frame::FromRow(format, a), Frame::FromRow(format, b));
    EXPECT_EQ(diff.VerifyAndRun().Row(), expected);
  }
}

TEST(DiffImg, AlphaPlanesKeepThePassThroughAlpha) {
  const Frame a = Frame::FromRow(OXELUID_CbYCrYA_24, {9, 9, 9, 9}, {10, 20});
  const Frame b = Frame::FromRow(OXELUID_CbYCrYA_24, {9, 9, 9, 9}, {30, 40});
  Diff diff(a, b);
  EXPECT_EQ(diff.VerifyAndRun(), Frame::FromRow(OXELUID_CbYCrYA_24, {128, 126, 128, 126}, {10, 20}));
  // The alpha plane takes no part in the difference; it is copied from whichever input is
  // dominant.
  diff.SetDominantInput(diff.b);
  EXPECT_EQ(diff.VerifyAndRun().AlphaRow(), Samples(30, 40));
}

TEST(DiffImg, RefusesOtherFormats) {
  Diff diff(FlatRow(OXELUID_BGRA_RAW_32, 2, 0), FlatRow(OXELUID_BGRA_RAW_32, 2, 0));
  EXPECT_EQ(VerifyError(diff), oxelErrFormatNotSupported);
  Diff mixed(FlatRow(OXELUID_RGBA_RAW_32, 2, 0), FlatRow(OXELUID_RGBA_S2_14, 2, 0));
  EXPECT_EQ(VerifyError(mixed), oxelErrFormatsDiffer);
}

TEST(DiffImg, ExecuteGivesAReasonForAnRgbFormatWithoutAKernel) {
  const Frame before = Frame::Noise(OXELUID_RGBA_RAW_64, 5, 2);
  Diff diff(before, Frame::Noise(OXELUID_RGBA_RAW_64, 5, 2, 3));
  diff.output = before;
  Connect(diff, diff.a, diff.b, diff.output);
  EXPECT_EQ(ExecuteError(diff), oxelErrFormatNotSupported);
}

// Unlike the RGB format without a kernel, this one reports no error and yet writes nothing, so a
// caller can't tell from the code that no difference was made.
TEST(DiffImg, ExecuteLeavesAPackedMonoImageAlone) {
  const Frame before = Frame::Noise(OXELUID_MONO_10LE, 67, 3);
  Diff diff(Frame::Noise(OXELUID_MONO_10LE, 67, 3, 2), Frame::Noise(OXELUID_MONO_10LE, 67, 3, 3));
  diff.output = before;
  Connect(diff, diff.a, diff.b, diff.output);
  EXPECT_EQ(ExecuteError(diff), oxelErrNone);
  EXPECT_EQ(diff.output, before);
  EXPECT_TRUE(diff.output.PaddingIsIntact());
}

/// On 4:2:2 the difference pairs a region's pixels from its first column and reads each input's chroma sample where the
/// output has its own: Execute refuses each placement that Verify refuses for cutting pairs, with its code and before
/// it writes, and keeps whole the pairs of each one that it takes.
TEST(DiffImg, ExecuteRefusesThePlacementsThatCutPairsAsVerifyDoes) {
  const PairSweep sweep = ExpectExecuteKeepsThePairsThatVerifyKeeps<koJXDiffImg>(
      {OXELUID_CbYCrY_16, OXELUID_CbYCrYA_S2_14, OXELUID_CbYCrY709_FLOAT}, [](koJXDiffImg&) {});
  // Without an accepted placement the sweep would never have checked that pairs stay whole.
  EXPECT_GT(sweep.accepted, 0);
  EXPECT_GT(sweep.refused, sweep.accepted);
}

}  // namespace
}  // namespace jxtest
