// Cells whose corners lie far off, or whose scan boxes are mostly outside their quadrilaterals: each block of a box
// that a cell is said to take nothing of holds no pixel that it takes, and bands that leave such cells out give the
// bytes of one thread.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

#include "support/frame.h"
#include "support/processor_time.h"
#include "support/runs.h"
#include "support/status.h"
#include "warp/image/quad_pixels.h"

namespace jxtest {
namespace {

using kojx::warp::CellVectors;
using kojx::warp::FindPlace;
using kojx::warp::GridPlacement;
using kojx::warp::MayTake;
using kojx::warp::PixelTarget;
using kojx::warp::PrepareCell;
using kojx::warp::PreparedCell;
using kojx::warp::Reach;
using kojx::warp::RowTerms;
using kojx::warp::ScanInParts;
using kojx::warp::ScanRow;

/// A corner coordinate: a few pixels, a whole number (so that edges meet, lines and parallelograms occur), or far.
double Coordinate(std::mt19937_64& random) {
  static const double kFar[] = {1e9, -2.1e9, 3e15, 1e18, -1e30, 1e154, -1e200, 1e300, -1e300, 1.7e308};
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_real_distribution<double> unit(-1, 1);
  switch (kind(random)) {
    case 0:
    case 1:
    case 2:
      return 30 * unit(random);
    case 3:
    case 4:
      return std::round(20 * unit(random));
    case 5:
      return 400 * unit(random);
    case 6:
      return std::round(4 * unit(random)) / 4;
    default:
      return kFar[std::uniform_int_distribution<size_t>(0, std::size(kFar) - 1)(random)] * (1 + unit(random) / 2);
  }
}

TEST(FarCells, ABlockThatACellIsSaidNotToReachHoldsNoPixelThatItTakes) {
  // Cells of every shape (folded, collapsed onto lines and points, parallelograms, with corners anywhere up to the
  // largest doubles, whose terms overflow) over the pixels of a small region, blocks of each cell's box from single
  // pixels to the whole box. The reach is only of use if it refuses blocks, so it must refuse many.
  std::mt19937_64 random(51);
  const koJXBbox2l region = {-24, -20, 48, 40};
  int64_t refused = 0, blocks = 0, taken = 0, empty = 0;
  for (int n = 0; n < 60000; ++n) {
    double corners[4][2];
    const bool parallelogram = n % 7 == 0;
    for (auto& corner : corners) corner[0] = Coordinate(random), corner[1] = Coordinate(random);
    if (n % 7 == 3) {
      // Every corner on a line through pixels, or all but one a hair off it: the pixels on the line meet both terms of
      // the t equation within the zero tolerance.
      std::uniform_int_distribution<int> place(-20, 20), step(-3, 3), halves(-8, 8), which(0, 3), hair(20, 40);
      const double x = place(random), y = place(random), dx = step(random), dy = step(random);
      for (int k = 1; k < 4; ++k) {
        const double along = halves(random) / 2.0;
        corners[k][0] = x + along * dx, corners[k][1] = y + along * dy;
      }
      corners[0][0] = x, corners[0][1] = y;
      if (which(random) < 2) {
        corners[which(random)][n & 1] += std::ldexp(which(random) < 2 ? 1.0 : -1.0, -hair(random));
      }
    }
    if (n % 7 == 5) {
      // Nodes moved from their places near the region by a far factor times vectors of whole quarters, a few of them 0:
      // products of the cell's terms overflow in every pixel, and infinities meet, or the equations hold.
      static const double kFactors[] = {-1e300, 1e300, -1e200, 1e160, 1e100, -1e30};
      std::uniform_int_distribution<int> quarters(-12, 12), place(-20, 20), which(0, 5);
      const double factor = kFactors[which(random)], x = place(random), y = place(random);
      for (int k = 0; k < 4; ++k) {
        corners[k][0] = x + (k & 1) + factor * (quarters(random) / 4.0);
        corners[k][1] = y + (k >> 1) + factor * (quarters(random) / 4.0);
      }
    }
    if (parallelogram) {
      for (int k = 0; k < 2; ++k) corners[3][k] = corners[1][k] + corners[2][k] - corners[0][k];
    }
    const PreparedCell cell =
        PrepareCell(corners[0], corners[1], corners[2], corners[3], region, region.offset.y, region.EndY());
    if (!cell.scans) continue;
    std::uniform_int_distribution<int64_t> column(cell.first_x, cell.last_x), row(cell.first_y, cell.last_y);
    for (int b = 0; b < 6; ++b) {
      int64_t x0 = column(random), x1 = column(random), y0 = row(random), y1 = row(random);
      if (b == 0) x0 = cell.first_x, x1 = cell.last_x, y0 = cell.first_y, y1 = cell.last_y;
      if (b == 1) y1 = y0;
      if (x0 > x1) std::swap(x0, x1);
      if (y0 > y1) std::swap(y0, y1);
      ++blocks;
      const bool may = MayTake(cell, Reach{x0 - cell.x00, x1 - cell.x00}, Reach{y0 - cell.y00, y1 - cell.y00});
      refused += !may;
      int64_t in_block = 0;
      for (int64_t y = y0; y <= y1; ++y) {
        const RowTerms terms(cell, int(y));
        for (int64_t x = x0; x <= x1; ++x) {
          const double dx = double(x) - cell.x00;
          double s, t;
          const bool takes = FindPlace(cell, dx, terms.dy, terms.BAt(cell, dx), terms.CAt(cell, dx), s, t);
          taken += takes;
          in_block += takes;
          ASSERT_FALSE(takes && !may) << "cell " << n << " (" << corners[0][0] << ", " << corners[0][1] << ") ("
                                      << corners[1][0] << ", " << corners[1][1] << ") (" << corners[2][0] << ", "
                                      << corners[2][1] << ") (" << corners[3][0] << ", " << corners[3][1]
                                      << ") takes pixel " << x << ", " << y;
        }
      }
      empty += in_block == 0;
    }
  }
  EXPECT_GT(taken, 1000000);
  EXPECT_GT(refused, empty / 3);
}

TEST(FarCells, AScanInPartsWritesWhatTheWholeBoxWrites) {
  // Each cell's box scanned in parts against the same box scanned pixel by pixel, over pixels that cells before it
  // took (whole rows, runs and single pixels) and skipped lines: the same pixels from the same places, the same flags
  // and the same count left. Far corners make whole runs of one dx, and whole rows of one dy.
  using Helper = koJXTransformHelper<koJXFormat1Channel<koJXTransFormatFloat>>;
  const koJXBbox2l region = {0, 0, 90, 70};
  const Frame source = Frame::Noise(OXELUID_MONO_FLOAT, region.size.x, region.size.y, 3);
  const koJXImageHelper source_view(source);
  alignas(16) const float fill[4] = {0.25f, 0.25f, 0.25f, 0.25f};
  std::mt19937_64 random(77);
  std::uniform_real_distribution<double> unit(0, 1);
  int64_t large = 0, taken = 0;
  for (int n = 0; n < 6000; ++n) {
    double corners[4][2];
    for (auto& corner : corners) corner[0] = 2.5 * Coordinate(random), corner[1] = 2 * Coordinate(random);
    const PreparedCell cell =
        PrepareCell(corners[0], corners[1], corners[2], corners[3], region, region.offset.y, region.EndY());
    if (!cell.scans) continue;
    CellVectors vectors;
    for (auto& pair : vectors.x) pair[0] = 3 * unit(random), pair[1] = 3 * unit(random);
    for (auto& pair : vectors.y) pair[0] = 3 * unit(random), pair[1] = 3 * unit(random);
    const GridPlacement grid = {1, 1, 0, 0, 0.5};
    const unsigned mode = n % 5 == 0 ? koJXModeSkipOddLines | koJXModeAllChannels : koJXModeAllChannels;
    // What cells before this one took.
    std::vector<uint8_t> done(size_t(region.size.x) * region.size.y);
    const double whole_rows = unit(random) * 0.5, pixels = unit(random) * unit(random);
    for (int y = 0; y < region.size.y; ++y) {
      const bool whole = unit(random) < whole_rows;
      for (int x = 0; x < region.size.x; ++x) done[size_t(y) * region.size.x + x] = whole || unit(random) < pixels;
    }
    struct Scan {
      Frame output;
      std::vector<uint8_t> done, closed;
      int64_t remaining = 0;
    };
    const auto scan = [&](bool in_parts) {
      Scan result = {source.Blank(), done, std::vector<uint8_t>(size_t(region.size.y))};
      for (int y = 0; y < region.size.y; ++y) result.closed[size_t(y)] = koJXImageHelper::SkipLine(y, mode);
      PixelTarget<Helper> target = {
          .output = PixelTarget<Helper>::Plane(koJXImageHelper(result.output)),
          .inside = PixelTarget<Helper>::Plane(koJXImageHelper()),
          .ramp = 0,
          .source = kojx::transform::Source<PixelTarget<Helper>::Format>(source_view, region, fill),
          .inner = region,
          .bilinear = n % 2 == 0,
          .region = region,
          .first_row = region.offset.y,
          .end_row = region.EndY(),
          .mode = mode,
          .done = result.done.data(),
          .remaining = &result.remaining,
          .closed = result.closed.data(),
      };
      if (in_parts) {
        ScanInParts(4, 5, cell, vectors, grid, target);
        return result;
      }
      for (int y = int(cell.first_y); y <= int(cell.last_y); ++y) {
        if (koJXImageHelper::SkipLine(y, mode)) continue;
        ScanRow(4, 5, cell, vectors, grid, target, y, RowTerms(cell, y), int(cell.first_x), int(cell.last_x));
      }
      return result;
    };
    const Scan whole = scan(false), parts = scan(true);
    large += (cell.last_x - cell.first_x + 1) * (cell.last_y - cell.first_y + 1) > 1024;
    taken -= whole.remaining;
    ASSERT_EQ(parts.remaining, whole.remaining) << "cell " << n;
    ASSERT_EQ(parts.done, whole.done) << "cell " << n;
    ASSERT_EQ(parts.output, whole.output) << "cell " << n;
  }
  EXPECT_GT(large, 1000);
  EXPECT_GT(taken, 50000);
}

TEST(FarCells, GiveEachPixelToTheSameCellOnAnyNumberOfThreads) {
  // One thread sweeps every cell, where bands leave out the cells that are found to take nothing of the region and
  // stop once their rows are done: far factors, a tenth of the y far or not a number, and cells folded far up and down.
  struct Case {
    const char* name;
    double target;
    int far_every;  ///< Every so many nodes' y is far or not a number; 0 for none.
    double fold;
  };
  const Case cases[] = {{"a target factor of -1e30", -1e30, 0, 0},
                        {"a target factor of 2.1e9", 2.1e9, 0, 0},
                        {"a target factor of 1e300", 1e300, 0, 0},
                        {"far ys", 1, 10, 0},
                        {"cells folded far", 1, 0, 400}};
  static const double kFar[] = {NAN, INFINITY, -INFINITY, 1e300, -1e300, 1e9, -1e9, 2147483648.0, 1e30};
  const Frame input = Frame::Noise(OXELUID_RGBA_FLOAT, 120, 150, 4);
  for (const Case& c : cases) {
    std::vector<double> x(120 * 150), y(x.size());
    std::mt19937_64 random(9);
    std::uniform_real_distribution<double> within(-3, 3);
    for (size_t n = 0; n < x.size(); ++n) {
      x[n] = within(random);
      y[n] = c.fold * std::sin(double(n / 120) * 0.9) + within(random);
      if (c.far_every && n % c.far_every == 0) y[n] = kFar[n / c.far_every % std::size(kFar)];
    }
    const auto run = [&](unsigned concurrency) {
      OneInputRun<koJXVectorWarp> warp(input);
      warp.SetVectors(x.data(), y.data(), 120, 150, 1, 120, 1, 120, 0, 0, 1, 1);
      warp.SetWarpFactors(0.5, c.target);
      warp.SetInterpolationType(koJXInterpolationBicubic);
      const Frame inside(OXELUID_MONO_FLOAT, 120, 150);
      warp.SetInsideFractionOutputImage(2, inside);
      warp.SetProcessingConcurrency(concurrency);
      EXPECT_TRUE(VerifiesAndExecutes(warp)) << c.name;
      return std::pair{warp.output, inside};
    };
    const auto one = run(1);
    for (const unsigned concurrency : {2u, 8u}) {
      const auto [output, inside] = run(concurrency);
      EXPECT_EQ(output, one.first) << c.name << " on " << concurrency;
      EXPECT_EQ(inside, one.second) << c.name << " on " << concurrency;
    }
  }
}

// A target factor so far from 0 that products of the cells' terms overflow, as -1e300 does with vectors of a few
// pixels, left the ranges of their steps everything wherever a corner of one was not a number, though infinities that
// meet in every pixel of a block give no number in any: each cell whose box held the region was then tried row by row.
// On a field of whole hundredths of a pixel that leaves every 37th node in place, at 400 x 400 without extrapolation,
// that took 57 times the same field at a factor of 0.5 (1.66 s against 0.029 s), and on whole quarters 32 times. Such
// blocks now take nothing at once: the far factor takes 1.2 and 0.9 times the usual one. The sanitizers slow the
// ranges more than the rest of the run: there it takes 2.4 to 2.8 and 1.4 to 1.6 times it, against 126 and 72 before.
#ifdef JX_SANITIZE
constexpr double kFarFactorTimes = 10;
#else
constexpr double kFarFactorTimes = 4;
#endif

TEST(FarCells, AFactorThatOverflowsTheCellsEquationsCostsWhatAUsualOneCosts) {
  const int side = 400;
  const Frame input = Frame::Noise(OXELUID_MONO_RAW_8, side, side, 3);
  for (const int steps : {100, 4}) {
    std::mt19937_64 random(12);
    std::uniform_int_distribution<int> whole(-3 * steps, 3 * steps);
    std::vector<double> x(size_t(side) * side), y(x.size());
    for (size_t n = 0; n < x.size(); ++n) {
      x[n] = n % 37 == 0 ? 0 : whole(random) / double(steps);
      y[n] = n % 37 == 0 ? 0 : whole(random) / double(steps);
    }
    for (const unsigned concurrency : {1u, 4u}) {
      const auto warp_at = [&](double target) {
        return [&, target] {
          OneInputRun<koJXVectorWarp> warp(input);
          warp.SetVectors(x.data(), y.data(), side, side, 1, side, 1, side, 0, 0, 1, 1);
          warp.SetWarpFactors(-0.9, target);
          warp.SetExtrapolate(0);
          warp.SetProcessingConcurrency(concurrency);
          EXPECT_TRUE(VerifiesAndExecutes(warp));
        };
      };
      const auto [far, usual] = BestProcessorSecondsInTurn(5, warp_at(-1e300), warp_at(0.5));
      EXPECT_LT(far, kFarFactorTimes * usual) << "vectors of whole 1/" << steps << " at concurrency " << concurrency
                                              << ": " << far << " s against " << usual << " s";
    }
  }
}

}  // namespace
}  // namespace jxtest
