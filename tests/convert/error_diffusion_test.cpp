/*
 * Checks rows that convert to bytes by taking the floor of each sum and carrying its fraction to
 * the next sample of the same channel. Small rows with hand-computed bytes pin the carry, the
 * clipping, the channel order and the starting fractions. Random rows then compare the vector path
 * with the scalar one, which serves as the reference, so a change of rounding has to reach both.
 */
#include "jx/convert/error_diffusion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "support/samples.h"

namespace jxtest {
namespace {

using kojx::Fixed10_6;
using kojx::Float;
using kojx::S2_14;

constexpr float kOnes[] = {1, 1, 1, 1};

Bytes DiffuseFloats(const std::vector<float>& values, double start) {
  Bytes row(values.size());
  koJXLinearTransformMonoToUbyteWithErrorDiffusion<Float>(1, values.data(), row.data(), row.size(), kOnes, nullptr,
                                                          start);
  return row;
}

TEST(ErrorDiffusion, CarriesTheFractionButNotWhatIsCutOff) {
  // From 0 the sums are 127.5, 128 and 127.5, so the carry runs 0.5, 0, 0.5.
  EXPECT_EQ(DiffuseFloats({127.5, 127.5, 127.5}, 0), (Bytes{127, 128, 127}));
  EXPECT_EQ(DiffuseFloats({127.5, 127.5, 127.5}, 0.5), (Bytes{128, 127, 128}));
  // The floor of -0.25 is -1, so 0 is written but 0.75 is carried, and 0.25 becomes 1. 300.5 is
  // cut to 255 and passes on its 0.5, not the 45 that were lost.
  EXPECT_EQ(DiffuseFloats({-0.25, 0.25, 300.5, 0.5}, 0), (Bytes{0, 1, 255, 1}));
  // The second sum rounds up to 2, which is two above the floor of its value.
  EXPECT_EQ(DiffuseFloats({-1e-10f, 0x1.fffffep-1f, 0.5}, 0), (Bytes{0, 2, 0}));
}

TEST(ErrorDiffusion, NonFiniteSamplesLeaveTheRestOfTheRowAlone) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  std::vector<float> source(4 * 5, 7);
  // Each bad sample sits in its own channel, so a carry that it spoiled would show in the four
  // later pixels of that channel.
  source[0] = kInfinity;
  source[1] = -kInfinity;
  source[2] = std::numeric_limits<float>::quiet_NaN();
  Bytes expected(source.size(), 7);
  std::copy_n(Bytes{255, 0, 0}.begin(), 3, expected.begin());
  for (const int use_sse2 : {0, 1}) {
    Bytes row(source.size());
    koJXLinearTransformRGBAToUbyteWithErrorDiffusion<Float>(use_sse2, source.data(), row.data(), 5, kOnes, nullptr, 0.5,
                                                            0.5, 0.5, 0.5, 0, 1, 1);
    EXPECT_EQ(row, expected);
  }
}

TEST(ErrorDiffusion, FullScaleWordsGiveOne254InEvery257) {
  const std::vector<uint16_t> source(300, 65535);
  Bytes expected(300, 255);
  // Each sample is worth 65535 * 255 / 65536, which is 255 less 255/65536. The carry shrinks by
  // that much per sample and runs out after 257. The start of 1.0 acts as an almost empty carry,
  // since a full one would make the first byte 255.
  expected[0] = expected[257] = 254;
  Bytes row(300);
  koJXLinearTransformMonoToUbyteWithErrorDiffusionFP16<Fixed10_6>(1, source.data(), row.data(), 300, 255, 0, 1.0);
  EXPECT_EQ(row, expected);
}

TEST(ErrorDiffusion, EachRgbChannelKeepsItsGainAndChainWhenSwapped) {
  const float source[] = {1, 1, 1, 1, 1, 1};
  const float gain[] = {10.5, 20.5, 30.25, 0};
  Bytes row(8);
  // Blue is 30.25 + 1 from a start of 0.5: 31.75 gives 31, then 32. The source has three samples
  // per pixel, and alpha is filled with 255.
  koJXLinearTransformRGBAToUbyteWithErrorDiffusion<Float>(1, source, row.data(), 2, gain, kOnes, 0, 0.5, 0.5, 0, 1, 1,
                                                          0);
  EXPECT_EQ(row, (Bytes{31, 22, 11, 255, 32, 21, 12, 255}));
}

TEST(ErrorDiffusion, LumaIsOneChainAndAnOddPixelHasNoCr) {
  // The source holds luma first and the output chroma first. Luma 10.5 runs 10, 11, 10 in one
  // chain, Cb 20.5 from 0.5 gives 21 and then 20 in the third pixel, and Cr 30.5 appears once.
  const Bytes expected = {21, 10, 30, 11, 20, 10};

  const float floats[] = {10.5, 20.5, 10.5, 30.5, 10.5, 20.5};
  const float zeros[4] = {};
  Bytes row(6);
  koJXLinearTransformYUVToUbyteWithErrorDiffusion<Float>(1, floats, row.data(), 3, kOnes, zeros, 0, 0.5, 0, 0, 1);
  EXPECT_EQ(row, expected);

  const int16_t halves[] = {21, 41, 21, 61, 21, 41};
  // Cleared so that the second call cannot pass on the bytes of the first. A gain of 32768 is one
  // half in 16.16, so 21 becomes 10.5.
  row.assign(6, 0);
  koJXLinearTransformYUVToUbyteWithErrorDiffusionFP16<S2_14>(1, halves, row.data(), 3, 32768, 0, 32768, 0, 0, 0.5, 0, 0,
                                                             1);
  EXPECT_EQ(row, expected);
}

/// `diffuse(use_sse2, source, destination, count)` for counts on both sides of two steps.
template <class Sample, class Diffuse>
void ExpectBothPathsAgree(int samples_per_count, int low, int high, Diffuse diffuse) {
  // The fixed seed makes a failing count repeatable.
  std::mt19937 random(1);
  for (int count = 0; count <= 35; ++count) {
    std::vector<Sample> source(count * samples_per_count);
    for (Sample& sample : source) sample = static_cast<Sample>(std::uniform_int_distribution(low, high)(random));
    Bytes scalar(source.size());
    Bytes vector(source.size());
    diffuse(0, source.data(), scalar.data(), count);
    diffuse(1, source.data(), vector.data(), count);
    EXPECT_EQ(vector, scalar) << count;
  }
}

TEST(ErrorDiffusion, VectorAndScalarPathsGiveTheSameBytes) {
  ExpectBothPathsAgree<uint8_t>(1, 0, 255, [](auto... row) {
    koJXLinearTransformUbyteToUbyteWithErrorDiffusionFP16(row..., 76309, -1220945, 0.3);
  });
  ExpectBothPathsAgree<uint16_t>(1, 0, 65535, [](auto... row) {
    koJXLinearTransformMonoToUbyteWithErrorDiffusionFP16<kojx::UShort>(row..., 255, 0, 0.3);
  });
  for (const int first : {0, 1}) {
    ExpectBothPathsAgree<float>(4, -50, 300, [&](auto... row) {
      const float gain[] = {0.9f, 0.8f, 0.7f, 0.6f};
      koJXLinearTransformRGBAToUbyteWithErrorDiffusion<Float>(row..., gain, kOnes, 0.1, 0.3, 0.6, 0.9, first, 1, 1);
    });
    ExpectBothPathsAgree<int16_t>(4, -3000, 20000, [&](auto... row) {
      const int gain[] = {876, 877, 878, 1020};
      // Offsets are in 16.16 like the sums, so 1 << 20 adds 16. The sample range goes past both
      // ends of a byte to exercise clipping.
      const int offset[] = {1 << 20, 1 << 21, 3, 0};
      koJXLinearTransformRGBAToUbyteWithErrorDiffusionFP16<S2_14>(row..., gain, offset, 0.1, 0.3, 0.6, 0.9, first, 1);
    });
    for (const int second : {0, 1}) {
      ExpectBothPathsAgree<int16_t>(2, -9000, 17000, [&](auto... row) {
        koJXLinearTransformYUVToUbyteWithErrorDiffusionFP16<S2_14>(row..., 876, 16 << 16, 896, 128 << 16, 0.1, 0.5, 0.9,
                                                                   first, second);
      });
    }
  }
}

}  // namespace
}  // namespace jxtest
