// Where a node of the rings beyond the grid lies and where its vector is kept, and the boxes of the positions of a
// ring's nodes and of a ring cell's corners.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "warp/cell_points.h"

namespace kojx::warp {

/// Where a node of the rings beyond the grid lies and where its vector is kept: on which side of which of the two
/// rings of a cell (`outer` for the farther, ring k), at which entry.
struct RingNode {
  bool outer;
  int side, entry;
};

/// The box of the source-state positions of the nodes of a ring whose vectors are made, made as a cell makes its
/// corners; not `finite` once one of them is not.
struct NodeBox {
  double min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
  bool finite = true;
};

/// The places at rest of the nodes of a side of ring k, which share a row (`along_rows`) or a column: the row's y or
/// the column's x is `fixed`, and entry t lies at offset + (t - k) spacing along it.
struct SidePlaces {
  bool along_rows;
  double fixed, offset, spacing;
};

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
