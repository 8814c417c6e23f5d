// Where a node of the rings beyond the grid lies and where its vector is kept, and the box of the positions of a
// ring's nodes.
#pragma once

#include <cmath>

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

}  // namespace kojx::warp
