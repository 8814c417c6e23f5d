// Far factors, a far mix and far vectors make every displaced cell's box cover the frame, or a far node's cells reach
// over all of it: the warps cost about what the frame costs.
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "jx/flow/warp_tools.h"
#include "jx/image/processing_mode.h"
#include "support/frame.h"
#include "support/processor_time.h"

namespace jxtest {
namespace {

// The sanitizers slow the rings of cells beyond the grid, which write much of the frame where far factors leave the
// grid's own cells nowhere, several times more than the rest of the run.
#ifdef JX_SANITIZE
constexpr double kSlack = 0.5;
#else
constexpr double kSlack = 0.05;
#endif

/// A field of small vectors for each pixel of a frame, or with a tenth of its y far or not a number.
struct Field {
  Field(int width, int height, uint64_t seed, bool far_ys = false) : x(size_t(width) * height), y(x.size()) {
    static const double kFar[] = {NAN, INFINITY, -INFINITY,    1e300,         -1e300,
                                  1e9, -1e9,     2147483648.0, -2147483649.0, 1e30};
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> within(-3, 3), unit(0, 1);
    std::uniform_int_distribution<size_t> pick(0, std::size(kFar) - 1);
    for (size_t n = 0; n < x.size(); ++n) {
      x[n] = within(random), y[n] = within(random);
      if (far_ys && unit(random) < 0.1) y[n] = kFar[pick(random)];
    }
  }
  std::vector<double> x, y;
};

TEST(FarWarps, FarVectorsCostAboutWhatTheFrameCosts) {
  // The cells of a far node reach over the whole frame, but cross it in a sliver or not at all.
  const Frame input = Frame::Noise(OXELUID_RGBA_S2_14, 960, 540, 3);
  Frame output = input.Blank();
  Field usual_field(960, 540, 5), far_field(960, 540, 5, /*far_ys=*/true);
  const auto warp = [&](Field& field) {
    return [&] {
      EXPECT_EQ(koJXWarpImage(input, field.x.data(), field.y.data(), 0, 1, koJXInterpolationBilinear, 0, 0, 0, 0,
                              output, nullptr, nullptr, nullptr, koJXModeAllChannels),
                oxelResultOk);
    };
  };
  // The least of three of each, taken in turn, so that other work on the machine weighs on both alike.
  const auto [usual, far] = BestProcessorSecondsInTurn(3, warp(usual_field), warp(far_field));
  EXPECT_LT(far, 2 * usual + kSlack) << far << " s against " << usual << " s";
}

TEST(FarWarps, FarFactorsAndAFarMixCostWhatTheFrameCosts) {
  // Each far call against the same call at usual factors or mix: where every displaced cell's box covers the frame,
  // each cell must look only where its quadrilateral may lie.
  struct Factors {
    double first, second, mix;
  };
  struct Case {
    const char* name;
    _hmwUID format;
    int width, height;
    bool blend, mask;
    Factors far, usual;
  };
  const Case cases[] = {
      {"a target factor of -1e300", OXELUID_RGBA_S2_14, 209, 255, false, false, {-0.9, -1e300, 0}, {-0.9, 0.9, 0}},
      {"a target factor of -1e30", OXELUID_MONO_FLOAT, 208, 289, false, false, {0.5, -1e30, 0}, {0.5, -1, 0}},
      {"a far mix", OXELUID_RGBA_RAW_32, 257, 230, true, false, {0.267, 0.388, -9.2e18}, {0.267, 0.388, -5.7}},
      {"a factor of 2.1e9", OXELUID_MONO_FLOAT, 281, 257, true, false, {2.1e9, 0.344, 0.06}, {0.7, 0.344, 0.06}},
      {"a factor of 2.1e9 with the mask",
       OXELUID_RGBA_S2_14,
       216,
       195,
       true,
       true,
       {0.946, 2.1e9, 0.964},
       {0.946, 0.5, 0.964}},
  };
  for (const Case& c : cases) {
    const Frame first = Frame::Noise(c.format, c.width, c.height, 1);
    const Frame second = Frame::Noise(c.format, c.width, c.height, 2);
    Field field(c.width, c.height, 7);
    Frame output = first.Blank();
    const auto warp = [&](const Factors& factors, int& result) {
      return [&] {
        result = c.blend ? koJXWarpAndBlendImages(first, second, 1, field.x.data(), field.y.data(), factors.first,
                                                  factors.second, factors.mix, c.mask, 0, 0, 0, 0, output, nullptr,
                                                  nullptr, nullptr, koJXModeAllChannels)
                         : koJXWarpImage(first, field.x.data(), field.y.data(), factors.first, factors.second,
                                         koJXInterpolationBicubic, 0, 0, 0, 0, output, nullptr, nullptr, nullptr,
                                         koJXModeAllChannels);
      };
    };
    // The least of three of each, taken in turn, so that other work on the machine weighs on both alike. A mix outside
    // 0 to 1 is refused by the blend, once the warps have run.
    int usual_result = 0, far_result = 0;
    const auto [usual, far] = BestProcessorSecondsInTurn(3, warp(c.usual, usual_result), warp(c.far, far_result));
    EXPECT_EQ(far_result, usual_result) << c.name;
    EXPECT_LT(far, 3 * usual + kSlack) << c.name << ": " << far << " s against " << usual << " s";
  }
}

// Points moved along a field with about one vector in a hundred infinite, and one point in a hundred far above or below
// it, cost a few times what the field without them costs: the far points crowd every point into one bucket, and each
// cell with an infinite corner looked at every point left of that bucket (1000 x 300, 2.5 s against 0.17 s). Each is
// timed in turn with the other, the least of up to three runs of each.
#ifdef JX_SANITIZE
constexpr double kOddPointsTimes = 8;
#else
constexpr double kOddPointsTimes = 5;
#endif
TEST(FarWarps, PointsAlongAFieldWithInfiniteVectorsAndFarPointsCostAFewTimesTheField) {
  constexpr int kWidth = 1000, kHeight = 300;
  constexpr size_t kCount = size_t(kWidth) * kHeight;
  static const double kFarYs[] = {1e9, -1e9, 2147483648.0, -2147483648.0, 65536, -65536};
  std::mt19937_64 random(29);
  std::uniform_real_distribution<double> within(-3, 3), unit(0, 1);
  std::uniform_int_distribution<size_t> pick(0, std::size(kFarYs) - 1);
  std::vector<double> vx(kCount), vy(kCount), x(kCount), y(kCount);
  for (size_t n = 0; n < kCount; ++n) {
    vx[n] = within(random), vy[n] = within(random);
    x[n] = double(n % kWidth) + within(random), y[n] = double(n / kWidth) + within(random);
  }
  std::vector<double> odd_vx = vx, odd_vy = vy, odd_y = y;
  for (size_t n = 0; n < kCount; ++n) {
    if (unit(random) < 0.01) (unit(random) < 0.5 ? odd_vx : odd_vy)[n] = unit(random) < 0.5 ? INFINITY : -INFINITY;
    if (unit(random) < 0.01) odd_y[n] = kFarYs[pick(random)];
  }
  std::vector<double> out_x(kCount), out_y(kCount);
  const auto moved = [&](std::vector<double>& field_x, std::vector<double>& field_y, std::vector<double>& ys) {
    return [&] {
      EXPECT_EQ(koJXWarpPoints(kWidth, kHeight, field_x.data(), field_y.data(), 0.94, 0.21, x.data(), ys.data(),
                               out_x.data(), out_y.data(), nullptr, nullptr),
                oxelResultOk);
    };
  };
  const auto holds = [](const std::array<double, 2>& best) { return best[1] < kOddPointsTimes * best[0] + kSlack; };
  const auto [usual, odd] =
      BestProcessorSecondsInTurnWithin(30, 3, holds, moved(vx, vy, y), moved(odd_vx, odd_vy, odd_y));
  EXPECT_LT(odd, kOddPointsTimes * usual + kSlack) << odd << " s against " << usual << " s";
}

// A tall field with a vector in ten infinite or not a number, in x, in y or in both, as a division by zero upstream
// leaves them: each cell whose corners are not all finite may take the points of a column of x at any y, only on the
// sides of its first corner where the terms of its equations that are not finite keep one sign, which the library's
// reading of denormals as 0 must not open, and within 1e-6 of that corner's x where its last corner's x is infinite,
// not across the cell. Where such cells looked at every point left in their columns, 33 x 24,000 took 4.4 s, and 8.9 s
// with the sides open too, against 0.53 s without the odd vectors.
TEST(FarWarps, PointsAlongATallFieldWithVectorsNotFiniteCostAFewTimesTheField) {
  constexpr int kWidth = 33, kHeight = 24000;
  constexpr size_t kCount = size_t(kWidth) * kHeight;
  std::mt19937_64 random(31);
  std::uniform_real_distribution<double> within(-3, 3), unit(0, 1);
  std::vector<double> vx(kCount), vy(kCount), x(kCount), y(kCount);
  for (size_t n = 0; n < kCount; ++n) {
    vx[n] = within(random), vy[n] = within(random);
    x[n] = double(n % kWidth) + within(random), y[n] = double(n / kWidth) + within(random);
  }
  std::vector<double> odd_vx = vx, odd_vy = vy;
  for (size_t n = 0; n < kCount; ++n) {
    const double odd = unit(random);
    if (odd >= 0.1) continue;
    const auto value = [&] { return odd < 0.05 ? NAN : unit(random) < 0.5 ? INFINITY : -INFINITY; };
    const double which = unit(random);
    if (which < 2.0 / 3) odd_vx[n] = value();
    if (which >= 1.0 / 3) odd_vy[n] = value();
  }
  std::vector<double> out_x(kCount), out_y(kCount);
  const auto moved = [&](std::vector<double>& field_x, std::vector<double>& field_y) {
    return [&] {
      EXPECT_EQ(koJXWarpPoints(kWidth, kHeight, field_x.data(), field_y.data(), 0.94, 0.21, x.data(), y.data(),
                               out_x.data(), out_y.data(), nullptr, nullptr),
                oxelResultOk);
    };
  };
  const auto holds = [](const std::array<double, 2>& best) { return best[1] < kOddPointsTimes * best[0] + kSlack; };
  const auto [usual, odd] = BestProcessorSecondsInTurnWithin(30, 3, holds, moved(vx, vy), moved(odd_vx, odd_vy));
  EXPECT_LT(odd, kOddPointsTimes * usual + kSlack) << odd << " s against " << usual << " s";
}

// A field whose points a tenth far above or below it crowd every other into one bucket, and with a vector in ten whose
// x is not a number: a cell whose last corner's x is not a number places a point only within f.x's reach of its first
// corner's x, and must look only there, not along its line across every slab of the crowded bucket (1000 x 600, 2.8 s
// against 0.67 s with the far points alone, where it did).
#ifdef JX_SANITIZE
constexpr double kNotANumberTimes = 3;
#else
constexpr double kNotANumberTimes = 2;
#endif
TEST(FarWarps, PointsAlongAFieldOfFarPointsWithVectorsNotANumberCostWhatTheFarPointsCost) {
  constexpr int kWidth = 1000, kHeight = 600;
  constexpr size_t kCount = size_t(kWidth) * kHeight;
  std::mt19937_64 random(37);
  std::uniform_real_distribution<double> within(-3, 3), unit(0, 1);
  std::vector<double> vx(kCount), vy(kCount), x(kCount), y(kCount);
  for (size_t n = 0; n < kCount; ++n) {
    vx[n] = within(random), vy[n] = within(random);
    x[n] = double(n % kWidth) + within(random), y[n] = double(n / kWidth) + within(random);
    if (unit(random) < 0.1) y[n] = unit(random) < 0.5 ? 1e9 : -1e9;
  }
  std::vector<double> odd_vx = vx;
  for (size_t n = 0; n < kCount; ++n) {
    if (unit(random) < 0.1) odd_vx[n] = NAN;
  }
  std::vector<double> out_x(kCount), out_y(kCount);
  const auto moved = [&](std::vector<double>& field_x) {
    return [&] {
      EXPECT_EQ(koJXWarpPoints(kWidth, kHeight, field_x.data(), vy.data(), 0.94, 0.21, x.data(), y.data(), out_x.data(),
                               out_y.data(), nullptr, nullptr),
                oxelResultOk);
    };
  };
  const auto holds = [](const std::array<double, 2>& best) { return best[1] < kNotANumberTimes * best[0] + kSlack; };
  const auto [far, odd] = BestProcessorSecondsInTurnWithin(30, 3, holds, moved(vx), moved(odd_vx));
  EXPECT_LT(odd, kNotANumberTimes * far + kSlack) << odd << " s against " << far << " s";
}

// A field with a vector in ten infinite in both x and y, as a division by zero upstream leaves them: the cell whose
// last corner such a vector moves may take any point of the line through its first corner along its first edge, at any
// slope and across the whole field, and must find those points without walking every row and bucket that the line
// crosses (2000 x 600, 3.2 s against 0.58 s without them, where it did; the cost grew faster than the points).
#ifdef JX_SANITIZE
constexpr double kInfiniteInBothTimes = 8;
#else
constexpr double kInfiniteInBothTimes = 4;
#endif
TEST(FarWarps, PointsAlongAFieldWithVectorsInfiniteInBothCostAFewTimesTheField) {
  constexpr int kWidth = 2000, kHeight = 600;
  constexpr size_t kCount = size_t(kWidth) * kHeight;
  std::mt19937_64 random(41);
  std::uniform_real_distribution<double> within(-3, 3), unit(0, 1);
  std::vector<double> vx(kCount), vy(kCount), x(kCount), y(kCount);
  for (size_t n = 0; n < kCount; ++n) {
    vx[n] = within(random), vy[n] = within(random);
    x[n] = double(n % kWidth) + within(random), y[n] = double(n / kWidth) + within(random);
  }
  std::vector<double> odd_vx = vx, odd_vy = vy;
  for (size_t n = 0; n < kCount; ++n) {
    if (unit(random) >= 0.1) continue;
    odd_vx[n] = unit(random) < 0.5 ? INFINITY : -INFINITY;
    odd_vy[n] = unit(random) < 0.5 ? INFINITY : -INFINITY;
  }
  std::vector<double> out_x(kCount), out_y(kCount);
  const auto moved = [&](std::vector<double>& field_x, std::vector<double>& field_y) {
    return [&] {
      EXPECT_EQ(koJXWarpPoints(kWidth, kHeight, field_x.data(), field_y.data(), 0.94, 0.21, x.data(), y.data(),
                               out_x.data(), out_y.data(), nullptr, nullptr),
                oxelResultOk);
    };
  };
  const auto holds = [](const std::array<double, 2>& best) {
    return best[1] < kInfiniteInBothTimes * best[0] + kSlack;
  };
  const auto [usual, odd] = BestProcessorSecondsInTurnWithin(40, 3, holds, moved(vx, vy), moved(odd_vx, odd_vy));
  EXPECT_LT(odd, kInfiniteInBothTimes * usual + kSlack) << odd << " s against " << usual << " s";
}

}  // namespace
}  // namespace jxtest
