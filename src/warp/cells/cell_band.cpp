// The bands of y in which a cell finds the points of a crowded bucket.
#include "warp/cells/cell_band.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "warp/cells/cell_map.h"
#include "warp/cells/quad_reach.h"

using namespace kojx::warp;

namespace {

constexpr double kZero = kCellZero;
constexpr double kMargin = kCellMargin;
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

/// Below this lean of a cell's map, the points whose E.x is smaller are found by their x alone (CellReach::any_y).
constexpr double kSteep = 1e-3;

}  // namespace

// A point that a cell takes at (s, r) has its y within At(D) of the map's y there, for D its distance from y0 in y.
// With E = e + r g and d the point less p00, the cell's equation for r is E x (d - r f) = c0 + c1 r + q r^2 (the
// cross product a x b = a.x b.y - a.y b.x), and where s is taken from x, d.x - r f.x = s E.x + dx with dx the
// rounding of s, so that E.x (d.y - r f.y - s E.y) = c0 + c1 r + q r^2 + E.y dx: the point's y less the map's y at
// (s, r) is that over E.x, which is at least `lean` over the square. In `lean` the rounding of E.x is taken off
// already; above 2 kZero it also rules out the cell's case of an s of no x derivative, taken from y. With
// m = `extent`, X = `across` (|d.x| <= X in the band of x) and Q = |q|: |c0| <= C0 = m (X + D), |c1| <= C1 = m^2 +
// m (X + D), the rounding of the three coefficients, of d included, is below 8 eps m (m + X + D), and dx below
// 8 eps (m + X). The equation's value at the r that the cell takes, for its computed coefficients, is below
// kZero (3.04 + Q) + 2 eps C0 for the tangent root and the cases of a small q or of small coefficients, and, with two
// roots (Q > kZero), below 32 eps (C1^2 / Q + C0 + C1 + Q) more for their rounding. The exact coefficients add 3.1
// times their rounding at |r| <= 1.01. Twice all that bounds the distance, with the rounding of the band's edges.
double YSlack::At(double distance) const {
  const double reach = across + distance;
  const double c0 = extent * reach, c1 = extent * (extent + reach);
  const double coefficients = 8 * kEpsilon * extent * (extent + reach);
  double value = kZero * (3.04 + bend) + 2 * kEpsilon * c0 + 3.1 * coefficients;
  if (bend > kZero) value += 32 * kEpsilon * (c1 * c1 / bend + c0 + c1 + bend);
  const double widening = 2 * (value + extent * 8 * kEpsilon * (extent + across)) / lean + 2 * edges + kZero;
  return std::isfinite(widening) ? widening : INFINITY;
}

void kojx::warp::BandCell(const CellCorner& p00, const CellCorner& e, const CellCorner& f, const CellCorner& g,
                          double quadratic, CellReach& reach) {
  // A point is taken at parameters (s, r) of the square from -kMargin to 1 + kMargin, with s from its x: its x less
  // P00's is that of the map at (s, r), s e.x + r f.x + s r g.x, up to a few roundings of those terms, or within
  // kZero of it where the map's x does not change with s. The map's x over the square lies between its values at the
  // square's corners. The band is found as offsets from P00, so that P00's own magnitude, which its difference from
  // a point near it does not carry, widens it by nothing: at an offset of 1e16, where a unit of the last place is
  // 2, a margin in proportion to P00 held every point of the field. A point at least an offset from P00 is at
  // least P00 plus that offset, rounded, for the rounding keeps the order of the values.
  BandOfX(p00, e, f, g, reach.low_x, reach.high_x);
  // Its y is bounded too where the map's x derivative along s, e.x + r g.x, keeps away from zero over the square
  // (YSlack::At): the map's y over the square lies between its values at the square's corners, as x does.
  if (std::isfinite(reach.low_x) && std::isfinite(reach.high_x)) {
    double low_y = INFINITY, high_y = -INFINITY;
    for (const double s : {-kMargin, 1 + kMargin}) {
      for (const double r : {-kMargin, 1 + kMargin}) {
        const double at = p00.y + s * e.y + r * f.y + s * r * g.y;
        low_y = std::min(low_y, at);
        high_y = std::max(high_y, at);
      }
    }
    const double lean_low = e.x - kMargin * g.x, lean_high = e.x + (1 + kMargin) * g.x;
    const double lean = (lean_low > 0) == (lean_high > 0) ? std::min(std::abs(lean_low), std::abs(lean_high)) : 0.0;
    const double extent = std::abs(e.x) + std::abs(e.y) + std::abs(f.x) + std::abs(f.y) + std::abs(g.x) + std::abs(g.y);
    const double rounding = 4 * kEpsilon * (std::abs(e.x) + 2 * std::abs(g.x));
    const double across = std::max(std::abs(reach.low_x - p00.x), std::abs(reach.high_x - p00.x));
    // Where E.x = e.x + r g.x comes nearer to zero than kSteep over the square, the points taken where |E.x| is at
    // least kSteep still keep to the band of y for that lean, and the rest lie in a narrow window of x, whatever
    // their y: x - P00.x - r f.x is s E.x, or within kZero of 0 where s is not taken from x, for an r at which |E.x|
    // is below kSteep.
    const bool steep = lean - rounding >= kSteep;
    reach.slack = {.y0 = p00.y,
                   .extent = extent,
                   .across = across,
                   .bend = std::abs(quadratic),
                   .lean = steep ? lean - rounding : kSteep,
                   .edges = 8 * kEpsilon * (std::abs(p00.y) + 2 * extent)};
    reach.y_banded = std::isfinite(low_y) && std::isfinite(high_y) && std::isfinite(extent) &&
                     std::isfinite(reach.slack.lean) && reach.slack.lean > 2 * kZero;
    if (reach.y_banded && !steep) {
      // Where the rounding of E.x comes near kSteep, a point whose s is not taken from x may have |E.x| above it.
      reach.y_banded = rounding < kSteep / 2;
      // The r of the square at which |E.x| < kSteep, widened for the rounding of the ends.
      double first = -kMargin, last = 1 + kMargin;
      if (g.x != 0) {
        const double one = (-kSteep - e.x) / g.x, other = (kSteep - e.x) / g.x;
        first = std::max(first, std::min(one, other) - 1e-9 * (1 + std::abs(std::min(one, other))));
        last = std::min(last, std::max(one, other) + 1e-9 * (1 + std::abs(std::max(one, other))));
      } else if (!(std::abs(e.x) < kSteep)) {
        last = first - 1;
      }
      if (first <= last) {
        // As offsets from P00, as the band of x is.
        const double at_first = first * f.x, at_last = last * f.x;
        const double reach_x =
            1.03 * (kSteep + rounding) + 2 * kZero + 1e-9 * (std::abs(f.x) + across + std::abs(e.x) + std::abs(g.x));
        reach.any_y = true;
        reach.any_y_low_x = p00.x + (std::min(at_first, at_last) - reach_x);
        reach.any_y_high_x = p00.x + (std::max(at_first, at_last) + reach_x);
        reach.y_banded = reach.y_banded && std::isfinite(reach.any_y_low_x) && std::isfinite(reach.any_y_high_x);
      }
    }
    reach.low_y = low_y;
    reach.high_y = high_y;
  }
}
