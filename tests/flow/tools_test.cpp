#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <tuple>
#include <vector>

#include "flow/tools/motion_magnitude.h"
#include "flow/warp_runs.h"
#include "jx/flow/motion_tools.h"
#include "jx/flow/warp_tools.h"
#include "jx/format/format_aliases.h"
#include "jx/image/image_tools.h"
#include "support/failing_allocation.h"
#include "support/frame.h"
#include "support/processor_time.h"
#include "support/runs.h"

namespace jxtest {
namespace {

using Doubles = std::vector<double>;

TEST(EstimateMotion, RefusesWhatItCannotMeasure) {
  const Frame a(QWIF_RGBA_RAW_32, 8, 6), b(QWIF_RGBA_RAW_32, 8, 5), out(QWIF_MONO_FLOAT, 8, 6);
  const Frame wrong_out(QWIF_MONO_RAW_8, 8, 6), small_out(QWIF_MONO_FLOAT, 8, 5);
  EXPECT_EQ(koJXEstimateMotion(a, nullptr, out, 1, 3, 0), oxelResultNullPointer);
  EXPECT_EQ(koJXEstimateMotion(a, b, out, 1, 3, 0), oxelResultInvalidArgument);
  EXPECT_EQ(koJXEstimateMotion(a, a, wrong_out, 1, 3, 0), oxelResultInvalidArgument);
  EXPECT_EQ(koJXEstimateMotion(a, a, small_out, 1, 3, 0), oxelResultInvalidArgument);
  Frame kept = Frame::Solid(QWIF_MONO_FLOAT, 8, 6, {7});
  EXPECT_EQ(koJXEstimateMotion(a, b, kept, 1, 3, 0x300), oxelResultOk);  // both fields skipped: nothing to do
  EXPECT_EQ(kept, Frame::Solid(QWIF_MONO_FLOAT, 8, 6, {7}));
}

TEST(EstimateMotion, StillFramesHaveNoMotionInTheFieldThatIsAskedFor) {
  JX_NEEDS_VECTOR_WARP();
  const Frame frame = Frame::Noise(QWIF_CbYCrYA_24, 24, 10, 3);
  Frame out = Frame::Solid(QWIF_MONO_FLOAT, 24, 10, {7});
  ASSERT_EQ(koJXEstimateMotion(frame, frame, out, 1, 3, 0x100), oxelResultOk);
  for (int y = 0; y < 10; ++y) EXPECT_EQ(out.Row(y), Samples::Repeated(y % 2 ? 0 : 7, 24)) << y;
  ASSERT_EQ(koJXEstimateMotion(frame, frame, out, 0, 0, 0x200), oxelResultOk);
  EXPECT_EQ(out, Frame::Solid(QWIF_MONO_FLOAT, 24, 10, {0}));
  const Frame rgba = Frame::Noise(QWIF_RGBA_RAW_32, 24, 10, 4);
  EXPECT_EQ(koJXEstimateMotion(rgba, rgba, nullptr, 1, 3, 0), oxelResultOk);
}

TEST(EstimateMotion, MapsTheMagnitudeBetweenTheThresholds) {
  JX_NEEDS_VECTOR_WARP();
  const Frame first = Frame::Noise(QWIF_CbYCrYA_24, 32, 16, 5), second = Frame::Noise(QWIF_CbYCrYA_24, 32, 16, 6);
  Frame raw(QWIF_MONO_FLOAT, 32, 16), mapped(QWIF_MONO_FLOAT, 32, 16);
  ASSERT_EQ(koJXEstimateMotion(first, second, raw, 1.5, 1.5, 0), oxelResultOk);  // lo = hi: max(|u|, |v|) itself
  ASSERT_EQ(koJXEstimateMotion(first, second, mapped, 0.5, 2.5, 0), oxelResultOk);
  bool moved = false;
  for (int y = 0; y < 16; ++y) {
    const Samples m = raw.Row(y), scaled = mapped.Row(y);
    for (int x = 0; x < 32; ++x) {
      moved = moved || m[x] > 0;
      const double expected = m[x] <= 0.5 ? 0 : m[x] >= 2.5 ? 1 : (float(m[x]) - 0.5) / 2;
      EXPECT_NEAR(scaled[x], expected, 1e-6) << x << ", " << y;
    }
  }
  EXPECT_TRUE(moved);
}

TEST(EstimateMotion, MapsEachMagnitudeInLanesAsOnItsOwn) {
  // Two vectors at a time in lanes and the last of an odd row on its own give the bits of the plain comparisons, on
  // both sides of each threshold and at it, for signed zeros, NaNs and infinities, in either component.
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN(), kInf = std::numeric_limits<double>::infinity();
  const auto plain = [](double u, double v, double lo, double hi) {
    const double m = std::max(std::fabs(u), std::fabs(v));
    if (lo == hi) return static_cast<float>(m);
    return static_cast<float>(m <= lo ? 0.0 : m >= hi ? 1.0 : (m - lo) * (1 / (hi - lo)));
  };
  struct Thresholds {
    double lo, hi;
  };
  for (const Thresholds t :
       {Thresholds{0.5, 2.5}, Thresholds{1.5, 1.5}, Thresholds{0, 0}, Thresholds{3, 1}, Thresholds{-1, 0.7},
        Thresholds{0, 1e-300}, Thresholds{0, 1e-310}, Thresholds{0.1, 0.30000000000000004}}) {
    SCOPED_TRACE(testing::Message() << t.lo << " to " << t.hi);
    Doubles values = {0.0, -0.0, kNaN, kInf, -kInf, 1e300, -2.0, 1.0, (t.lo + t.hi) / 2};
    for (const double edge : {t.lo, t.hi}) {
      values.insert(values.end(), {edge, -edge, std::nextafter(edge, -kInf), std::nextafter(edge, kInf)});
    }
    Doubles u, v;
    for (const double a : values) {
      for (const double b : values) {
        u.push_back(a);
        v.push_back(b);
      }
    }
    // Every vector falls in either lane and on its own at the end of a row of odd length.
    for (const long offset : {0L, 1L}) {
      const long count = static_cast<long>(u.size()) - offset;
      std::vector<float> mapped(static_cast<size_t>(count), -7.0f);
      kojx::flow::MapMotionMagnitudes(u.data() + offset, v.data() + offset, count, t.lo, t.hi, mapped.data());
      for (long x = 0; x < count; ++x) {
        const float expected = plain(u[offset + x], v[offset + x], t.lo, t.hi);
        EXPECT_EQ(std::memcmp(&mapped[x], &expected, sizeof(float)), 0)
            << u[offset + x] << ", " << v[offset + x] << ": " << mapped[x] << " for " << expected;
      }
    }
  }
}

TEST(EstimateMotion, AFieldGivesWhatAFrameOfItsLinesGivesOnThem) {
  // The lines that the field bits keep take the field's flow as a frame of those lines alone would, bit for bit, in
  // their order, and where the frames differ; the other lines are left as they were. The frames are the same in
  // their first half and differ in the second.
  JX_NEEDS_VECTOR_WARP();
  for (const int height : {64, 65}) {
    const Frame first = Frame::Noise(QWIF_RGBA_RAW_32, 37, height, 5);
    Frame second = Frame::Noise(QWIF_RGBA_RAW_32, 37, height, 6);
    for (int y = 0; y < height / 2; ++y) second.SetRow(y, first.Row(y));
    for (const unsigned fields : {0x100u, 0x200u}) {
      SCOPED_TRACE(testing::Message() << height << " lines, fields " << fields);
      const int parity = fields == 0x100u ? 1 : 0;  // the lines kept: 0x100 skips the even ones
      const int kept = (height - parity + 1) / 2;
      Frame field_first(QWIF_RGBA_RAW_32, 37, kept), field_second(QWIF_RGBA_RAW_32, 37, kept);
      for (int y = 0; y < kept; ++y) {
        field_first.SetRow(y, first.Row(2 * y + parity));
        field_second.SetRow(y, second.Row(2 * y + parity));
      }
      for (const auto& [lo, hi] : {std::pair{0.5, 2.5}, {1.0, 1.0}}) {
        Frame out = Frame::Solid(QWIF_MONO_FLOAT, 37, height, {7});
        Frame expected(QWIF_MONO_FLOAT, 37, kept);
        ASSERT_EQ(koJXEstimateMotion(first, second, out, lo, hi, fields), oxelResultOk);
        ASSERT_EQ(koJXEstimateMotion(field_first, field_second, expected, lo, hi, 0), oxelResultOk);
        bool between = false;
        double still = 0, moving = 0;
        for (int y = 0; y < height; ++y) {
          if (y % 2 != parity) {
            EXPECT_EQ(out.Row(y), Samples::Repeated(7, 37)) << y;
            continue;
          }
          EXPECT_EQ(out.Row(y), expected.Row(y / 2)) << y;
          for (const double value : out.Row(y)) {
            between = between || (value > 0 && (lo == hi || value < 1));
            if (y >= height / 8 && y < 3 * height / 8) still += value;  // away from the edges and the change
            if (y >= 5 * height / 8 && y < 7 * height / 8) moving += value;
          }
        }
        EXPECT_TRUE(between);
        EXPECT_LT(still, moving / 4);
      }
    }
  }
}

TEST(WarpTools, BlendsTheFramesAsTheyAreWithoutTheWarp) {
  const Frame first = Frame::Solid(QWIF_RGBA_RAW_32, 5, 3, {255, 0, 255, 255});
  const Frame second = Frame::Solid(QWIF_RGBA_RAW_32, 5, 3, {0, 255, 0, 255});
  Frame out = first.Blank();
  ASSERT_EQ(koJXWarpAndBlendImages(first, second, 0, nullptr, nullptr, -0.5, 0.5, 0.25, 1, 0, 0, 0, 0, out, nullptr,
                                   nullptr, nullptr, 0xF),
            oxelResultOk);
  EXPECT_EQ(out, Frame::Solid(QWIF_RGBA_RAW_32, 5, 3, {64, 191, 64, 255}));
}

TEST(WarpTools, RefuseWhatTheyCannotDo) {
  const Frame rgba(QWIF_RGBA_RAW_32, 4, 4), ycc(QWIF_CbYCrY_16, 4, 4);
  Frame out = rgba.Blank();
  Doubles zeros(16, 0.0);
  EXPECT_EQ(koJXWarpImage(rgba, zeros.data(), zeros.data(), 1, 0, koJXInterpolationNearestNeighbor, 0, 0, 0, 0, out,
                          nullptr, nullptr, nullptr, 0xF),
            oxelResultFailed);
  EXPECT_EQ(koJXWarpImage(nullptr, zeros.data(), zeros.data(), 1, 0, koJXInterpolationBilinear, 0, 0, 0, 0, out,
                          nullptr, nullptr, nullptr, 0xF),
            oxelResultNullPointer);
  Frame ycc_out = ycc.Blank();
  EXPECT_EQ(koJXWarpAndBlendImages(ycc, ycc, 1, zeros.data(), zeros.data(), -0.5, 0.5, 0.5, 1, 0, 0, 0, 0, ycc_out,
                                   nullptr, nullptr, nullptr, 0xF),
            oxelResultUnexpected);
  EXPECT_EQ(koJXWarpAndBlendImages(rgba, nullptr, 0, nullptr, nullptr, 0, 0, 0.5, 0, 0, 0, 0, 0, out, nullptr, nullptr,
                                   nullptr, 0xF),
            oxelResultNullPointer);
  // Missing vectors are the warp's to refuse, with the warp's code.
  EXPECT_EQ(koJXWarpImage(rgba, nullptr, zeros.data(), 1, 0, koJXInterpolationBilinear, 0, 0, 0, 0, out, nullptr,
                          nullptr, nullptr, 0xF),
            oxelResultFailed);
  EXPECT_EQ(koJXWarpAndBlendImages(rgba, rgba, 1, zeros.data(), nullptr, -0.5, 0.5, 0.5, 0, 0, 0, 0, 0, out, nullptr,
                                   nullptr, nullptr, 0xF),
            oxelResultFailed);
  Doubles x(16), y(16), rx(16), ry(16);
  EXPECT_EQ(
      koJXWarpPoints(4, 4, nullptr, zeros.data(), 1, 0, x.data(), y.data(), rx.data(), ry.data(), nullptr, nullptr),
      oxelResultFailed);
  const koJXBbox2l outside(2, 2, 3, 1);
  EXPECT_EQ(koJXWarpPoints(4, 4, zeros.data(), zeros.data(), 1, 0, x.data(), y.data(), rx.data(), ry.data(), nullptr,
                           &outside),
            oxelResultInvalidArgument);
  EXPECT_EQ(
      koJXWarpPoints(4, 4, zeros.data(), zeros.data(), 1, 0, x.data(), nullptr, rx.data(), ry.data(), nullptr, nullptr),
      oxelResultNullPointer);
}

TEST(WarpTools, PointsOutsideTheRegionStayAsTheyAre) {
  JX_NEEDS_VECTOR_WARP();
  Doubles vx(100, 1.5), vy(100, -2.0), x(100), y(100), rx(100, -7), ry(100, -7);
  for (int k = 0; k < 100; ++k) {
    x[k] = k % 10;
    y[k] = k / 10;
  }
  const koJXBbox2l region(3, 5, 4, 2);
  ASSERT_EQ(
      koJXWarpPoints(10, 10, vx.data(), vy.data(), 1, 0, x.data(), y.data(), rx.data(), ry.data(), nullptr, &region),
      oxelResultOk);
  for (int k = 0; k < 100; ++k) {
    const bool inside = region.Contains(k % 10, k / 10);
    EXPECT_EQ(rx[k], inside ? x[k] - 1.5 : -7) << k;  // a point moves against the vector that samples it
    EXPECT_EQ(ry[k], inside ? y[k] + 2.0 : -7) << k;
  }
}

// Each allocation of a run fails in turn: the call then moves the points as with memory, or says that it found none and
// writes no result, over whole rows and part rows.
TEST(WarpTools, PointsThatFindNoMemorySaySoAndStayUnwritten) {
  JX_NEEDS_VECTOR_WARP();
  Doubles vx(100, 1.5), vy(100, -2.0), x(100), y(100);
  for (int k = 0; k < 100; ++k) {
    x[k] = k % 10 + 0.25;
    y[k] = k / 10 - (k % 3 == 0 ? 12 : 0);  // some above the field, for the rings beyond it
  }
  const koJXBbox2l part(3, 4, 4, 4);
  for (const koJXBbox2l* region : {static_cast<const koJXBbox2l*>(nullptr), &part}) {
    Doubles expected_x(100, -7), expected_y(100, -7);
    ASSERT_EQ(koJXWarpPoints(10, 10, vx.data(), vy.data(), 1, 0, x.data(), y.data(), expected_x.data(),
                             expected_y.data(), nullptr, region),
              oxelResultOk);
    int refused = 0;
    for (int index = 0;; ++index) {
      Doubles rx(100, -7), ry(100, -7);
      const FailingAllocation allocation(index);
      const int result =
          koJXWarpPoints(10, 10, vx.data(), vy.data(), 1, 0, x.data(), y.data(), rx.data(), ry.data(), nullptr, region);
      if (!allocation.HasFailed()) {
        EXPECT_EQ(result, oxelResultOk);
        break;
      }
      if (result == oxelResultOk) {
        EXPECT_EQ(rx, expected_x) << "allocation " << index << (region ? " of part rows" : "");
        EXPECT_EQ(ry, expected_y) << "allocation " << index << (region ? " of part rows" : "");
      } else {
        ++refused;
        EXPECT_EQ(result, oxelResultOutOfMemory) << index;
        EXPECT_EQ(rx, Doubles(100, -7)) << index;
        EXPECT_EQ(ry, Doubles(100, -7)) << index;
      }
    }
    EXPECT_GE(refused, 3) << (region ? "part rows" : "whole rows");
  }
}

// A point that nothing moves keeps its result in a region of part rows as in one of whole rows: one that is not
// finite, and those beyond a field whose nodes all lie on one line.
TEST(WarpTools, PointsThatNothingMovesKeepTheirResultsInAnyRegion) {
  JX_NEEDS_VECTOR_WARP();
  Doubles vx(100, 1.5), vy(100, -2.0), folded(100), x(100), y(100);
  for (int k = 0; k < 100; ++k) {
    x[k] = k % 10;
    y[k] = k / 10;
    folded[k] = -y[k];
  }
  x[55] = NAN;
  y[56] = INFINITY;
  for (Doubles* along_y : {&vy, &folded}) {
    Doubles whole_x(100, -7), whole_y(100, -7);
    ASSERT_EQ(koJXWarpPoints(10, 10, vx.data(), along_y->data(), 1, 0, x.data(), y.data(), whole_x.data(),
                             whole_y.data(), nullptr, nullptr),
              oxelResultOk);
    EXPECT_EQ(whole_x[55], -7);
    EXPECT_EQ(whole_y[56], -7);
    const koJXBbox2l region(3, 4, 4, 4);
    Doubles rx(100, -7), ry(100, -7);
    ASSERT_EQ(koJXWarpPoints(10, 10, vx.data(), along_y->data(), 1, 0, x.data(), y.data(), rx.data(), ry.data(),
                             nullptr, &region),
              oxelResultOk);
    for (int k = 0; k < 100; ++k) {
      const bool inside = region.Contains(k % 10, k / 10);
      EXPECT_EQ(rx[k], inside ? whole_x[k] : -7) << k;
      EXPECT_EQ(ry[k], inside ? whole_y[k] : -7) << k;
    }
  }
}

// A field of vectors within 3 pixels and a point near each node's place, whose koJXWarpPoints the tests time in
// processor time, which other work on the machine does not lengthen as it does the wall clock, and in turn with
// another's, so that a spell of such work weighs on both alike.
struct PointField {
  int width, height;
  Doubles vx, vy, x, y;

  PointField(int field_width, int field_height) : width(field_width), height(field_height) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> within(-3, 3);
    for (int n = 0; n < width * height; ++n) {
      vx.push_back(within(random));
      vy.push_back(within(random));
      x.push_back(n % width + within(random));
      y.push_back(n / width + within(random));
    }
  }

  /// The points warped, x then y.
  std::array<Doubles, 2> Moved(double first = 1, double second = 0) {
    std::array<Doubles, 2> moved = {Doubles(x.size()), Doubles(y.size())};
    EXPECT_EQ(koJXWarpPoints(width, height, vx.data(), vy.data(), first, second, x.data(), y.data(), moved[0].data(),
                             moved[1].data(), nullptr, nullptr),
              oxelResultOk);
    return moved;
  }

  /// A warp of the points, to be timed in turn with another's.
  auto Warp(double first = 1, double second = 0) {
    return [this, first, second] {
      Doubles rx(x.size()), ry(y.size());
      EXPECT_EQ(koJXWarpPoints(width, height, vx.data(), vy.data(), first, second, x.data(), y.data(), rx.data(),
                               ry.data(), nullptr, nullptr),
                oxelResultOk);
    };
  }
};

// One point far outside a square field costs what a point at its edge costs. Once it crowded the field's points
// into one column of buckets, where every cell that folds (a third of these) tried all the points of its band of x:
// at 400 x 400, 2 s against 0.1 s. Each is timed in turn with the point at the edge, the least of three of each, so
// that other work on the machine weighs on both alike.
TEST(WarpTools, APointFarOutsideASquareFieldCostsWhatOneAtItsEdgeCosts) {
  JX_NEEDS_VECTOR_WARP();
  PointField at_edge(400, 400);
  const int middle = 200 * 400 + 200;
  at_edge.x[middle] = 399.5;
  for (const double far : {1e9, 1e300, -1e9, 2147483648.0}) {
    PointField far_out = at_edge;
    far_out.x[middle] = 200;
    far_out.y[middle] = far;
    const auto [edge_seconds, far_seconds] = BestProcessorSecondsInTurn(3, at_edge.Warp(), far_out.Warp());
    EXPECT_LT(far_seconds, 5 * edge_seconds + 0.1) << far;
  }
}

// A tenth of the points, or of the vectors, at odd values in y cost little more than a field without them: the odd
// points once kept every ring of cells beyond the field searching (10 s at 1000 x 7), and the vectors that are not
// finite made every ring's vectors so, which kept them going too (8 s at 3502 x 7).
TEST(WarpTools, OddValuesInAFieldCostWhatAFieldWithoutThemCosts) {
  JX_NEEDS_VECTOR_WARP();
  const double odd[] = {NAN, INFINITY, -INFINITY, 1e300, -1e300, 1e9, double(INT_MAX), double(INT_MIN)};
  for (const bool in_points : {true, false}) {
    PointField plain(in_points ? 1000 : 3502, 7);
    PointField with_odd = plain;
    Doubles& along_y = in_points ? with_odd.y : with_odd.vy;
    for (size_t n = 0; n < along_y.size(); n += 10) along_y[n] = odd[n / 10 % 8];
    const auto [plain_seconds, odd_seconds] = BestProcessorSecondsInTurn(3, plain.Warp(), with_odd.Warp());
    EXPECT_LT(odd_seconds, 5 * plain_seconds + 0.1) << (in_points ? "points" : "vectors");
  }
}

// The sanitizers slow the searches of the crowded bucket several times more than the rest of the run.
#ifdef JX_SANITIZE
constexpr double kCrowdedSlack = 0.5;
#else
constexpr double kCrowdedSlack = 0.1;
#endif

// Factors far from 0 to 1 cost what factors within it cost, also where a point in a hundred lies far away in y and
// crowds the others into one bucket. They make each cell as large as the field: every cell once went through each of
// the buckets under it, most of them empty by then, for its few points (at 300 x 300, 6 to 21 s against 0.08 s), and
// through every point of a crowded bucket, most of them moved by then (2 s at 207 x 207); and a cell far larger than
// the field, whose equations are the same for every point, tried them all (4 to 5 s at 153 x 153). Each is timed in
// turn with factors within it, the least of three of each, so that other work on the machine weighs on both alike.
TEST(WarpTools, FactorsFarFromZeroToOneCostWhatFactorsWithinItCost) {
  JX_NEEDS_VECTOR_WARP();
  const double far_y[] = {1e300, 1e9, -1e9, double(INT_MAX)};
  for (const bool crowded : {false, true}) {
    PointField field(200, 200);
    for (size_t n = 0; crowded && n < field.y.size(); n += 100) field.y[n] = far_y[n / 100 % 4];
    for (const double far : {42.0, 65536.0, 1e30, -1e300, -2147483648.0}) {
      if (crowded && far == 42) continue;  // each of its cells, folded, still tries most of the points in its band of x
      const auto [within, far_seconds] = BestProcessorSecondsInTurn(3, field.Warp(1, 0), field.Warp(far, 0.25));
      EXPECT_LT(far_seconds, 5 * within + kCrowdedSlack) << far << (crowded ? ", crowded" : "");
    }
  }
}

// A point in a hundred at y values far or a few thousand away crowds a long field's points into one bucket. Such a
// field is timed in turn with the same field without them, the least of five runs of each, so that other work on the
// machine, which has made the crowded field take twice its time, weighs on both alike; the crowded field is held to
// sixty times the plain one. The sanitizers slow the few cells near a far point's path more than the rest of the run:
// there the wide field takes 30 times the plain one, and 310 to 480 times it for the faults below.
#ifdef JX_SANITIZE
constexpr double kCrowdedTimes = 100;
#else
constexpr double kCrowdedTimes = 60;
#endif

// The wide field of 10,000 x 3 with its points far above, against the same points far along it: under the sanitizers
// 4.7 times, and 10.4 times before its cells came from the least and greatest of their vectors.
#ifdef JX_SANITIZE
constexpr double kFarAboveTimes = 7;
#else
constexpr double kFarAboveTimes = 6;
#endif

std::array<double, 2> PlainAndCrowdedSeconds(int width, int height) {
  const double odd_y[] = {1e300, 3000, -1e9, -2500, 2147483648.0, 1800};
  PointField plain(width, height);
  PointField crowded = plain;
  for (size_t n = 0; n < crowded.y.size(); n += 100) crowded.y[n] = odd_y[n / 100 % 6];
  return BestProcessorSecondsInTurn(5, plain.Warp(), crowded.Warp());
}

// The rings, which reach the nearer far points, visited every cell for them, each searching the crowded bucket: 1.6 s
// at 4 x 1163 and 1.2 s at 7 x 1000, 370 and 220 times the plain field, where they now take 11 and 7.5 times it.
TEST(WarpTools, AFewFarPointsCrowdingATallFieldCostWhatAFieldWithoutThemCosts) {
  JX_NEEDS_VECTOR_WARP();
  for (const auto& [width, height] : {std::pair{4, 1163}, std::pair{7, 1000}}) {
    const auto [plain, crowded] = PlainAndCrowdedSeconds(width, height);
    EXPECT_LT(crowded, kCrowdedTimes * plain + 0.01) << width << " x " << height << ": " << plain << " s plain";
  }
}

// So too along a wide field of a few rows, where every ring's cells were visited for them: 1 s at 1000 x 7, 200 times
// the plain field, which now takes 18 times it. The cells of a ring's top and bottom rows that may take such a point
// come from a bound on the vectors of the nodes near it, no longer of every node of the ring, which took the call from
// 30 times the plain field to 18, too little to hold apart from a loaded machine with room to spare, so this holds each
// ring to the cells that may take a point, not that bound.
TEST(WarpTools, AFewFarPointsCrowdingAWideFieldCostLittleMoreThanAFieldWithoutThem) {
  JX_NEEDS_VECTOR_WARP();
  const auto [plain, crowded] = PlainAndCrowdedSeconds(1000, 7);
  EXPECT_LT(crowded, kCrowdedTimes * plain + 0.01) << plain << " s plain";
}

// A point in two hundred at y values far or a few thousand away, over a wide field of three rows, costs about what the
// same points far along x cost: far in y, they put the field's points into one row of buckets, so that each ring
// beyond the field kept, for each such point, the forty or so cells of its top and bottom rows that the bound on the
// rings' vectors could bring near it, made their vectors and tried their corners one by one, where one or two may take
// it: at 2500 x 3, 10 times the points along x, and 2.6 times once the cells of those rows were planned from their
// corners. At 10,000 x 3 that still took 8.6 times the points along x (1.35 s), with the one or two cells whose corners
// may take a point tried for it in each ring, though their search passed over it for its y; the cells now come from
// the least and greatest that the vectors near the point may take, and a cell whose search passes over every point of
// its band for its y is not tried: 1.65 and 3.9 times, and 2 to 2.8 and 4.8 times at a load of 150. The means of the
// rings' windows now bound those vectors too, and a cell is tried only where its own equations place a point of its
// band: 1.6 and 3.9 times at that load. The least of up to six runs of each, taken rounds apart, could set a slow
// spell of one against a quick one of the other, and under load one round of the wider field gave 3.5 to 5.8 times:
// each round times the two in turn, and the median of the rounds' ratios is held, which passes over a round that a
// change of spell parts. Beside two loops that walk memory on their core, the median comes to 1.5 to 1.7 and 3.6 to
// 4.1 times, and to 2.4 to 2.6 and 8.6 to 9.0 times on the library before the cells came from the least and greatest
// of those vectors. The sanitizers slow the smaller field's both alike, to 2.9 times before.
TEST(WarpTools, AFewPointsFarAboveAWideFieldCostAboutWhatTheSamePointsFarAlongItCost) {
  JX_NEEDS_VECTOR_WARP();
  constexpr int kRounds = 9;
  const double odd[] = {1e300, 3000, -1e9, -2500, 2147483648.0, 1800};
  for (const auto& [width, times] : {std::pair{2500, 5.0}, std::pair{10000, kFarAboveTimes}}) {
    PointField above(width, 3);
    PointField along = above;
    for (size_t n = 0; n < above.y.size(); n += 200) above.y[n] = along.x[n] = odd[n / 200 % 6];
    const auto far_above = above.Warp(), far_along = along.Warp();
    const double ratio = MedianProcessorSecondsRatio(
        kRounds, [&](int) { far_above(); }, [&](int) { far_along(); });
    EXPECT_LT(ratio, times) << width << " x 3";
  }
}

// While few points are left, a ring beyond a wide field makes the vectors of, and visits, only the cells near each of
// them that the least and greatest of the vectors there, and those cells' own equations, leave; where many are left, it
// walks every cell. The two move every point alike: the points far above and below the field that the rings' cells
// take, and those that they leave to the fitted plane, on a rough field whose cells fold, on one whose vectors all
// lean one way, so that the means of the rings' windows lie far from 0, and on a smooth one whose vectors swing from
// -30 to 30 and back every 300 columns, so that along the rings, whose windows hold from a few dozen columns to all of
// them, the means change from one cell to the next. The points 12 to 150 above and below the field reach the rings
// whose windows are narrow, where a bound on those means that misses part of their range leaves out cells that take
// points (a bound of the middle of the range alone moved points of the leaning field).
TEST(WarpTools, TheRingsOfAWideFieldMoveFarPointsAlikeWhereTheyVisitSomeCellsAndWhereTheyWalkAll) {
  JX_NEEDS_VECTOR_WARP();
  const double far[] = {-700, 900, -1e9, 600, 2147483648.0, -400, 1e12, -60, 150, -12, 30};
  struct Field {
    double lean, swing, rough;
  };
  for (const auto& [lean, swing, rough] : {Field{0, 0, 1}, Field{40, 0, 1}, Field{0, 30, 0}}) {
    PointField some(1500, 3);
    for (size_t n = 0; n < some.vx.size(); ++n) {
      some.vx[n] = rough * some.vx[n] + lean + swing * std::sin(2 * std::numbers::pi * double(n % 1500) / 300);
    }
    for (size_t n = 0; n < some.y.size(); n += 100) some.y[n] = far[n / 100 % 11];
    some.y[1] = 1e300;
    // Points that the field's own cells take, sent where nothing reaches: enough left that every ring walks all its
    // cells, over the same buckets.
    PointField all = some;
    std::vector<bool> sent(some.y.size());
    for (size_t n = 1507, count = 0; count < 800; n += 3) {
      if (n % 100 == 0) continue;
      all.y[n] = 1e300;
      sent[n] = true;
      ++count;
    }
    const auto visited = some.Moved(), walked = all.Moved();
    int compared = 0;
    for (size_t n = 0; n < some.y.size(); ++n) {
      if (sent[n]) continue;
      ++compared;
      for (int axis = 0; axis < 2; ++axis) {
        ASSERT_EQ(std::bit_cast<uint64_t>(visited[axis][n]), std::bit_cast<uint64_t>(walked[axis][n]))
            << "lean " << lean << ", swing " << swing << ", rough " << rough << ", point " << n << " at (" << some.x[n]
            << ", " << some.y[n] << "), axis " << axis;
      }
    }
    EXPECT_EQ(compared, 3700);
  }
}

// A source factor that is not finite, which puts every node of the rings beyond the field at no finite place, costs
// what a finite one costs: every ring's cells were visited, though none can take a point (0.4 s at 1156 x 4, against
// 4 ms).
TEST(WarpTools, ASourceFactorThatIsNotFiniteCostsWhatAFiniteOneCosts) {
  JX_NEEDS_VECTOR_WARP();
  PointField field(1156, 4);
  for (const double odd : {INFINITY, -INFINITY, NAN}) {
    const auto [finite, odd_seconds] = BestProcessorSecondsInTurn(3, field.Warp(1, 0.5), field.Warp(odd, 0.5));
    EXPECT_LT(odd_seconds, 5 * finite + 0.1) << odd;
  }
}

// A finite source factor so far from 0 that the cells' equations overflow puts every ring's nodes far from every
// point, though no ring is known to take none before its vectors are made: each ring is made and walked, and each of
// its cells was worked out and tried (3000 x 4 nodes at -1e300, 54 million cells: 2.0 s against 11 ms at a factor of
// 1, 190 times). Along the stretches of the rings' sides beyond every row or column of the grid, whose nodes share
// their planes, a run of cells whose band of x holds no point is now passed over at once (about 70 times), which
// leaves the rings' vectors and the cells of the rings whose windows do not yet hold the whole grid. On a field as tall
// as that one is wide, the runs of the rings' left and right columns were looked for only once every window held all
// its rows, in the last ring: 4 x 3000 took 70 to 90 times the factor of 1, where it now takes about 45. The two are
// timed in turn, the least of up to three runs of each.
#ifdef JX_SANITIZE
constexpr double kFarFactorTimes = 300, kTallFarFactorTimes = 300;
#else
constexpr double kFarFactorTimes = 120, kTallFarFactorTimes = 63;
#endif

TEST(WarpTools, AFiniteSourceFactorFarFromZeroPassesOverWholeRunsOfCells) {
  JX_NEEDS_VECTOR_WARP();
  for (const auto& [width, height, times] :
       {std::tuple{3000, 4, kFarFactorTimes}, std::tuple{4, 3000, kTallFarFactorTimes}}) {
    PointField field(width, height);
    const auto holds = [times](const std::array<double, 2>& best) { return best[1] < times * best[0] + 0.05; };
    const auto [near, far] = BestProcessorSecondsInTurnUntil(3, holds, field.Warp(1, 0.5), field.Warp(-1e300, 0.5));
    EXPECT_LT(far, times * near + 0.05) << width << " x " << height << ": " << near << " s at a factor of 1, " << far
                                        << " s at -1e300";
  }
}

// At such a factor the rings' stretches whose windows reach one end of their band, which share no plane, and at 3000 x
// 4 the rings nearer the grid than a quarter of its length, whose windows reach neither end, had every cell tried one
// by one, as had the left and right columns of a tall field; blocks of such cells whose corners all lie far from every
// point now pass at once. Each round times the far factor in turn with the factor of 1, and the median of their ratios
// passes over the rounds that a change of load parts. The medians of seven rounds at loads of 20 to 95, where each
// cell was tried and now: 3000 x 4, 40 to 43 times and 30 to 31; 6 x 3000, 31 to 33 times and 18 (4 x 3000, 43 to 45
// and 31 to 35, too close to tell apart under load).
#ifdef JX_SANITIZE
constexpr double kBlockFarFactorTimes = 100, kTallBlockFarFactorTimes = 100;
#else
constexpr double kBlockFarFactorTimes = 35, kTallBlockFarFactorTimes = 24;
#endif

TEST(WarpTools, AFiniteSourceFactorFarFromZeroPassesOverBlocksOfCellsFarFromEveryPoint) {
  JX_NEEDS_VECTOR_WARP();
  for (const auto& [width, height, most] :
       {std::tuple{3000, 4, kBlockFarFactorTimes}, std::tuple{6, 3000, kTallBlockFarFactorTimes}}) {
    PointField field(width, height);
    const auto far = field.Warp(-1e300, 0.5), near = field.Warp(1, 0.5);
    const double times = MedianProcessorSecondsRatio(
        7, [&](int) { far(); }, [&](int) { near(); });
    EXPECT_LT(times, most) << width << " x " << height << ": the median of the rounds' ratios";
  }
}

// On a long field the rings' long sides are mostly stretches whose windows hold the whole band, and whose nodes share
// one plane: at such a factor a run of their cells is passed over from its ends alone, yet the vectors between were
// all made, and where the plane's vectors cross 0 within the stretch the ring's box took each node's position. The
// vectors of such a stretch are now worked out where they are read, and its box comes from its ends where their
// positions are the least and greatest that their terms allow. Medians of seven rounds before and after, at a load of
// 10 to 16: 6000 x 3, 61 to 68 times the factor of 1 and 39 to 42; 3 x 6000, 47 to 50 and 35 to 36. Beside two
// busy loops on its core, at a load of 52, 48.9 and 38.6, so the bounds leave room for that: the tall field gains
// too little to tell the library before from a loaded one, and the long field is the one that catches it.
// Under the sanitizers a shorter field and fewer rounds, which only have to pass: 6000 x 3 took 94 s there.
#ifdef JX_SANITIZE
constexpr int kLongFieldLength = 2000, kLongFieldRounds = 3;
constexpr double kLongFarFactorTimes = 150, kTallLongFarFactorTimes = 150;
#else
constexpr int kLongFieldLength = 6000, kLongFieldRounds = 7;
constexpr double kLongFarFactorTimes = 56, kTallLongFarFactorTimes = 46;
#endif

TEST(WarpTools, AFiniteSourceFactorFarFromZeroMakesTheVectorsOfALongFieldsSharedStretchesOnlyWhereTheyAreRead) {
  JX_NEEDS_VECTOR_WARP();
  for (const auto& [width, height, most] : {std::tuple{kLongFieldLength, 3, kLongFarFactorTimes},
                                            std::tuple{3, kLongFieldLength, kTallLongFarFactorTimes}}) {
    PointField field(width, height);
    const auto far = field.Warp(-1e300, 0.5), near = field.Warp(1, 0.5);
    const double times = MedianProcessorSecondsRatio(
        kLongFieldRounds, [&](int) { far(); }, [&](int) { near(); });
    EXPECT_LT(times, most) << width << " x " << height << ": the median of the rounds' ratios";
  }
}

TEST(WarpTools, ZeroVectorsBlendTheFramesWhereBothAreValid) {
  JX_NEEDS_VECTOR_WARP();
  const Frame first = Frame::Solid(QWIF_RGBA_RAW_32, 6, 4, {200, 100, 0, 255});
  const Frame second = Frame::Solid(QWIF_RGBA_RAW_32, 6, 4, {100, 200, 0, 255});
  Frame out = first.Blank();
  Doubles zeros(24, 0.0);
  ASSERT_EQ(koJXWarpAndBlendImages(first, second, 1, zeros.data(), zeros.data(), -0.5, 0.5, 0.5, 1, 0, 0, 0, 0, out,
                                   nullptr, nullptr, nullptr, 0xF),
            oxelResultOk);
  EXPECT_EQ(out.Pixel(2, 2), Samples(150, 150, 0, 255));
}

TEST(WarpTools, OneFieldOfABlendPlacedAnOddNumberOfLinesAwayFromItsRegionIsThatOfTheWholeBlend) {
  // The warps lie at the region's origin and the blend counts the field bits at the output offset, a line further on:
  // each line that the blend writes must be one that the warps wrote, whatever the memory held before.
  JX_NEEDS_VECTOR_WARP();
  const Frame first = Frame::Noise(QWIF_RGBA_RAW_32, 9, 8, 1), second = Frame::Noise(QWIF_RGBA_RAW_32, 9, 8, 2);
  const Frame before = Frame::Noise(QWIF_RGBA_RAW_32, 9, 8, 3);
  Doubles vx(72, 0.5), vy(72, -0.25);
  const koJXBbox2l region = {0, 1, 9, 6};
  const koJXVector2l offset = {0, 2};
  const auto blend = [&](unsigned mode, int masked, uint8_t left_in_memory) {
    for (int i = 0; i < 4; ++i) {
      iptr<IWGImage2> used;
      koJXCreateAndAllocImage(IID_IWGImage2, 9, 8, QWIF_RGBA_RAW_32, 0, used.Receive());
      void* memory = nullptr;
      used->GetPixelArray(&memory, nullptr);
      std::memset(memory, left_in_memory, size_t{used->GetVideoPitch()} * 8);
    }
    Frame out = before;
    EXPECT_EQ(koJXWarpAndBlendImages(first, second, 1, vx.data(), vy.data(), -0.5, 0.5, 0.25, masked, 0, 0, 0, 0, out,
                                     nullptr, &region, &offset, mode),
              oxelResultOk);
    return out;
  };
  for (const int masked : {0, 1}) {
    const Frame whole = blend(koJXModeAllChannels, masked, 0);
    for (const uint8_t left_in_memory : {0, 0xFF}) {
      const Frame one_field = blend(koJXModeAllChannels | koJXModeSkipEvenLines, masked, left_in_memory);
      for (int y = 0; y < 8; ++y) {
        EXPECT_EQ(one_field.Row(y), (y % 2 ? whole : before).Row(y)) << masked << " " << y;
      }
    }
  }
}

TEST(MotionTools, ShareTheirStagesBetweenThreads) {
  // Their lines say "Threads: in parallel"; frames of many rows let the stages share them.
  JX_NEEDS_VECTOR_WARP();
  if (s_oGlobalTBBManager.GetMaxArenaConcurrency() < 2) GTEST_SKIP() << "on one core no job shares its rows";
  const Frame first = Frame::Noise(QWIF_RGBA_RAW_32, 96, 96, 7), second = Frame::Noise(QWIF_RGBA_RAW_32, 96, 96, 8);
  Frame magnitude(QWIF_MONO_FLOAT, 96, 96), between = first.Blank();
  EXPECT_GT(MostThreads([&] { EXPECT_EQ(koJXEstimateMotion(first, second, magnitude, 0, 1, 0), oxelResultOk); }), 1);
  EXPECT_GT(
      MostThreads([&] { EXPECT_EQ(koJXMotionBasedInterpolateImages(first, second, between, 0.5, 0), oxelResultOk); }),
      1);
}

}  // namespace
}  // namespace jxtest

namespace jxtest {
namespace {

TEST(InterpolateFrames, RefusesWhatItCannotBlend) {
  const Frame a(QWIF_RGBA_RAW_32, 8, 6), b(QWIF_RGBA_RAW_32, 8, 5);
  Frame out = a.Blank();
  EXPECT_EQ(koJXMotionBasedInterpolateImages(a, a, nullptr, 0.5, 0), oxelResultUnexpected);
  EXPECT_EQ(koJXMotionBasedInterpolateImages(a, nullptr, out, 0.5, 0), oxelResultNullPointer);
  EXPECT_EQ(koJXMotionBasedInterpolateImages(a, b, out, 0.5, 0), oxelResultInvalidArgument);
}

TEST(InterpolateFrames, StillFramesGiveTheirMix) {
  JX_NEEDS_VECTOR_WARP();
  const Frame first = Frame::Solid(QWIF_RGBA_RAW_32, 20, 12, {200, 100, 0, 255});
  const Frame second = Frame::Solid(QWIF_RGBA_RAW_32, 20, 12, {100, 200, 0, 255});
  Frame out = first.Blank();
  ASSERT_EQ(koJXMotionBasedInterpolateImages(first, second, out, 0.5, 0), oxelResultOk);
  EXPECT_EQ(out.Pixel(10, 6), Samples(150, 150, 0, 255));
  const Frame ycc_first = Frame::Solid(QWIF_CbYCrY_16, 20, 12, {128, 100, 128, 100});
  Frame ycc_out = ycc_first.Blank();
  ASSERT_EQ(koJXMotionBasedInterpolateImages(ycc_first, ycc_first, ycc_out, 0.5, 0), oxelResultOk);
  EXPECT_TRUE(Near(ycc_out.Pixel(10, 6), Samples(128, 100), 1));
}

}  // namespace
}  // namespace jxtest
