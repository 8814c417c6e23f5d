// The pieces of the tracker's transform search, which the library does not export: the test program builds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>
#include <vector>

#include "analysis/correlate/error_bounds.h"
#include "analysis/correlate/target_mapping.h"

namespace jxtest {
namespace {

using namespace kojx::correlate;

/// A picture of `channels` channels at `stride` bytes a pixel, rows packed.
struct Picture {
  int width, height, stride;
  std::vector<uint8_t> bytes;

  Picture(int w, int h, int s, uint32_t seed, int levels = 256) : width(w), height(h), stride(s) {
    std::mt19937 random(seed);
    bytes.resize(size_t(w) * h * s);
    for (uint8_t& byte : bytes) byte = uint8_t(random() % unsigned(levels));
  }
  int Pitch() const { return width * stride; }
};

TEST(TransformSearch, TheFourteenBitSampleRoundsHalfUpEitherWayRound) {
  const uint8_t rows[4] = {0, 255, 0, 255}, back[4] = {255, 0, 255, 0};
  EXPECT_EQ((Samples8{rows, 1, 2}.Sample(0.5, 0)), 128);
  EXPECT_EQ((Samples8{back, 1, 2}.Sample(0.5, 0.5)), 128);
  const uint8_t square[4] = {10, 20, 30, 40};
  EXPECT_EQ((Samples8{square, 1, 2}.InCell(0, 0, 16384, 16384)), 40);  // the far corner exactly
  EXPECT_EQ((Samples8{square, 1, 2}.InCell(0, 0, 16384, 0)), 20);
}

TEST(TransformSearch, WeightsTurnExtentsIntoDisplacements) {
  const double low[8] = {-5, 1, 1, 0, 0, 0, 1, 0}, high[8] = {5, 1, 1, 0, 9, 9, 1, 0};
  const TransformWeights weights = TransformWeights::For(32, 32, 15.5, 15.5, low, high);
  EXPECT_NEAR(weights.reach, 15.34422, 5e-6);
  EXPECT_NEAR(weights.turn, 3.73271, 5e-6);
  EXPECT_FLOAT_EQ(weights.size[0], 0.2679019f);
  EXPECT_FLOAT_EQ(weights.split[0], 0.1875313f);
  EXPECT_FLOAT_EQ(weights.size[3], 15.5f);
  EXPECT_EQ(weights.size[6], 10);
  // A single pixel that is its own reference: no reach, half a turn.
  const TransformWeights point = TransformWeights::For(1, 1, 0, 0, low, high);
  EXPECT_EQ(point.turn, 180);
  EXPECT_FLOAT_EQ(point.size[0], 1.0f / 180);
  EXPECT_EQ(point.size[1], 0);
}

TEST(TransformSearch, ThePyramidHasALevelForEachHalvingOfTheLargerSide) {
  const Picture picture(5, 3, 1, 1);
  for (const auto& [width, height, levels] : {std::tuple{1, 1, 1}, {2, 2, 2}, {1920, 1080, 11}, {3, 40000, 16}}) {
    const koJXImageMinMax pyramid(picture.bytes.data(), width, height, 0, 0, 1);
    EXPECT_EQ(pyramid.Levels(), levels) << width << " x " << height;
  }
  // An odd level's last column and row come from one source column and row.
  const koJXImageMinMax pyramid(picture.bytes.data(), 5, 3, 1, 5, 1);
  const auto at = [&](int x, int y) { return int(picture.bytes[size_t(y * 5 + x)]); };
  EXPECT_EQ(pyramid.Minimum(1, 2, 0, 0), std::min(at(4, 0), at(4, 1)));
  EXPECT_EQ(pyramid.Maximum(1, 2, 1, 0), at(4, 2));
  int block = 0;  // level 2's first pixel: columns 0 to 3 of the three rows
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) block = std::max(block, at(x, y));
  }
  EXPECT_EQ(pyramid.Maximum(2, 0, 0, 0), block);
}

/// The extremes of the interpolant over a box, from every grid point and border crossing, one by one.
void Extremes(const Picture& picture, int channel, double x0, double x1, double y0, double y1, int& low, int& high) {
  const int w = picture.width, h = picture.height;
  const double xl = std::max(x0, 0.0), xh = std::min(x1, w - 1.0), yl = std::max(y0, 0.0), yh = std::min(y1, h - 1.0);
  const Samples8 plane{picture.bytes.data() + channel, picture.stride, picture.Pitch()};
  const auto cell = [&](double v, int last) { return std::min(int(v), last - 1); };
  std::vector<int> values;
  for (const double x : {xl, xh}) {
    for (const double y : {yl, yh}) {
      const int i = cell(x, w - 1), j = cell(y, h - 1);
      values.push_back(plane.InCell(i, j, Weight14(x - i), Weight14(y - j)));
    }
  }
  for (int x = int(std::floor(xl)) + 1; x <= std::min(int(xh), w - 2 + 1) && x <= xh; ++x) {
    if (x <= xl) continue;
    for (const double y : {yl, yh}) {
      const int j = cell(y, h - 1);
      values.push_back(Lerp14(plane.At(x, j), plane.At(x, j + 1), Weight14(y - j)));
    }
    for (int y = int(std::floor(yl)) + 1; y <= yh; ++y) values.push_back(plane.At(x, y));
  }
  for (int y = int(std::floor(yl)) + 1; y <= yh; ++y) {
    for (const double x : {xl, xh}) {
      const int i = cell(x, w - 1);
      values.push_back(Lerp14(plane.At(i, y), plane.At(i + 1, y), Weight14(x - i)));
    }
  }
  low = *std::min_element(values.begin(), values.end());
  high = *std::max_element(values.begin(), values.end());
}

TEST(TransformSearch, ARangeQueryFindsTheExtremesOfTheInterpolantInABox) {
  const Picture picture(37, 29, 3, 5);
  const koJXImageMinMax pyramid(picture.bytes.data() + 1, 37, 29, 3, picture.Pitch(), 2);
  std::mt19937 random(9);
  std::uniform_real_distribution<double> place(-3, 40), extent(0, 30);
  int answered = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const double x0 = place(random), y0 = place(random) * 0.8;
    const double x1 = trial % 7 == 0 ? x0 + 0.3 : x0 + extent(random), y1 = trial % 5 == 0 ? y0 : y0 + extent(random);
    RangeQuery query;
    query.search_minimum[0] = 1, query.reference[0] = 0;    // stops only at 0
    query.search_minimum[1] = 0, query.reference[1] = 255;  // and at 255
    const bool outside = std::max(x0, 0.0) > std::min(x1, 36.0) || std::max(y0, 0.0) > std::min(y1, 28.0);
    const int result = GetImageRange(pyramid, x0, x1, y0, y1, query);
    ASSERT_EQ(result, outside ? 0 : 1) << x0 << " " << x1 << " " << y0 << " " << y1;
    if (outside) continue;
    ++answered;
    int low = 0, high = 0, ignored = 0;
    Extremes(picture, 1, x0, x1, y0, y1, low, ignored);
    EXPECT_EQ(query.minimum[0], low) << x0 << " " << x1 << " " << y0 << " " << y1;
    Extremes(picture, 2, x0, x1, y0, y1, ignored, high);
    EXPECT_EQ(query.maximum[1], high) << x0 << " " << x1 << " " << y0 << " " << y1;
  }
  EXPECT_GT(answered, 1500);

  // A box at the last column uses the cell before it at the weight of a whole pixel; a target as wide as the image
  // puts the left edge there too.
  RangeQuery query;
  query.search_minimum[0] = 0, query.reference[0] = 255;
  ASSERT_EQ(GetImageRange(pyramid, 36, 36, 5, 5, query), 1);
  EXPECT_EQ(query.maximum[0], picture.bytes[size_t(5 * picture.Pitch() + 36 * 3 + 1)]);
}

TEST(TransformSearch, ErrorBoundsHoldTheErrorOfEveryPointOfTheRegion) {
  const Picture search(48, 40, 1, 3, 200), target(9, 7, 1, 4);
  const koJXImageMinMax pyramid(search.bytes.data(), 48, 40, 1, 48, 1);
  oxelMatrix matrix(3, 3);
  matrix.SetToIdentity();
  const double weight = 1;
  const TransformTarget patch{target.bytes.data(), 9, 7, 1, 1, &weight};
  const double cx = 4, cy = 3;
  SearchParams low, high;
  low[SearchParams::kAngle] = -6, high[SearchParams::kAngle] = 9;
  low[SearchParams::kScaleX] = low[SearchParams::kScaleY] = 0.9f,
  high[SearchParams::kScaleX] = high[SearchParams::kScaleY] = 1.1f;
  low[SearchParams::kSkew] = -0.05f, high[SearchParams::kSkew] = 0.05f;
  low[SearchParams::kX] = 15, high[SearchParams::kX] = 19, low[SearchParams::kY] = 12, high[SearchParams::kY] = 15;
  low[SearchParams::kGain] = high[SearchParams::kGain] = 1;
  int valid = -1;
  float lower = 0, upper = 0;
  ASSERT_EQ(ComputeErrorLimits(low, high, cx, cy, matrix, pyramid, patch, 1000, &valid, &lower, &upper), 1);
  EXPECT_EQ(valid, 1);
  EXPECT_LE(lower, upper);

  // The error of points of the region, by their 14-bit samples, lies above the lower bound (allowing a level of
  // rounding a pixel), and the middle's error is the upper bound.
  const Samples8 plane{search.bytes.data(), 1, 48};
  const auto error = [&](double angle, double scale_x, double scale_y, double skew, double x, double y) {
    const TargetMapping mapping = TargetMapping::Degrees(angle, scale_x, scale_y, skew, x, y, cx, cy, 1);
    double sum = 0;
    for (int row = 0; row < 7; ++row) {
      for (int column = 0; column < 9; ++column) {
        double sx, sy;
        mapping.Map(column, row, sx, sy);
        const double d = double(target.bytes[size_t(row * 9 + column)]) - plane.Sample(sx, sy);
        sum += d * d;
      }
    }
    return sum;
  };
  const auto mid = [&](int k) { return (double(low[k]) + high[k]) * 0.5; };
  EXPECT_FLOAT_EQ(upper, float(error(mid(0), mid(1), mid(2), mid(3), mid(4), mid(5))));
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int trial = 0; trial < 200; ++trial) {
    double p[6];
    for (int k = 0; k < 6; ++k) p[k] = low[k] + unit(random) * (double(high[k]) - low[k]);
    EXPECT_LE(lower, error(p[0], p[1], p[2], p[3], p[4], p[5]) + 63 * 2 * 255.0) << trial;
  }

  // A single point bounds itself; a region reaching out of the image is not valid, and one wholly outside fails.
  SearchParams point = low;
  point[SearchParams::kAngle] = high[SearchParams::kAngle] = low[SearchParams::kAngle];
  ASSERT_EQ(ComputeErrorLimits(point, point, cx, cy, matrix, pyramid, patch, 1000, &valid, &lower, &upper), 1);
  EXPECT_LE(lower, upper);
  SearchParams far = low, farther = high;
  far[SearchParams::kX] = 36, farther[SearchParams::kX] = 42;  // the middle puts the last column on the image's
  ASSERT_EQ(ComputeErrorLimits(far, farther, cx, cy, matrix, pyramid, patch, 1000, &valid, &lower, &upper), 1);
  EXPECT_EQ(valid, 0);
  far[SearchParams::kX] = 100, farther[SearchParams::kX] = 104;
  EXPECT_EQ(ComputeErrorLimits(far, farther, cx, cy, matrix, pyramid, patch, 1000, &valid, &lower, &upper), 0);
}

/// The lower bound of one bright pixel's error over arcs of every kind, against the error at points of the region.
void ExpectBoundsOverArcs(const Picture& search) {
  const uint8_t bright = 255;
  const koJXImageMinMax pyramid(search.bytes.data(), 48, 40, 1, 48, 1);
  oxelMatrix matrix(3, 3);
  matrix.SetToIdentity();
  matrix(1, 1) = 1.5;
  const double weight = 1, cx = -6, cy = 0;
  const TransformTarget patch{&bright, 1, 1, 1, 1, &weight};
  const Samples8 plane{search.bytes.data(), 1, 48};
  std::mt19937 random(12);
  std::uniform_real_distribution<double> unit(0, 1);
  // Arcs within a quadrant, across one axis, across three, nearly all the way round, and the whole turn.
  for (const auto& [from, to] :
       {std::pair{10.0f, 20.0f}, {-30.0f, 30.0f}, {100.0f, 380.0f}, {200.0f, 190.0f + 360}, {45.0f, 405.0f}}) {
    SearchParams low, high;
    low[SearchParams::kAngle] = from, high[SearchParams::kAngle] = to;
    low[SearchParams::kScaleX] = 0.8f, high[SearchParams::kScaleX] = 1.2f;
    low[SearchParams::kScaleY] = 0.9f, high[SearchParams::kScaleY] = 1.0f;
    low[SearchParams::kGain] = high[SearchParams::kGain] = 1;
    low[SearchParams::kX] = 30, high[SearchParams::kX] = 31, low[SearchParams::kY] = 20, high[SearchParams::kY] = 21;
    int valid = -1;
    float lower = 0, upper = 0;
    ASSERT_EQ(ComputeErrorLimits(low, high, cx, cy, matrix, pyramid, patch, 1000, &valid, &lower, &upper), 1);
    EXPECT_EQ(valid, 1) << from;
    for (int trial = 0; trial < 2000; ++trial) {
      double p[6];
      for (int k = 0; k < 6; ++k) p[k] = low[k] + unit(random) * (double(high[k]) - low[k]);
      const TargetMapping mapping = TargetMapping::Degrees(p[0], p[1], p[2], p[3], p[4], p[5], cx, cy, 1.5);
      double sx, sy;
      mapping.Map(0, 0, sx, sy);
      const double d = 255.0 - plane.Sample(sx, sy);
      EXPECT_LE(lower, d * d + 2 * 255) << from << " " << p[0];
    }
  }
}

TEST(TransformSearch, ErrorBoundsHoldOverArcsThatCrossAnyOfTheAxes) {
  // One bright pixel 6 from the reference, over search images that brighten towards one side each: the lower bound
  // is the brightest of the pixel's footprint, so a footprint that misses part of the pixel's arc shows above the
  // error at some angle.
  for (const auto& [gx, gy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
    Picture search(48, 40, 1, 6);
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 48; ++x)
        search.bytes[size_t(y * 48 + x)] = uint8_t(128 + 6 * (gx * (x - 24) + gy * (y - 20)));
    }
    ExpectBoundsOverArcs(search);
  }
}

TEST(TransformSearch, ErrorBoundsOfALargeTargetOrAFarOffsetDoNotWrap) {
  // 90,000 pixels with differences of 255: each sum passes 2^32. A threshold below 255 caps a valid region's terms.
  const std::vector<uint8_t> search(size_t(320) * 320, 255), target(size_t(300) * 300, 0);
  const koJXImageMinMax pyramid(search.data(), 320, 320, 1, 320, 1);
  oxelMatrix matrix(3, 3);
  matrix.SetToIdentity();
  const double weight = 1;
  const TransformTarget patch{target.data(), 300, 300, 1, 1, &weight};
  SearchParams point;
  point[SearchParams::kScaleX] = point[SearchParams::kScaleY] = point[SearchParams::kGain] = 1;
  point[SearchParams::kX] = point[SearchParams::kY] = 10;
  int valid = -1;
  float lower = 0, upper = 0;
  for (const auto& [threshold, term] : {std::pair{1000u, 65025.0}, {100u, 10000.0}}) {
    ASSERT_EQ(ComputeErrorLimits(point, point, 150, 150, matrix, pyramid, patch, threshold, &valid, &lower, &upper), 1);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(upper, float(90000 * term)) << threshold;
    EXPECT_EQ(lower, float(90000 * term)) << threshold;
  }

  // An offset so far below zero that its levels saturate: every difference is the cap, or saturates outside.
  point[SearchParams::kOffset] = -1e17f;
  ASSERT_EQ(ComputeErrorLimits(point, point, 150, 150, matrix, pyramid, patch, 1000, &valid, &lower, &upper), 1);
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(lower, float(90000 * 1e6));
  EXPECT_EQ(upper, lower);
  point[SearchParams::kX] = point[SearchParams::kY] = 20;  // the last column and row lie on the border
  ASSERT_EQ(ComputeErrorLimits(point, point, 150, 150, matrix, pyramid, patch, 1000, &valid, &lower, &upper), 1);
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(lower, float(UINT64_MAX));
  EXPECT_EQ(upper, float(UINT64_MAX));
}

// The rows of a target are bounded in bands on several threads; a band that lost or repeated a row, or failed apart
// from the others, or parts added without saturating, would show in one of these regions: turned and valid, reaching
// the border (not valid), partly outside the image (failing), so far below zero in offset that the sums of every band
// saturate, and so far above it that only the sum of all rows does (about 39 million levels: 14,400 squares of that
// pass 2^64 by a fifth, the 4,800 of a third of the rows do not).
TEST(TransformSearch, ErrorBoundsAreTheSameOnAnyNumberOfThreads) {
  const Picture search(160, 160, 1, 21), target(120, 120, 1, 22);
  const koJXImageMinMax pyramid(search.bytes.data(), 160, 160, 1, 160, 1);
  oxelMatrix matrix(3, 3);
  matrix.SetToIdentity();
  const double weight = 1;
  const TransformTarget patch{target.bytes.data(), 120, 120, 1, 1, &weight};
  struct Case {
    float x, y, offset;
    int result, valid;
  };
  for (const Case& region :
       {Case{15, 15, 0, 1, 1}, {40, 15, 0, 1, 0}, {15, 90, 0, 0, 0}, {40, 20, -1e17f, 1, 0}, {40, 20, 153700, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << "x " << region.x << ", y " << region.y << ", offset " << region.offset);
    SearchParams low, high;
    low[SearchParams::kAngle] = -6, high[SearchParams::kAngle] = 9;
    low[SearchParams::kScaleX] = low[SearchParams::kScaleY] = 0.9f;
    high[SearchParams::kScaleX] = high[SearchParams::kScaleY] = 1.1f;
    low[SearchParams::kX] = region.x - 5, high[SearchParams::kX] = region.x + 5;
    low[SearchParams::kY] = region.y - 5, high[SearchParams::kY] = region.y + 5;
    low[SearchParams::kGain] = high[SearchParams::kGain] = 1;
    low[SearchParams::kOffset] = high[SearchParams::kOffset] = region.offset;
    std::vector<std::tuple<int, int, float, float>> found;
    for (const unsigned concurrency : {1u, 0u, 3u}) {
      int valid = -1;
      float lower = -1, upper = -1;
      const int result = ComputeErrorLimits(low, high, 60, 60, matrix, pyramid, patch, 1000, &valid, &lower, &upper,
                                            {.concurrency = concurrency});
      found.emplace_back(result, valid, lower, upper);
    }
    EXPECT_EQ(std::get<0>(found[0]), region.result);
    EXPECT_EQ(std::get<1>(found[0]), region.valid);
    if (region.offset != 0) {
      EXPECT_EQ(std::get<3>(found[0]), float(UINT64_MAX));
    }
    for (const auto& other : found) EXPECT_EQ(other, found[0]);
  }
}

}  // namespace
}  // namespace jxtest
