#include "jx/transform/transform_helper.h"

#include <array>
#include <bit>
#include <cmath>
#include <type_traits>

#include "support/frame.h"

namespace jxtest {
namespace {

using ByteHelper = koJXTransformHelper<koJXFormat1Channel<koJXTransFormatUByte>>;
constexpr auto kNearest = koJXInterpolationPixelSumming;
constexpr auto kBilinear = koJXInterpolationPixelSummingBilinear;
constexpr auto kBicubic = koJXInterpolationPixelSummingBicubic;

/// Samples an image whose rows are all `row`, with 7 around it.
template <class Trait>
double SampleRow(std::array<typename Trait::Type, 4> row, koJXInterpolationType type, double x) {
  const typename Trait::Type fill = 7;
  typename Trait::Type out;
  koJXTransformHelper<koJXFormat1Channel<Trait>>::PointSampleInterpolate(1, row.data(), 0, {0, 0, 4, 4}, &fill, type, x,
                                                                         1, &out);
  return out;
}

TEST(TransformHelper, FetchesTheFillPixelOutsideTheBox) {
  const uint8_t image[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const uint8_t fill = 0;
  std::array<uint8_t, 4> small;
  ByteHelper::GetNeighbor2x2PixelValues(image, 3, {0, 0, 3, 3}, &fill, 1, 1, small.data());
  EXPECT_EQ(Samples(small), Samples(5, 6, 8, 9));
  ByteHelper::GetNeighbor2x2PixelValues(image + 6, -3, {0, 0, 3, 3}, &fill, 2, 0, small.data());
  EXPECT_EQ(Samples(small), Samples(9, 0, 6, 0));
  ByteHelper::GetNeighbor2x2PixelValues(image, 3, {0, 0, 3, 3}, &fill, INT64_MAX, INT64_MIN, small.data());
  EXPECT_EQ(Samples(small), Samples(0, 0, 0, 0));

  std::array<uint8_t, 16> large;
  ByteHelper::GetNeighbor4x4PixelValues(image, 3, {1, 0, 2, 3}, &fill, -1, -1, large.data());
  EXPECT_EQ(Samples(large), Samples(0, 0, 0, 0, 0, 0, 2, 3, 0, 0, 5, 6, 0, 0, 8, 9));
}

TEST(TransformHelper, SamplesBytes) {
  const struct {
    std::array<uint8_t, 4> row;
    koJXInterpolationType type;
    double x;
    int expected;
  } cases[] = {
      {{10, 20, 30, 40}, kNearest, 0.4999, 10},  {{10, 20, 30, 40}, kNearest, 2.5, 40},
      {{10, 20, 30, 40}, kNearest, -0.4, 10},    {{10, 20, 30, 40}, kNearest, -0.5, 7},
      {{0, 255, 0, 0}, kBilinear, 0.5, 128},     {{0, 255, 0, 0}, kBilinear, 1.5, 128},
      {{0, 255, 0, 0}, kBilinear, 0.99999, 255}, {{107, 0, 0, 0}, kBilinear, -0.25, 82},
      {{10, 20, 30, 40}, kBicubic, 1.5, 25},     {{0, 0, 255, 255}, kBicubic, 1.5, 128},
      {{0, 255, 255, 255}, kBicubic, 1.5, 255},  {{255, 0, 0, 0}, kBicubic, 1.5, 0},
      {{0, 200, 0, 0}, kBicubic, 1.25, 173},     {{0, 0, 200, 0}, kBicubic, 1.999999, 200},
      {{1, 2, 3, 4}, kNearest, NAN, 7},          {{1, 2, 3, 4}, kBilinear, NAN, 7},
      {{1, 2, 3, 4}, kBicubic, 1e300, 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SampleRow<koJXTransFormatUByte>(c.row, c.type, c.x), c.expected) << c.type << " at " << c.x;
  }
}

TEST(TransformHelper, ClampsCubicOvershootToTheSampleType) {
  EXPECT_EQ(SampleRow<koJXTransFormatUShort>({0, 65535, 65535, 65535}, kBicubic, 1.5), 65535);
  EXPECT_EQ(SampleRow<koJXTransFormatUShort>({65535, 0, 0, 0}, kBicubic, 1.5), 0);
  EXPECT_EQ(SampleRow<koJXTransFormatS2_14>({0, 16384, 16384, 16384}, kBicubic, 1.5), 17408);
  EXPECT_EQ(SampleRow<koJXTransFormatS2_14>({0, -32768, -32768, -32768}, kBicubic, 1.5), -32768);
  EXPECT_EQ(SampleRow<koJXTransFormatS2_14>({40, 0, 0, 0}, kBicubic, 1.5), -3);
  EXPECT_EQ(SampleRow<koJXTransFormatFloat>({0, 1, 1, 1}, kBicubic, 1.5), 1.0625);
}

// The default colour weighs only where the square's weights reach it: at the centre of an edge pixel, or a fraction so
// near one that it rounds to one, a NaN there used to make the sample NaN. The rows are 4 pixels long and 4 deep.
TEST(TransformHelper, ADefaultColourThatIsNotFiniteCountsOnlyWhereItIsWeighed) {
  using FloatHelper = koJXTransformHelper<koJXFormat1Channel<koJXTransFormatFloat>>;
  const std::array<float, 4> row = {1.5f, -2, 3, -0.25f};
  const float nan = NAN;
  const double below_one = 1 - 0x1p-30;  // a float fraction of one
  const struct {
    koJXInterpolationType type;
    double x, y;
    float expected;  // NaN where the default colour is weighed
  } cases[] = {
      {kBilinear, 3, 1, -0.25f},
      {kBilinear, 0, 3, 1.5f},
      {kBilinear, 3, 3, -0.25f},
      {kBilinear, -1 + below_one, 1, 1.5f},
      {kBilinear, 2 + below_one, 3, -0.25f},
      {kBilinear, 3.25, 1, NAN},
      {kBilinear, -0.25, 1, NAN},
      {kBilinear, 1, 3.5, NAN},
      {kBicubic, 3, 1, -0.25f},
      {kBicubic, 0, 0, 1.5f},
      {kBicubic, 2, 3, 3},
      {kBicubic, 0.5, 1, NAN},
      {kBicubic, 2.5, 1, NAN},
      {kBicubic, 1, 3.25, NAN},
      {kBicubic, 4, 1, NAN},
  };
  for (const auto& c : cases) {
    float out;
    FloatHelper::PointSampleInterpolate(1, row.data(), 0, {0, 0, 4, 4}, &nan, c.type, c.x, c.y, &out);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(out)) << c.type << " at " << c.x << ", " << c.y << ": " << out;
    } else {
      EXPECT_EQ(out, c.expected) << c.type << " at " << c.x << ", " << c.y;
    }
  }
}

// Where a sample of both levels is NaN, the mix of the two keeps the next level's NaN, in one channel as in four: the
// first level's sample of this square is its far corner's NaN, and the next level's is another. The mono sample mixed
// at a blend above 0 kept the first level's NaN instead, with a finite default colour, once the test of that colour
// shared its code.
TEST(TransformHelper, AMixOfTwoLevelsThatAreNaNKeepsTheNextLevelsNaN) {
  const uint32_t first = 0xffc00002u, next = 0x7fc00001u;
  const auto sample = [&]<class Helper>(std::type_identity<Helper>, const _hmwUID& format, double blend) {
    Frame fine(format, 2, 2), coarse(format, 1, 1);
    for (int c = 0; c < Helper::kChannels; ++c) {
      fine.At<float>(0, 0)[c] = fine.At<float>(1, 0)[c] = fine.At<float>(0, 1)[c] = std::bit_cast<float>(next);
      fine.At<float>(1, 1)[c] = std::bit_cast<float>(first);
      coarse.At<float>(0, 0)[c] = std::bit_cast<float>(next);
    }
    const koJXImageHelper levels[] = {koJXImageHelper(fine), koJXImageHelper(coarse)};
    const std::array<float, 4> fill = {7, 7, 7, 7};
    std::array<float, Helper::kChannels> out;
    Helper::BiLinearPrefilteredInterpolate(1, levels, {0, 0, 2, 2}, fill.data(), 0, blend, 0, 0, 0, 0, out.data());
    return out;
  };
  using MonoHelper = koJXTransformHelper<koJXFormat1Channel<koJXTransFormatFloat>>;
  using RgbaHelper = koJXTransformHelper<koJXFormat4Channel<koJXTransFormatFloat>>;
  for (const double blend : {0.0, 0.25, 1.0}) {
    const uint32_t expected = blend > 0 ? next : first;
    for (const float got : sample(std::type_identity<MonoHelper>(), OXELUID_MONO_FLOAT, blend)) {
      EXPECT_EQ(std::bit_cast<uint32_t>(got), expected) << "mono at a blend of " << blend;
    }
    for (const float got : sample(std::type_identity<RgbaHelper>(), OXELUID_RGBA_FLOAT, blend)) {
      EXPECT_EQ(std::bit_cast<uint32_t>(got), expected) << "RGBA at a blend of " << blend;
    }
  }
}

// At a blend of one the finer level weighs nothing, and a default colour that is NaN or infinite, which its sample here
// reaches, takes no part in the mix: it gives what a colour of 0 gives. At a blend below one the finer level weighs,
// and the colour with it.
TEST(TransformHelper, AMixThatWeighsTheFinerLevelBy0LeavesOutADefaultColourThatIsNotFinite) {
  const auto sample = [&]<class Helper>(std::type_identity<Helper>, const _hmwUID& format, double blend, float fill) {
    Frame fine = Frame::Noise(format, 2, 2, 5),
          coarse = Frame::Solid(format, 1, 1, Samples::Repeated(0.25, size_t(Helper::kChannels)));
    const koJXImageHelper levels[] = {koJXImageHelper(fine), koJXImageHelper(coarse)};
    const std::array<float, 4> fills = {fill, fill, fill, fill};
    std::array<float, Helper::kChannels> out;
    Helper::BiLinearPrefilteredInterpolate(1, levels, {0, 0, 2, 2}, fills.data(), 0, blend, 1.5, 0.5, 0, 0, out.data());
    return out;
  };
  using MonoHelper = koJXTransformHelper<koJXFormat1Channel<koJXTransFormatFloat>>;
  using RgbaHelper = koJXTransformHelper<koJXFormat4Channel<koJXTransFormatFloat>>;
  const auto check = [&]<class Helper>(std::type_identity<Helper> helper, const _hmwUID& format) {
    for (const float fill : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()}) {
      const auto zero = sample(helper, format, 1.0, 0), got = sample(helper, format, 1.0, fill);
      for (size_t c = 0; c < got.size(); ++c) {
        EXPECT_EQ(std::bit_cast<uint32_t>(got[c]), std::bit_cast<uint32_t>(zero[c]))
            << FormatName(format) << " " << fill;
        EXPECT_TRUE(std::isfinite(zero[c]));
      }
      for (const float weighed : sample(helper, format, 0.5, fill)) EXPECT_FALSE(std::isfinite(weighed)) << fill;
    }
  };
  check(std::type_identity<MonoHelper>(), OXELUID_MONO_FLOAT);
  check(std::type_identity<RgbaHelper>(), OXELUID_RGBA_FLOAT);
}

TEST(TransformHelper, FixedPointCubicKeepsAFlatAreaAtEveryFraction) {
  for (int t = 0; t <= 65536; ++t) {
    ASSERT_EQ(SampleRow<koJXTransFormatUByte>({255, 255, 255, 255}, kBicubic, 1 + t / 65536.001), 255) << t;
    ASSERT_EQ(SampleRow<koJXTransFormatUByte>({254, 254, 254, 254}, kBicubic, 1 + t / 65536.001), 254) << t;
  }
}

TEST(TransformHelper, MixesTwoMipmapLevels) {
  const Frame fine = Frame::Solid(OXELUID_MONO_RAW_8, 16, 4, {100});
  const Frame coarse = Frame::Solid(OXELUID_MONO_RAW_8, 8, 2, {200});
  const koJXImageHelper levels[] = {koJXImageHelper(fine), koJXImageHelper(coarse)};
  const auto sample = [&](int level, double blend, double x, double next_x) {
    const uint8_t fill = 0;
    uint8_t out;
    ByteHelper::BiLinearPrefilteredInterpolate(1, levels, {5, 0, 8, 4}, &fill, level, blend, x, 0, next_x, 0, &out);
    return out;
  };
  EXPECT_EQ(sample(0, 0.25, 8, 4), 125);
  EXPECT_EQ(sample(1, 0.00003, 4, 0), 200) << "too small a blend to touch a level that does not exist";
  // Columns 5 to 12 are columns 2 to 6 of the next level.
  EXPECT_EQ(sample(1, 0, 1.5, 0), 100);
  EXPECT_EQ(sample(1, 0, 6.25, 0), 150);
}

}  // namespace
}  // namespace jxtest
