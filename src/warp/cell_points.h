// What both of the warp's walks over the grid need: the vectors of a cell, the buckets in which points are found,
// and the prefix sums along the grid's borders from which the extrapolated vectors are fitted.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "jx/base/scratch.h"
#include "warp/quad_reach.h"

namespace kojx::warp {

/// The vectors of a cell's corners, indexed [column offset][row offset]: [0][1] belongs to node (i, j + 1).
struct CellVectors {
  double x[2][2];
  double y[2][2];
};

/// What widens the band of y of a cell's reach for the points of a bucket, which lie at most some distance from the
/// cell's first corner in y; the magnitudes of the cell's map that it takes (TransformPointsInQuadrilateral).
struct YSlack {
  double y0 = 0;      ///< The y of the cell's first corner.
  double extent = 0;  ///< The sum of the magnitudes of the map's three edge terms, both components.
  double across = 0;  ///< How far in x from the first corner the band of x reaches.
  double bend = 0;    ///< The magnitude of the map's quadratic term in its equation for r.
  double lean = 0;    ///< A least magnitude of the map's x derivative along s over the square.
  double edges = 0;   ///< The rounding of the band's own edges.

  /// The widening for points at most `distance` from y0 in y: infinite where it is not known.
  double At(double distance) const;
};

/// Where a cell looks for points: the buckets under a box of positions, and within them only the points whose x lies
/// in a band, outside which the cell can take none (infinite where that is not known); in a crowded bucket also only
/// those whose y lies in the band from low_y to high_y widened by `slack` for that bucket's points, where `y_banded`,
/// or whose x lies in the narrow window from `any_y_low_x` to `any_y_high_x`, where `any_y`: there the map's x hardly
/// changes with s, and the band of y does not bound the points that the cell takes. Whatever its equations say, it
/// takes no point outside the box from (near_low_x, near_low_y) to (near_high_x, near_high_y) (NearBox).
struct CellReach {
  double min_x, max_x, min_y, max_y;
  double near_low_x = -INFINITY, near_high_x = INFINITY, near_low_y = -INFINITY, near_high_y = INFINITY;
  double low_x = -INFINITY, high_x = INFINITY;
  bool y_banded = false;
  double low_y = -INFINITY, high_y = INFINITY;
  YSlack slack;
  bool any_y = false;
  double any_y_low_x = 0, any_y_high_x = 0;

  /// Whether the point at (x, y) lies in the box that the cell may take points from.
  bool Near(double x, double y) const {
    return x >= near_low_x && x <= near_high_x && y >= near_low_y && y <= near_high_y;
  }
};

/// A position in the source state: a cell's corner, or the difference of two.
struct CellCorner {
  double x, y;
};

/// The box beyond which a cell takes no point: the box of its corners, widened on every side by twice its width and
/// height together, and by 2e-6 for the tolerance of its equations; everything where a corner is not finite. The
/// cell's own map keeps to about a fiftieth of its box beyond it, so a point farther out is in no true place of the
/// cell, and its equations, whose zero tolerances are absolute and whose rounding grows with the point's distance,
/// would otherwise place a point many times the cell's size away: such a point is left to the cells that it is near,
/// to the rings, or to the plane.
/// The box of the corners, from (min_x, min_y) to (max_x, max_y), is the one that they give where they are finite.
inline void NearBox(const CellCorner (&corners)[2][2], double min_x, double max_x, double min_y, double max_y,
                    CellReach& reach) {
  // A difference of a coordinate from itself is 0, or not a number where the coordinate is not finite.
  double unfinite = 0;
  for (const auto& column : corners) {
    for (const CellCorner& corner : column) unfinite += (corner.x - corner.x) + (corner.y - corner.y);
  }
  if (unfinite != 0) return;
  const double far = 2 * ((max_x - min_x) + (max_y - min_y)) + 2 * kCellZero;
  if (!std::isfinite(far)) return;
  reach.near_low_x = min_x - far, reach.near_high_x = max_x + far;
  reach.near_low_y = min_y - far, reach.near_high_y = max_y + far;
}

/// The map P(s, r) = p00 + s e + r f + s r g of a cell with these corners in the source state, [column offset][row
/// offset], and the place in it of a point.
struct CellMap {
  CellCorner p00, p10, p01, p11, e, f, g;
  double quadratic;  ///< f x g.

  explicit CellMap(const CellCorner (&corners)[2][2])
      : p00(corners[0][0]),
        p10(corners[1][0]),
        p01(corners[0][1]),
        p11(corners[1][1]),
        e{p10.x - p00.x, p10.y - p00.y},
        f{p01.x - p00.x, p01.y - p00.y},
        g{p11.x - p10.x - p01.x + p00.x, p11.y - p10.y - p01.y + p00.y},
        quadratic(f.x * g.y - g.x * f.y) {}

  /// False where the cell of these corners takes no point: where P00 or P10 is not finite, for then c0, c1 and the
  /// quadratic's coefficient are none of them finite, so that no root is a number; or where P01's x is not, for then
  /// d.x - r f.x is none for any r.
  static bool MayTake(const CellCorner (&corners)[2][2]) {
    return std::isfinite(corners[0][0].x) && std::isfinite(corners[0][0].y) && std::isfinite(corners[1][0].x) &&
           std::isfinite(corners[1][0].y) && std::isfinite(corners[0][1].x);
  }

  /// The place (s, r) in the cell of the point at `d` from P00, whose x lies `beyond` from P10's: the first of the
  /// candidates for r, in order, at which an s fits too. False where none fits.
  bool Place(const CellCorner& d, double beyond, double& s, double& r) const {
    const double c0 = e.x * d.y - e.y * d.x;
    const double c1 = f.x * e.y - f.y * e.x + g.x * d.y - g.y * d.x;
    // The candidates are tried straight from registers: a list of them in memory would wait on its stores.
    if (std::abs(quadratic) > kCellZero) {
      const double t = c1 / (2 * quadratic);
      const double discriminant = t * t - c0 / quadratic;
      if (discriminant > kCellZero) {
        return Fits(d, -t - std::sqrt(discriminant), s, r) || Fits(d, -t + std::sqrt(discriminant), s, r);
      }
      return discriminant >= -kCellZero && Fits(d, -t, s, r);
    }
    if (std::abs(c1) > kCellZero) return Fits(d, -c0 / c1, s, r);
    return std::abs(c0) <= kCellZero && PlaceOnSides(d, beyond, s, r);
  }
  /// Whether the cell's equations place the point at (x, y), as the cell's visit works them out.
  bool Places(double x, double y) const {
    double s, r;
    return Place({x - p00.x, y - p00.y}, x - p10.x, s, r);
  }
  /// Whether the offsets from P00, and from P10's x, of every point of the box from (low_x, low_y) to (high_x,
  /// high_y) round to the same numbers, as they do for a cell far larger than the box or far from it: every point
  /// there then has the same equations, and those of (low_x, low_y) say whether the cell places any of them. (An
  /// offset may be a zero of either sign there, which changes no test of the equations.) The offset of a coordinate
  /// rounds the same wherever it lies between two that round alike.
  bool OffsetsAlike(double low_x, double high_x, double low_y, double high_y) const {
    return low_x - p00.x == high_x - p00.x && low_y - p00.y == high_y - p00.y && low_x - p10.x == high_x - p10.x;
  }

 private:
  static bool InRange(double parameter) { return parameter >= -kCellMargin && parameter <= 1 + kCellMargin; }
  /// Whether the point at `d` from P00 lies in the cell at r = `root`, which `r` takes, and at which s.
  bool Fits(const CellCorner& d, double root, double& s, double& r) const {
    r = root;
    if (!InRange(r)) return false;
    const double den = e.x + r * g.x, num = d.x - r * f.x;
    if (std::abs(den) > kCellZero) {
      s = num / den;
      return InRange(s);
    }
    return std::abs(num) <= kCellZero && FitsAlongY(d, r, s);
  }
  /// Fits where the map's x does not change with s at r, and the point's x is its x: s comes from the point's y, which
  /// the equation for r does not bind here (of a cell turned a quarter, or collapsed onto a line along y).
  [[gnu::noinline]] bool FitsAlongY(const CellCorner& d, double r, double& s) const {
    const double den = e.y + r * g.y, num = d.y - r * f.y;
    if (std::abs(den) > kCellZero) {
      s = num / den;
      return InRange(s);
    }
    s = 0.5;
    return std::abs(num) <= kCellZero;
  }
  /// Place where the equation for r holds at every r: the cell's first and last rows, then its sides, where the
  /// point's x meets them and then where its y does; of a cell collapsed onto a line that runs along y, only the
  /// sides by y hold the point's r.
  [[gnu::noinline]] bool PlaceOnSides(const CellCorner& d, double beyond, double& s, double& r) const {
    return Fits(d, 0, s, r) || Fits(d, 1, s, r) || (std::abs(f.x) > kCellZero && Fits(d, d.x / f.x, s, r)) ||
           (std::abs(p11.x - p10.x) > kCellZero && Fits(d, beyond / (p11.x - p10.x), s, r)) ||
           (std::abs(f.y) > kCellZero && Fits(d, d.y / f.y, s, r)) ||
           (std::abs(p11.y - p10.y) > kCellZero && Fits(d, (d.y - e.y) / (p11.y - p10.y), s, r));
  }
};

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
    const double tiny = std::numeric_limits<double>::denorm_min();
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

/// The band of x from `low` to `high`, as offsets from p00 and so as narrow far from 0 as near it, outside which the
/// cell whose map is P(s, r) = p00 + s e + r f + s r g takes no point (BandCell), with e, f and g as the cell works
/// them out from its corners; left as it is, and false, where the map's x over the square is not finite.
inline bool BandOfX(const CellCorner& p00, const CellCorner& e, const CellCorner& f, const CellCorner& g, double& low,
                    double& high) {
  double least = INFINITY, most = -INFINITY;
  for (const double s : {-kCellMargin, 1 + kCellMargin}) {
    for (const double r : {-kCellMargin, 1 + kCellMargin}) {
      const double at = s * e.x + r * f.x + s * r * g.x;
      least = std::isfinite(at) ? std::min(least, at) : -INFINITY;
      most = std::isfinite(at) ? std::max(most, at) : INFINITY;
    }
  }
  const double slack = 2 * kCellZero + 1e-9 * (std::abs(e.x) + std::abs(f.x) + std::abs(g.x));
  if (!(std::isfinite(least) && std::isfinite(most) && std::isfinite(slack))) return false;
  low = p00.x + (least - slack);
  high = p00.x + (most + slack);
  return true;
}

/// The bands of CellReach in which the cell whose map is P(s, r) = p00 + s e + r f + s r g, `quadratic` being its
/// f x g, looks for the points of a crowded bucket.
void BandCell(const CellCorner& p00, const CellCorner& e, const CellCorner& f, const CellCorner& g, double quadratic,
              CellReach& reach);

/// How far beyond the least and greatest x of a cell's corners, `spread` apart and the larger in magnitude `largest`,
/// the cell may take a point, whatever its y (TransformPointsInQuadrilateral): 0.0202 times the spread, for its
/// parameters' margin, and 1e-6 for the cases of next to no x derivative, with room for the roundings of its terms,
/// which are offsets from its first corner and so small beside the spread, but for its quadratic term, p11 - p10 -
/// p01 + p00, whose sum passes through the corners' magnitude: half a unit of the last place of `largest`, which moves
/// the map's x by at most 0.51 epsilon times `largest` (0.47 seen), and epsilon times it is taken. A cell of no width,
/// whose corners share one x, has all three x terms exactly 0, and so takes only points within 1e-6 of that x. At 1e300
/// and beyond, where the terms may overflow, a margin of 1e-8 times the corners' magnitudes.
inline double CellSlackX(double spread, double largest) {
  if (spread == 0) return 2.001e-6;
  if (largest < 1e300) return 0.03 * spread + 2.001e-6 + std::numeric_limits<double>::epsilon() * largest;
  return 0.03 * spread + 4e-6 + 1e-8 * (largest + 4 * spread);
}

/// Whether every x from `low` to `high`, and each sum that the quadratic term of a cell with its corners' x there
/// passes through (p11 - p10 - p01 + p00, in that order: within their spread of a corner's x), lie in one binade of
/// one sign well within the doubles. Each is then a multiple of the binade's unit of the last place, so that every
/// difference and sum of a cell's x terms is exact, and CellSlackX needs no term of epsilon times their magnitude.
inline bool InOneBinade(double low, double high) {
  const double spread = high - low, largest = std::max(std::abs(low), std::abs(high));
  const double least = std::min(std::abs(low), std::abs(high));
  if (!((low > 0) == (high > 0) && least >= std::numeric_limits<double>::min() && largest < 1e300)) return false;
  const double binade = std::ldexp(1.0, std::ilogb(least));
  // Exact where true: multiples of the binade's unit below twice it.
  return least - spread >= binade && largest + spread < 2 * binade;
}

/// CellSlackX for a cell whose corners lie in a box of x that is InOneBinade (`one_binade`), or not.
inline double CellSlackX(double spread, double largest, bool one_binade) {
  return one_binade ? 0.03 * spread + 2.001e-6 : CellSlackX(spread, largest);
}

/// A uniform grid of buckets over a set of points, so that a cell looks only at the points near it. Points that are
/// not finite are in no bucket.
class CUniformGrid {
 public:
  /// Files the points, which are borrowed. Returns 1, or -1 when there is no memory for the buckets. No points leave
  /// the grid empty.
  int SetPoints(int count, const double* x, const double* y);

  /// Calls `visit(index)` for each point not `done` in the buckets under the reach's box whose x lies in its band, and
  /// in a crowded bucket whose y lies in its band of y where it has one: row by row from the top, each row from the
  /// left, and in each bucket by increasing index, or in a crowded one slab by slab of y, each by increasing x (a
  /// visit touches only its own point, so no order among a cell's visits is seen). A bound of the box that is not a
  /// number, or infinite, takes every bucket on its side. The points of a bucket that lie outside the bands, and points
  /// once placed, cost little to the cells after them, however many share a bucket: a few points far from the others
  /// put all the rest into one, whether the field is wide or tall. A crowded bucket whose points' box from (min_x,
  /// min_y) to (max_x, max_y) `takes_none(min_x, max_x, min_y, max_y)` rules out is passed over.
  template <class TakesNone, class Visit>
  void ForEachPendingPointNear(const CellReach& reach, const unsigned char* done, const TakesNone& takes_none,
                               const Visit& visit);

  /// ForEachPendingPointNear for a cell whose corners are not all finite, with the reach that it gives such a cell,
  /// whose box near it and band of y are everything: the same points, but for those that `open` rules out, found
  /// without looking at the rest. Only the columns of buckets of each row, and the slabs of a crowded bucket and the
  /// run of their points by x, that may hold a point of the cell's column or line are searched.
  template <class TakesNone, class Visit>
  void ForEachPendingPointOfOpenCell(const CellReach& reach, const OpenCell& open, const unsigned char* done,
                                     const TakesNone& takes_none, const Visit& visit);

  /// Whether a cell whose corners lie in the box from (min_x, min_y) to (max_x, max_y) could find a point not `done`: a
  /// bucket under the box, widened as a cell widens its own, still holds one within the band of x that such a cell
  /// could take and within twice the box's size of it in y.
  bool HasPendingPointNear(double min_x, double max_x, double min_y, double max_y, const unsigned char* done);

  /// Whether a bucket under the box from (min_x, min_y) to (max_x, max_y) holds a point not `done` whose x lies from
  /// `low` to `high` and whose y from `low_y` to `high_y`.
  bool HasPendingPointIn(double min_x, double max_x, double min_y, double max_y, double low, double high, double low_y,
                         double high_y, const unsigned char* done) {
    int first_u, last_u, first_v, last_v;
    return m_iNumPoints > 0 &&
           BucketRange(min_x, max_x, m_dfMinX, m_dfMaxX, m_dfInvCellWidth, m_iCellsX, first_u, last_u) &&
           BucketRange(min_y, max_y, m_dfMinY, m_dfMaxY, m_dfInvCellHeight, m_iCellsY, first_v, last_v) &&
           HasPendingPointInX(first_u, last_u, first_v, last_v, low, high, done, low_y, high_y);
  }

  /// Whether a bucket holds more than a few points, so that cells search it by their bands.
  bool HasCrowdedBuckets() const { return bool(first_slab_); }

  /// The row of buckets in which a point of this y, which is finite, is filed, and the column of one of this x.
  int RowOf(double y) const;
  int ColumnOf(double x) const;
  /// The rows of buckets from `first` to `last` that a search of a box from `low` to `high` in y looks at; false for
  /// none.
  bool RowsUnder(double low, double high, int& first, int& last) const {
    return BucketRange(low, high, m_dfMinY, m_dfMaxY, m_dfInvCellHeight, m_iCellsY, first, last);
  }
  /// A span of y from `low` to `high` that every box whose search looks at row `row` of buckets meets.
  void RowSpan(int row, double& low, double& high) const;

  int m_iNumPoints = 0;
  const double* m_pdfX = nullptr;
  const double* m_pdfY = nullptr;
  double m_dfMinX = 0, m_dfMaxX = 0, m_dfMinY = 0, m_dfMaxY = 0;
  int m_iCellsX = 1, m_iCellsY = 1;
  double m_dfCellWidth = 1, m_dfCellHeight = 1;
  double m_dfInvCellWidth = 1, m_dfInvCellHeight = 1;
  AlignedBuffer<int> m_piCellCount;  ///< Points per bucket; bucket (u, v) is entry u + v * m_iCellsX.
  AlignedBuffer<int> m_piCellStart;  ///< Where each bucket's points begin in m_piPointIndex.
  /// Each bucket's points by increasing index; in a bucket of few points, those not yet found done come first.
  AlignedBuffer<int> m_piPointIndex;
  AlignedBuffer<int> m_piPendingCount;  ///< Points per bucket not yet found done.

 private:
  /// Whether a bucket of columns `first_u` to `last_u` and rows `first_v` to `last_v` holds a point not `done` whose x
  /// lies from `low` to `high`, and whose y from `low_y` to `high_y`.
  bool HasPendingPointInX(int first_u, int last_u, int first_v, int last_v, double low, double high,
                          const unsigned char* done, double low_y = -INFINITY, double high_y = INFINITY);

  /// Whether every point filed in the buckets of columns `first_u` to `last_u` and rows `first_v` to `last_v` lies in
  /// the box near the cell of `reach`: a bucket's points lie within its span but for the rounding of the offsets that
  /// filed them, a few units of the last place of the points' extremes, and those of the last bucket up to the points'
  /// greatest coordinate.
  bool BucketsWithin(int first_u, int last_u, int first_v, int last_v, const CellReach& reach) const {
    const auto within = [](int first, int last, int cells, double minimum, double maximum, double size, double low,
                           double high) {
      const double rounding = 1e-9 * (std::abs(minimum) + std::abs(maximum)) + 1e-300;
      const double from = minimum + first * size - rounding;
      const double to =
          (last == cells - 1 ? std::max(minimum + cells * size, maximum) : minimum + (last + 1) * size) + rounding;
      return from >= low && to <= high;
    };
    return within(first_u, last_u, m_iCellsX, m_dfMinX, m_dfMaxX, m_dfCellWidth, reach.near_low_x, reach.near_high_x) &&
           within(first_v, last_v, m_iCellsY, m_dfMinY, m_dfMaxY, m_dfCellHeight, reach.near_low_y, reach.near_high_y);
  }

  /// The first bucket at or after column `u` of row `v` that may hold a point not yet found done, or m_iCellsX: the
  /// searches pass over a large box's empty buckets in a few steps.
  int NextPending(int v, int u);
  /// The first row of buckets at or after `v` that may hold a point not yet found done, or m_iCellsY.
  int NextRow(int v);
  /// Says that bucket (u, v) holds no point not yet found done.
  void Emptied(int v, int u) {
    int& next = next_pending_[size_t(v) * (m_iCellsX + 1) + u];
    if (next != u) return;
    next = u + 1;
    if (--live_in_row_[size_t(v)] == 0) next_row_[size_t(v)] = v + 1;
  }

  /// For each row of buckets and the end of it, a bucket at or after it, each one before which holds no point not yet
  /// found done; a bucket's own place where it may hold one. So too for the rows, and the buckets of each row not yet
  /// found to hold none.
  AlignedBuffer<int> next_pending_;
  AlignedBuffer<int> next_row_;
  AlignedBuffer<int> live_in_row_;
  /// The least and greatest x, then y, of each crowded bucket's points.
  AlignedBuffer<double> bounds_;

  /// A bucket of more points than this is searched by x.
  static constexpr int kCrowded = 32;

  /// The buckets from the one at `low` to the one at `high` along one axis of points from `minimum` to `maximum`,
  /// clamped to [0, cells - 1]. Returns false for none.
  static bool BucketRange(double low, double high, double minimum, double maximum, double inverse, int cells,
                          int& first, int& last);

  /// A run of a crowded bucket's points in by_slab_, ordered by x, whose y lay from min_y to max_y as they were filed.
  /// A bucket's slabs follow each other in y: each lies wholly at or above the one before. Once `taken`, the points of
  /// the run found done since it last closed up, are half of it, the rest close up in their order, and the run ends
  /// before: a slab of points mostly moved costs its searches little. A point that another search moved counts each
  /// time that a search finds it done, as each such search passes over it, so that the points of a window of x that
  /// many cells take whatever the y, as cells of no width do, close up too.
  struct Slab {
    int begin, end;
    double min_y, max_y;
    int taken;
  };
  /// Closes up the points of a slab that are not `done`.
  void CloseUp(Slab& slab, const unsigned char* done);

  /// The points of crowded buckets, placed as in m_piPointIndex but in slabs, and their x and y as they were filed.
  AlignedBuffer<int> by_slab_;
  AlignedBuffer<double> x_of_;
  AlignedBuffer<double> y_of_;
  /// The same slabs' points each ordered by y, and their y: a slab that reaches beyond a band of y is searched along
  /// whichever order holds fewer of the points that may lie in both bands.
  AlignedBuffer<int> by_y_;
  AlignedBuffer<double> y_by_y_;
  /// The same points placed as in m_piPointIndex but each bucket's ordered by x, and their x; of a crowded bucket only
  /// the first `by_x_listed_` count, among which are all those not done.
  AlignedBuffer<int> by_x_;
  AlignedBuffer<double> x_by_x_;
  AlignedBuffer<int> by_x_listed_;
  /// Closes up the points of crowded bucket `bucket` by x that are not `done`, once they are under half of those
  /// listed: a window of x that many cells search, whose points they have mostly moved, costs them little.
  void CloseUpByX(int64_t bucket, const unsigned char* done);
  AlignedBuffer<Slab> slabs_;
  /// The slabs of bucket b are slabs_[first_slab_[b]] up to slabs_[first_slab_[b + 1]]; a bucket that is not crowded
  /// has none.
  AlignedBuffer<int> first_slab_;
  /// The slabs of a crowded bucket from `first` to `end` - 1 lie wholly in its core, the y within which most of its
  /// points lie, from min_y to max_y; the few beyond it are searched each in its own band.
  struct Core {
    int first, end;
    double min_y, max_y;
  };
  AlignedBuffer<Core> cores_;
  AlignedBuffer<int> slab_sizes_;  ///< The points of each of a crowded bucket's slabs, but its last.

  /// The points left to move, finite, by x, and their x, for the cells whose corners are not all finite
  /// (ForEachPendingPointOfOpenCell): listed when the first such cell asks, or never where there is no room for them
  /// (`all_listed_` -1, and `all_refused_`). Those found done since the list last closed up stay until they are half
  /// of it.
  AlignedBuffer<int> all_by_x_;
  AlignedBuffer<double> all_x_;
  int all_listed_ = -1;
  int64_t all_passed_ = 0;
  bool all_refused_ = false;
  /// Lists the points left by x where they are not yet; false where there is no room for them.
  bool ListByX(const unsigned char* done);
  /// Closes up the list by x, leaving out the points `done`.
  void CloseUpList(const unsigned char* done) {
    int kept = 0;
    for (int n = 0; n < all_listed_; ++n) {
      const int q = all_by_x_[size_t(n)];
      if (done[q]) continue;
      all_x_[size_t(kept)] = all_x_[size_t(n)];
      all_by_x_[size_t(kept++)] = q;
    }
    all_listed_ = kept;
    all_passed_ = 0;
  }
};

template <class TakesNone, class Visit>
void CUniformGrid::ForEachPendingPointNear(const CellReach& reach, const unsigned char* done,
                                           const TakesNone& takes_none, const Visit& visit) {
  if (m_iNumPoints < 1) return;
  int first_u, last_u, first_v, last_v;
  if (!BucketRange(reach.min_x, reach.max_x, m_dfMinX, m_dfMaxX, m_dfInvCellWidth, m_iCellsX, first_u, last_u)) return;
  if (!BucketRange(reach.min_y, reach.max_y, m_dfMinY, m_dfMaxY, m_dfInvCellHeight, m_iCellsY, first_v, last_v)) return;
  // Where the buckets searched lie within the box near the cell, as they do but where points far from the others
  // stretch them, their points need no test of it.
  const bool all_near = !std::isfinite(reach.near_low_x) || BucketsWithin(first_u, last_u, first_v, last_v, reach);
  for (int v = NextRow(first_v); v <= last_v; v = NextRow(v + 1)) {
    for (int u = NextPending(v, first_u); u <= last_u; u = NextPending(v, u + 1)) {
      const int64_t bucket = u + int64_t{v} * m_iCellsX;
      const int start = m_piCellStart[bucket], filed = m_piCellCount[bucket];
      if (filed > kCrowded) {
        const double* const box = bounds_.data() + 4 * bucket;
        if (box[1] < reach.near_low_x || box[0] > reach.near_high_x || box[3] < reach.near_low_y ||
            box[2] > reach.near_high_y || takes_none(box[0], box[1], box[2], box[3])) {
          continue;
        }
        Slab* const slabs = slabs_.data();
        const Core& core = cores_[size_t(bucket)];
        // The band of y of the bucket's points in its core, widened for the farthest of them, and of each slab
        // beyond the core widened for its own farthest point; all of y where the cell has no band. Each is cut to the
        // box near the cell, and so is the band of x.
        const auto band_for = [&](double min_y, double max_y, double& low_y, double& high_y) {
          low_y = reach.near_low_y, high_y = reach.near_high_y;
          if (!reach.y_banded) return;
          const double y0 = reach.slack.y0;
          const double widening = reach.slack.At(std::max(std::abs(min_y - y0), std::abs(max_y - y0)));
          if (std::isfinite(reach.low_y - widening) && std::isfinite(reach.high_y + widening)) {
            low_y = std::max(low_y, reach.low_y - widening);
            high_y = std::min(high_y, reach.high_y + widening);
          }
        };
        const double low_x = std::max(reach.low_x, reach.near_low_x);
        const double high_x = std::min(reach.high_x, reach.near_high_x);
        // The points of a slab from `from_x` to `to_x` in x and in the band of y, by increasing x, or where fewer of
        // the slab's lie in its band of y than in its band of x, by increasing y.
        const auto visit_in = [&](Slab& slab, double from_x, double to_x, double low_y, double high_y) {
          const auto take = [&](int q) {
            if (done[q]) {
              ++slab.taken;
              return;
            }
            visit(q);
            if (done[q]) --m_piPendingCount[size_t(bucket)], ++slab.taken;
          };
          const double* lowest = nullptr;
          const double* highest = nullptr;
          if (slab.min_y < low_y || slab.max_y > high_y) {
            const double* first_y = y_by_y_.data() + slab.begin;
            const double* last_y = y_by_y_.data() + slab.end;
            lowest = std::lower_bound(first_y, last_y, low_y);
            highest = std::upper_bound(lowest, last_y, high_y);
          }
          const double* from = nullptr;
          const double* to = nullptr;
          if (!lowest || highest - lowest > kCrowded) {
            const double* const last = x_of_.data() + slab.end;
            from = std::lower_bound<const double*>(x_of_.data() + slab.begin, last, from_x);
            to = std::upper_bound(from, last, to_x);
          }
          if (lowest && (!from || highest - lowest < to - from)) {
            for (const double* at = lowest; at != highest; ++at) {
              const int q = by_y_[size_t(at - y_by_y_.data())];
              if (m_pdfX[q] >= from_x && m_pdfX[q] <= to_x) take(q);
            }
          } else {
            for (const double* at = from; at != to; ++at) {
              const size_t place = size_t(at - x_of_.data());
              if (y_of_[place] >= low_y && y_of_[place] <= high_y) take(by_slab_[place]);
            }
          }
          if (2 * slab.taken >= slab.end - slab.begin) CloseUp(slab, done);
        };
        const auto visit_slab = [&](Slab& slab, double low_y, double high_y) {
          visit_in(slab, low_x, high_x, low_y, high_y);
        };
        // The slabs from `from` to `to` that reach into the box near the cell.
        const auto near_slabs = [&](int& from, int& to) {
          const double near_low = reach.near_low_y, near_high = reach.near_high_y;
          from = int(std::partition_point(slabs + from, slabs + to,
                                          [near_low](const Slab& below) { return below.max_y < near_low; }) -
                     slabs);
          to = int(std::partition_point(slabs + from, slabs + to,
                                        [near_high](const Slab& within) { return within.min_y <= near_high; }) -
                   slabs);
        };
        double low_y, high_y;
        band_for(core.min_y, core.max_y, low_y, high_y);
        // The points of the narrow window of x, whatever their y but for the box near the cell, whose slabs hold
        // them where it is finite. The slabs may give some of them again, which then are done, or fail as before.
        if (reach.any_y && reach.y_banded && std::isfinite(reach.near_low_y) && std::isfinite(reach.near_high_y)) {
          int from = first_slab_[size_t(bucket)], to = first_slab_[size_t(bucket) + 1];
          near_slabs(from, to);
          const double window_low = std::max(low_x, reach.any_y_low_x);
          const double window_high = std::min(high_x, reach.any_y_high_x);
          for (int n = from; n < to; ++n) {
            visit_in(slabs[n], window_low, window_high, reach.near_low_y, reach.near_high_y);
          }
        } else if (reach.any_y && reach.y_banded) {
          CloseUpByX(bucket, done);
          const double* first = x_by_x_.data() + start;
          const double* last = first + by_x_listed_[size_t(bucket)];
          const double window_low = std::max(reach.low_x, reach.any_y_low_x);
          const double window_high = std::min(reach.high_x, reach.any_y_high_x);
          for (const double* at = std::lower_bound(first, last, window_low); at != last && *at <= window_high; ++at) {
            const int q = by_x_[size_t(at - x_by_x_.data())];
            if (done[q] || !(m_pdfY[q] >= reach.near_low_y && m_pdfY[q] <= reach.near_high_y)) continue;
            visit(q);
            if (done[q]) --m_piPendingCount[size_t(bucket)];
          }
        }
        // The core's slabs that reach into its band.
        Slab* slab = std::partition_point(slabs + core.first, slabs + core.end,
                                          [low_y](const Slab& below) { return below.max_y < low_y; });
        for (; slab != slabs + core.end && slab->min_y <= high_y; ++slab) visit_slab(*slab, low_y, high_y);
        // The few slabs beyond the core, each in its own band, of those that reach into the box near the cell.
        const auto visit_beyond = [&](int from, int to) {
          near_slabs(from, to);
          for (int n = from; n < to; ++n) {
            double slab_low, slab_high;
            band_for(slabs[n].min_y, slabs[n].max_y, slab_low, slab_high);
            if (slabs[n].max_y >= slab_low && slabs[n].min_y <= slab_high) visit_slab(slabs[n], slab_low, slab_high);
          }
        };
        visit_beyond(first_slab_[size_t(bucket)], core.first);
        visit_beyond(core.end, first_slab_[size_t(bucket) + 1]);
        if (m_piPendingCount[size_t(bucket)] < 1) Emptied(v, u);
        continue;
      }
      int* indices = m_piPointIndex.data() + start;
      int kept = 0;
      for (int n = 0; n < m_piPendingCount[bucket]; ++n) {
        const int q = indices[n];
        if (done[q]) continue;
        if (!all_near && !reach.Near(m_pdfX[q], m_pdfY[q])) {
          indices[kept++] = q;
          continue;
        }
        visit(q);
        if (!done[q]) indices[kept++] = q;
      }
      m_piPendingCount[bucket] = kept;
      if (kept < 1) Emptied(v, u);
    }
  }
}

template <class TakesNone, class Visit>
void CUniformGrid::ForEachPendingPointOfOpenCell(const CellReach& reach, const OpenCell& open,
                                                 const unsigned char* done, const TakesNone& takes_none,
                                                 const Visit& visit) {
  if (m_iNumPoints < 1) return;
  int first_u, last_u, first_v, last_v;
  if (!BucketRange(reach.min_x, reach.max_x, m_dfMinX, m_dfMaxX, m_dfInvCellWidth, m_iCellsX, first_u, last_u)) return;
  if (!BucketRange(reach.min_y, reach.max_y, m_dfMinY, m_dfMaxY, m_dfInvCellHeight, m_iCellsY, first_v, last_v)) return;
  // Whether the search of a crowded bucket, or of one of few points, would visit the point: in the band of x and the
  // box near the cell.
  const double low_x = std::max(reach.low_x, reach.near_low_x);
  const double high_x = std::min(reach.high_x, reach.near_high_x);
  const auto searched = [&](int64_t bucket, int q) {
    if (m_piCellCount[bucket] <= kCrowded) return reach.Near(m_pdfX[q], m_pdfY[q]);
    return m_pdfX[q] >= low_x && m_pdfX[q] <= high_x && m_pdfY[q] >= reach.near_low_y && m_pdfY[q] <= reach.near_high_y;
  };
  // The column, from the points left listed by x: those in the buckets under the box, whatever their row.
  bool column_done = false;
  if (open.column && ListByX(done)) {
    column_done = true;
    const double* const xs = all_x_.data();
    const auto begin = std::partition_point(xs, xs + all_listed_, [&](double x) { return !open.StartsBy(x); });
    const auto end = std::partition_point(begin, xs + all_listed_, [&](double x) { return open.LastsBy(x); });
    for (const double* at = begin; at != end; ++at) {
      const int q = all_by_x_[size_t(at - xs)];
      if (done[q]) {
        ++all_passed_;
        continue;
      }
      const int u = ColumnOf(m_pdfX[q]), v = RowOf(m_pdfY[q]);
      const int64_t bucket = u + int64_t{v} * m_iCellsX;
      if (u < first_u || u > last_u || v < first_v || v > last_v || !searched(bucket, q) ||
          !open.MayTake(m_pdfX[q], m_pdfY[q])) {
        continue;
      }
      visit(q);
      if (done[q] && m_piCellCount[bucket] > kCrowded && --m_piPendingCount[size_t(bucket)] < 1) Emptied(v, u);
    }
  }
  // What the buckets searched by rows may still hold: the line's points alone, where the column's are found or where
  // there is none.
  const bool line_only = column_done || !open.column;
  const auto may_take = [&](double x, double y) { return column_done ? open.OnLine(x, y) : open.MayTake(x, y); };
  const auto meets_box = [&](double box_low_x, double box_high_x, double box_low_y, double box_high_y) {
    return column_done ? open.LineMeets(box_low_x, box_high_x, box_low_y, box_high_y)
                       : open.MeetsBox(box_low_x, box_high_x, box_low_y, box_high_y);
  };
  // A span of each column, and row, of buckets that holds every point filed there: within two buckets of it, as the
  // rows' spans are (RowSpan), and within the points' own box.
  const auto span = [](int n, double minimum, double maximum, double size, double& low, double& high) {
    const double rounding = 1e-9 * (std::abs(minimum) + std::abs(maximum)) + 1e-300;
    low = std::max(minimum, minimum + (n - 2.0) * size - rounding);
    high = std::min(maximum, minimum + (n + 2.0) * size + rounding);
  };
  const auto low_of = [&](double minimum, double maximum, double size) {
    return [=](int n) {
      double low, high;
      span(n, minimum, maximum, size, low, high);
      return low;
    };
  };
  const auto high_of = [&](double minimum, double maximum, double size) {
    return [=](int n) {
      double low, high;
      span(n, minimum, maximum, size, low, high);
      return high;
    };
  };
  const auto column_low = low_of(m_dfMinX, m_dfMaxX, m_dfCellWidth);
  const auto column_high = high_of(m_dfMinX, m_dfMaxX, m_dfCellWidth);
  const auto row_low = low_of(m_dfMinY, m_dfMaxY, m_dfCellHeight);
  const auto row_high = high_of(m_dfMinY, m_dfMaxY, m_dfCellHeight);
  const auto crowded = [&](int64_t bucket) {
    const double* const box = bounds_.data() + 4 * bucket;
    if (takes_none(box[0], box[1], box[2], box[3]) || !meets_box(box[0], box[1], box[2], box[3])) {
      return;
    }
    Slab* const slabs = slabs_.data();
    // The slabs follow each other in y, so that those that the line crosses within the band of x are one run of them.
    int slab_run[2] = {first_slab_[size_t(bucket)], first_slab_[size_t(bucket) + 1] - 1};
    if (line_only) {
      open.RunOf(
          true, true, slab_run[0], slab_run[1], [slabs](int n) { return slabs[n].min_y; },
          [slabs](int n) { return slabs[n].max_y; }, std::max(low_x, box[0]), std::min(high_x, box[1]), slab_run[0],
          slab_run[1]);
    }
    for (int n = slab_run[0]; n <= slab_run[1]; ++n) {
      Slab& slab = slabs[n];
      if (slab.begin >= slab.end) continue;
      const double* const xs = x_of_.data();
      if (!meets_box(xs[slab.begin], xs[slab.end - 1], slab.min_y, slab.max_y)) continue;
      // The slab's points in the band of x, and among them the runs of the column and of the line.
      const int from = int(std::lower_bound(xs + slab.begin, xs + slab.end, low_x) - xs);
      const int to = int(std::upper_bound(xs + from, xs + slab.end, high_x) - xs) - 1;
      const auto at = [xs](int k) { return xs[k]; };
      int runs[2][2];
      open.RunOf(false, false, from, column_done ? from - 1 : to, at, at, slab.min_y, slab.max_y, runs[0][0],
                 runs[0][1]);
      open.RunOf(true, false, from, to, at, at, slab.min_y, slab.max_y, runs[1][0], runs[1][1]);
      for (int run = 0; run < 2; ++run) {
        for (int k = runs[run][0]; k <= runs[run][1]; ++k) {
          if (run == 1 && k >= runs[0][0] && k <= runs[0][1]) continue;
          const int q = by_slab_[size_t(k)];
          if (done[q]) {
            ++slab.taken;
            continue;
          }
          if (!(y_of_[size_t(k)] >= reach.near_low_y && y_of_[size_t(k)] <= reach.near_high_y) ||
              !may_take(m_pdfX[q], m_pdfY[q])) {
            continue;
          }
          visit(q);
          if (done[q]) --m_piPendingCount[size_t(bucket)], ++slab.taken;
        }
      }
      if (2 * slab.taken >= slab.end - slab.begin) CloseUp(slab, done);
    }
  };
  // The rows that the line may cross within the box's columns, or every row where the column is searched by them.
  int rows[2] = {first_v, last_v};
  if (line_only) {
    open.RunOf(true, true, first_v, last_v, row_low, row_high, column_low(first_u), column_high(last_u), rows[0],
               rows[1]);
  }
  for (int v = NextRow(rows[0]); v <= rows[1]; v = NextRow(v + 1)) {
    const double low_y = row_low(v), high_y = row_high(v);
    int runs[2][2];
    open.RunOf(false, false, first_u, column_done ? first_u - 1 : last_u, column_low, column_high, low_y, high_y,
               runs[0][0], runs[0][1]);
    open.RunOf(true, false, first_u, last_u, column_low, column_high, low_y, high_y, runs[1][0], runs[1][1]);
    for (int run = 0; run < 2; ++run) {
      for (int u = NextPending(v, runs[run][0]); u <= runs[run][1]; u = NextPending(v, u + 1)) {
        if (run == 1 && u >= runs[0][0] && u <= runs[0][1]) continue;
        const int64_t bucket = u + int64_t{v} * m_iCellsX;
        if (m_piCellCount[bucket] > kCrowded) {
          crowded(bucket);
          if (m_piPendingCount[size_t(bucket)] < 1) Emptied(v, u);
          continue;
        }
        int* indices = m_piPointIndex.data() + m_piCellStart[bucket];
        int kept = 0;
        for (int n = 0; n < m_piPendingCount[bucket]; ++n) {
          const int q = indices[n];
          if (done[q]) continue;
          if (!reach.Near(m_pdfX[q], m_pdfY[q]) || !may_take(m_pdfX[q], m_pdfY[q])) {
            indices[kept++] = q;
            continue;
          }
          visit(q);
          if (!done[q]) indices[kept++] = q;
        }
        m_piPendingCount[bucket] = kept;
        if (kept < 1) Emptied(v, u);
      }
    }
  }
  if (column_done && 2 * all_passed_ >= all_listed_) CloseUpList(done);
}

inline void CUniformGrid::CloseUp(Slab& slab, const unsigned char* done) {
  int kept = slab.begin;
  for (int n = slab.begin; n < slab.end; ++n) {
    if (done[by_slab_[size_t(n)]]) continue;
    x_of_[size_t(kept)] = x_of_[size_t(n)];
    y_of_[size_t(kept)] = y_of_[size_t(n)];
    by_slab_[size_t(kept++)] = by_slab_[size_t(n)];
  }
  kept = slab.begin;
  for (int n = slab.begin; n < slab.end; ++n) {
    if (done[by_y_[size_t(n)]]) continue;
    y_by_y_[size_t(kept)] = y_by_y_[size_t(n)];
    by_y_[size_t(kept++)] = by_y_[size_t(n)];
  }
  slab.end = kept;
  slab.taken = 0;
}

inline void CUniformGrid::CloseUpByX(int64_t bucket, const unsigned char* done) {
  int& listed = by_x_listed_[size_t(bucket)];
  if (2 * int64_t{m_piPendingCount[size_t(bucket)]} >= listed) return;
  const size_t start = size_t(m_piCellStart[size_t(bucket)]);
  int kept = 0;
  for (int n = 0; n < listed; ++n) {
    const int q = by_x_[start + size_t(n)];
    if (done[q]) continue;
    x_by_x_[start + size_t(kept)] = x_by_x_[start + size_t(n)];
    by_x_[start + size_t(kept++)] = q;
  }
  listed = kept;
}

inline int CUniformGrid::NextRow(int v) {
  int* const next = next_row_.data();
  while (next[v] != v) {
    next[v] = next[next[v]];
    v = next[v];
  }
  return v;
}

inline int CUniformGrid::NextPending(int v, int u) {
  int* const next = next_pending_.data() + size_t(v) * (m_iCellsX + 1);
  while (next[u] != u) {
    next[u] = next[next[u]];
    u = next[u];
  }
  return u;
}

/// A line of `count` nodes (i0 + n di, j0 + n dj), and the first entry of its border's segment in the sums.
struct NodeLine {
  int i0, j0, di, dj, count;
  int64_t offset;
};

/// A fitted plane's terms: its value at node (i, j) is a + p i + q j, summed in that order.
struct PlaneTerms {
  double a, p, q;
};

/// The nodes `first` to `last` of a side of ring `ring` (-1 for none) whose windows all hold the whole band along the
/// side, and so share one plane, as UpdateExtrapolatedVectors makes them: the component c (0 for x, 1 for y) of entry t
/// is a + p (origin + t) + d along a row of nodes, and a + p (origin + t) along a column, each summed in that order.
struct SharedStretch {
  int ring = -1;
  int64_t first = 0, last = -1, origin = 0;
  bool along_rows = true;
  double a[2] = {}, p[2] = {}, d[2] = {};

  bool Holds(int64_t t) const { return t >= first && t <= last; }
  double At(int c, int64_t t) const {
    // The node's distance from the window's first column, or row: a whole number far below 2^53.
    const double from_first = double(origin + t);
    return along_rows ? a[c] + p[c] * from_first + d[c] : a[c] + p[c] * from_first;
  }
};

/// The planes of x and of y (where `with_y`) fitted to a window of a border's band, from the band's sums at
/// `version`, with the window's lines across the border from `first_across` to `last_across`.
struct KeptPlanes {
  int64_t version = 0, first_across = 0, last_across = 0;
  PlaneTerms x = {}, y = {};
  bool with_y = false;
};

/// The six prefix sums along the borders, of vx, i vx, j vx, vy, i vy and j vy over the nodes taken in. Each has four
/// segments: the top border's W entries, the bottom's W, the left's H, the right's H. Entry b of a segment sums the
/// nodes of its band whose place along the border is at most b.
struct BorderSums {
  static constexpr int kCount = 6;

  /// False when there is no memory for the sums. The kept planes are left out where there is none for them.
  [[nodiscard]] bool Allocate(int64_t width, int64_t height) {
    length = 2 * (width + height);
    border_width = width;
    if (!block.Allocate(kCount, length)) return false;
    for (int n = 0; n < kCount; ++n) sums[n] = block.data() + n * length;
    if (!kept.Allocate(2, length)) kept.Reset();
    return true;
  }
  double* At(int n, int64_t entry) { return sums[n] + entry; }

  /// Sets every sum to 0.
  void Clear() {
    std::fill(block.begin(), block.end(), 0.0);
    for (int64_t& version : versions) version = ++changes;
  }
  /// The planes kept for the windows along the border whose segment starts at entry `offset` that reach its first end,
  /// by their last entry (`first_end`), or that reach its last end, by their first (KeptFor); null where there was no
  /// memory for them.
  KeptPlanes* KeptBy(int64_t offset, bool first_end) const {
    if (kept.size() == 0) return nullptr;
    return kept.data() + (first_end ? offset : length + offset);
  }
  /// Says that the sums of the border whose segment starts at entry `offset` have changed.
  void Changed(int64_t offset) { versions[BorderAt(offset)] = ++changes; }
  /// Changes whenever the sums of the border whose segment starts at entry `offset` do.
  int64_t VersionOf(int64_t offset) const { return versions[BorderAt(offset)]; }

  /// The planes kept for the window from `first` to `last` along the border whose segment starts at entry `offset`
  /// and holds `whole` entries, where the window reaches just one end of it: every ring from the one that first fits
  /// it, each further out, fits that window again while the band's sums stay as they are. Null for any other window,
  /// or where there was no memory for them.
  KeptPlanes* KeptFor(int64_t offset, int64_t first, int64_t last, int64_t whole) const {
    if (kept.size() == 0 || (first == 0) == (last == whole - 1)) return nullptr;
    return kept.data() + (first == 0 ? offset + last : length + offset + first);
  }

  AlignedBuffer<double> block;
  double* sums[kCount] = {};
  int64_t length = 0;

 private:
  int BorderAt(int64_t offset) const {
    return offset == 0 ? 0 : offset == border_width ? 1 : offset == 2 * border_width ? 2 : 3;
  }

  int64_t border_width = 0;
  int64_t versions[4] = {};
  int64_t changes = 0;
  // Filled as the rings ask for them, by fits that leave the sums as they are.
  mutable AlignedBuffer<KeptPlanes> kept;
};

/// The plane that UpdateExtrapolatedVectors fits to a node of a ring's top or bottom side whose window is the whole
/// band of that border's `offset` in the sums, `width` columns and `height` rows, of component `base` (0 for x, 3 for
/// y): where the band holds every row and the node lies within twice the ring's number of columns of both ends.
PlaneTerms WholeBandPlane(const BorderSums& sums, int64_t offset, int64_t width, int64_t height, int base);

/// The vectors of the last two rings: [x or y][generation][side], each side as long as any ring's. The top and bottom
/// sides of ring k hold node columns -k on, the left and right sides node rows -k on.
struct Rings {
  enum Side { kTop, kBottom, kLeft, kRight };

  [[nodiscard]] bool Allocate(int64_t width, int64_t height) {
    length = 3 * (width + height);
    if (!block.Allocate(2 * 2 * 4, length)) return false;
    for (int n = 0; n < 2 * 2 * 4; ++n) sides[n / 8][n / 4 % 2][n % 4] = block.data() + n * length;
    return true;
  }

  AlignedBuffer<double> block;
  double* sides[2][2][4] = {};
  int64_t length = 0;
};

/// A box of source-state positions; not `finite` where a vector or a setting is not, and then it bounds nothing.
struct RingBounds {
  bool finite = false;
  double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
};

/// What bounds the vectors of the rings beyond the grid before they are made, from the grid's own vectors: of their x
/// components, of their y components, and of either. Each component of a ring's vectors is fitted to that component of
/// the grid's alone.
struct VectorBounds {
  static constexpr int kLevels = 32;
  enum Component { kX, kY, kEither };
  struct Bounds {
    /// The largest magnitude; infinite where a vector is not finite.
    double largest = INFINITY;
    /// [e] bounds the magnitude of the mean, over any 2^e or more consecutive columns, of each column's sum of
    /// (j - (h - 1) / 2) v over all its rows (h rows, nodes (i, j)): so the slope along j of any plane fitted to whole
    /// columns. `across` is the same with rows and columns exchanged.
    double down[kLevels] = {}, across[kLevels] = {};
    /// How far a difference of two of the prefix sums of those columns' sums, as computed, lies from the true one.
    double allowance = INFINITY;
  };
  Bounds of[3];

  double Largest() const { return of[kEither].largest; }
};

/// A run of a ring's cells along one of its sides, from `first` to `last`: columns of cells along its top and bottom
/// rows, rows of cells down its left and right columns.
struct CellRun {
  int first, last;
};

/// The cells of a ring that may take a point left to move: every cell, or the runs of each side, in order, merged;
/// the top and bottom runs hold columns, the left and right ones the rows between.
struct RingCells {
  bool every = true;
  CellRun* runs[4] = {};
  int counts[4] = {};

  bool None() const { return !every && !counts[0] && !counts[1] && !counts[2] && !counts[3]; }
};

/// The points left to move by x, for the rings whose every cell is walked: whether one may lie in a cell's band of x.
/// Points moved since they were listed stay listed until the searches have passed over as many of them as half the
/// list, and then it closes up between rings, so that a band that many cells search costs them little once its points
/// have moved. The list is also cut into blocks of kBlock points by x, each kept ordered by y once a band holds more
/// than a few points, so that a cell finds those of its band that lie near it in y without going through the rest:
/// beyond a long field of few rows whose points are strewn over every scale, a cell's band of x holds about a hundred
/// points far above or below it. The list takes 24 bytes a point.
class PendingByX {
 public:
  [[nodiscard]] bool Allocate(int64_t count) {
    const int64_t room = std::max<int64_t>(count, 1);
    return index_.Allocate(room) && x_.Allocate(room) && block_index_.Allocate(room) && block_y_.Allocate(room);
  }
  bool Listed() const { return listed_ >= 0; }
  /// Lists the points of `x` and `y` not `done`, by x.
  void List(int count, const double* x, const double* y, const unsigned char* done) {
    y_ = y;
    listed_ = 0;
    for (int n = 0; n < count; ++n) {
      if (!done[n]) index_[size_t(listed_++)] = n;
    }
    std::sort(index_.data(), index_.data() + listed_, [x](int a, int b) { return x[a] != x[b] ? x[a] < x[b] : a < b; });
    least_y_ = INFINITY, most_y_ = -INFINITY;
    for (int n = 0; n < listed_; ++n) {
      const int q = index_[size_t(n)];
      x_[size_t(n)] = x[q];
      least_y_ = std::min(least_y_, y[q]), most_y_ = std::max(most_y_, y[q]);
    }
    passed_ = 0;
    blocks_ordered_ = false;
  }
  /// Narrows the searches until the next call to the points listed from `low` to `high` in x, which bound all of
  /// theirs; false where none of them is left to move. Closes up the list first where it is due.
  bool Narrow(double low, double high, const unsigned char* done) {
    if (2 * passed_ >= listed_ && passed_ > 0) CloseUp(done);
    const double* const first = x_.data();
    begin_ = int(std::lower_bound(first, first + listed_, low) - first);
    end_ = int(std::upper_bound(first + begin_, first + listed_, high) - first);
    for (int n = begin_; n < end_; ++n) {
      if (!done[index_[size_t(n)]]) return true;
    }
    return false;
  }
  /// The least and greatest x listed within the searches' narrowing, done or not; false where none is.
  bool NarrowedSpan(double& low, double& high) const {
    if (begin_ >= end_) return false;
    low = x_[size_t(begin_)], high = x_[size_t(end_ - 1)];
    return true;
  }
  /// False where no point listed within the searches' narrowing lies from `low` to `high` in x, done or not.
  bool Meets(double low, double high) const {
    return begin_ < end_ && low <= x_[size_t(end_ - 1)] && high >= x_[size_t(begin_)];
  }
  /// Whether a point not `done` lies from `low` to `high` in x for which `may_take(index)`; true too, without asking,
  /// where more than a few such points, or many listed ones, lie there.
  template <class MayTake>
  bool AnyIn(double low, double high, const unsigned char* done, const MayTake& may_take) {
    const double* const first = x_.data();
    const double* const from = std::lower_bound(first + begin_, first + end_, low);
    const double* const to = std::upper_bound(from, first + end_, high);
    if (to - from > 4 * kFewPoints) return true;
    int tried = 0;
    for (const double* at = from; at != to; ++at) {
      const int q = index_[size_t(at - first)];
      if (done[q]) {
        ++passed_;
        continue;
      }
      if (++tried > kFewPoints || may_take(q)) return true;
    }
    return false;
  }
  /// Whether a point not `done` lies from `low` to `high` in x and from `low_y` to `high_y` in y for which
  /// `may_take(index)`; true too, without asking, where more than a few such points lie there, or where the band of x
  /// spans more than kMostBlocks blocks. A cell takes no point beyond the box near it (NearBox), whose y it gives.
  template <class MayTake>
  bool AnyNear(double low, double high, double low_y, double high_y, const unsigned char* done,
               const MayTake& may_take) {
    if (!LeavesOut(low_y, high_y)) return AnyIn(low, high, done, may_take);
    const double* const first = x_.data();
    const int from = int(std::lower_bound(first + begin_, first + end_, low) - first);
    const int to = int(std::upper_bound(first + from, first + end_, high) - first);
    int tried = 0;
    return AnyInRows(from, to, low_y, high_y, done, [&](int q) { return ++tried > kFewPoints || may_take(q); });
  }
  /// Whether the cell of these `corners`, whose map is `map`, may take a point of `x` and `y` not `done` (AnyNear): one
  /// in its band of x, CellSlackX's about its corners (for corners in one binade where `one_binade`), and in the box
  /// near it; true where a corner or the band is not finite.
  bool CellMayTake(const CellCorner (&corners)[2][2], const CellMap& map, bool one_binade, const double* x,
                   const double* y, const unsigned char* done);
  /// Whether a block of cells whose corners, all finite, lie from `low` to `high` in x and from `low_y` to `high_y` in
  /// y may take a point not `done` of the band of x from `from` to `to`, which holds each cell's: none of its cells
  /// takes a point farther beyond its own corners' box than twice that box's size (NearBox), nor so beyond the
  /// block's box.
  bool BlockMayTake(double low, double high, double low_y, double high_y, double from, double to,
                    const unsigned char* done);
  /// Whether the band of y from `low_y` to `high_y` leaves out any point listed: not where it is not finite, nor where
  /// it holds the y of every one, as it does at a far source factor, whose cells' boxes are far larger than the
  /// points'.
  bool LeavesOut(double low_y, double high_y) const {
    return std::isfinite(low_y) && std::isfinite(high_y) && (low_y > least_y_ || high_y < most_y_);
  }
  /// Whether a point not `done` may lie from `low` to `high` in x and from `low_y` to `high_y` in y, a band that
  /// LeavesOut some point listed: false where none does, true where one does or where the band of x spans more than
  /// kMostBlocks blocks.
  bool AnyInBox(double low, double high, double low_y, double high_y, const unsigned char* done) {
    const double* const first = x_.data();
    const int from = int(std::lower_bound(first + begin_, first + end_, low) - first);
    const int to = int(std::upper_bound(first + from, first + end_, high) - first);
    return AnyInRows(from, to, low_y, high_y, done, [](int) { return true; });
  }

 private:
  static constexpr int kFewPoints = 8;
  /// The points of a block, and the most blocks that a search looks through.
  static constexpr int kBlock = 32, kMostBlocks = 64;

  /// Whether `ends(index)` for a point not `done` listed from entry `from` to `to` - 1 whose y lies from `low_y` to
  /// `high_y`; true too where those entries span more than kMostBlocks whole blocks.
  template <class Ends>
  bool AnyInRows(int from, int to, double low_y, double high_y, const unsigned char* done, const Ends& ends) {
    const auto ends_at = [&](int q) {
      if (done[q]) {
        ++passed_;
        return false;
      }
      return y_[q] >= low_y && y_[q] <= high_y && ends(q);
    };
    const auto ends_in_run = [&](int run_from, int run_to) {
      for (int n = run_from; n < run_to; ++n) {
        if (ends_at(index_[size_t(n)])) return true;
      }
      return false;
    };
    // The blocks wholly within the entries, and the runs of them before and after the blocks.
    const int first_block = (from + kBlock - 1) / kBlock, end_block = to / kBlock;
    if (first_block >= end_block) return ends_in_run(from, to);
    if (end_block - first_block > kMostBlocks) return true;
    if (!blocks_ordered_) OrderBlocks();
    if (ends_in_run(from, first_block * kBlock) || ends_in_run(end_block * kBlock, to)) return true;
    for (int block = first_block; block < end_block; ++block) {
      const double* const block_first = block_y_.data() + int64_t{block} * kBlock;
      const double* const block_last = block_first + kBlock;
      for (const double* at = std::lower_bound(block_first, block_last, low_y); at != block_last && *at <= high_y;
           ++at) {
        if (ends_at(block_index_[size_t(at - block_y_.data())])) return true;
      }
    }
    return false;
  }

  void CloseUp(const unsigned char* done) {
    int kept = 0;
    for (int n = 0; n < listed_; ++n) {
      if (done[index_[size_t(n)]]) continue;
      x_[size_t(kept)] = x_[size_t(n)];
      index_[size_t(kept++)] = index_[size_t(n)];
    }
    listed_ = kept;
    passed_ = 0;
    blocks_ordered_ = false;
  }
  /// Orders the points of each whole block of the list by y.
  void OrderBlocks() {
    int* const order = block_index_.data();
    const double* const y = y_;
    for (int begin = 0; begin + kBlock <= listed_; begin += kBlock) {
      std::copy_n(index_.data() + begin, kBlock, order + begin);
      std::sort(order + begin, order + begin + kBlock,
                [y](int a, int b) { return y[a] != y[b] ? y[a] < y[b] : a < b; });
      for (int n = begin; n < begin + kBlock; ++n) block_y_[size_t(n)] = y[order[n]];
    }
    blocks_ordered_ = true;
  }

  AlignedBuffer<int> index_;
  AlignedBuffer<double> x_;
  /// Each whole block's points ordered by y, and their y.
  AlignedBuffer<int> block_index_;
  AlignedBuffer<double> block_y_;
  const double* y_ = nullptr;
  /// The least and greatest y listed, done or not.
  double least_y_ = INFINITY, most_y_ = -INFINITY;
  int listed_ = -1, begin_ = 0, end_ = 0;
  int64_t passed_ = 0;
  bool blocks_ordered_ = false;
};

/// The work arrays of the point warp's search for the cells of a ring that may take a point: for each generation and
/// side of the rings' vectors, the ring that each entry was last made for; the points left to move; and room for a
/// ring's runs.
struct RingSearch {
  /// A grid of this many columns or more has no tables of its column moments (RunVectorBound). The tables take two
  /// doubles a column for each power of two up to the columns, and two for each of the first seven for the columns'
  /// sums, all of them written: 25 MB at 65,535 columns, somewhat more than the rest of a run's scratch there.
  static constexpr int64_t kMostTabled = 65536;

  /// For `count` points and rings of sides up to `length` entries (Rings::length) and up to `cells` cells, on a grid
  /// of `columns` columns.
  [[nodiscard]] bool Allocate(int64_t count, int64_t length, int64_t cells, int64_t columns) {
    if (!made.Allocate(2 * 4, length) || !pending.Allocate(std::max<int64_t>(count, 1)) ||
        !pending_x.Allocate(std::max<int64_t>(count, 1)) || !pending_row.Allocate(std::max<int64_t>(count, 1)) ||
        !by_x.Allocate(std::max<int64_t>(count, 1)) || !x_by_x.Allocate(std::max<int64_t>(count, 1)) ||
        !run_room.Allocate(4, cells + 1) || !corner_room.Allocate(2 * 2 * 2, length) ||
        !corners_made.Allocate(2 * 2, length) || !x_made.Allocate(2 * 2, length) || !every_by_x.Allocate(count) ||
        !row_nodes.Allocate(2 * 2 * 2, length)) {
      return false;
    }
    corners_made.Fill(-1);
    x_made.Fill(-1);
    // The tables only narrow the bounds that the rings' plans take: without room for them, the plans take the whole
    // ring's, which keep the same cells for the same points.
    table_length = 0;
    table_levels = 0;
    table_sum_levels = 0;
    if (columns >= 1 && columns < kMostTabled) {
      const int levels = int(std::bit_width(uint64_t(columns + 1)));
      const int sum_levels = std::min(levels, kSumLevels);
      if (moment_tables.Allocate(2 * (levels + sum_levels), columns + 1)) {
        table_length = columns + 1;
        table_levels = levels;
        table_sum_levels = sum_levels;
      }
    }
    made.Fill(-1);
    side_length = length;
    most_runs = cells + 1;
    return true;
  }
  int* Made(int generation, int side) { return made.data() + (generation * 4 + side) * side_length; }
  /// Room for the vectors of the top and bottom sides (`bottom` 0 or 1) of the rings of either parity, by entry, x and
  /// y (`component` 0 or 1), with the ring that each entry was last made for.
  double* Corners(int parity, int bottom, int component) {
    return corner_room.data() + ((parity * 2 + bottom) * 2 + component) * side_length;
  }
  int* CornersMade(int parity, int bottom) { return corners_made.data() + (parity * 2 + bottom) * side_length; }
  /// The same for the entries whose x alone was made, or both components.
  int* XMade(int parity, int bottom) { return x_made.data() + (parity * 2 + bottom) * side_length; }
  CellRun* Runs(int side) { return run_room.data() + side * most_runs; }

  AlignedBuffer<int> made;
  /// The points left to move, for the rings whose every cell is walked, and the positions of the nodes of such a
  /// ring's cells: of its top and bottom rows (rooms 0 to 3), by column from the ring's first, and of its left and
  /// right columns (rooms 4 to 7), by row from its first below the top row; in each pair, a room for the rings of
  /// either parity, so that a ring finds the nodes that the ring before made for its own row or column.
  PendingByX every_by_x;
  AlignedBuffer<CellCorner> row_nodes;
  CellCorner* RowNodes(int room) { return row_nodes.data() + room * side_length; }
  /// The points left to move as last gathered, by row of buckets and then by x, with their x and their rows.
  AlignedBuffer<int> pending;
  AlignedBuffer<double> pending_x;
  AlignedBuffer<int> pending_row;
  /// The same points by x alone, and their x.
  AlignedBuffer<int> by_x;
  AlignedBuffer<double> x_by_x;
  AlignedBuffer<CellRun> run_room;
  AlignedBuffer<double> corner_room;
  AlignedBuffer<int> corners_made;
  AlignedBuffer<int> x_made;
  int64_t side_length = 0, most_runs = 0;
  /// The greatest and then the least, over each run of 2^e entries, of the prefix sums P of the column moments of the
  /// grid's x components (VectorBounds::Bounds::down), which the rings' plans bound their cells' x by:
  /// [greatest or least][e], each `table_length` entries, where `tabled`; after them the same of the prefix sums Q of
  /// the columns' plain sums of those components, which bound the means of the windows, for runs of up to
  /// 2^kSumLevels - 1 entries, where `summed`.
  AlignedBuffer<double> moment_tables;
  static constexpr int kSumLevels = 7;
  int64_t table_length = 0;
  int table_levels = 0, table_sum_levels = 0;
  bool tabled = false, summed = false;
  const double* SumTable(int least, int e) const {
    return moment_tables.data() + (int64_t{2} * table_levels + int64_t{least} * table_sum_levels + e) * table_length;
  }
  double* SumTable(int least, int e) {
    return moment_tables.data() + (int64_t{2} * table_levels + int64_t{least} * table_sum_levels + e) * table_length;
  }
  /// Whether the sums' tables hold runs of `entries` entries.
  bool SumsHold(int64_t entries) const { return summed && entries < (int64_t{1} << table_sum_levels); }
  /// The greatest (or with `least`, the least) of Q[first] to Q[last], a run that SumsHold.
  double SumExtreme(bool least, int64_t first, int64_t last) const {
    const int e = int(std::bit_width(uint64_t(last - first + 1))) - 1;
    const double* const level = SumTable(least, e);
    const double a = level[first], b = level[last - (int64_t{1} << e) + 1];
    return least ? std::min(a, b) : std::max(a, b);
  }
  const double* Table(int least, int e) const {
    return moment_tables.data() + (int64_t{least} * table_levels + e) * table_length;
  }
  double* Table(int least, int e) { return moment_tables.data() + (int64_t{least} * table_levels + e) * table_length; }
  /// The greatest (or with `least`, the least) of P[first] to P[last].
  double Extreme(bool least, int64_t first, int64_t last) const {
    const int e = int(std::bit_width(uint64_t(last - first + 1))) - 1;
    const double* const level = Table(least, e);
    const double a = level[first], b = level[last - (int64_t{1} << e) + 1];
    return least ? std::min(a, b) : std::max(a, b);
  }
};

/// The work arrays of the extrapolation beyond the grid. A grid without nodes needs none.
struct Extrapolation {
  [[nodiscard]] bool Allocate(int64_t width, int64_t height) {
    if (width < 1 || height < 1) return true;
    const int64_t lines = std::max(width, height) + 1;
    return sums.Allocate(width, height) && rings.Allocate(width, height) && line_sums.Allocate(lines) &&
           highs.Allocate(lines) && lows.Allocate(lines);
  }

  BorderSums sums;
  Rings rings;
  /// For the bounds on the rings' vectors (VectorBounds): prefix sums along the lines of one axis, and two queues.
  AlignedBuffer<double> line_sums;
  AlignedBuffer<int64_t> highs, lows;
};

}  // namespace kojx::warp
