/*
 * Checks linear row transforms, mainly where whole vector steps and the samples left after them
 * may differ. Rows are filled with one value and sized to end inside a step, so neighbouring
 * samples show both ways of rounding. A ramp then ties gains and offsets to destination positions.
 */
#include "jx/convert/linear_transform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace jxtest {
namespace {

constexpr float kOnes[] = {1, 1, 1, 1};
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

template <class Source, class Destination>
using Transform = void (*)(int, const Source*, Destination*, int, const float*, const float*, int);

/// What `value` becomes in the last sample of the first vector step, and in the sample after it.
template <class Destination>
std::pair<int, int> InStepAndTail(Transform<float, Destination> transform, float value) {
  // A step yields 16 bytes or 8 wider samples. With 2 * step - 1 samples there is one full step,
  // and the rest is one sample too short for another.
  const int step = sizeof(Destination) == 1 ? 16 : 8;
  const std::vector<float> source(2 * step - 1, value);
  std::vector<Destination> row(source.size());
  transform(1, source.data(), row.data(), 2 * step - 1, kOnes, nullptr, 0);
  return {row[step - 1], row[step]};
}

TEST(LinearTransform, TiesGoToEvenInStepsAndAwayFromZeroAfterThem) {
  // The two results differ on purpose: a tie such as 2.5 depends on its position in the row, so
  // moving samples between step and tail changes output.
  EXPECT_EQ(InStepAndTail(koJXLinearTransformFloatToUbyte, 2.5f), std::pair(2, 3));
  EXPECT_EQ(InStepAndTail(koJXLinearTransformFloatToUShort, 40000.5f), std::pair(40000, 40001));
  EXPECT_EQ(InStepAndTail(koJXLinearTransformFloatToShort, -2.5f), std::pair(-2, -3));
}

TEST(LinearTransform, SaturatesAtTheNearerEndAndNaNGivesTheLowestCode) {
  // 1e30 is also far past a 32-bit integer, so clamping after a plain integer conversion would not
  // be enough.
  for (const float value : {1e30f, kInfinity}) {
    EXPECT_EQ(InStepAndTail(koJXLinearTransformFloatToUbyte, value), std::pair(255, 255));
    EXPECT_EQ(InStepAndTail(koJXLinearTransformFloatToUShort, value), std::pair(65535, 65535));
    EXPECT_EQ(InStepAndTail(koJXLinearTransformFloatToShort, value), std::pair(32767, 32767));
  }
  for (const float value : {-1e30f, kNaN}) {
    EXPECT_EQ(InStepAndTail(koJXLinearTransformFloatToUbyte, value), std::pair(0, 0));
    EXPECT_EQ(InStepAndTail(koJXLinearTransformFloatToUShort, value), std::pair(0, 0));
    EXPECT_EQ(InStepAndTail(koJXLinearTransformFloatToShort, value), std::pair(-32768, -32768));
  }
}

template <class Source, class Destination>
void ExpectGainsFollowTheDestination(Transform<Source, Destination> transform) {
  constexpr float kGain[] = {1, 2, 3, 4};
  constexpr float kOffset[] = {40, 30, 20, 10};
  // 22 samples leave a tail after steps of 8 or 16, and the largest result, 19 * 4 + 10 = 86, fits
  // every destination without clipping.
  std::vector<Source> source(22);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<Source>(i);

  for (const int swap : {0, 1}) {
    std::vector<Destination> row(source.size());
    transform(1, source.data(), row.data(), 22, kGain, kOffset, swap);
    // i ^ 1 is the other sample of the pair. Swapped, sample 2 is 3 * 3 + 20 = 29; a gain that
    // followed the source would give 3 * 4 + 10 = 22.
    for (int i = 0; i < 22; ++i) EXPECT_EQ(row[i], (i ^ swap) * kGain[i % 4] + kOffset[i % 4]) << i;
  }
}

TEST(LinearTransform, GainsFollowTheDestinationAlsoWhenPairsAreSwapped) {
  ExpectGainsFollowTheDestination(koJXLinearTransformUbyteToFloat);
  ExpectGainsFollowTheDestination(koJXLinearTransformUShortToShort);
  ExpectGainsFollowTheDestination(koJXLinearTransformShortToUbyte);
  ExpectGainsFollowTheDestination(koJXLinearTransformFloatToUShort);
}

TEST(LinearTransform, BytesToFloatNeedsNoGain) {
  const std::vector<uint8_t> source(17, 200);
  std::vector<float> row(17);
  // A null gain counts as 1 and a null offset as 0.
  koJXLinearTransformUbyteToFloat(1, source.data(), row.data(), 17, nullptr, nullptr, 0);
  EXPECT_EQ(row, std::vector<float>(17, 200));
}

TEST(LinearTransform, BytesToBytesUsesEightFractionBitsOnlyWhereTheyFit) {
  const struct {
    float gain, offset;
    // With eight fraction bits the first case reaches 126 * 298 - 4769 = 32779 and the second,
    // with 128 for rounding, 255 * 128 + 128 = 32768, both just past a signed 16-bit sum. They
    // must still give 128. In the last case the rounded offset lifts the step to 51, while 50.499
    // gives 50 in the tail.
    uint8_t sample, in_step, in_tail;
  } cases[] = {
      {255.0f / 219, -16 * 255.0f / 219, 126, 128, 128},
      {0.5f, 0, 255, 128, 128},
      {0.5f, -20, 100, 30, 30},
      {0.5f, 0.499f, 100, 51, 50},  // The offset is 128/256 in 8.8.
  };
  for (const auto& [gain, offset, sample, in_step, in_tail] : cases) {
    const float gains[] = {gain, gain, gain, gain};
    const float offsets[] = {offset, offset, offset, offset};
    std::vector<uint8_t> row(17, sample);
    // Source and destination are the same row, so this also covers converting in place.
    koJXLinearTransformUbyteToUbyte(1, row.data(), row.data(), 17, gains, offsets);
    EXPECT_EQ(row[15], in_step) << offset;
    EXPECT_EQ(row[16], in_tail) << offset;
  }
}

}  // namespace
}  // namespace jxtest
