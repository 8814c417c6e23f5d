/*
 * Pins the fixed-point arithmetic of resampling. Weights and fractions become integers, weighted
 * sums are shifted back to samples, and LerpFraction mixes two samples by such a fraction. The
 * scale depends on the format, so integers made by one format's traits must not be passed to
 * another's.
 */
#include "jx/pixel/sampling_traits.h"

#include <gtest/gtest.h>

#include <array>

namespace jxtest {
namespace {

using kojx::LerpFraction;

TEST(SamplingTraits, ConvertWeightsWithHalvesAwayFromZero) {
  // Bytes use a scale of 16384, giving 4915.2 here, and S2.14 uses 32768.
  EXPECT_EQ(koJXTransFormatUByte::ConvertToFixedPoint(0.3), 4915);
  EXPECT_EQ(koJXTransFormatUByte::ConvertToFixedPoint(-0.00003), 0);
  EXPECT_EQ(koJXTransFormatS2_14::ConvertToFixedPoint(-0.00003), -1);
  EXPECT_EQ(koJXTransFormatS2_14::ConvertToFixedPoint(1), 32768);
}

TEST(SamplingTraits, AFractionCanReachOne) {
  EXPECT_EQ(koJXTransFormatUByte::ConvertToFraction(0.99999), 16384);
  EXPECT_EQ(koJXTransFormatS2_14::ConvertToFraction(0.99999), 32768);
  EXPECT_EQ(koJXTransFormatUShort::ConvertToFraction(0.99999), 65535);
  // 65535.93 rounds to 65536, one more than 16 bits can hold, so a fraction needs a wider type
  // than its samples.
  EXPECT_EQ(koJXTransFormatUShort::ConvertToFraction(0.999999), 65536);
}

TEST(SamplingTraits, SumsAreFlooredAndClampedToTheWholeRange) {
  EXPECT_EQ(koJXTransFormatUByte::NormalizeAndClamp(-1), 0);
  EXPECT_EQ(koJXTransFormatUByte::NormalizeAndClamp(16383), 0);
  EXPECT_EQ(koJXTransFormatUByte::NormalizeAndClamp(4194304), 255);
  EXPECT_EQ(koJXTransFormatS2_14::NormalizeAndClamp(1310720000), 32767);
  // One below -32768 * 32768 floors to -32769 and is then clamped.
  EXPECT_EQ(koJXTransFormatS2_14::NormalizeAndClamp(-1073741825), -32768);
}

TEST(LerpFraction, RoundsHalvesUpBothWaysAndSpansTheWholeRange) {
  EXPECT_EQ(LerpFraction<koJXTransFormatUByte>(10, 11, 8192), 11);
  EXPECT_EQ(LerpFraction<koJXTransFormatUByte>(11, 10, 8192), 11);
  EXPECT_EQ(LerpFraction<koJXTransFormatUShort>(0, 65535, 32768), 32768);
  EXPECT_EQ(LerpFraction<koJXTransFormatUShort>(65535, 0, 65536), 0);
  EXPECT_EQ(LerpFraction<koJXTransFormatS2_14>(-32768, 32767, 32768), 32767);
  EXPECT_EQ(LerpFraction<koJXTransFormatFloat>(-0.5f, 2.0f, 0.75f), 1.375f);
}

TEST(SamplingTraits, PixelMaskMixesAllFourSamples) {
  const int16_t source[] = {0, 100, -100, 32767};
  int16_t result[] = {101, 0, 100, -32768};
  const int16_t half = 8192;
  // A null mask leaves the result untouched; had it copied the source, the half mix below would
  // return the source itself.
  koJXFormat4Channel<koJXFormat<int16_t>>::ApplyPixelMask<int16_t>(nullptr, source, result);
  koJXFormat4Channel<koJXFormat<int16_t>>::ApplyPixelMask(&half, source, result);
  // The exact mixes are 50.5, 50, 0 and -0.5, and halves go up.
  EXPECT_EQ(std::to_array(result), (std::array<int16_t, 4>{51, 50, 0, 0}));
}

}  // namespace
}  // namespace jxtest
