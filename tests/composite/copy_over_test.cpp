/*
 * Tests the copy over, which lays a front image on a back one, by channel and through an optional
 * mask. Several tests use a helper that holds both inputs and the output and runs plain or through
 * a mask; those that need other settings or a refusal code drive the processor directly. Flat or
 * tiny rows are checked against samples worked out by hand, and noise frames against a second run.
 */
#include "jx/composite/copy_over.h"

#include <algorithm>
#include <optional>

#include "support/effect_contract.h"
#include "support/pairs_422.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using CopyOver = TwoInputRun<koJXCopyOverImg>;

TEST(CopyOver, KeepsTheContract) { EXPECT_TRUE(KeepsContract<koJXCopyOverImg>({.in_place = true})); }

TEST(CopyOver, VerifiesTwentyThreeFormats) { EXPECT_EQ(SupportedFormats<koJXCopyOverImg>().size(), 23u); }

// In place on YCbCr, a mode of some of the colour channels writes them all, the channel that masks among them, so
// that rows masked from three lines on read weights that other rows may have written. Every concurrency gives the
// bytes of one thread.
TEST(CopyOver, AnOutputThatMasksItselfFromLinesAwayByAColourChannelGivesOneThreadsBytes) {
  for (const _hmwUID& format : {OXELUID_CbYCrY_S2_14, OXELUID_CbYCrY_16}) {
    for (const int from : {3, -3}) {
      // Keeps the bytes of the first run, so concurrency 1 must stay first in the list.
      std::optional<Frame> expected;
      for (const unsigned concurrency : {1u, 4u, 0u}) {
        SCOPED_TRACE(testing::Message() << FormatName(format) << ", from " << from << ", concurrency " << concurrency);
        // Made anew for each concurrency, since the run writes over it; the fixed seed gives each
        // run the same start.
        Frame back = Frame::Noise(format, 24, 200, 1);
        const Frame front = Frame::Noise(format, 24, 200, 2);
        koJXCopyOverImg copy;
        Connect(copy, back, front, back);
        copy.SetMask({0, -from, 24, 200}, back, koJXImageChannel1);
        copy.SetROI({0, std::max(-from, 0), 24, 197});
        copy.SetOutputOffset(copy.GetROI().offset);
        copy.SetProcessingMode(koJXModeChannel0 | koJXModeChannel2);
        copy.SetProcessingConcurrency(concurrency);
        ASSERT_EQ(copy.Execute(), oxelSuccess);
        if (!expected) {
          expected = back;
        } else {
          EXPECT_TRUE(SameBytes(back, *expected));
        }
      }
    }
  }
}

// The back is 0, so each result is the front scaled by the mask. In 8 bits 152 * 229 / 255 is
// 136.502, which gives 136 in the block and 137 in the tail. In S2.14, where 16384 is one, 101 *
// 8192 / 16384 is 50.5, which gives 50 and 51. In 16 bits 40000 * 32768 / 65535 is 20000.3, and
// both give 20000. The float mask of 1.5 counts as 1, so 0.5 stays 0.5.
TEST(CopyOver, BlocksAndTailRoundDifferently) {
  const struct {
    _hmwUID format, mask_format;
    int block;
    double front, mask, in_block, in_tail;
  } cases[] = {
      {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8, 8, 152, 229, 136, 137},
      {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_32, 8, 152, 229, 136, 137},
      {OXELUID_BGRA_RAW_32, OXELUID_MONO_RAW_8, 8, 152, 229, 136, 137},
      {OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_8, 16, 152, 229, 136, 137},
      {OXELUID_MONO_RAW_8, OXELUID_RGBA_RAW_32, 16, 152, 229, 137, 137},
      {OXELUID_CbYCrY_16, OXELUID_MONO_RAW_8, 8, 152, 229, 136, 137},
      {OXELUID_RGBA_S2_14, OXELUID_RGBA_S2_14, 4, 101, 8192, 50, 51},
      {OXELUID_MONO_S2_14, OXELUID_MONO_S2_14, 8, 101, 8192, 50, 51},
      {OXELUID_CbYCrY_S2_14, OXELUID_MONO_S2_14, 8, 101, 8192, 50, 51},
      {OXELUID_RGBA_FLOAT, OXELUID_MONO_FLOAT, 4, 0.5, 1.5, 0.5, 0.5},
      {OXELUID_RGBA_RAW_64, OXELUID_MONO_RAW_16, 4, 40000, 32768, 20000, 20000},
      {OXELUID_MONO_RAW_16, OXELUID_MONO_RAW_16, 8, 40000, 32768, 20000, 20000},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(FormatName(test.format) + " through " + FormatName(test.mask_format));
    // A second block falls two pixels short: a block of 8 gives 14 columns, where column 7 ends
    // the block and column 8 starts the tail. The width stays even, so YCbCr pairs are whole.
    const int width = 2 * test.block - 2;
    const Frame back = FlatRow(test.format, width, 0), front = FlatRow(test.format, width, test.front);
    const Frame mask = FlatRow(test.mask_format, width, test.mask);
    CopyOver copy(back, front);
    copy.Through(mask, mask.SamplesPerPixel() == 4 ? koJXImageChannelAlpha : koJXImageChannelMono);
    EXPECT_EQ(copy.output.Sample(test.block - 1, 0), test.in_block);
    EXPECT_EQ(copy.output.Sample(test.block, 0), test.in_tail);
  }
}

TEST(CopyOver, BlocksGiveEachSampleTheMaskOfTheScalarPath) {
  const struct {
    _hmwUID format, mask_format;
    koJXImageChannel channel;
  } cases[] = {
      {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8, koJXImageChannelMono},
      {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_32, koJXImageChannelAlpha},
      {OXELUID_RGBA_S2_14, OXELUID_RGBA_S2_14, koJXImageChannel1},
      {OXELUID_CbYCrYA_24, OXELUID_CbYCrYA_24, koJXImageChannelLuma},
      {OXELUID_YCC_422_16, OXELUID_CbYCrYA_24, koJXImageChannelAlpha},
      {OXELUID_CbYCrYA_S2_14, OXELUID_CbYCrY_S2_14, koJXImageChannelLuma},
      {OXELUID_CbYCrYA_FLOAT, OXELUID_CbYCrY_FLOAT, koJXImageChannelLuma},
  };
  for (const auto& [format, mask_format, channel] : cases) {
    SCOPED_TRACE(FormatName(format) + " through " + FormatName(mask_format));
    const Frame back = Frame::Noise(format, 32, 3, 1), front = Frame::Noise(format, 32, 3, 2);
    const Frame mask = Frame::Noise(mask_format, 32, 3, 3, NoiseRange::kWide);
    // RGB formats leave out channel 1, so they also test writing only part of a pixel.
    const unsigned mode = koJXModeAllChannels & ~(oxelIsFormatRGB(format) ? koJXModeChannel1 : 0u);
    CopyOver vector(back, front, mode);
    const ScalarPathGuard guard;
    CopyOver scalar(back, front, mode);
    EXPECT_TRUE(
        SamePixels(vector.Through(mask, channel), scalar.Through(mask, channel), oxelIsFormatFloat(format) ? 1e-6 : 1));
  }
}

TEST(CopyOver, LumaMaskGovernsPairsAndTheOddPixelRepeats) {
  const Frame back = Frame::FromRow(OXELUID_CbYCrY_16, {1, 2, 3, 4, 5, 6});
  const Frame front = Frame::FromRow(OXELUID_CbYCrY_16, {11, 12, 13, 14, 15, 16});
  const Frame mask = Frame::FromRow(OXELUID_CbYCrY_16, {128, 16, 128, 235, 128, 235});
  // Luma 16 weighs 0 and 235 weighs fully. The first pixel's 16 keeps its luma 2 and the pair's
  // chroma 1 and 3 from the back, while the second takes luma 14 from the front. The third ignores
  // its own mask of 235 and repeats 1 and 14.
  EXPECT_EQ(CopyOver(back, front).Through(mask, koJXImageChannelLuma).Row(), Samples(1, 2, 3, 14, 1, 14));
  // Without a mask the odd pixel is not repeated: it gets the front's own 15 and 16.
  EXPECT_EQ(CopyOver(back, front).Run(), front);

  // A lone pixel has none before it to repeat, so it comes out as 128 and 16, not as the 1 and 2
  // that both inputs hold.
  const Frame lone = back.Crop({0, 0, 1, 1}), lone_mask(OXELUID_MONO_RAW_8, 1, 1);
  EXPECT_EQ(CopyOver(lone, lone).Through(lone_mask).Row(), Samples(128, 16));
}

TEST(CopyOver, ChannelBitsAndTheDominantInput) {
  const Frame back = Frame::FromRow(OXELUID_RGBA_RAW_32, {1, 2, 3, 4});
  const Frame front = Frame::FromRow(OXELUID_RGBA_RAW_32, {11, 12, 13, 14});
  EXPECT_EQ(CopyOver(back, front, koJXModeColor).Run().Row(), Samples(11, 12, 13, 4));
  EXPECT_EQ(CopyOver(back, front, 0).Run(), back);

  const Frame empty_mask(OXELUID_MONO_RAW_8, 1, 1);
  CopyOver onto_front(back, front);
  // With the front as the dominant input, the pixel that the mask leaves out shows the front
  // instead of the back.
  onto_front.SetDominantInput(onto_front.b);
  EXPECT_EQ(onto_front.Through(empty_mask), front);
}

TEST(CopyOver, RefusesToMixALayoutThatItCannotWalk) {
  const Frame rgb(OXELUID_RGB_RAW_24, 8, 1), mask(OXELUID_MONO_RAW_8, 8, 1);
  CopyOver copy(rgb, rgb);
  copy.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
  // No Verify comes first, so Execute has to find the unsupported layout by itself.
  EXPECT_EQ(ExecuteError(copy), oxelErrFormatNotSupported);
}

/// The copy over pairs a region's pixels from its first column, with the pair's mask that of its first pixel, and reads
/// each input's chroma sample where the output has its own: Execute refuses each placement that Verify refuses for
/// cutting pairs, with its code and before it writes, and keeps whole the pairs of each one that it takes.
TEST(CopyOver, ExecuteRefusesThePlacementsThatCutPairsAsVerifyDoes) {
  const PairSweep sweep = ExpectExecuteKeepsThePairsThatVerifyKeeps<koJXCopyOverImg>(
      {OXELUID_CbYCrY_16, OXELUID_CbYCrY709A_24, OXELUID_CbYCrY_S2_14, OXELUID_CbYCrYA_FLOAT}, [](koJXCopyOverImg&) {});
  // Keeps the sweep from passing on nothing: at least one placement is accepted, and so at least
  // two are refused.
  EXPECT_GT(sweep.accepted, 0);
  EXPECT_GT(sweep.refused, sweep.accepted);
}

}  // namespace
}  // namespace jxtest
