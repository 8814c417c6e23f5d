/*
 * Checks koJXThresholdImg and the function koJXThresholdImage, which set samples below a lower
 * threshold to 0 and those at or above an upper one to full scale, and keep or stretch the band
 * between. Exact results go through the Threshold helper, which calls the function and so needs no
 * separate Verify. The contract, mask and error tests drive the class itself, whose Verify names
 * the colour that is out of range.
 */
#include "jx/point/threshold.h"

#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

/// Runs as koJXThresholdImage does, which alone can stretch.
Samples Threshold(const Frame& in, const koJXColor& lower, const koJXColor& upper, bool stretch = false,
                  unsigned mode = koJXModeAllChannels) {
  const Frame out = in.Blank();
  EXPECT_EQ(koJXThresholdImage(in, out, lower, upper, stretch, nullptr, nullptr, mode), oxelResultOk);
  return out.Row();
}

koJXColor Grey(double level) { return {level, level, level, level}; }

TEST(Threshold, KeepsTheContractOnSevenFormats) {
  EXPECT_EQ(AcceptedFormats<koJXThresholdImg>().size(), 7u);
  EXPECT_TRUE(KeepsContract<koJXThresholdImg>([](auto& threshold) { threshold.SetThresholds(0.25, 0.75); },
                                              {.noise = NoiseRange::kWide, .in_place = true}));
}

TEST(Threshold, SetsTheEndsAndKeepsOrStretchesTheBand) {
  const Frame bytes = Frame::FromRow(OXELUID_MONO_RAW_8, {63, 64, 128, 190, 191});
  // In 8 bits 0.25 becomes code 64 and 0.75 becomes 191. The lower code belongs to the band and
  // the upper one does not: 64 and 190 stay, 63 gives 0 and 191 gives 255.
  EXPECT_EQ(Threshold(bytes, Grey(0.25), Grey(0.75)), Samples(0, 64, 128, 190, 255));
  // Stretching maps 64 to 191 onto 0 to 255: 128 gives 64 * 255 / 127 = 128.5, rounded to 129, and
  // 190 gives 252.99, rounded to 253.
  EXPECT_EQ(Threshold(bytes, Grey(0.25), Grey(0.75), true), Samples(0, 0, 129, 253, 255));
  EXPECT_EQ(Threshold(Frame::FromRow(OXELUID_MONO_RAW_8, {127, 128}), Grey(0.5), Grey(0.5)), Samples(0, 255));
  // With the pair crossed, at codes 204 and 102, the lower threshold wins: 203 is above the upper
  // one and still gives 0.
  EXPECT_EQ(Threshold(Frame::FromRow(OXELUID_MONO_RAW_8, {203, 204}), Grey(0.8), Grey(0.4)), Samples(0, 255));
  // In S2.14 unity is 16384, so the ends are 0 and 16384 rather than the limits of the 16-bit
  // type.
  EXPECT_EQ(Threshold(Frame::FromRow(OXELUID_MONO_S2_14, {-100, 20000, 8192}), Grey(0), Grey(1)),
            Samples(0, 16384, 8192));
  // The thresholds are 4096 and 12288, a band of half the unit, so stretching doubles the distance
  // from 4096: 12287 gives 8191 * 2 = 16382.
  EXPECT_EQ(Threshold(Frame::FromRow(OXELUID_MONO_S2_14, {4095, 4096, 8192, 12287}), Grey(0.25), Grey(0.75), true),
            Samples(0, 0, 8192, 16382));
  // The exact answer is 0.5; single precision lands on the float just below it.
  EXPECT_EQ(Threshold(Frame::FromRow(OXELUID_MONO_FLOAT, {0.4, 1.5}), Grey(0.2), Grey(0.6), true),
            Samples(0.49999997f, 1));
  // No sample lies below 0 and all reach the upper threshold of 0, so even black turns white.
  EXPECT_EQ(Threshold(Frame::FromRow(OXELUID_MONO_RAW_8, {0, 1, 255}), Grey(0), Grey(0)), Samples(255, 255, 255));
  // Thresholds beyond the range are clamped to it when the run is not verified.
  EXPECT_EQ(Threshold(Frame::FromRow(OXELUID_MONO_RAW_8, {254, 255}), Grey(0), Grey(1.5)), Samples(254, 255));
}

TEST(Threshold, EachColourHasItsOwnPairInItsOwnPlace) {
  const koJXColor lower = {0.5, 0, 0, 0}, upper = {0.5, 1, 1, 1};
  const Frame rgba = Frame::FromRow(OXELUID_RGBA_RAW_32, {100, 100, 100, 100});
  EXPECT_EQ(Threshold(rgba, lower, upper, false, koJXModeColor), Samples(0, 100, 100, 100));
  // Blue first: red's thresholds act on the third sample.
  const Frame bgra = Frame::FromRow(OXELUID_BGRA_RAW_32, {100, 100, 100, 100});
  EXPECT_EQ(Threshold(bgra, lower, upper, false, koJXModeAllChannels), Samples(100, 100, 0, 100));
}

TEST(Threshold, AMaskMixesRoundedOnce) {
  OneInputRun<koJXThresholdImg> threshold(Frame::FromRow(OXELUID_MONO_RAW_8, {0, 0, 0, 10}));
  // One value serves as both thresholds, and at 0 the result is 255 throughout. Under mask 1 the
  // last sample is (255 * 1 + 10 * 254) / 255 = 10.96, which must round to 11.
  threshold.SetThresholds(0.0);
  EXPECT_EQ(threshold.Through(Frame::FromRow(OXELUID_MONO_RAW_8, {128, 0, 255, 1})).Row(), Samples(128, 0, 255, 11));
}

TEST(Threshold, ReportsEachColourOutOfRange) {
  const Frame frame(OXELUID_RGBA_RAW_32, 2, 1), words(OXELUID_RGBA_RAW_64, 2, 1);
  koJXThresholdImg threshold;
  Connect(threshold, frame, frame);
  threshold.SetMinThreshold(0, 0, 1.5, 0);
  EXPECT_EQ(VerifyError(threshold), oxelErrBlueThresholdOutOfRange);
  threshold.SetMinThreshold(0, 0, 0, 0);
  // Green and alpha are both out of range; the code reported is green's.
  threshold.SetMaxThreshold(0, -0.1, 0, 2);
  EXPECT_EQ(VerifyError(threshold), oxelErrGreenThresholdOutOfRange);
  threshold.SetThresholds(koJXColor(1.5, 0, 0, 0));
  EXPECT_EQ(VerifyError(threshold), oxelErrRedThresholdOutOfRange);
  Connect(threshold, words, words);
  // Valid thresholds leave the format as the only cause of refusal.
  threshold.SetThresholds(0.5);
  EXPECT_EQ(VerifyError(threshold), oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(threshold), oxelErrFormatNotSupported);
  // The function returns its own result codes: a null input has one to itself, while an
  // unsupported format is a plain failure.
  EXPECT_EQ(koJXThresholdImage(nullptr, frame, {}, {}, 0, nullptr, nullptr, 15), oxelResultNullPointer);
  EXPECT_EQ(koJXThresholdImage(words, words, {}, {}, 0, nullptr, nullptr, 15), oxelResultFailed);
}

}  // namespace
}  // namespace jxtest
