// A cell of the grid or of the rings beyond it as the point warp sees it: the vectors and positions of its corners,
// where it looks for points and the box beyond which it takes none, and its map with the place in it of a point.
#pragma once

#include <cmath>

#include "warp/cells/quad_reach.h"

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

}  // namespace kojx::warp
