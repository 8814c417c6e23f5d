// The bands of x and of y outside which a cell takes no point, how far beyond its corners' x it may take one, and
// the box and band of a ring cell's corners.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "warp/cells/cell_map.h"
#include "warp/cells/quad_reach.h"

namespace kojx::warp {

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

/// The box of a ring cell's corners in the source state, as the cell makes them, and the band of x from `low` to
/// `high` beyond which it takes no point, CellSlackX's about the box.
struct CellBand {
  double min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY, low, high;
  CellCorner corners[2][2];

  /// Narrows the band of a cell to the one that its own terms give (BandOfX), which its corners' distance from 0
  /// does not widen; false where the two do not meet, and the cell takes no point. With the rings' plans, which look
  /// for points by such offsets too, a grid far from 0 (offsets of 1e12 or 1e16) costs about what it costs at 0 where
  /// its rings go as far: 1400 x 1 nodes with a point in seven far above or below, at 1e16, about 0.19 s against 0.2 s
  /// at 0; 4 x 800 nodes that the vectors put on one x there, 0.07 s against 0.19 s.
  bool Narrow() {
    const CellMap map(corners);
    double own_low, own_high;
    if (BandOfX(map.p00, map.e, map.f, map.g, own_low, own_high) && std::isfinite(own_low) && std::isfinite(own_high)) {
      low = std::max(low, own_low), high = std::min(high, own_high);
    }
    return low <= high;
  }
};

}  // namespace kojx::warp
