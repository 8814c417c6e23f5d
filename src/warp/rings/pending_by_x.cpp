// Whether a ring cell, or a block of ring cells, may take one of the points left listed by x.
#include "warp/rings/pending_by_x.h"

#include <algorithm>
#include <cmath>

#include "warp/cells/cell_band.h"
#include "warp/cells/cell_map.h"
#include "warp/cells/quad_reach.h"

using namespace kojx::warp;

namespace {

// Both tests err towards true: false means that no listed point still to move can be taken, true
// proves nothing.
constexpr double kZero = kCellZero;

}  // namespace

bool PendingByX::CellMayTake(const CellCorner (&corners)[2][2], const CellMap& map, bool one_binade, const double* x,
                             const double* y, const unsigned char* done) {
  // Kept apart from the box, since std::min and std::max as called below pass over a NaN corner.
  bool finite = true;
  double min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
  for (const int a : {0, 1}) {
    for (const int b : {0, 1}) {
      finite = finite && std::isfinite(corners[a][b].x) && std::isfinite(corners[a][b].y);
      min_x = std::min(min_x, corners[a][b].x), max_x = std::max(max_x, corners[a][b].x);
      min_y = std::min(min_y, corners[a][b].y), max_y = std::max(max_y, corners[a][b].y);
    }
  }
  const double slack = CellSlackX(max_x - min_x, std::max(std::abs(min_x), std::abs(max_x)), one_binade);
  const double low = min_x - slack, high = max_x + slack;
  // Finite corners can still overflow in the width or the slack, and such a band rules nothing
  // out.
  if (!(finite && std::isfinite(low) && std::isfinite(high))) return true;
  CellReach near = {min_x, max_x, min_y, max_y};
  NearBox(corners, min_x, max_x, min_y, max_y, near);
  // The map is asked about eight points at most; a ninth in the box gives true unasked.
  return AnyNear(low, high, near.near_low_y, near.near_high_y, done, [&](int q) { return map.Places(x[q], y[q]); });
}

bool PendingByX::BlockMayTake(double low, double high, double low_y, double high_y, double from, double to,
                              const unsigned char* done) {
  // A block 3 wide with y from 10 to 11 gets 8 plus the small term, so about 2 to 19.
  const double far = 2 * ((high - low) + (high_y - low_y)) + 2 * kZero;
  const double near_low = low_y - far, near_high = high_y + far;
  // An overflowed band leaves out nothing, so it also gives true.
  return !LeavesOut(near_low, near_high) || AnyInBox(from, to, near_low, near_high, done);
}
