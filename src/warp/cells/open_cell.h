// What a cell whose corners are not all finite may still take: the points of one column of x and of one line.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "warp/cells/cell_map.h"
#include "warp/cells/quad_reach.h"

namespace kojx::warp {

/// What a cell whose corners are not all finite may still take. Its quadratic term and its c1 are then not finite, for
/// each holds a product of a term that is not. Where the quadratic term is infinite, every candidate r is not a number
/// and no point is taken. Where it is not a number, a point is taken only where c1 is infinite, at r = 0 with s from
/// its x (or with its x within kCellZero of P00's), or where |c0| <= kCellZero, on the line through P00 along e: so
/// only from the column of those x (where `column`; where a term of c1 is not a number, c1 never is infinite) and from
/// that line, whatever the point's y, and both as the cell's equations work out its offsets from P00.
struct OpenCell {
  CellCorner p00, e;
  bool column = false;
  /// The least and greatest offset from P00 in x of a point of the column: of an s within the margin of 0 to 1, or
  /// within kCellZero of 0.
  double low_dx = 0, high_dx = 0;
  /// Whether a point of the column left of P00 (offset below 0), at P00's x, or right of it may be taken: c1 is
  /// infinite only where the terms of it that are not finite have one sign, and each takes its sign from that of the
  /// point's offset along the other axis.
  bool sides[3] = {true, true, true};

  /// With the column's sides from the terms of the cell's map, e, f and g, and from the least and greatest y of the
  /// points, `low_y` and `high_y`. c1 = f.x e.y - f.y e.x + g.x d.y - g.y d.x grows or shrinks with each term in turn,
  /// each of its steps being one rounded operation, so over a side its values that are numbers lie between those at
  /// the ends of each operand's range (Reach).
  void FindSides(const CellCorner& f, const CellCorner& g, double low_y, double high_y) {
    if (!column) return;
    const Reach dy = {low_y - p00.y, high_y - p00.y};
    // The sides' offsets nearest 0 are the least normal number, not the least denormal: where denormals are read as 0
    // (the mode that the library sets as it loads), an infinite g.y times the least denormal is not a number, which
    // would open every side, and each such cell of a tall field would look at every point left in its column. Where g.y
    // is infinite, its product with a denormal offset is its product with this one; where it is finite, a term of c1
    // that is not finite gives c1 whatever g.y d.x is.
    const double tiny = std::numeric_limits<double>::min();
    const Reach offsets[3] = {{low_dx, -tiny}, Reach::Of(0), {tiny, high_dx}};
    const Reach first = Reach::Of(f.x * e.y - f.y * e.x);
    const Reach down = Ends(dy, [&](double value) { return g.x * value; });
    const Reach sum = Corners(first, down, [](double a, double b) { return a + b; });
    for (int side = 0; side < 3; ++side) {
      const Reach across = Ends(offsets[side], [&](double value) { return g.y * value; });
      const Reach c1 = Corners(sum, across, [](double a, double b) { return a - b; });
      sides[side] = !c1.IsNone() && (c1.low < -kCellZero || c1.high > kCellZero);
    }
    column = sides[0] || sides[1] || sides[2];
  }
  /// Whether the column's sides may hold a point whose offset from P00 in x is `dx`, from low_dx to high_dx.
  bool OnSide(double dx) const { return sides[dx < 0 ? 0 : dx == 0 ? 1 : 2]; }
  /// Whether the cell may take the point at (x, y).
  bool MayTake(double x, double y) const {
    const double dx = x - p00.x, dy = y - p00.y;
    return (column && dx >= low_dx && dx <= high_dx && OnSide(dx)) || std::abs(e.x * dy - e.y * dx) <= kCellZero;
  }
  /// Whether an entry of points whose greatest x is `high_x` may hold a point of the column's sides or beyond their
  /// start, and one whose least x is `low_x` one of the sides or before their end: true from one entry on, and up to
  /// one, of entries whose x grows.
  bool StartsBy(double high_x) const {
    return sides[0] ? high_x - p00.x >= low_dx : sides[1] ? high_x >= p00.x : high_x > p00.x;
  }
  bool LastsBy(double low_x) const {
    return sides[2] ? low_x - p00.x <= high_dx : sides[1] ? low_x <= p00.x : low_x < p00.x;
  }
  /// Whether the point at (x, y) may lie on the line.
  bool OnLine(double x, double y) const {
    const double dx = x - p00.x, dy = y - p00.y;
    return std::abs(e.x * dy - e.y * dx) <= kCellZero;
  }
  /// Whether a point from `low_x` to `high_x` in x may lie in the column.
  bool ColumnMeets(double low_x, double high_x) const { return column && StartsBy(high_x) && LastsBy(low_x); }
  /// Whether a point of the box from (low_x, low_y) to (high_x, high_y) may lie on the line: c0 grows or shrinks with
  /// each of the point's coordinates, each step of it being one rounded operation, so over the box it lies between
  /// its values at the box's corners, or is everything where one of them is not a number.
  bool LineMeets(double low_x, double high_x, double low_y, double high_y) const {
    double least = INFINITY, most = -INFINITY;
    for (const double x : {low_x, high_x}) {
      for (const double y : {low_y, high_y}) {
        const double dx = x - p00.x, dy = y - p00.y;
        const double c0 = e.x * dy - e.y * dx;
        if (std::isnan(c0)) return true;
        least = std::min(least, c0), most = std::max(most, c0);
      }
    }
    return least <= kCellZero && most >= -kCellZero;
  }
  bool MeetsBox(double low_x, double high_x, double low_y, double high_y) const {
    return ColumnMeets(low_x, high_x) || LineMeets(low_x, high_x, low_y, high_y);
  }
  /// The entries `first` to `last` of the run from `from` to `to` that may hold a point of the column, or, where
  /// `line`, of the line: entry n holds points from low(n) to high(n) in x, and from `fixed_low` to `fixed_high` in y,
  /// or where `along_y` the other way about, low and high growing with n, so that each test is true over one run of
  /// entries (the column's only along x). Where the line's c0 at the run's ends is not a number, every entry.
  template <class Low, class High>
  void RunOf(bool line, bool along_y, int from, int to, const Low& low, const High& high, double fixed_low,
             double fixed_high, int& first, int& last) const {
    first = from, last = to;
    if (from > to) return;
    // The first entry at which `starts` holds, and the last at which `lasts` does; `starts` once true stays true,
    // and `lasts` once false stays false.
    const auto search = [&](const auto& starts, const auto& lasts) {
      int a = from, b = to + 1;
      while (a < b) {
        const int middle = a + (b - a) / 2;
        if (starts(middle)) {
          b = middle;
        } else {
          a = middle + 1;
        }
      }
      first = a;
      a = from, b = to + 1;
      while (a < b) {
        const int middle = a + (b - a) / 2;
        if (lasts(middle)) {
          a = middle + 1;
        } else {
          b = middle;
        }
      }
      last = a - 1;
    };
    if (!line) {
      if (!column) {
        first = to + 1;
        return;
      }
      search([&](int n) { return StartsBy(high(n)); }, [&](int n) { return LastsBy(low(n)); });
      return;
    }
    // c0 at a point of entry n, with its coordinate along the entries `along` and the other `fixed`.
    const auto c0 = [&](double along, double fixed) {
      const double x = along_y ? fixed : along, y = along_y ? along : fixed;
      return e.x * (y - p00.y) - e.y * (x - p00.x);
    };
    for (const double along : {low(from), high(to)}) {
      for (const double fixed : {fixed_low, fixed_high}) {
        if (std::isnan(c0(along, fixed))) return;
      }
    }
    // c0 shrinks as x grows where e.y > 0, and as y grows where e.x < 0; it grows the other way, and where that term
    // is 0 it does not change along the entries.
    const bool falls = along_y ? e.x < 0 : e.y > 0;
    const auto least = [&](int n) {
      const double along = falls ? high(n) : low(n);
      return std::min(c0(along, fixed_low), c0(along, fixed_high));
    };
    const auto most = [&](int n) {
      const double along = falls ? low(n) : high(n);
      return std::max(c0(along, fixed_low), c0(along, fixed_high));
    };
    if (falls) {
      search([&](int n) { return least(n) <= kCellZero; }, [&](int n) { return most(n) >= -kCellZero; });
    } else {
      search([&](int n) { return most(n) >= -kCellZero; }, [&](int n) { return least(n) <= kCellZero; });
    }
  }
};

}  // namespace kojx::warp
