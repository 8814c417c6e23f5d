// The inner step of the grid-search flow: one row of the motion grid improved node by node.
#pragma once

#include <atomic>

#include "flow/grid/cell_cost.h"
#include "jx/image/image_interfaces.h"

namespace kojx::flow {

/// How the rows of one pass go as a wavefront, each on whichever thread takes it. Node j of row r reads the nodes of
/// rows r - 1 to r + 2 in columns j - 1 to j + 2 (the last row and column at weight 0 where a candidate lies a whole
/// step away), so it may go once row r - 1 has finished node j + 2; the rows below then lag by three nodes a row, and
/// none of them has yet touched a node that row r reads. Each node so sees what it sees in the rows' order. A row may
/// tell its count every few nodes rather than at each: the rows below then lag further, which is as safe.
///
/// A row that fails, or waits on one that did, sets its count to -1 with no node changed, so that the rows after it
/// fail in turn, as the rows' order stops at it.
struct Wavefront {
  const std::atomic<int>* above = nullptr;  ///< How many nodes of row r - 1 are final; null when all are.
  std::atomic<int>* done = nullptr;         ///< How many nodes of this row are; may be null.
};

/// The arguments of one row search.
struct RowSearch {
  bool use_sse2 = false;
  IWGImage* image1 = nullptr;  ///< The blurred first frame: 4-byte pixels.
  IWGImage* image2 = nullptr;  ///< The blurred second frame, of the same size.
  ValidArea area{};
  int cols = 0;
  int rows = 0;
  double grid_start = 0;     ///< In pixels.
  double spacing = 1;        ///< In pixels.
  double* grid = nullptr;    ///< cols x rows vectors (u, v) in rows; changed in place.
  int radius = 0;            ///< R, 0 to 5.
  int subdivisions = 1;      ///< N.
  double lambda = 0;         ///< The weight of the regularity.
  int samples_per_side = 1;  ///< K, at least 1.
  int row = 0;
  int* poor_nodes = nullptr;  ///< Receives how many nodes of the row started from a poor match; may be null.
  Wavefront wavefront = {};
};

/// Offers each node of the row, from left to right, the candidates around its position and keeps the cheapest that
/// folds no cell: colour cost plus lambda times the cells' distance from squares. 1, or -1 with nothing changed for a
/// radius above 5, scratch memory that cannot be had, or a row before it in a wavefront that failed.
int ImproveRowFast(const RowSearch& search);

}  // namespace kojx::flow
