/*
 * Exercises an optical flow estimator from its smallest steps up to whole runs. LevelProbe feeds
 * hand-made derivatives straight into the solve, while Derivatives and Flow call the kernels and
 * the full pipeline on painted frames, filling the output arrays with a marker value first so that
 * unwritten elements show. Expected values come from hand arithmetic, from plain reference loops,
 * from recorded fingerprints, or from a second run under other settings that must agree. The
 * interrupt tests steer a run through a plain function pointer, with its countdown in a global, or
 * through a flag, and compare what is left in the arrays with the flow of a known number of
 * iterations.
 */
#include "jx/flow/optical_flow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "flow/warp_runs.h"
#include "jx/base/thread_manager.h"
#include "jx/format/format_aliases.h"
#include "support/frame.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using Doubles = std::vector<double>;

/// One level of given derivatives, so that the solve can be run on its own.
struct LevelProbe : koJXOpticalFlow {
  // Takes dx, dy and dt row by row, width * height values each, and sets up level 0 as if the
  // derivatives had just been found. Images, pyramids and warps play no part, so a wrong result
  // points at the smoothing or the solve.
  LevelProbe(long width, long height, const Doubles& dx, const Doubles& dy, const Doubles& dt) {
    // EXPECT rather than ASSERT here and in Solve: ASSERT returns without a value, which a
    // constructor and a function with a result do not allow.
    EXPECT_TRUE(m_levelArrays.Allocate(1));
    kojx::FlowLevelArrays& level = m_levelArrays[0];
    level.width = width;
    level.height = height;
    for (auto [array, values] : {std::pair{&level.dx, &dx}, {&level.dy, &dy}, {&level.dt, &dt}}) {
      EXPECT_TRUE(array->Allocate(values->size()));
      std::copy(values->begin(), values->end(), array->data());
    }
    flow_x.assign(dx.size(), 0.0);
    flow_y.assign(dx.size(), 0.0);
    // The level holds bare pointers into the probe's own vectors, which therefore must not be
    // resized afterwards, and a copy of a probe would still point at the vectors of the first one.
    level.flow_x = flow_x.data();
    level.flow_y = flow_y.data();
  }

  /// The flow after one solve, x then y of each pixel.
  Samples Solve() {
    // No arrays are passed in; the result arrives in flow_x and flow_y through the pointers that
    // the constructor put in the level. The flow starts at zero, so after one solve it equals the
    // update itself.
    EXPECT_EQ(ComputeFlowAtLevel(0, 1.0, nullptr, nullptr), oxelSuccess);
    Doubles both;
    for (size_t k = 0; k < flow_x.size(); ++k) both.insert(both.end(), {flow_x[k], flow_y[k]});
    return both;
  }

  Doubles flow_x, flow_y;
};

TEST(OpticalFlowSolve, TakesTheFullUpdateWhenBothEigenvaluesAreLarge) {
  // Summed over the row, A = 4, B = 0, C = 1, D = -2 and E = 1.
  LevelProbe probe(2, 1, {2, 0}, {0, 1}, {-1, 1});
  probe.SetSmoothingStdDev(1.0);  // a window that covers the whole row
  // With B = 0 the two unknowns separate: x = -D / A = 2 / 4 = 0.5 and y = -E / C = -1 / 1 = -1.
  // Both pixels see the same sums, so both get the same vector.
  EXPECT_EQ(probe.Solve(), Samples(0.5, -1, 0.5, -1));
}

// Covers the three outcomes of the eigenvalue test: both large gives the full 2 x 2 solution, one
// large gives a move along its eigenvector alone, none large gives no move. Without the middle
// case a straight edge would divide by a determinant of zero.
TEST(OpticalFlowSolve, FollowsTheGradientWhereOnlyOneDirectionIsKnown) {
  // A = 1, B = C = 0 and D = -1, so the eigenvalues are 1 and 0. The known direction is x, and the
  // move along it is -D / A = 1.
  LevelProbe ramp(1, 1, {1}, {0}, {-1});
  ramp.SetSmoothingMethod(koJXOFSmoothNone);
  EXPECT_EQ(ramp.Solve(), Samples(1, 0));

  // Eigenvalues 4 and 0.25: one direction under the absolute test with tau 1; 4 and 1: the full update.
  LevelProbe narrow(2, 1, {2, 0}, {0, 0.5}, {-2, -2});
  narrow.SetSmoothingStdDev(1.0);
  narrow.SetUseRelativeEig(0);
  // Here A = 4, C = 0.25, D = -4 and E = -1. The full update would be (1, 4), so the zero in y
  // proves that the weak direction was dropped and not merely damped.
  EXPECT_EQ(narrow.Solve(), Samples(1, 0, 1, 0));
  LevelProbe wide(2, 1, {2, 0}, {0, 1}, {-2, -1});
  wide.SetSmoothingStdDev(1.0);
  wide.SetUseRelativeEig(0);
  // A = 4, C = 1, D = -4 and E = -1 give (1, 1). The smaller eigenvalue equals tau exactly, which
  // pins the comparison: a value equal to the threshold counts as large.
  EXPECT_EQ(wide.Solve(), Samples(1, 1, 1, 1));

  LevelProbe weak(1, 1, {1}, {0}, {-1});
  weak.SetSmoothingMethod(koJXOFSmoothNone);
  weak.SetEigTao(1.5);  // above the larger eigenvalue
  EXPECT_EQ(weak.Solve(), Samples(0, 0));
}

// The blur gives sums, not means, and cuts its window at the array's ends. A box of 2r + 1 equal
// weights has the variance ((2r + 1)^2 - 1) / 12, so a deviation of sqrt(2) matches a width of 5
// exactly and a deviation of 2 a width of 7.
TEST(OpticalFlowFilters, UniformBlurSumsOverTheBoxOfTheDeviation) {
  koJXOpticalFlow flow;
  Doubles row = {1, 2, 3, 4, 5};
  // A deviation this small gives radius 0, where the window is the pixel itself and the array
  // stays as it was. The next call relies on that, since the blur works in place on the same row.
  EXPECT_EQ(flow.UniformBlur(row.data(), 5, 1, 0.49), oxelSuccess);
  EXPECT_EQ(Samples(row), Samples(1, 2, 3, 4, 5));
  EXPECT_EQ(flow.UniformBlur(row.data(), 5, 1, 1.0), oxelSuccess);  // radius 1
  // Radius 1 by hand: 1 + 2, 1 + 2 + 3, 2 + 3 + 4, 3 + 4 + 5, and 4 + 5 at the clipped end.
  EXPECT_EQ(Samples(row), Samples(3, 6, 9, 12, 9));
  Doubles short_row = {1, 2, 3, 4};
  flow.UniformBlur(short_row.data(), 4, 1, 2.0);  // radius 3: the whole row
  EXPECT_EQ(Samples(short_row), Samples(10, 10, 10, 10));

  Doubles ones(81, 1.0);  // the default deviation gives radius 2, a 5 x 5 window clipped to the array
  flow.UniformBlur(ones.data(), 9, 9, std::sqrt(2.0));
  // On an array of ones each sum is the number of cells the window covers: 3 x 3 at the corner, 4
  // x 3 one to the right, 5 x 5 in the middle, and 5 x 3 on the last row at column 6, which still
  // has two columns on its right.
  EXPECT_EQ(ones[0], 9);
  EXPECT_EQ(ones[1], 12);
  EXPECT_EQ(ones[4 * 9 + 4], 25);
  EXPECT_EQ(ones[8 * 9 + 6], 15);
}

// A recursion of the form y = c * x + d * y_before settles at c / (1 - d) = 1 on constant input.
// Near a border it has not settled yet, so values there come out smaller.
TEST(OpticalFlowFilters, IIRBlurHasUnitGainAwayFromTheBorders) {
  koJXOpticalFlow flow;
  const double c = 0.6180339887498949;  // at the square root of 2; d = 1 - c = 0.3819660113
  Doubles one = {1};
  EXPECT_EQ(flow.IIRBlur(one.data(), 1, 1, std::sqrt(2.0)), oxelSuccess);
  // A lone value has no neighbours to feed the recursion and keeps four factors of c, about 0.146.
  EXPECT_NEAR(one[0], c * c * c * c, 1e-15);
  Doubles ones(61 * 61, 1.0);
  flow.IIRBlur(ones.data(), 61, 61, std::sqrt(2.0));
  // Thirty pixels from each edge what is missing from the settled value has shrunk by d at each
  // step, and 0.382 to the 30th is about 3e-13, within the tolerance.
  EXPECT_NEAR(ones[30 * 61 + 30], 1.0, 1e-12);
  EXPECT_LT(ones[0], 0.9);
}

// The taps are the squares of 1, 4, 6, 4, 1 over 16, which add up to 70 / 256 and not to 1, so
// ones come out scaled by that sum once for each axis. Because indexes wrap round, the edges get
// the same value as the middle.
TEST(OpticalFlowFilters, GaussianBlurSqWrapsAround) {
  koJXOpticalFlow flow;
  Doubles ones(5 * 6, 1.0);
  EXPECT_EQ(flow.GaussianBlurSq(ones.data(), 5, 6), oxelSuccess);
  for (double value : ones) EXPECT_DOUBLE_EQ(value, (70.0 / 256) * (70.0 / 256));
  Doubles narrow(4 * 10, 1.0);
  flow.GaussianBlurSq(narrow.data(), 4, 10);
  // A width of 4 is less than the five taps, and the call leaves the array as it was, without the
  // scaling.
  EXPECT_EQ(Samples(narrow), Samples::Repeated(1.0, 40));
}

TEST(OpticalFlowFilters, MedianFilterReplacesOutliersAndKeepsTheBorder) {
  koJXOpticalFlow flow;
  Doubles square = {1, 9, 2, 8, 100, 3, 7, 4, 6};
  EXPECT_EQ(flow.MedianFilter(square.data(), 3, 3), oxelSuccess);
  // Sorted, the nine values are 1 2 3 4 6 7 8 9 100, and the fifth is 6. The outlier has no pull
  // on the result, as it would in a mean.
  EXPECT_EQ(Samples(square), Samples(1, 9, 2, 8, 6, 3, 7, 4, 6));
  Doubles wide = {5, 1, 4, 2, 3, 9, 0, 7, 8, 6, 2, 2, 2, 2, 2, 4, 4, 4, 4, 4};  // 5 x 4
  flow.MedianFilter(wide.data(), 5, 4);
  // The rows below must read unfiltered input although the filter works in place. At column 1 of
  // the third row the window holds 9 0 7, 2 2 2 and 4 4 4, whose median is 4; with the second row
  // already filtered to 9 2 2 it would be 2.
  EXPECT_EQ(Samples(wide), Samples(5, 1, 4, 2, 3, 9, 2, 2, 3, 6, 2, 4, 4, 4, 2, 4, 4, 4, 4, 4));
}

TEST(OpticalFlowFilters, MedianFilterTakesTheFifthOfNine) {
  koJXOpticalFlow flow;
  Doubles values(11 * 9);
  uint32_t state = 12345;
  for (double& value : values) {
    // A fixed linear congruential step modulo 2^32 gives the same values on each run, so a failure
    // can be repeated.
    state = state * 1664525u + 1013904223u;
    value = double(state >> 20) / 64 - 20;  // with repeats
  }
  Doubles filtered = values;
  ASSERT_EQ(flow.MedianFilter(filtered.data(), 11, 9), oxelSuccess);
  for (int y = 1; y < 8; ++y) {
    for (int x = 1; x < 10; ++x) {
      Doubles window;
      for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) window.push_back(values[(y + j) * 11 + x + i]);
      }
      // Position 4 counted from zero is the fifth smallest. The window was read from values, not
      // from filtered, since the filter has overwritten its own copy.
      std::nth_element(window.begin(), window.begin() + 4, window.end());
      EXPECT_EQ(filtered[y * 11 + x], window[4]) << x << ", " << y;
    }
  }
}

/// Values with repeats, signed zeros and, where `nan` is set, NaNs, whose order in a median or a sum shows in the bits.
Doubles AwkwardValues(size_t count, uint32_t state, bool nan) {
  Doubles values(count);
  for (double& value : values) {
    state = state * 1664525u + 1013904223u;
    const uint32_t pick = state >> 28;
    // The top four bits choose the kind: a quarter of the picks are 0, a quarter -0 and one in
    // sixteen NaN when asked for. The rest have the top bit set, so state >> 22 is at least 512
    // and the value lies between 0 and 63.875 in steps of 1/8.
    value = pick < 4 ? 0.0 : pick < 8 ? -0.0 : nan && pick == 8 ? std::nan("") : double(int(state >> 22) - 512) / 8;
  }
  return values;
}

// Compares memory because == would call 0 and -0 equal and a NaN different from itself, hiding the
// very differences these tests look for.
bool SameBits(const Doubles& a, const Doubles& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(OpticalFlowFilters, MedianAndGaussianKeepTheBitsOfTheirPlainLoops) {
  // The median's ring of three sorted columns, column x at place x % 3, and the kernel's sum over wrapped indexes,
  // one element at a time: which of 0 and -0, or of two NaNs, comes out shows their order.
  const auto sorted = [](const double* top, long pitch) {
    std::array<double, 3> c = {top[0], top[pitch], top[2 * pitch]};
    // The strict comparisons leave equal values, and pairs with a NaN, where they are. The order
    // of the three exchanges is therefore part of the expected result.
    if (c[1] < c[0]) std::swap(c[0], c[1]);
    if (c[2] < c[1]) std::swap(c[1], c[2]);
    if (c[1] < c[0]) std::swap(c[0], c[1]);
    return c;
  };
  const auto middle = [](double a, double b, double c) {
    // std::min and std::max return their first argument on a tie or a NaN, so swapping arguments
    // here keeps the number but can change the sign of a zero or which NaN survives.
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
  };
  const auto median = [&](const Doubles& in, long width, long height) {
    Doubles out = in;
    for (long y = 1; y < height - 1; ++y) {
      std::array<std::array<double, 3>, 3> ring{};
      ring[0] = sorted(&in[(y - 1) * width], width);
      ring[1] = sorted(&in[(y - 1) * width + 1], width);
      for (long x = 1; x < width - 1; ++x) {
        // Column x + 1 replaces column x - 2: at x = 2, column 3 takes place 0 from column 0. The
        // places a, b and c thus rotate against left, middle and right as x moves, which settles
        // ties differently from pixel to pixel.
        ring[(x + 1) % 3] = sorted(&in[(y - 1) * width + x + 1], width);
        const auto& [a, b, c] = ring;
        // Of three sorted columns, the largest minimum, the middle median and the smallest maximum
        // are enough: the median of those three is the median of all nine.
        out[y * width + x] =
            middle(std::max({a[0], b[0], c[0]}), middle(a[1], b[1], c[1]), std::min({a[2], b[2], c[2]}));
      }
    }
    return out;
  };
  const auto gaussian = [](const Doubles& in, long width, long height) {
    constexpr double kTaps[5] = {1.0 / 256, 1.0 / 16, 9.0 / 64, 1.0 / 16, 1.0 / 256};
    // The size is added first because % keeps the sign of a negative number in C++: for i = -2 and
    // size 5 it gives 3, the fourth element, instead of -2.
    const auto wrap = [](long i, long size) { return (i + size) % size; };
    Doubles across(in.size()), out(in.size());
    for (long y = 0; y < height; ++y) {
      for (long x = 0; x < width; ++x) {
        // Starting from +0 matters to the bits: five terms of -0 then add up to +0, not -0.
        double sum = 0;
        for (int k = 0; k < 5; ++k) sum += kTaps[k] * in[y * width + wrap(x + k - 2, width)];
        across[y * width + x] = sum;
      }
    }
    for (long y = 0; y < height; ++y) {
      for (long x = 0; x < width; ++x) {
        double sum = 0;
        for (int k = 0; k < 5; ++k) sum += kTaps[k] * across[wrap(y + k - 2, height) * width + x];
        out[y * width + x] = sum;
      }
    }
    return out;
  };
  // Sizes with a side of 3 or 4 check the median alone, since the Gaussian reference applies from
  // five elements up in both directions.
  for (const auto& [width, height] :
       {std::pair{3L, 3L}, {4L, 7L}, {5L, 5L}, {9L, 6L}, {257L, 4L}, {259L, 5L}, {530L, 7L}}) {
    for (const bool nan : {false, true}) {
      const Doubles values = AwkwardValues(size_t(width * height), uint32_t(width * 31 + height), nan);
      koJXOpticalFlow flow;
      Doubles filtered = values;
      ASSERT_EQ(flow.MedianFilter(filtered.data(), width, height), oxelSuccess);
      EXPECT_TRUE(SameBits(filtered, median(values, width, height))) << width << " x " << height << ", " << nan;
      if (width <= 4 || height <= 4) continue;
      Doubles blurred = values;
      ASSERT_EQ(flow.GaussianBlurSq(blurred.data(), width, height), oxelSuccess);
      EXPECT_TRUE(SameBits(blurred, gaussian(values, width, height))) << width << " x " << height << ", " << nan;
    }
  }
}

// Output i reads the source at (i + 0.5) / 2 - 0.5, clamped to its ends. Output 2 of the six reads
// 0.75, between 0 and 4, which gives 3. The result is doubled because a move of one coarse pixel
// is a move of two pixels on the finer level, hence 6.
TEST(OpticalFlowUpsample, DoublesTheBilinearInterpolationAtPixelCentres) {
  koJXOpticalFlow flow;
  const Doubles three = {0, 4, 8}, two = {1, 3}, one = {5};
  Doubles six(6), four(4), odd(3), rows(8), square(4);
  flow.UpsampleVectors(three.data(), six.data(), 6, 1, 3, 1);
  EXPECT_EQ(Samples(six), Samples(0, 2, 6, 10, 14, 16));
  flow.UpsampleVectors(two.data(), four.data(), 4, 1, 2, 1);
  EXPECT_EQ(Samples(four), Samples(2, 3, 5, 6));
  flow.UpsampleVectors(two.data(), odd.data(), 3, 1, 2, 1);
  // An odd output size keeps the step of exactly one half and simply stops early, so these are the
  // first three values of the four above; the step is not stretched to 2 / 3.
  EXPECT_EQ(Samples(odd), Samples(2, 3, 5));
  flow.UpsampleVectors(two.data(), rows.data(), 4, 2, 2, 1);
  EXPECT_EQ(Samples(rows), Samples(2, 3, 5, 6, 2, 3, 5, 6));
  flow.UpsampleVectors(one.data(), square.data(), 2, 2, 1, 1);
  EXPECT_EQ(Samples(square), Samples(10, 10, 10, 10));
  const Doubles column = {0, 4, 8};  // 1 x 3 into 1 x 5: the same rule down the rows
  Doubles tall(5);
  flow.UpsampleVectors(column.data(), tall.data(), 1, 5, 1, 3);
  EXPECT_EQ(Samples(tall), Samples(0, 2, 6, 10, 14));
}

Samples Head(const Doubles& values, size_t count) { return Doubles(values.begin(), values.begin() + count); }

/// The derivatives of an 8-bit mono picture, row by row.
std::pair<Doubles, Doubles> Derivatives(const koJXOpticalFlow& flow, const Frame& image, const Frame& partner,
                                        bool five_tap) {
  const size_t count = size_t(image.Width()) * image.Height();
  // Filled with -1 so that an element the kernel skips cannot pass for a derivative of zero.
  Doubles dx(count, -1), dy(count, -1);
  if (five_tap) {
    flow.DifferentiateImageSpatially5Tap(image, partner, dx.data(), dy.data());
  } else {
    flow.DifferentiateImageSpatially(image, partner, dx.data(), dy.data());
  }
  return {dx, dy};
}

// The value is a plain function pointer, so the lambdas passed in cannot capture. Values should
// stay within 0 to 255 to survive as bytes.
Frame Picture(int width, int height, double (*value)(int x, int y)) {
  Frame frame(QWIF_MONO_RAW_8, width, height);
  frame.Paint([value](int x, int y) { return Samples(value(x, y)); });
  return frame;
}

TEST(OpticalFlowDerivatives, BothKernelsAreExactOnRampsAndParabolas) {
  koJXOpticalFlow flow;
  const Frame ramp = Picture(7, 6, [](int x, int) { return 10.0 * x; });
  const Frame parabola = Picture(8, 5, [](int x, int) { return double(x * x); });
  const Frame falling = Picture(3, 8, [](int x, int y) { return double(y * y + x); });  // down the columns
  for (bool five_tap : {false, true}) {
    SCOPED_TRACE(five_tap);
    const auto [ramp_dx, ramp_dy] = Derivatives(flow, ramp, ramp, five_tap);
    EXPECT_EQ(Samples(ramp_dx), Samples::Repeated(10, 42));
    EXPECT_EQ(Samples(ramp_dy), Samples::Repeated(0, 42));
    const auto [dx, dy] = Derivatives(flow, parabola, parabola, five_tap);
    // The derivative of x * x is 2x inside. At the ends the difference is one-sided: 1 - 0 = 1 and
    // 49 - 36 = 13. For the five-tap kernel at x = 2, (16 - 0 + 8 * (1 - 9)) / -12 = 4.
    EXPECT_EQ(Head(dx, 8), Samples(1, 2, 4, 6, 8, 10, 12, 13));
    const auto [across, down] = Derivatives(flow, falling, falling, five_tap);
    EXPECT_EQ(Samples(across), Samples::Repeated(1, 24));
    Doubles middle_column;
    for (size_t k = 1; k < down.size(); k += 3) middle_column.push_back(down[k]);
    EXPECT_EQ(Samples(middle_column), Samples(1, 2, 4, 6, 8, 10, 12, 13));
  }
  // With two pixels a side the five-tap call falls back on one-sided differences: 4 - 1 and 30 -
  // 10 across, 10 - 1 and 30 - 4 down. The black partner leaves no trace, as the Bergen form is
  // not switched on here.
  const auto [small_dx, small_dy] =
      Derivatives(flow, Frame::FromRows(QWIF_MONO_RAW_8, {{1, 4}, {10, 30}}), Frame(QWIF_MONO_RAW_8, 2, 2), true);
  EXPECT_EQ(Samples(small_dx), Samples(3, 3, 20, 20));
  EXPECT_EQ(Samples(small_dy), Samples(9, 26, 9, 26));
  EXPECT_EQ(Derivatives(flow, ramp, ramp, false).first.size(), 42u);
  const Frame line = Frame::FromRow(QWIF_MONO_RAW_8, {1, 5, 9});
  // A single row gives zeros even across, where the pixels do differ; they are written zeros, as
  // the array started at -1.
  EXPECT_EQ(Samples(Derivatives(flow, line, line, false).first), Samples(0, 0, 0));
}

TEST(OpticalFlowDerivatives, BergenTakesForwardSamplesFromThePartner) {
  koJXOpticalFlow flow;
  flow.SetUseBergenDeriv(1);
  const Frame zeros = Frame::Solid(QWIF_MONO_RAW_8, 4, 3, {0}), ones = Frame::Solid(QWIF_MONO_RAW_8, 4, 3, {1});
  // The forward sample is 1 from the partner and the backward one 0 from the image: 1 - 0 at both
  // ends, and (1 - 0) * 0.5 between them.
  EXPECT_EQ(Head(Derivatives(flow, zeros, ones, false).first, 4), Samples(1, 0.5, 0.5, 1));
  Doubles dt(3);
  const Frame bright = Frame::FromRow(QWIF_MONO_RAW_8, {255, 7, 0}),
              dark = Frame::FromRow(QWIF_MONO_RAW_8, {0, 7, 255});
  flow.DifferentiateImageTemporally(bright, dark, dt.data());
  // The difference is second minus first and keeps its sign over the full byte range, from 0 - 255
  // to 255 - 0.
  EXPECT_EQ(Samples(dt), Samples(-255, 0, 255));
}

TEST(OpticalFlowDerivatives, EachKernelReadsTheImageAndThePartnerAsTheLineRuleSays) {
  // Every pixel of frames 2 to 7 and 11 pixels wide and tall against the rule along a line, with the partner
  // different from the image: the three-tap kernel takes its forward sample from the partner, one-sided at the ends;
  // the five-tap kernel reads only the image, and its two outputs at each end take the three-tap form.
  koJXOpticalFlow flow;
  flow.SetUseBergenDeriv(1);
  const auto three_tap = [](const auto& image, const auto& partner, int i, int n) {
    if (i == 0) return partner(1) - image(0);
    if (i == n - 1) return partner(n - 1) - image(n - 2);
    return (partner(i + 1) - image(i - 1)) * 0.5;
  };
  const auto five_tap = [&](const auto& image, const auto& partner, int i, int n) {
    // For lines of two to four pixels this holds at each position, so the five-tap formula first
    // appears at the middle of a line of five.
    if (i < 2 || i >= n - 2) return three_tap(image, partner, i, n);
    return (image(i + 2) - image(i - 2) + 8 * (image(i - 1) - image(i + 1))) * -0.08333333333333333;
  };
  for (const int width : {2, 3, 4, 5, 6, 7, 11}) {
    for (const int height : {2, 3, 4, 5, 6, 7, 11}) {
      SCOPED_TRACE(testing::Message() << width << " x " << height);
      // The seed shifts the pattern by 101 modulo 256, so image and partner differ at each pixel
      // and reading the wrong one shows.
      const auto byte = [](int x, int y, int seed) { return double((x * 37 + y * 91 + x * y * 13 + seed) % 256); };
      Frame image(QWIF_MONO_RAW_8, width, height), partner(QWIF_MONO_RAW_8, width, height);
      image.Paint([&](int x, int y) { return Samples(byte(x, y, 0)); });
      partner.Paint([&](int x, int y) { return Samples(byte(x, y, 101)); });
      for (const bool five : {false, true}) {
        SCOPED_TRACE(five);
        const auto [dx, dy] = Derivatives(flow, image, partner, five);
        Doubles expected_dx, expected_dy;
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < width; ++x) {
            // The seed is captured by value because it is a parameter that ends when the outer
            // lambda returns; x, y and byte outlive the calls and can stay references.
            const auto along = [&](int seed) { return [&, seed](int k) { return byte(k, y, seed); }; };
            const auto down = [&](int seed) { return [&, seed](int k) { return byte(x, k, seed); }; };
            expected_dx.push_back(five ? five_tap(along(0), along(101), x, width)
                                       : three_tap(along(0), along(101), x, width));
            expected_dy.push_back(five ? five_tap(down(0), down(101), y, height)
                                       : three_tap(down(0), down(101), y, height));
          }
        }
        EXPECT_EQ(Samples(dx), Samples(expected_dx));
        EXPECT_EQ(Samples(dy), Samples(expected_dy));
      }
    }
  }
}

/// Runs the flow from `first` to `second` and gives the flow, x then y of each pixel.
Samples Flow(koJXOpticalFlow& flow, const Frame& first, const Frame& second) {
  const size_t count = size_t(first.Width()) * first.Height();
  // The 99s mark pixels that a run did not write, which the interrupt tests look for. Both arrays
  // end with this call, so a flow object must be given new ones before it runs again, as calling
  // Flow once more does.
  Doubles x(count, 99), y(count, 99);
  flow.SetInputImages(first, second);
  flow.SetFlow(x.data(), y.data());
  EXPECT_TRUE(VerifiesAndExecutes(flow));
  Doubles both;
  for (size_t k = 0; k < count; ++k) both.insert(both.end(), {x[k], y[k]});
  return both;
}

TEST(OpticalFlow, OneLevelFindsTheShiftOfARamp) {
  // dx = 10 and dt = -10 where the three-tap kernel sees the ramp whole, so the one-direction update moves by 1.
  const Frame first = Picture(9, 2, [](int x, int) { return 10.0 * x; });
  // The extra 10 at x = 0 lifts -10 to 0, which a byte can hold. That breaks the ramp at the left
  // edge, so the check below takes pixel 4, well away from it.
  const Frame second = Picture(9, 2, [](int x, int) { return 10.0 * x - 10 + (x == 0 ? 10 : 0); });
  koJXOpticalFlow flow;
  flow.SetStartLevel(0);
  flow.SetSmoothingMethod(koJXOFSmoothNone);
  // For pixel 4 the sums are A = 100 and D = -100, so the move is 100 / 100 = 1. The results are
  // interleaved, which puts its x at index 8 and its y at index 9.
  const Samples found = Flow(flow, first, second);
  EXPECT_EQ(found[8], 1.0);
  EXPECT_EQ(found[9], 0.0);
}

TEST(OpticalFlow, TheDefaultsFindAShiftCoarseToFine) {
  JX_NEEDS_VECTOR_WARP();
  const auto texture = [](double shift) {
    Frame frame(QWIF_MONO_RAW_8, 80, 60);
    frame.Paint([shift](int x, int y) {
      const double u = x - shift;
      return Samples(std::lround(128 + 60 * std::sin(u * 0.2) + 40 * std::cos(y * 0.17 + u * 0.05)));
    });
    return frame;
  };
  koJXOpticalFlow flow;
  flow.SetMaxItersPerLevel(4);
  const Samples found = Flow(flow, texture(0), texture(2.5));
  double sum_x = 0, sum_y = 0;
  int count = 0;
  // A margin of 15 keeps out the pixels near the edges, where the shifted texture has no
  // counterpart in the other frame.
  for (int y = 15; y < 45; ++y) {
    for (int x = 15; x < 65; ++x, ++count) {
      sum_x += found[2 * (y * 80 + x)];
      sum_y += found[2 * (y * 80 + x) + 1];
    }
  }
  EXPECT_NEAR(sum_x / count, 2.5, 0.3);
  EXPECT_NEAR(sum_y / count, 0.0, 0.3);
}

TEST(OpticalFlow, IdenticalFramesGiveNoMotion) {
  const Frame frame = Frame::Noise(QWIF_MONO_RAW_8, 13, 9, 3);
  koJXOpticalFlow flow;
  flow.SetStartLevel(0);
  EXPECT_EQ(Flow(flow, frame, frame), Samples::Repeated(0, 2 * 13 * 9));
  koJXOpticalFlow unestimated;  // four levels, none of them estimated: the zeros of level 0, upsampled
  unestimated.SetEndLevel(4);
  // The two frames differ here, so the zeros cannot come from a match; they show that no level was
  // estimated.
  EXPECT_EQ(Flow(unestimated, frame, Frame::Noise(QWIF_MONO_RAW_8, 13, 9, 4)), Samples::Repeated(0, 2 * 13 * 9));
}

TEST(OpticalFlow, RgbaFramesAreEstimatedOnTheirGray) {
  const Frame first = Frame::Noise(QWIF_RGBA_RAW_32, 11, 7, 5), second = Frame::Noise(QWIF_RGBA_RAW_32, 11, 7, 6);
  const auto gray = [](const Frame& rgba) {
    Frame mono(QWIF_MONO_RAW_8, rgba.Width(), rgba.Height());
    mono.Paint([&](int x, int y) {
      const Samples p = rgba.Pixel(x, y);
      // The weights add up to 65536, so equal channels keep their value, and 32768 rounds to
      // nearest before the shift.
      return Samples((19595 * int(p[0]) + 38470 * int(p[1]) + 7471 * int(p[2]) + 32768) >> 16);
    });
    return mono;
  };
  koJXOpticalFlow on_rgba, on_mono;
  for (koJXOpticalFlow* flow : {&on_rgba, &on_mono}) {
    flow->SetStartLevel(1);
    flow->SetEndLevel(1);
  }
  EXPECT_EQ(Flow(on_rgba, first, second), Flow(on_mono, gray(first), gray(second)));
}

TEST(OpticalFlow, AnInterruptBeforeTheLevelsLeavesTheArraysAlone) {
  const Frame frame = Frame::Noise(QWIF_MONO_RAW_8, 8, 8);
  koJXOpticalFlow flow;
  volatile int flag = 1;
  flow.SetInterruptFct(nullptr, &flag);
  // The flag is up before the run starts, so all 2 * 8 * 8 values still hold the marker from Flow.
  EXPECT_EQ(Flow(flow, frame, frame), Samples::Repeated(99, 128));
}

TEST(OpticalFlow, ReportsWhatIsWrong) {
  const Frame mono(QWIF_MONO_RAW_8, 4, 3), rgba(QWIF_RGBA_RAW_32, 4, 3), other(QWIF_MONO_RAW_8, 4, 4);
  const Frame ycc(QWIF_CbYCrY_16, 4, 3);
  double x[16], y[16];
  koJXOpticalFlow flow;
  EXPECT_EQ(VerifyError(flow), oxelErrNoInputImage);
  // Faults of the images are reported although no flow arrays are set yet, so the image checks
  // must come before the check of the arrays.
  flow.SetInputImages(mono, other);
  EXPECT_EQ(VerifyError(flow), oxelErrImageSizesDiffer);
  flow.SetInputImages(mono, rgba);
  EXPECT_EQ(VerifyError(flow), oxelErrFormatRefused);
  flow.SetInputImages(ycc, ycc);
  EXPECT_EQ(VerifyError(flow), oxelErrFormatRefused);
  flow.SetInputImages(mono, mono);
  EXPECT_EQ(ExecuteError(flow), oxelErrFormatRefused);  // no flow arrays
  flow.SetFlow(x, y);
  EXPECT_EQ(VerifyError(flow), oxelErrNone);
  // Borders may meet but not overlap: 2 + 2 fills the width of 4 and 1 + 2 the height of 3. The
  // next setting asks for 2 + 3 and is refused.
  flow.SetStaticBorder(2, 2, 1, 2);
  EXPECT_EQ(VerifyError(flow), oxelErrNone);
  flow.SetStaticBorder(2, 3, 0, 0);
  EXPECT_EQ(ExecuteError(flow), oxelErrInvalidBorder);
  flow.SetStaticBorder(0, 0, 0, 0);
  flow.SetStartLevel(-1);
  EXPECT_EQ(VerifyError(flow), oxelErrFormatRefused);
  // Each fault is put right before the next is made, so that the error seen belongs to one cause.
  flow.SetStartLevel(3);
  flow.SetEigTao(0);
  EXPECT_EQ(VerifyError(flow), oxelErrFormatRefused);
  EXPECT_STREQ(flow.GetActualClassName(), "koJXOpticalFlow");
}

TEST(OpticalFlow, EvaluateMatchMeasuresTheMismatchAlongTheFlow) {
  const Frame frame = Frame::Noise(QWIF_RGBA_RAW_32, 9, 5, 2);
  Doubles x(45, 0.0), y(45, 0.0);
  koJXOpticalFlow flow;
  // A result of 0 also means a perfect match, so a caller has to look at the last error to tell a
  // call without inputs from one.
  EXPECT_EQ(flow.EvaluateMatch(0.5, 1.0), 0.0);
  EXPECT_EQ(flow.GetLastError().GetErrorCode(), unsigned(oxelErrOutOfMemory));
  flow.SetInputImages(frame, frame);
  flow.SetFlow(x.data(), y.data());
  EXPECT_EQ(flow.EvaluateMatch(0.5, 1.0), 0.0);
  const Frame black = Frame::Solid(QWIF_RGBA_RAW_32, 9, 5, {0, 0, 0, 0});
  const Frame white = Frame::Solid(QWIF_RGBA_RAW_32, 9, 5, {255, 255, 255, 0});
  flow.SetInputImages(black, white);
  EXPECT_EQ(flow.EvaluateMatch(0.5, 0.0), 1.0);  // a step of 100: the one point (0, 0)
  std::fill(x.begin(), x.end(), 100.0);
  // Vectors of 100 pixels lead out of a 9 x 5 frame from each point, which leaves nothing to
  // average: the result is not a number, rather than a score.
  EXPECT_TRUE(std::isnan(flow.EvaluateMatch(0.5, 1.0)));
}

/// A smooth texture moved by (shift_x, shift_y), rounded to 8 bits.
Frame Texture(int width, int height, double shift_x, double shift_y) {
  Frame frame(QWIF_MONO_RAW_8, width, height);
  frame.Paint([=](int x, int y) {
    const double u = (x - shift_x) / 1.5, v = (y - shift_y) / 1.5;
    // The amplitudes add up to 110, so values stay between 18 and 238 and no peak is clipped,
    // which would bend the gradients the solve depends on.
    return Samples(std::lround(128 + 50 * std::sin(u * 0.31 + 0.2 * std::sin(v * 0.13)) +
                               40 * std::cos(v * 0.27 + u * 0.07) + 20 * std::sin((u + v) * 0.53)));
  });
  return frame;
}

/// The mean distance of the flow from (shift_x, shift_y), eight pixels in from the edges.
double MeanEndpointError(const Samples& found, int width, int height, double shift_x, double shift_y) {
  // Both sides must exceed 16 pixels, or the margins leave nothing to count and the division is 0
  // / 0.
  double sum = 0;
  int count = 0;
  for (int y = 8; y < height - 8; ++y) {
    for (int x = 8; x < width - 8; ++x, ++count) {
      const size_t k = 2 * (size_t(y) * width + x);
      sum += std::hypot(found[k] - shift_x, found[k + 1] - shift_y);
    }
  }
  return sum / count;
}

// Mixes in a whole 64-bit pattern at a time, so the order of the values and the sign of a zero
// count. The recorded numbers hold for this form alone; mixing byte by byte would give others.
uint64_t Fingerprint(const Samples& values) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < values.size(); ++i) {
    const double value = values[i];
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    hash = (hash ^ bits) * 1099511628211ull;
  }
  return hash;
}

TEST(OpticalFlow, OneIterationAPyramidLevelKeepsItsFlowBitForBit) {
  // Fingerprints of the flow as one iteration a level has always given it, which hosts and the motion tools rely on.
  JX_NEEDS_VECTOR_WARP();
  const Frame first = Texture(96, 72, 0, 0), second = Texture(96, 72, 1.75, -2.3);
  koJXOpticalFlow defaults;
  EXPECT_EQ(Fingerprint(Flow(defaults, first, second)), 0x16cf672ed15f81e1u);
  koJXOpticalFlow one_level;
  one_level.SetStartLevel(0);
  one_level.SetSmoothingMethod(koJXOFSmoothIIR);
  one_level.SetPostMedianFilter(1);
  one_level.SetCheckSSDOfIterations(1);
  EXPECT_EQ(Fingerprint(Flow(one_level, first, second)), 0x951ec5c8451c2e9fu);
}

TEST(OpticalFlow, MoreIterationsNoLongerMoveAwayFromAKnownShift) {
  JX_NEEDS_VECTOR_WARP();
  // Without coarser levels the shift stays below a pixel, within reach of one linear step; the
  // larger shift gets a start level of 3 and a looser bound.
  for (auto [levels, shift_x, shift_y, bound] : {std::tuple{0L, 0.4, 0.3, 0.07}, {3L, 1.75, -2.3, 0.25}}) {
    SCOPED_TRACE(levels);
    const Frame first = Texture(160, 120, 0, 0), second = Texture(160, 120, shift_x, shift_y);
    double two_iterations = 0;
    for (long iterations : {1L, 2L, 4L, 16L}) {
      SCOPED_TRACE(iterations);
      koJXOpticalFlow flow;
      flow.SetStartLevel(levels);
      flow.SetMaxItersPerLevel(iterations);
      const double error = MeanEndpointError(Flow(flow, first, second), 160, 120, shift_x, shift_y);
      EXPECT_LT(error, bound);
      // The counts must keep their order: the error at two iterations is stored before 4 and 16
      // are measured against it, with 0.01 allowed for wobble around the solution.
      if (iterations == 2) two_iterations = error;
      if (iterations > 2) {
        EXPECT_LT(error, two_iterations + 0.01);
      }
    }
  }
}

int NeverStops() { return 0; }

// A global because the interrupt callback takes no argument. It has to be set before each run,
// since polling counts it down.
int polls_left = 0;
// Lets the first polls_left polls pass and stops at the one after: with 0 the first poll stops the
// run, with 2 the third.
int StopsWhenNoPollsAreLeft() { return --polls_left < 0; }

TEST(OpticalFlow, ALaterInterruptNeverLeavesLessOfTheFlowDone) {
  // Interrupted at each poll in turn, the run leaves the flow of the iterations it finished, and never, at a later
  // poll, that of fewer: a later iteration must not set aside the flow it starts from before its own is found.
  JX_NEEDS_VECTOR_WARP();
  const Frame first = Texture(40, 30, 0, 0), second = Texture(40, 30, 0.4, 0.3);
  const auto configure = [](koJXOpticalFlow& flow, long iterations) {
    flow.SetStartLevel(0);
    flow.SetMaxItersPerLevel(iterations);
  };
  // The stages a run can be stopped in, in order: arrays untouched, arrays zeroed, then the flow
  // after one, two and three iterations.
  std::vector<Samples> done = {Samples::Repeated(99, 2 * 40 * 30), Samples::Repeated(0, 2 * 40 * 30)};
  for (long iterations = 1; iterations <= 3; ++iterations) {
    koJXOpticalFlow flow;
    configure(flow, iterations);
    done.push_back(Flow(flow, first, second));
  }
  size_t reached = 0;
  // Ends once an interrupted run reaches the last stage. A run that fits no stage ends the test at
  // the assertion, so the loop does not go on after a failure.
  for (int polls = 0; reached + 1 < done.size(); ++polls) {
    SCOPED_TRACE(polls);
    koJXOpticalFlow flow;
    configure(flow, 3);
    flow.SetInterruptFct(StopsWhenNoPollsAreLeft);
    polls_left = polls;
    const Samples found = Flow(flow, first, second);
    // The search starts at the stage reached before, so falling back to an earlier one is not
    // found and fails, just like a half-finished flow.
    const auto stage = std::find(done.begin() + reached, done.end(), found);
    ASSERT_TRUE(stage != done.end()) << "less done than at the poll before, or a flow of no whole iteration";
    reached = size_t(stage - done.begin());
  }
}

/// Raises the interrupt flag as its given solve returns.
class StopsAfterASolve : public koJXOpticalFlow {
 public:
  // Hands over the address of a member, so an object of this class must stay where it is. The
  // function returns 0 at each poll, which leaves the flag as the sole reason to stop.
  explicit StopsAfterASolve(int solves) : solves_left_(solves) { SetInterruptFct(NeverStops, &stop_); }

  int ComputeFlowAtLevel(long level, double unused, double* flow_x, double* flow_y) override {
    const int result = koJXOpticalFlow::ComputeFlowAtLevel(level, unused, flow_x, flow_y);
    // Raised after the base class has written its flow, so the next poll meets a finished solve.
    // The counter passes zero once, and the flag then stays up.
    if (--solves_left_ == 0) stop_ = 1;
    return result;
  }

 private:
  static int NeverStops() { return 0; }
  int solves_left_;
  volatile int stop_ = 0;
};

TEST(OpticalFlow, AnInterruptAfterALaterSolveKeepsThatIteration) {
  // Raised once a solve has written its flow, with and without the median after it, the interrupt leaves the flow
  // of every iteration up to that one.
  JX_NEEDS_VECTOR_WARP();
  const Frame first = Texture(40, 30, 0, 0), second = Texture(40, 30, 0.4, 0.3);
  for (int median = 0; median < 2; ++median) {
    const auto configure = [&](koJXOpticalFlow& flow, long iterations) {
      flow.SetStartLevel(0);
      flow.SetMaxItersPerLevel(iterations);
      flow.SetPostMedianFilter(median);
    };
    // Stopping after solve n of 3 must equal an undisturbed run of n iterations. With the median
    // on, that means the filter still runs on the last solve's flow despite the raised flag.
    for (int solves = 1; solves <= 3; ++solves) {
      SCOPED_TRACE(testing::Message() << "median " << median << ", solves " << solves);
      koJXOpticalFlow whole;
      configure(whole, solves);
      StopsAfterASolve stopped(solves);
      configure(stopped, 3);
      EXPECT_EQ(Flow(stopped, first, second), Flow(whole, first, second));
    }
  }
}

TEST(OpticalFlow, RunsInOrderOrInGroupsToTheSameBits) {
  // A host's interrupt keeps every pass in order, polling; without one the passes go in groups and in parallel, and
  // the uniform window and the solve go band by band of rows.
  JX_NEEDS_VECTOR_WARP();
  struct Pair {
    Frame first, second;
  };
  const Pair pairs[] = {
      {Texture(301, 37, 0, 0), Texture(301, 37, 1.25, -0.75)},  // wider than a column block
      {Texture(2003, 61, 0, 0), Texture(2003, 61, -0.5, 1.5)},  // three bands of rows at full size
  };
  const auto configure = [](koJXOpticalFlow& flow, int variant) {
    flow.SetStartLevel(2);
    // Iterations repeat every 3 variants and smoothing methods every 4, so twelve variants meet
    // each pairing of the two once. The derivative method follows the same remainder as the
    // iterations and changes along with them.
    flow.SetMaxItersPerLevel(variant % 3 + 1);
    flow.SetSmoothingMethod(static_cast<koJXOpticalFlowSmoothingMethods>(variant % 4));
    flow.SetDerivativeMethod(static_cast<koJXOpticalFlowDerivativeMethods>(variant % 3));
    flow.SetUse5TapDeriv(variant / 4 % 2);
    flow.SetUseBergenDeriv(variant / 2 % 2);
    flow.SetPostMedianFilter(variant / 3 % 2);
    // Windows wider than the smallest level, and one band of rows narrower than the window.
    flow.SetSmoothingStdDev(variant == 5 || variant == 8 ? 9.0 : std::sqrt(2.0));
  };
  for (const Pair& pair : pairs) {
    for (int variant = 0; variant < 12; ++variant) {
      SCOPED_TRACE(testing::Message() << pair.first.Width() << " wide, variant " << variant);
      koJXOpticalFlow grouped, single, watched;
      for (koJXOpticalFlow* flow : {&grouped, &single, &watched}) configure(*flow, variant);
      single.SetProcessingConcurrency(1);
      watched.SetInterruptFct(NeverStops);
      // The run in order, one pass after another, serves as the reference for the grouped run and
      // for the one limited to a single thread.
      const Samples expected = Flow(watched, pair.first, pair.second);
      EXPECT_EQ(Flow(grouped, pair.first, pair.second), expected);
      EXPECT_EQ(Flow(single, pair.first, pair.second), expected);
    }
  }
}

TEST(OpticalFlow, SharesItsWorkUpToItsConcurrencyAndItsStagesWithAnInterruptSet) {
  // Its line on threads: in parallel, its own passes in order once an interrupt is set, but not the copies into its
  // pyramids nor the warps' fills.
  JX_NEEDS_VECTOR_WARP();
  const Frame first = Texture(256, 192, 0, 0), second = Texture(256, 192, 1.5, -0.5);
  const auto run = [&](unsigned concurrency, int (*interrupt)()) {
    koJXOpticalFlow flow;
    flow.SetProcessingConcurrency(concurrency);
    if (interrupt) flow.SetInterruptFct(interrupt);
    Flow(flow, first, second);
  };
  EXPECT_TRUE(SharesUpToItsConcurrency([&](unsigned concurrency) { run(concurrency, nullptr); }));
  // With one thread to give, the count below could not rise above 1, so there is nothing to check.
  if (s_oGlobalTBBManager.GetMaxArenaConcurrency() < 2) return;
  EXPECT_GT(MostThreads([&] { run(koJXAutoConcurrency, NeverStops); }), 1);
}

}  // namespace
}  // namespace jxtest
