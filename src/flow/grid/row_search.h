// The inner step of the grid-search flow: one row of the motion grid improved node by node.
#pragma once

#include "flow/grid/cell_cost.h"
#include "jx/image/image_interfaces.h"

namespace kojx::flow {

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
};

/// Offers each node of the row, from left to right, the candidates around its position and keeps the cheapest that
/// folds no cell: colour cost plus lambda times the cells' distance from squares. 1, or -1 with nothing changed for a
/// radius above 5 or scratch memory that cannot be had.
int ImproveRowFast(const RowSearch& search);

}  // namespace kojx::flow
