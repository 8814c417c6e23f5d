// The colour cost of a grid node: how much the two frames differ along the field inside the node's cells.
#pragma once

#include <cstdint>

namespace kojx::flow {

struct Point {
  double x = 0;
  double y = 0;
};

/// Where a node, or a corner of a cell, is seen in each frame.
struct NodePoints {
  Point first;   ///< In image 1: p - g.
  Point second;  ///< In image 2: p + g.
};

/// A frame of 4-byte pixels: pixel (x, y) at base + 4 x + pitch y.
struct Frame4 {
  const uint8_t* base = nullptr;
  int64_t pitch = 0;
  int width = 0;
  int height = 0;
};

/// The area in which a point counts as inside: min <= x < max, and the same for y.
struct ValidArea {
  double x_min, x_max, y_min, y_max;

  bool Contains(const Point& p) const { return p.x >= x_min && p.x < x_max && p.y >= y_min && p.y < y_max; }
  bool Contains(const NodePoints& node) const { return Contains(node.first) && Contains(node.second); }
};

/// One cell around a node: its four corners, and the first sample index across (i) and down (j), which leave out the
/// rows and columns of the neighbours.
struct Cell {
  NodePoints top_left, top_right, bottom_left, bottom_right;
  int first_i = 0;
  int first_j = 0;
};

/// What every evaluation of one node shares.
struct CostSetup {
  Frame4 frame1, frame2;
  ValidArea area;
  int samples_per_side = 1;          ///< K.
  const int32_t* weights = nullptr;  ///< W[l] = trunc(0.5 + 256 l / K), l = 0 .. K; for the fast variants.
  int shift = 0;                     ///< log2 of K rounded up to a power of two; for the fast variants.
  bool use_sse2 = false;
};

struct CellCost {
  double sum = 0;        ///< D: the sum of the sample costs.
  int outside = 0;       ///< V: samples whose two points were not both inside (guarded variant).
  bool stopped = false;  ///< The fast variant stopped once the sum passed its limit.
};

/// The largest cost of one sample: 3 x 255^2.
inline constexpr double kSampleCostLimit = 195075;

/// The cells of one node as the fast variant reads them, made once for all of the node's candidates: the corners of
/// its neighbours in 8.8 fixed point, and which corner of each cell is the node's, which each candidate fills in.
struct FastCells {
  int count = 0;
  int64_t corners[4][2][2][4];  ///< Cell, frame, axis, corner: top left, top right, bottom left, bottom right.
  int node_corner[4];
  int first_i[4], first_j[4];
};

/// The corner of a cell that is the node's: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
void PrepareFastCells(const Cell* cells, const int* node_corners, int cell_count, FastCells* prepared);

/// In doubles, every sample tested against the valid area. `node` is the sample for K = 1.
CellCost GuardedCellCost(const CostSetup& setup, const Cell* cells, int cell_count, const NodePoints& node);
/// In fixed point, with no tests: every corner must be inside, `node` the node's two points. Stops once the sum passes
/// `limit`, if `may_stop`. The sum of whole sample costs is kept as a whole number, which is the double that adding
/// them one by one gives.
CellCost FastCellCost(const CostSetup& setup, FastCells& cells, const NodePoints& node, double limit, bool may_stop);

}  // namespace kojx::flow
