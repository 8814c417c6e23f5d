/*
 * Checks the dissolve of two images, a * (1 - alpha) + b * alpha, with and without a mask that
 * fades the result back to the dominant input. Most rows are a little longer than a multiple of
 * the SIMD block, because blocks and the pixels left after them may round differently, and the
 * tests pin both results. Dissolve connects two frames and an alpha, Run gives the plain result
 * and Through the masked one. The later tests compare AVX2 with SSE2 byte for byte, and the
 * refusals of Execute with those of Verify.
 */
#include "jx/blend/blend.h"

#include <cmath>
#include <memory>
#include <vector>

#include "jx/base/cpu_support.h"
#include "jx/blend/adjust_premultiply.h"
#include "jx/blend/anaglyph.h"
#include "jx/blend/checkerboard.h"
#include "support/accepted_formats.h"
#include "support/formats.h"
#include "support/pairs_422.h"
#include "support/refusal_codes.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

// Sets the alpha on construction because a new blend holds one that Verify refuses. All channels
// are enabled unless the test gives a mode.
struct Dissolve : TwoInputRun<koJXBlendImg> {
  Dissolve(double alpha, const Frame& a, const Frame& b, unsigned mode = koJXModeAllChannels)
      : TwoInputRun(a, b, mode) {
    SetAlpha(alpha);
  }
};

// A valid weight away from both ends, for tests that need the blend to be accepted but don't look
// at the amount.
void SetSomeAlpha(koJXBlendImg& blend) { blend.SetAlpha(0.3); }

TEST(Blend, KeepsTheContract) {
  const auto set_up = [](koJXBlendImg& blend) {
    blend.SetAlpha(0.3);
    blend.SetProcessingMode(koJXModeAllChannels);
  };
  EXPECT_TRUE(KeepsContract<koJXBlendImg>(set_up, {.in_place = true}));
}

TEST(Blend, VerifiesItsParameters) {
  // The valid alpha is set before `change` runs, so the number of formats accepted depends on the
  // changed setting alone.
  const auto accepted = [](auto change) {
    return AcceptedFormats<koJXBlendImg>([&](koJXBlendImg& blend) { SetSomeAlpha(blend), change(blend); }).size();
  };
  EXPECT_EQ(accepted([](auto&) {}), 37u);
  // Inverting the mask and the 1 to 254 luma range each narrow the accepted formats, even though
  // no mask is connected here.
  EXPECT_EQ(accepted([](auto& blend) { blend.SetInvertMask(1); }), 4u);
  EXPECT_EQ(accepted([](auto& blend) { blend.SetLumaDV_1_254(1); }), 2u);

  const Frame bgra = FlatRow(OXELUID_BGRA_RAW_32, 1, 0);
  // The untouched default counts as out of range, so forgetting SetAlpha is an error and not a
  // silent copy of one input. NaN compares false with both limits, so a check written as "below 0
  // or above 1" would let it through.
  for (const double alpha : {koJXBlendImg().GetAlpha(), 1.01, double(NAN)}) {
    Dissolve blend(alpha, bgra, bgra);
    EXPECT_EQ(VerifyError(blend), oxelErrMixOutOfRange);
  }
  // The alpha of 1 is valid, so the only thing left to report is the mode that enables a single
  // channel, and that is a warning.
  Dissolve partial(1, bgra, bgra, koJXModeChannel0);
  EXPECT_EQ(VerifyError(partial), oxelWarnPartialChannelMask);
}

TEST(Blend, EndsAndAnEmptyMaskGiveAnInputExactly) {
  for (const _hmwUID& format : AcceptedFormats<koJXBlendImg>(SetSomeAlpha)) {
    SCOPED_TRACE(FormatName(format));
    const Frame a = Frame::Noise(format, 22, 2, 1, NoiseRange::kWide), b = Frame::Noise(format, 22, 2, 2);
    // Integer formats must return the input bit for bit at both ends. Float formats get a small
    // tolerance where the result is b, but must still match a exactly.
    const double tolerance = oxelIsFormatFloat(format) ? 1e-6 : 0;
    EXPECT_TRUE(SamePixels(Dissolve(0, a, b).Run(), a));
    EXPECT_TRUE(SamePixels(Dissolve(1, a, b).Run(), b, tolerance));

    // The mask is left as constructed, with nothing painted into it, so the result must be the
    // dominant input whatever the alpha: first a, then b once it is made dominant.
    const Frame nothing(MaskFormatFor(format), 22, 2);
    Dissolve masked(0.6, a, b);
    EXPECT_TRUE(SamePixels(masked.Through(nothing), a));
    masked.SetDominantInput(masked.b);
    EXPECT_TRUE(SamePixels(masked.Through(nothing), b, tolerance));
  }
}

// The exact value of the first case is 1 + 127 / 255 = 1.498. Blocks give (1 * 255 + 128 * 1 +
// 128) / 256, cut to 1. The tail rounds 1 * 254 / 255 and 128 * 1 / 255 to 1 each and adds them to
// 2. Eight-bit mono gives 2 in both places.
TEST(Blend, RoundsEachTypeInItsOwnWay) {
  const struct {
    _hmwUID format;
    double alpha, a, b, in_block, in_tail;
  } cases[] = {
      {OXELUID_RGBA_RAW_32, 1 / 255., 1, 128, 1, 2},      {OXELUID_CbYCrY_16, 1 / 255., 1, 128, 1, 2},
      {OXELUID_MONO_RAW_8, 1 / 255., 1, 128, 2, 2},       {OXELUID_MONO_RAW_16, 0.5, 0, 65535, 32768, 32768},
      {OXELUID_RGBA_RAW_64, 0.5, 65535, 0, 32767, 32767}, {OXELUID_MONO_S2_14, 0.5, 0, 16383, 8192, 8192},
      {OXELUID_RGBA_S2_14, 0.5, -32768, 32767, 0, 0},     {OXELUID_CbYCrY_FLOAT, 0.25, -1, 7, 1, 1},
  };
  for (const auto& [format, alpha, a, b, in_block, in_tail] : cases) {
    const Frame result = Dissolve(alpha, FlatRow(format, 17, a), FlatRow(format, 17, b)).Run();
    // In a row of 17 pixels, pixel 15 is the last one done in blocks and pixel 16 is left for the
    // tail.
    EXPECT_EQ(result.Sample(15, 0), in_block) << FormatName(format);
    EXPECT_EQ(result.Sample(16, 0), in_tail) << FormatName(format);
  }
}

TEST(Blend, MaskedBlocksAndTails) {
  const struct {
    _hmwUID format, mask_format;
    bool b_is_dominant;
    double alpha, a, b, mask, in_block, in_tail;
  } cases[] = {
      // Twice through the table: 128, then 128 * 229 / 255.
      {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8, false, 0.5, 0, 255, 229, 115, 115},
      // An alpha mask weights blocks once, by (101 * 128 + 128) / 256 = 51. The tail takes 101 / 255 of 127.
      {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_32, false, 0.5, 0, 254, 101, 51, 50},
      {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_32, true, 0.25, 0, 200, 255, 50, 50},
      {OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_8, false, 1, 0, 152, 229, 136, 137},
      {OXELUID_CbYCrY_16, OXELUID_MONO_RAW_8, true, 0.2, 0, 200, 51, 168, 168},
      {OXELUID_RGBA_RAW_64, OXELUID_MONO_RAW_16, false, 0.5, 0, 65535, 32768, 16384, 16384},
      {OXELUID_MONO_RAW_16, OXELUID_MONO_RAW_16, true, 0.5, 0, 65535, 32768, 49151, 49151},
      // 2.5 goes to even in blocks and up in the tail.
      {OXELUID_RGBA_S2_14, OXELUID_MONO_S2_14, false, 0.5, 0, 10, 8192, 2, 3},
      {OXELUID_CbYCrY_S2_14, OXELUID_MONO_S2_14, true, 0.5, 10, 0, 8192, 2, 3},
      {OXELUID_MONO_S2_14, OXELUID_MONO_S2_14, false, 0.5, 0, 100, 30000, 50, 50},
      // Alpha is 1.4 codes: mono rounds that before it scales the mask, RGBA keeps 1.5.
      {OXELUID_MONO_S2_14, OXELUID_MONO_S2_14, false, 1.4 / 16384, 0, 16384, 7000, 1, 0},
      {OXELUID_RGBA_S2_14, OXELUID_MONO_S2_14, false, 1.4 / 16384, 0, 16384, 7000, 1, 1},
      {OXELUID_RGBA_FLOAT, OXELUID_RGBA_FLOAT, true, 0, 1, 3, 0.5, 2, 2},
      {OXELUID_MONO_FLOAT, OXELUID_MONO_FLOAT, false, 0.25, 1, 5, 7, 2, 2},
  };
  for (const auto& [format, mask_format, b_is_dominant, alpha, a, b, mask, in_block, in_tail] : cases) {
    SCOPED_TRACE(FormatName(format) + " under " + FormatName(mask_format));
    Dissolve blend(alpha, FlatRow(format, 18, a), FlatRow(format, 18, b));
    // The mask fades towards the dominant input, so the same numbers give another result when b is
    // dominant. In the 4:2:2 case the blend of 0 and 200 at 0.2 is 40, and a mask of 51, or 0.2,
    // moves 200 that far towards it: 200 - 0.2 * 160 = 168.
    if (b_is_dominant) blend.SetDominantInput(blend.b);
    // A mono mask has one channel to read, while a mask in the image's own format is read through
    // its alpha. FlatRow fills all samples alike, so alpha holds the mask value too. Values above
    // one, such as 30000 in S2.14 or 7 in float, act as a full mask.
    const auto channel = oxelIsFormatMono(mask_format) ? koJXImageChannelMono : koJXImageChannelAlpha;
    const Frame& result = blend.Through(FlatRow(mask_format, 18, mask), channel);
    EXPECT_EQ(result.Sample(15, 0), in_block);
    EXPECT_EQ(result.Sample(17, 0), in_tail);
  }
}

// With alpha 0 the blend is a, which is 10, but only channel 0 is enabled and the others come from
// b, which is 20. In BGRA S2.14 the 10 lands in the third sample, so here the channel bit follows
// the colour and not the place in memory.
TEST(Blend, DisabledChannelsComeFromTheDominantInput) {
  const std::tuple<_hmwUID, double, Samples> cases[] = {{OXELUID_RGBA_RAW_32, 255, {10, 20, 20, 20}},
                                                        {OXELUID_RGBA_RAW_64, 65535, {10, 20, 20, 20}},
                                                        {OXELUID_RGBA_FLOAT, 1, {10, 20, 20, 20}},
                                                        {OXELUID_RGBA_S2_14, 16384, {10, 20, 20, 20}},
                                                        {OXELUID_BGRA_S2_14, 16384, {20, 20, 10, 20}}};
  for (const auto& [format, unity, pixel] : cases) {
    Dissolve blend(0, FlatRow(format, 5, 10), FlatRow(format, 5, 20), koJXModeChannel0);
    blend.SetDominantInput(blend.b);
    const Frame expected = Frame::Solid(format, 5, 1, pixel);
    EXPECT_EQ(blend.Run(), expected);
    // A full mask must change nothing, whether it is mono or an alpha channel. These calls take
    // other paths than the unmasked run, and all three have to agree on the disabled channels.
    EXPECT_EQ(blend.Through(FlatRow(MaskFormatFor(format), 5, unity)), expected);
    EXPECT_EQ(blend.Through(FlatRow(format, 5, unity), koJXImageChannelAlpha), expected);
  }
}

// Video luma counts as empty at 16 and full at 235, or at 1 and 254 with the DV setting, and
// inverting exchanges the two.
TEST(Blend, LumaMasks) {
  const struct {
    _hmwUID format;
    bool invert, dv;
    double empty, full;
  } cases[] = {{OXELUID_CbYCrY_16, false, false, 16, 235},    {OXELUID_CbYCrY_16, true, false, 235, 16},
               {OXELUID_CbYCrY_16, false, true, 1, 254},      {OXELUID_CbYCrY_16, true, true, 254, 1},
               {OXELUID_CbYCrY_S2_14, true, false, 16384, 0}, {OXELUID_CbYCrY_FLOAT, false, false, 0, 1}};
  for (const auto& [format, invert, dv, empty, full] : cases) {
    Dissolve blend(1, FlatRow(format, 10, 0), FlatRow(format, 10, 255));
    blend.SetInvertMask(invert);
    blend.SetLumaDV_1_254(dv);
    // The chroma of 77 must play no part in the mask. The first pixel is empty and the second
    // full, so only the second luma becomes 255: the chroma pair goes by the mask of its first
    // pixel and stays 0.
    const Frame mask = Frame::Solid(format, 10, 1, {77, empty, 77, full});
    EXPECT_EQ(blend.Through(mask, koJXImageChannelLuma), Frame::Solid(format, 10, 1, {0, 0, 0, 255}));
  }
}

// Calls the kernels for deeper samples directly on 8-bit data. Both must return 3, the width of
// the row, with the output still blank. PrepareData has to come first, because no Execute runs
// here to prepare the connected images.
TEST(Blend, DeepKernelsLeaveOtherFormatsAlone) {
  Dissolve blend(1, FlatRow(OXELUID_RGBA_RAW_32, 3, 1), FlatRow(OXELUID_RGBA_RAW_32, 3, 2));
  ASSERT_EQ(blend.PrepareData(), oxelSuccess);
  EXPECT_EQ(blend.Blend16(), 3);
  EXPECT_EQ(blend.BlendS2_14(), 3);
  EXPECT_EQ(blend.output, blend.a.Blank());
}

TEST(Blend, OnlyMaskedMonoAndPairsCanBeInterrupted) {
  // The frames are one pixel wide and two rows high, and b holds 9 in the second row only. A 0
  // there means that the run stopped after the first row, and a 9 that it went on to the end.
  for (const auto& [format, last_row] : {std::pair(OXELUID_MONO_RAW_8, 0), {OXELUID_RGBA_RAW_32, 9}}) {
    Frame b(format, 1, 2);
    b.Paste(FlatRow(format, 1, 9), 0, 1);
    Dissolve blend(1, b.Blank(), b);
    InterruptOnceStarted(blend);
    EXPECT_EQ(blend.Through(Frame::Solid(OXELUID_MONO_RAW_8, 1, 2, {255})).Sample(0, 1), last_row);
  }
}

/// Rows of noise, `width` pixels wide, whose lines start `misalignment` bytes past a 16-byte boundary and end in
/// padding that must stay as it is, dissolved with AVX2 on or off.
Frame DissolveNoise(const _hmwUID& format, int width, int misalignment, unsigned mode, bool avx2_off) {
  const Placement placement = {.padding = 32, .misalignment = misalignment};
  Frame a(format, width, 3, placement), b(format, width, 3, placement), output(format, width, 3, placement);
  // The seeds depend on the width alone, so the calls with AVX2 on and off dissolve the same
  // pixels, while a and b differ from each other.
  a.FillNoise(uint32_t(width)), b.FillNoise(uint32_t(width + 1000));
  koJXBlendImg blend;
  blend.SetAlpha(0.37);
  blend.SetProcessingMode(mode);
  Connect(blend, a, b, output);
  // A named object lasts until the function returns, so the setting covers the run below. An
  // unnamed temporary would be gone before it.
  const Avx2OffGuard off(avx2_off);
  EXPECT_TRUE(VerifiesAndExecutes(blend));
  EXPECT_TRUE(output.PaddingIsIntact());
  return output;
}

TEST(Blend, TheAvx2TwinGivesTheSse2Bytes) {
  if (!kojx::ProcessorHasAvx2()) GTEST_SKIP();
  // Widths either side of the blocks of 16 and 32 bytes: four and eight RGBA pixels, eight and sixteen 4:2:2 pixels.
  const struct {
    const _hmwUID* format;
    unsigned mode;
    std::vector<int> widths;
  } cases[] = {
      {&OXELUID_RGBA_RAW_32, koJXModeAllChannels, {1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16, 17, 23, 24, 25, 97}},
      {&OXELUID_RGBA_RAW_32, koJXModeChannel0 | koJXModeAlpha, {3, 8, 13, 25}},
      {&OXELUID_CbYCrY709_16, koJXModeAllChannels, {2, 6, 8, 10, 14, 16, 18, 22, 24, 26, 30, 32, 34, 98}},
  };
  for (const auto& [format, mode, widths] : cases) {
    for (const int width : widths) {
      // Four bytes are one RGBA pixel or one 4:2:2 pair, so whole units can still reach a 16-byte
      // boundary. From 10 bytes past it no number of them can, and the rows stay unaligned
      // throughout.
      for (const int misalignment : {0, 4, 10}) {
        SCOPED_TRACE(testing::Message() << FormatName(*format) << ", mode " << mode << ", width " << width
                                        << ", misaligned by " << misalignment);
        EXPECT_TRUE(SamePixels(DissolveNoise(*format, width, misalignment, mode, false),
                               DissolveNoise(*format, width, misalignment, mode, true)));
      }
    }
  }
}

/// The blend pairs a region's pixels from its first column, with the pair's mask that of its first pixel, and reads
/// each input's chroma sample where the output has its own: at any weight, Execute refuses each placement that Verify
/// refuses for cutting pairs, with its code and before it writes, and keeps whole the pairs of each one that it takes.
TEST(Blend, ExecuteRefusesThePlacementsThatCutPairsAsVerifyDoes) {
  // At 0 and 1 one input has no weight and the result is a plain copy, yet the placements refused
  // must be the same as in between.
  for (const double alpha : {0.0, 0.3, 1.0}) {
    SCOPED_TRACE(testing::Message() << "alpha " << alpha);
    const PairSweep sweep = ExpectExecuteKeepsThePairsThatVerifyKeeps<koJXBlendImg>(
        {OXELUID_CbYCrY_16, OXELUID_YCC709_422_16, OXELUID_CbYCrYA_24, OXELUID_CbYCrY709_S2_14, OXELUID_CbYCrYA_FLOAT},
        [&](koJXBlendImg& blend) { blend.SetAlpha(alpha); });
    // The counts keep the sweep from passing without comparing anything: it must have met
    // placements of both kinds.
    EXPECT_GT(sweep.accepted, 0);
    EXPECT_GT(sweep.refused, sweep.accepted);
  }
}

TEST(TwoInputBlends, RefuseAFormatThatTheirRowsDoNotTakeWithTheCodeOfVerify) {
  // Execute refuses a format that the rows do not take (without a code of their own, or with one) with the code that
  // Verify gives the call, whatever Verify finds first, and writes nothing.
  using Cases = RefusalCases<koJXDyadicPixelProcBase>;
  const RefusalTally tally = ExpectExecuteRefusesWithTheCodeOfVerify<koJXDyadicPixelProcBase>({
      .formats = {OXELUID_MONO_RAW_8, OXELUID_RGB_RAW_24, OXELUID_RGBA_HALF, OXELUID_CbYCrY_V210, OXELUID_YCCA_24,
                  OXELUID_HLSA_RAW_32, OXELUID_DIB_RAW_24},
      .makes = {[] {
                  // This effect can't be used as constructed. Without an alpha, Verify could
                  // report the weight and hide the code for the format.
                  auto blend = std::make_unique<koJXBlendImg>();
                  blend->SetAlpha(0.5);
                  return blend;
                },
                [] { return std::make_unique<koJXAnaglyphImg>(); }, [] { return std::make_unique<koJXCheckerBoard>(); },
                [] { return std::make_unique<koJXAdjustPremultImg>(); }},
      .set_ups = {Cases::AsConnected, Cases::UnderAMaskOfAnotherDepth, Cases::OverARegionOffTheFrames},
  });
  // Seven formats, four effects and three set-ups make 84 combinations. The bound is lower because
  // some are accepted, such as mono by the blend.
  EXPECT_GT(tally.refused, 40);
}

}  // namespace
}  // namespace jxtest
