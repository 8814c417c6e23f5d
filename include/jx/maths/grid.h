// A grid of rectangular cells, which measures how much of each cell a polygon covers.
#pragma once

#include <concepts>

#include "jx/base/api.h"
#include "jx/maths/vector.h"

/// A grid of columns by rows cells, each cell_width by cell_height: cell (column, row) spans [column * cell_width,
/// (column + 1) * cell_width) along x and the like along y. Maps of the grid hold one value per cell, row after row:
/// cell (column, row) at row * columns + column. A new grid has no cells.
///
/// Defined for float.
template <std::floating_point T>
class JX_API CXNGrid {
 public:
  using Point = CXNVector2<T>;

  CXNGrid() = default;
  /// `columns` by `rows` cells spanning `lower` to `upper`, corner to corner; the cells lie from `lower` on.
  CXNGrid(const Point& lower, const Point& upper, int rows, int columns);

  /// Negative counts stand for 0.
  void SetGridPixelSizes(int columns, int rows, T cell_width, T cell_height);

  /// Writes every cell of `cells`: outside + coverage * (inside - outside), with coverage the fraction of the cell's
  /// area that the closed polygon covers. For a polygon that crosses itself, coverage is the magnitude of the integral
  /// of its winding number over the cell, divided by the cell's area and capped at 1. A polygon of fewer than 3
  /// vertices, with a vertex that is not finite, or on a grid whose cell sizes are not positive covers no cell. The
  /// areas are summed in double. Answers 1, or 0 when scratch memory runs out, and then writes nothing.
  int SetGridPartitionByPolygon(int count, const Point* polygon, T* cells, T inside, T outside) const;

  /// The same, and sets the inclusive box of grid cells that the polygon's vertices span; a polygon that covers no
  /// cell, or lies beside the grid, gets first > last.
  int SetGridPartitionByPolygon(int count, const Point* polygon, T* cells, T inside, T outside, int& first_column,
                                int& last_column, int& first_row, int& last_row) const;

  /// The cell that holds `point`, the quotients rounded down and saturated. With `clamp` non-zero the cell is then
  /// clamped into the grid. Answers 1 when the point lies in the grid; NaN does not, and gives cell 0.
  int FindPointIndices(const Point& point, int clamp, int& column, int& row) const;

 private:
  struct Box {
    int first_column = 0, last_column = -1, first_row = 0, last_row = -1;
  };

  int Partition(int count, const Point* polygon, T* cells, T inside, T outside, Box& box) const;

  int columns_ = 0;
  int rows_ = 0;
  T cell_width_ = 1;
  T cell_height_ = 1;
  Point origin_;
};

extern template class CXNGrid<float>;
