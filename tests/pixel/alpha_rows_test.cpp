/*
 * Checks the functions that test, clamp and filter rows of alpha against worked results, and their
 * two code paths against each other. The first argument of each function picks the path, so most
 * tests loop over 0 and 1 with the same expectations. In the closing comparison, noise runs
 * through the filter, whose output the 4228 clamp then takes in place, while the 4224 clamp reads
 * the noise directly.
 */
#include "jx/pixel/alpha_rows.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "jx/pixel/sample_traits.h"
#include "support/samples.h"

namespace jxtest {
namespace {

using Floats = std::vector<float>;
using Shorts = std::vector<int16_t>;

/// Samples from a quarter below 0 to a quarter above unity, as far as the type holds them.
template <class T>
std::vector<T> Noise(int count) {
  // Seeding with the count makes equal calls return equal samples, which the path comparison
  // relies on when it draws the colours once for each path.
  std::mt19937 generator(count);
  std::uniform_real_distribution<float> unit(-0.25f, 1.25f);
  std::vector<T> samples(count);
  for (T& sample : samples) sample = kojx::FromUnit<T>(unit(generator));
  return samples;
}

// Moves one illegal value through a row that is otherwise at unity. Read as RGBA, only indices 3,
// 7, 11 and so on are alphas. Read as plain alphas, 11 pixels cover just the first 11 of the 44
// samples, so from index 11 on the value must go unnoticed.
template <class T>
void ExpectOnlyAlphasAreTested(T illegal) {
  constexpr int kPixels = 11;
  for (int use_sse2 : {0, 1}) {
    for (int i = 0; i < 4 * kPixels; ++i) {
      std::vector<T> row(4 * kPixels, koJXFormat<T>::kUnity);
      row[i] = illegal;
      EXPECT_EQ(koJXIsAlphaClampedRGBA(use_sse2, row.data(), kPixels), i % 4 != 3);
      EXPECT_EQ(koJXIsAlphaClamped(use_sse2, row.data(), kPixels), i >= kPixels);
    }
  }
}

TEST(AlphaRows, RangeTestsSeeEveryAlphaAndNothingElse) {
  ExpectOnlyAlphasAreTested(1.0001f);
  ExpectOnlyAlphasAreTested(-0.0001f);
  ExpectOnlyAlphasAreTested<int16_t>(0x4001);
  ExpectOnlyAlphasAreTested<int16_t>(-1);
}

TEST(AlphaRows, ClampRescalesPremultipliedColor) {
  for (int use_sse2 : {0, 1}) {
    const Floats source = {0.8f, 0.4f, 0.2f, 2, 0.3f, 0.3f, 0.3f, -0.5f};
    Floats target(8);
    // An alpha above unity divides its colour, 0.8 / 2 = 0.4. One below 0 divides it by 1 - alpha,
    // 0.3 / 1.5 = 0.2.
    koJXClampAlphaRGBA(use_sse2, source.data(), target.data(), 2, 1);
    EXPECT_TRUE(NearInDouble(target, {0.4f, 0.2f, 0.1f, 1, 0.2f, 0.2f, 0.2f, 0}, 1e-7));
    // With 0 as the last argument the colour is copied unscaled and only the alpha is clamped.
    koJXClampAlphaRGBA(use_sse2, source.data(), target.data(), 2, 0);
    EXPECT_EQ(target, (Floats{0.8f, 0.4f, 0.2f, 1, 0.3f, 0.3f, 0.3f, 0}));
  }
  // Unity is 0x4000, so alpha 0x6000 is 1.5 and takes 0x3000 to 0x2000. An excess of one unit is
  // too small to move 77.
  Shorts row = {0x3000, 0x2000, -0x4000, 0x6000, 0x3000, 0, 0, -0x2000, 77, 0, 0, 0x4001};
  koJXClampAlphaRGBA(1, row.data(), row.data(), 3, 1);
  EXPECT_EQ(row, (Shorts{0x2000, 0x1556, -10923, 0x4000, 0x2000, 0, 0, 0, 77, 0, 0, 0x4000}));
}

TEST(AlphaRows, HugeAlphasBecomeOpaque) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  for (int use_sse2 : {0, 1}) {
    Floats pixel = {1, 1, 1, kInfinity};
    koJXClampAlphaRGBA(use_sse2, pixel.data(), pixel.data(), 1, 1);
    EXPECT_EQ(pixel, (Floats{0, 0, 0, 1}));
    Floats alphas = {kInfinity, 3e38f, -kInfinity, 2};
    koJXClampAlphaCbYCrYA4224(use_sse2, alphas.data(), alphas.data(), nullptr, nullptr, 4, 0);
    EXPECT_EQ(alphas, (Floats{1, 1, 0, 1}));
  }
}

TEST(AlphaRows, ClampOfAPair) {
  Floats alphas = {2, 4}, color = {1, 1, 1, 1};
  koJXClampAlphaCbYCrYA4224(0, alphas.data(), alphas.data(), color.data(), nullptr, 2, 1);
  EXPECT_EQ(alphas, (Floats{2, 4})) << "nothing happens without a colour target";
  // The first alpha scales three samples by 1/2, the second only the last luma by 1/4, because the
  // pair's chroma goes with its first pixel.
  koJXClampAlphaCbYCrYA4224(0, alphas.data(), alphas.data(), color.data(), color.data(), 2, 1);
  EXPECT_EQ(color, (Floats{0.5f, 0.5f, 0.5f, 0.25f}));

  Floats quad = {1.5f, 0.5f, 0.2f, -1};
  // The third sample ends as a repeat of the clamped first, so its own 0.2 is lost.
  koJXClampAlphaCbYCrYA4228(1, quad.data(), quad.data(), nullptr, nullptr, 2, 0);
  EXPECT_EQ(quad, (Floats{1, 0.5f, 1, 0}));
}

TEST(AlphaRows, FilterOfAnImpulse) {
  const std::vector<uint8_t> line = {0, 0, 255, 0, 0, 0};
  std::vector<uint8_t> quads(12);
  // 0 and 5 bound the indices that may be read. Pixels 2 and 3 share one filtered value, 191,
  // about three quarters of 255, each followed by its own alpha.
  koJXFilterA0A1ToAfA0AfA1(1, line.data(), quads.data(), 6, 0, 5);
  EXPECT_EQ(quads, (std::vector<uint8_t>{0, 0, 0, 0, 191, 255, 191, 0, 0, 0, 0, 0}));
}

template <class T>
void ExpectPathsAgree(double filter_tolerance, double clamp_tolerance) {
  for (int count : {8, 16, 50}) {
    for (int margin : {0, 1, 2}) {
      // The margin puts real samples on both sides of the row, and the negative first index below
      // lets the filter reach them.
      const std::vector<T> line = Noise<T>(count + 2 * margin);
      std::vector<T> quads[2], alphas[2], color[2], quad_color[2];
      for (int path : {0, 1}) {
        quads[path].resize(2 * count);
        koJXFilterA0A1ToAfA0AfA1(path, &line[margin], quads[path].data(), count, -margin, count - 1 + margin);
      }
      // This has to come before the clamp, which overwrites the quads.
      EXPECT_TRUE(NearInDouble(quads[0], quads[1], filter_tolerance));

      for (int path : {0, 1}) {
        alphas[path].resize(count);
        color[path] = quad_color[path] = Noise<T>(2 * count);
        koJXClampAlphaCbYCrYA4224(path, line.data(), alphas[path].data(), color[path].data(), color[path].data(), count,
                                  1);
        koJXClampAlphaCbYCrYA4228(path, quads[path].data(), quads[path].data(), quad_color[path].data(),
                                  quad_color[path].data(), count, 1);
      }
      EXPECT_TRUE(NearInDouble(alphas[0], alphas[1], clamp_tolerance));
      EXPECT_TRUE(NearInDouble(color[0], color[1], clamp_tolerance));
      EXPECT_TRUE(NearInDouble(quads[0], quads[1], clamp_tolerance));
      EXPECT_TRUE(NearInDouble(quad_color[0], quad_color[1], clamp_tolerance));
    }
  }
}

TEST(AlphaRows, VectorAndScalarPathsAgree) {
  ExpectPathsAgree<uint8_t>(0, 0);
  ExpectPathsAgree<int16_t>(0, 2);
  ExpectPathsAgree<float>(3e-7, 5e-7);
}

}  // namespace
}  // namespace jxtest
