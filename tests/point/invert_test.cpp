/*
 * Drives koJXInvertImg over small frames and compares the output samples with worked values, for
 * plain formats, 4:2:2 formats, masks and refusals. Value tests go through the helper Invert,
 * which builds a run, adds an optional mask and returns the output row; tests that need an alpha
 * plane or an error code set up the effect themselves. Verify and Execute are checked separately,
 * because a caller may run Execute without verifying first. The refusal checks near the end also
 * take in grayscale and tint, which must answer a refused mask in the same way.
 */
#include "jx/point/invert.h"

#include "jx/point/grayscale.h"
#include "jx/point/tint.h"
#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/pairs_422.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

// The mode defaults to all channels, so a case that passes none expects alpha to be inverted too.
// The mask has to be set before Run, and a null mask means an unmasked run.
Samples Invert(const Frame& in, unsigned mode = koJXModeAllChannels, const Frame* mask = nullptr) {
  OneInputRun<koJXInvertImg> invert(in, mode);
  if (mask) invert.UseMask(*mask);
  return invert.Run().Row();
}

TEST(Invert, KeepsTheContract) { EXPECT_TRUE(KeepsContract<koJXInvertImg>({.in_place = true, .paths_agree = true})); }

TEST(Invert, TakesItsThirtyThreeFormats) { EXPECT_EQ(AcceptedFormats<koJXInvertImg>().size(), 33u); }

// A byte v becomes 255 - v where its channel is enabled and stays as it is elsewhere: with the
// colour mode 10 gives 245 and alpha 40 is kept. Mono ignores the channel bits, so mode 0 still
// turns 200 into 55.
TEST(Invert, ComplementsEachEnabledSample) {
  const Frame pixel = Frame::FromRow(OXELUID_RGBA_RAW_32, {10, 20, 30, 40});
  EXPECT_EQ(Invert(pixel, koJXModeColor), Samples(245, 235, 225, 40));
  EXPECT_EQ(Invert(pixel, koJXModeAllChannels), Samples(245, 235, 225, 215));
  EXPECT_EQ(Invert(pixel, 0), Samples(10, 20, 30, 40));
  EXPECT_EQ(Invert(Frame::FromRow(OXELUID_MONO_RAW_8, {0, 200}), 0), Samples(255, 55));
  // In this signed format 16384 stands for one, so v becomes 16384 - v. The first sample would
  // give 32768, which does not fit in 16 bits and is held at 32767; the last gives 16384 - 32767 =
  // -16383.
  EXPECT_EQ(Invert(Frame::FromRow(OXELUID_RGBA_S2_14, {-16384, 0, 16384, 32767})), Samples(32767, 16384, 0, -16383));
  // Floats become 1 - v with no clamping at either end: 1.5 gives -0.5 and -1 gives 2.
  EXPECT_EQ(Invert(Frame::FromRow(OXELUID_RGBA_FLOAT, {0.25, 1.5, -1, 0})), Samples(0.75, -0.5, 2, 1));
  EXPECT_EQ(Invert(Frame::FromRow(OXELUID_MONO_RAW_16, {0, 1, 65535})), Samples(65535, 65534, 0));
}

TEST(Invert, BothPathsAgreeOnEveryChannelSelection) {
  // A width of 37 is no multiple of two, four or eight, so each row leaves pixels over after any
  // whole groups of that size.
  const Frame noise = Frame::Noise(OXELUID_RGBA_RAW_32, 37, 3);
  for (unsigned mode = 0; mode < 16; ++mode) {
    Samples sse2, scalar;
    // Invert takes no path argument, so stepping through kBothPaths is what makes the two runs
    // differ.
    for (const Path path : kBothPaths) (path.scalar ? scalar : sse2) = Invert(noise, mode);
    EXPECT_EQ(sse2, scalar) << mode;
  }
}

// The result is in + (inverse - in) * mask, with the mask as a fraction of full scale. For 100
// under 128 that is (100 * 127 + 155 * 128) / 255 = 127.6, hence 128. Signed and float masks are
// first held between zero and one: -1 leaves 100 alone, 20000 acts as 16384 and gives 16284, and
// 1.5 acts as 1 and turns 0.25 into 0.75.
TEST(Invert, AMaskMixesRoundedOnce) {
  struct Case {
    _hmwUID format;
    _hmwUID mask_format;
    double mask;
    Samples in, out;
  };
  const Case cases[] = {
      {OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_8, 128, {0, 255, 100}, {128, 127, 128}},
      {OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_8, 1, {10}, {11}},
      {OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_8, 255, {10}, {245}},
      {OXELUID_MONO_RAW_16, OXELUID_MONO_RAW_16, 32768, {0, 65535}, {32768, 32767}},
      {OXELUID_MONO_S2_14, OXELUID_MONO_S2_14, 8192, {0, 16384, -16384, 32767}, {8192, 8192, 8192, 8192}},
      {OXELUID_MONO_S2_14, OXELUID_MONO_S2_14, -1, {100}, {100}},
      {OXELUID_MONO_S2_14, OXELUID_MONO_S2_14, 20000, {100}, {16284}},
      {OXELUID_MONO_FLOAT, OXELUID_MONO_FLOAT, 0.5, {0.25}, {0.5}},
      {OXELUID_MONO_FLOAT, OXELUID_MONO_FLOAT, 1.5, {0.25}, {0.75}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FormatName(c.format));
    // The mask needs one sample for each pixel; since the formats in the table are mono, the
    // number of input samples is also the width.
    const Frame mask = FlatRow(c.mask_format, int(c.in.size()), c.mask);
    EXPECT_EQ(Invert(Frame::FromRow(c.format, c.in), koJXModeAllChannels, &mask), c.out) << c.mask;
  }
}

TEST(Invert, AMaskOfZeroKeepsTheWholePixel) {
  const Frame mask = Frame::FromRow(OXELUID_MONO_RAW_8, {0, 128});
  // The second pixel is half mixed, 0 to 128, 255 to 127 and 100 to 128, yet its alpha stays at 40
  // because the colour mode leaves that channel disabled.
  EXPECT_EQ(Invert(Frame::FromRow(OXELUID_RGBA_RAW_32, {10, 20, 30, 40, 0, 255, 100, 40}), koJXModeColor, &mask),
            Samples(10, 20, 30, 40, 128, 127, 128, 40));
}

// Byte luma v becomes 251 - v, which swaps 16 and 235, and is clamped: 255 would give -4 and ends
// at 0. Byte chroma v becomes 256 - v, which keeps the neutral 128 in place; 0 would give 256 and
// ends at 255.
TEST(Invert, MirrorsLumaAndReflectsChroma) {
  // Each pixel is chroma then luma in CbYCrY, and luma then chroma in the other layout.
  EXPECT_EQ(Invert(Frame::FromRow(OXELUID_CbYCrY_16, {128, 16, 0, 235, 1, 128, 2, 255, 255, 0})),
            Samples(128, 235, 255, 16, 255, 123, 254, 0, 1, 251));
  EXPECT_EQ(Invert(Frame::FromRow(OXELUID_YCC_422_16, {16, 128, 235, 0})), Samples(235, 128, 16, 255));
  // Signed chroma is centred on zero, so it is negated, while luma is taken from 16384. Both of
  // the first two samples come to 32768 and are held at 32767.
  EXPECT_EQ(Invert(Frame::FromRow(OXELUID_CbYCrY_S2_14, {-32768, -16384, 100, 0})), Samples(32767, 32767, -100, 16384));
  EXPECT_EQ(Invert(Frame::FromRow(OXELUID_CbYCrY_FLOAT, {0.25, 0.25, -0.5, 1})), Samples(-0.25, 0.75, 0.5, 0));
}

TEST(Invert, FourTwoTwoIgnoresTheChannelBitsButAnAlphaPlaneHonoursThem) {
  // Only alpha is enabled and this format has none, yet luma and chroma are inverted all the same.
  EXPECT_EQ(Invert(Frame::FromRow(OXELUID_CbYCrY_16, {128, 16, 128, 235}), koJXModeAlpha), Samples(128, 235, 128, 16));

  // The second list fills the separate alpha plane, one sample for each of the two pixels. With
  // such a plane the channel bits choose between picture and alpha, so each run below must leave
  // the other part untouched.
  const Frame in = Frame::FromRow(OXELUID_CbYCrYA_24, {128, 16, 128, 235}, {10, 20});
  OneInputRun<koJXInvertImg> alpha_only(in, koJXModeAlpha);
  alpha_only.Run();
  EXPECT_EQ(alpha_only.output.Row(), Samples(128, 16, 128, 235));
  EXPECT_EQ(alpha_only.output.AlphaRow(), Samples(245, 235));
  OneInputRun<koJXInvertImg> color_only(in, koJXModeColor);
  color_only.Run();
  EXPECT_EQ(color_only.output.Row(), Samples(128, 235, 128, 16));
  EXPECT_EQ(color_only.output.AlphaRow(), Samples(10, 20));
}

TEST(Invert, UnverifiedRunsStayInsideTheirPixels) {
  // BGRA is four samples and runs; three-sample RGB and 4:4:4:4 would be misread, so they fail.
  EXPECT_EQ(Invert(Frame::FromRow(OXELUID_BGRA_RAW_32, {10, 20, 30, 40}), koJXModeColor), Samples(245, 235, 225, 40));
  for (const _hmwUID& format : {OXELUID_RGB_RAW_24, OXELUID_RGB_FLOAT, OXELUID_YCCA_RAW_32}) {
    const Frame in(format, 3, 1);
    Frame out = in.Blank();
    koJXInvertImg invert;
    // Execute is called with no Verify before it, so the refusal has to come from Execute's own
    // check of the format.
    Connect(invert, in, out);
    EXPECT_EQ(ExecuteError(invert), oxelErrFormatNotSupported) << FormatName(format);
  }
}

TEST(Invert, ReportsWhatIsWrong) {
  const Frame bgra(OXELUID_BGRA_RAW_32, 2, 1), ycc(OXELUID_CbYCrY_16, 2, 1), mask(OXELUID_MONO_RAW_8, 2, 1);
  koJXInvertImg invert;
  // Verify refuses BGRA although an unverified Execute runs it, as the test above shows; the two
  // accept different sets of formats.
  Connect(invert, bgra, bgra);
  EXPECT_EQ(VerifyError(invert), oxelErrFormatNotSupported);
  Connect(invert, ycc, ycc);
  invert.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
  EXPECT_EQ(VerifyError(invert), oxelWarnMaskNotSupported);
}

/// Under a mask of 4:2:2 luma, which Verify refuses and the base's rows could read, `effect` refused a format of
/// three samples for itself, where Verify gives the mask's code.
template <class Effect>
void ExpectTheMasksCodeBeforeTheFormat(Effect& effect) {
  const Frame in = Frame::Noise(OXELUID_RGB_RAW_24, 4, 2), mask(OXELUID_CbYCrY_16, 4, 2);
  // The output starts as noise from another seed than the input, so that a write before the
  // refusal would show in the comparison with the copy.
  Frame out = Frame::Noise(OXELUID_RGB_RAW_24, 4, 2, 3);
  const Frame before = out;
  Connect(effect, in, out).SetMask(in.Bounds(), mask, koJXImageChannelLuma);
  const int verified = VerifyError(effect);
  // Without this check the next one would prove little: if Verify itself gave the format's code,
  // an effect that looked at the format first would match it too.
  EXPECT_NE(verified, oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(effect), verified);
  EXPECT_EQ(out, before);
}

TEST(Invert, GrayscaleAndTintRefuseAFormatUnderAMaskThatVerifyRefusesWithItsCode) {
  koJXInvertImg invert;
  ExpectTheMasksCodeBeforeTheFormat(invert);
  koJXGrayscaleImg grayscale;
  ExpectTheMasksCodeBeforeTheFormat(grayscale);
  koJXTintImg tint;
  tint.SetAlpha(0.5);
  tint.SetHLSChannels(7);
  ExpectTheMasksCodeBeforeTheFormat(tint);
}

/// The inversion reads the input's chroma sample where the output has its own: Execute refuses each 4:2:2 placement
/// that Verify refuses for cutting pairs, with its code and before it writes, and keeps whole the pairs of the others.
TEST(Invert, ExecuteRefusesThePlacementsThatCutPairsAsVerifyDoes) {
  const PairSweep sweep = ExpectOneInputKeepsThePairsThatVerifyKeeps<koJXInvertImg>();
  // Both kinds of placement must occur, or the sweep could pass by refusing everything or by
  // accepting everything.
  EXPECT_GT(sweep.accepted, 0);
  EXPECT_GT(sweep.refused, sweep.accepted);
}

}  // namespace
}  // namespace jxtest
