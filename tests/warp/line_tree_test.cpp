// The tree of boxes over the points left to move, in which the cells that may take a point anywhere along a line find
// its points: every point left on the line within the box asked about is found, whatever the coordinates.
#include "warp/cells/line_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "warp/cells/open_cell.h"

namespace jxtest {
namespace {

using kojx::warp::LineTree;
using kojx::warp::OpenCell;

/// A coordinate: a few pixels, a whole number, a zero of either sign, a denormal (read as 0), or far, up to the largest
/// doubles, where the offsets from a line's first corner overflow.
double Coordinate(std::mt19937_64& random) {
  static const double kFar[] = {1e9, -2.1e9, 1e18, -1e154, 1e300, -1e300, 1.7e308, -1.7e308, 1e308, -1e308};
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_real_distribution<double> unit(-1, 1);
  switch (kind(random)) {
    case 0:
    case 1:
    case 2:
      return 30 * unit(random);
    case 3:
      return std::round(20 * unit(random));
    case 4:
      return unit(random) < 0 ? -0.0 : 0.0;
    case 5:
      return 4e-320 * unit(random);
    default:
      return kFar[std::uniform_int_distribution<size_t>(0, std::size(kFar) - 1)(random)];
  }
}

TEST(LineTree, FindsEveryPointLeftOnALineInTheBoxAskedAbout) {
  std::mt19937_64 random(61);
  std::uniform_real_distribution<double> unit(0, 1);
  int64_t found = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    static const int kCounts[] = {0, 1, 2, 63, 64, 65, 129, 700};
    const int count = kCounts[trial % std::size(kCounts)];
    // A line through a first corner along an edge, either of whose components may be 0, and points on it, beside it
    // and anywhere, with a few not finite.
    OpenCell line;
    line.p00 = {Coordinate(random), Coordinate(random)};
    line.e = {trial % 5 == 0 ? 0.0 : Coordinate(random), trial % 5 == 1 ? 0.0 : Coordinate(random)};
    std::vector<double> x(static_cast<size_t>(count)), y(x.size());
    for (size_t n = 0; n < x.size(); ++n) {
      const double kind = unit(random), along = 4 * unit(random) - 2;
      if (kind < 0.3) {
        x[n] = line.p00.x + along * line.e.x, y[n] = line.p00.y + along * line.e.y;
      } else if (kind < 0.4 && n > 0) {
        x[n] = x[n - 1], y[n] = y[n - 1];
      } else {
        x[n] = Coordinate(random), y[n] = Coordinate(random);
      }
      if (unit(random) < 0.03) (unit(random) < 0.5 ? x : y)[n] = unit(random) < 0.5 ? NAN : INFINITY;
    }
    std::vector<unsigned char> done(x.size());
    for (auto& one : done) one = unit(random) < 0.1;
    const auto left = [&] {
      int64_t points = 0;
      for (size_t n = 0; n < x.size(); ++n) points += !done[n] && std::isfinite(x[n]) && std::isfinite(y[n]);
      return points;
    };
    LineTree tree;
    ASSERT_TRUE(tree.Make(count, x.data(), y.data(), done.data(), left()));
    for (int round = 0; round < 4; ++round) {
      for (int box = 0; box < 4; ++box) {
        // The whole of the doubles, or a box between two points' coordinates, or about a point on the line.
        double low_x = -1.7976931348623157e308, high_x = -low_x, low_y = low_x, high_y = high_x;
        if (box > 0 && count > 0) {
          std::uniform_int_distribution<int> pick(0, count - 1);
          const int a = pick(random), b = box == 1 ? a : pick(random);
          low_x = std::fmin(x[a], x[b]), high_x = std::fmax(x[a], x[b]);
          low_y = std::fmin(y[a], y[b]), high_y = std::fmax(y[a], y[b]);
          if (!(std::isfinite(low_x) && std::isfinite(high_x) && std::isfinite(low_y) && std::isfinite(high_y))) {
            continue;
          }
        }
        std::vector<int> visits(x.size());
        tree.ForEachOnLine(line, low_x, high_x, low_y, high_y, [&](int q) {
          ASSERT_TRUE(q >= 0 && q < count);
          ++visits[size_t(q)];
        });
        for (size_t n = 0; n < x.size(); ++n) {
          const bool wanted = !done[n] && std::isfinite(x[n]) && std::isfinite(y[n]) && x[n] >= low_x &&
                              x[n] <= high_x && y[n] >= low_y && y[n] <= high_y && line.OnLine(x[n], y[n]);
          ASSERT_LE(visits[n], 1) << "trial " << trial << " point " << n;
          ASSERT_TRUE(!visits[n] || (std::isfinite(x[n]) && std::isfinite(y[n]) && line.OnLine(x[n], y[n])))
              << "trial " << trial << " point " << n;
          ASSERT_TRUE(!wanted || visits[n])
              << "trial " << trial << " round " << round << ": (" << x[n] << ", " << y[n] << ") on the line from ("
              << line.p00.x << ", " << line.p00.y << ") along (" << line.e.x << ", " << line.e.y << ") in the box ("
              << low_x << ", " << low_y << ") to (" << high_x << ", " << high_y << ")";
          found += wanted;
        }
      }
      // More points moved, which the tree leaves out once they are a quarter of those it holds.
      for (auto& one : done) one = one || unit(random) < 0.3;
      tree.Follow(done.data(), left());
    }
  }
  EXPECT_GT(found, 10000);
}

}  // namespace
}  // namespace jxtest
