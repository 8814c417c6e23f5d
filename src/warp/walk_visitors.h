// What the walk over the grid asks of its visitor: what a cell and the final pass write and, of a visitor whose cells
// write only what lies near them, whether a box of positions may hold anything that they write.
#pragma once

#include "warp/cells/cell_map.h"
#include "warp/cells/point_buckets.h"
#include "warp/rings/fitted_map.h"
#include "warp/rings/ring_search.h"

namespace kojx::warp {

/// `cell(i, j, vectors)` writes what lies in cell (i, j), which may lie beyond the grid; `finish(map)` writes what is
/// left, by the plane fitted to the whole grid.
template <class CellFunction, class FinishFunction>
struct GridVisitor {
  CellFunction cell;
  FinishFunction finish;

  void Cell(int i, int j, const CellVectors& vectors) { cell(i, j, vectors); }
  void Finish(const FittedMap& map) { finish(map); }
};

/// A GridVisitor whose cells write only what lies near them: `reaches(min_x, max_x, min_y, max_y)` says whether a
/// cell whose source-state corners all lie in that box of positions could write anything. A ring of cells of which
/// none could is not visited, and costs only its vectors. The cells move the points of `grid` not `done`; with
/// `search`, a ring makes the vectors of, and visits, only the cells that may take one of them.
template <class CellFunction, class FinishFunction, class ReachFunction>
struct NearVisitor {
  CellFunction cell;
  FinishFunction finish;
  ReachFunction reaches;
  CUniformGrid& grid;
  const unsigned char* done;
  RingSearch* search;

  void Cell(int i, int j, const CellVectors& vectors) { cell(i, j, vectors); }
  void Finish(const FittedMap& map) { finish(map); }
  bool Reaches(double min_x, double max_x, double min_y, double max_y) const {
    return reaches(min_x, max_x, min_y, max_y);
  }
};

/// A visitor whose cells write only what lies near them (NearVisitor).
template <class Visitor>
concept ReachingVisitor = requires(const Visitor& near) {
  near.Reaches(0.0, 0.0, 0.0, 0.0);
};

}  // namespace kojx::warp
