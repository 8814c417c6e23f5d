/*
 * Checks a function that compares two images sample by sample and reports the largest absolute
 * difference, its position and channel, the mean absolute and signed differences and the
 * deviation. Compare passes pointers into a Stats record whose fields start at -1, so outputs that
 * a refused call leaves alone can be recognised. The return value alone is ambiguous, because 0
 * stands both for equal images and for several refusals.
 */
#include <cmath>

#include "jx/analysis/difference_stats.h"
#include "support/frame.h"

namespace jxtest {
namespace {

struct Stats {
  double result = -1, mean_absolute = -1, mean = -1, deviation = -1;
  int x = -1, y = -1, channel = -1;
};

// Differences are taken as first minus second, which sets the sign of the mean. Bit n of channels
// selects channel n, and the default 15 selects all four.
Stats Compare(const Frame& first, const Frame& second, unsigned channels = 15, const Frame* mask = nullptr) {
  Stats s;
  s.result = koJXGetImageDifferenceStatistics(first, second, &s.mean_absolute, &s.mean, &s.deviation, &s.x, &s.y,
                                              &s.channel, mask ? mask->Image2() : nullptr, channels);
  return s;
}

TEST(DifferenceStatistics, FindsTheLargestDifferenceAndTheMeans) {
  const Frame first = Frame::Noise(OXELUID_RGBA_RAW_32, 4, 4, 5);
  Frame second = first;
  Samples pixel = first.Pixel(3, 2);
  second.SetPixel(3, 2, {pixel[0], pixel[1] - 6, pixel[2] + 9, pixel[3]});
  // The changed samples must stay within 0..255, or the stored differences would not be 6 and 9.
  if (pixel[1] < 6 || pixel[2] > 246) GTEST_SKIP() << "the noise leaves no room";

  Stats s = Compare(first, second);
  EXPECT_EQ(s.result, 9);
  EXPECT_EQ(std::tuple(s.x, s.y, s.channel), std::tuple(3, 2, 2));
  // 4 x 4 pixels of 4 channels make 64 samples. The absolute differences add up to 6 + 9 = 15, and
  // the signed ones, first minus second, to 6 - 9 = -3.
  EXPECT_DOUBLE_EQ(s.mean_absolute, 15.0 / 64);
  EXPECT_DOUBLE_EQ(s.mean, -3.0 / 64);
  EXPECT_GT(s.deviation, 0);

  s = Compare(first, second, 0x3);
  EXPECT_EQ(s.result, 6);
  EXPECT_EQ(s.channel, 1);
  // Leaving out channels 2 and 3 doesn't shrink the divisor: the mean is still over 64 samples,
  // not 32.
  EXPECT_DOUBLE_EQ(s.mean_absolute, 6.0 / 64);

  // Equal images still count as compared, so the position and channel are written as 0 and don't
  // stay at -1.
  s = Compare(first, first);
  EXPECT_EQ(std::tuple(s.result, s.mean_absolute, s.mean, s.deviation, s.x, s.y, s.channel),
            std::tuple(0.0, 0.0, 0.0, 0.0, 0, 0, 0));

  // A mask value other than 0 excludes its pixel, so nothing is counted here and the means must
  // come out as 0 despite the empty count.
  const Frame all_masked = Frame::Solid(OXELUID_MONO_RAW_8, 4, 4, {1});
  s = Compare(first, second, 15, &all_masked);
  EXPECT_EQ(std::tuple(s.result, s.mean_absolute, s.deviation), std::tuple(0.0, 0.0, 0.0));
}

TEST(DifferenceStatistics, ScalesAFloatComparisonToCodeValues) {
  const Frame bytes = Frame::FromRow(OXELUID_RGBA_RAW_32, {10, 20, 30, 255, 0, 0, 0, 0});
  Frame floats = Frame::FromRow(OXELUID_RGBA_FLOAT, {10 / 255.0, 20 / 255.0, 30 / 255.0, 1, 0, 0, 0, 0});
  // Float samples are multiplied by 255 before the comparison, whichever argument holds them, so
  // 10 / 255 meets the byte 10 exactly.
  EXPECT_EQ(Compare(bytes, floats).result, 0);
  EXPECT_EQ(Compare(floats, bytes).result, 0);
  floats.SetPixel(1, 0, {0, 0, 4 / 255.0, 0});
  const Stats s = Compare(floats, bytes);
  EXPECT_NEAR(s.result, 4, 1e-4);
  EXPECT_EQ(std::tuple(s.x, s.channel), std::tuple(1, 2));
  EXPECT_NEAR(Compare(bytes, floats).result, 4, 1e-4);
}

TEST(DifferenceStatistics, ReadsPairsAndPackedWords) {
  // An odd width: the last pixel has no Cr of its own.
  const Frame first = Frame::FromRow(OXELUID_CbYCrY_16, {10, 20, 30, 40, 50, 60});
  const Frame second = Frame::FromRow(OXELUID_CbYCrY_16, {10, 20, 30, 40, 50, 60});
  Frame changed = second;
  // The samples run Cb, Y, Cr, Y, Cb, Y, so the changed one is the luma of pixel 2. Luma is
  // reported as channel 0.
  changed.SetRow(0, {10, 20, 30, 40, 50, 70});
  EXPECT_EQ(Compare(first, second).result, 0);
  const Stats s = Compare(changed, first);
  EXPECT_EQ(s.result, 10);
  EXPECT_EQ(std::tuple(s.x, s.channel), std::tuple(2, 0));

  const Frame big = Frame::Noise(OXELUID_RGB_10BE, 3, 2, 1);
  Frame big_changed = big;
  const Samples pixel = big.Pixel(1, 1);
  // Flipping bits 0 and 2 keeps the value within 10 bits and changes it by 3 or 5, whatever the
  // noise holds, so this case needs no skip.
  const int green = int(pixel[1]) ^ 5;
  big_changed.SetPixel(1, 1, {pixel[0], double(green), pixel[2]});
  const Stats words = Compare(big_changed, big);
  EXPECT_EQ(words.result, std::fabs(green - pixel[1]));
  EXPECT_EQ(std::tuple(words.x, words.y, words.channel), std::tuple(1, 1, 1));
}

TEST(DifferenceStatistics, SignalsWhatItCannotCompare) {
  const Frame rgba = Frame::Noise(OXELUID_RGBA_RAW_32, 4, 3);
  const Frame wider = Frame::Noise(OXELUID_RGBA_RAW_32, 5, 3);
  const Frame floats = Frame::Noise(OXELUID_RGB_FLOAT, 4, 3);
  const Frame half = Frame::Noise(OXELUID_RGBA_HALF, 4, 3);
  const Frame small_mask(OXELUID_MONO_RAW_8, 4, 2);
  const Stats untouched;
  const auto untouched_but = [&](const Stats& s, double result) {
    EXPECT_EQ(s.result, result);
    EXPECT_EQ(std::tuple(s.mean_absolute, s.x, s.channel), std::tuple(untouched.mean_absolute, -1, -1));
  };
  untouched_but(Compare(rgba, wider), 0);
  untouched_but(Compare(rgba, floats), 0);
  untouched_but(Compare(rgba, rgba, 15, &small_mask), 0);
  // Two images of one format that can't be read give 1e30, unlike the mismatches above, which give
  // 0.
  untouched_but(Compare(half, half), 1e30);
  EXPECT_EQ(koJXGetImageDifferenceStatistics(nullptr, rgba, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, 15),
            0);

  // One counted sample has no deviation.
  const Frame one = Frame::FromRow(OXELUID_MONO_RAW_8, {3});
  const Frame other = Frame::FromRow(OXELUID_MONO_RAW_8, {5});
  const Stats s = Compare(one, other);
  EXPECT_EQ(std::tuple(s.result, s.mean, s.deviation), std::tuple(2.0, -2.0, 0.0));
}

}  // namespace
}  // namespace jxtest
