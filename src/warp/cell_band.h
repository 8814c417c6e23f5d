// The bands of x and of y outside which a cell takes no point, and how far beyond its corners' x it may take one.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "warp/cell_map.h"
#include "warp/quad_reach.h"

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

}  // namespace kojx::warp
