#include "jx/maths/grid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "jx/base/rounding.h"
#include "jx/base/scratch.h"

namespace {

// Sums, for the cells of one row band, the integral of the winding number of a closed outline. Coordinates are in
// cells, and the band is [0, 1) in y. The winding number of a point counts the edges that cross the horizontal line
// through it on its left, +1 going up and -1 going down; so a piece of edge in column c adds its rise times the part
// of the cell to its right, and its whole rise to every cell further right. `differences` holds those sums as
// differences from the cell on the left, for a running sum.
class Band {
 public:
  Band(double* differences, int columns) : differences_(differences), columns_(columns) {}

  /// Adds the piece of an edge from (xa, ya) to (xb, yb), which lies inside the band.
  void AddPiece(double xa, double ya, double xb, double yb) {
    double rise_sign = 1;
    if (xa > xb) {
      std::swap(xa, xb);
      std::swap(ya, yb);
      rise_sign = -1;
    }
    if (xa >= columns_) return;
    const double slope = xb > xa ? (yb - ya) / (xb - xa) : 0;
    const auto y_at = [&](double x) { return x >= xb ? yb : ya + (x - xa) * slope; };

    double x = xa, y = ya;
    if (x < 0) {
      const double cut = std::min(xb, 0.0);
      const double y_cut = y_at(cut);
      differences_[0] += rise_sign * (y_cut - y);
      x = cut;
      y = y_cut;
      if (x >= xb) return;
    }
    const double end = std::min(xb, static_cast<double>(columns_));
    for (int column = static_cast<int>(x); column < columns_; ++column) {
      const double next = std::min(end, column + 1.0);
      const double y_next = y_at(next);
      const double rise = rise_sign * (y_next - y);
      const double right = column + 1 - (x + next) * 0.5;
      differences_[column] += rise * right;
      differences_[column + 1] += rise * (1 - right);
      if (next >= end) return;
      x = next;
      y = y_next;
    }
  }

 private:
  double* differences_;
  int columns_;
};

}  // namespace

template <std::floating_point T>
CXNGrid<T>::CXNGrid(const Point& lower, const Point& upper, int rows, int columns) : origin_(lower) {
  SetGridPixelSizes(columns, rows, columns > 0 ? (upper[0] - lower[0]) / T(columns) : T(1),
                    rows > 0 ? (upper[1] - lower[1]) / T(rows) : T(1));
}

template <std::floating_point T>
void CXNGrid<T>::SetGridPixelSizes(int columns, int rows, T cell_width, T cell_height) {
  columns_ = std::max(columns, 0);
  rows_ = std::max(rows, 0);
  cell_width_ = cell_width;
  cell_height_ = cell_height;
}

template <std::floating_point T>
int CXNGrid<T>::SetGridPartitionByPolygon(int count, const Point* polygon, T* cells, T inside, T outside) const {
  Box box;
  return Partition(count, polygon, cells, inside, outside, box);
}

template <std::floating_point T>
int CXNGrid<T>::SetGridPartitionByPolygon(int count, const Point* polygon, T* cells, T inside, T outside,
                                          int& first_column, int& last_column, int& first_row, int& last_row) const {
  Box box;
  const int result = Partition(count, polygon, cells, inside, outside, box);
  first_column = box.first_column;
  last_column = box.last_column;
  first_row = box.first_row;
  last_row = box.last_row;
  return result;
}

template <std::floating_point T>
int CXNGrid<T>::Partition(int count, const Point* polygon, T* cells, T inside, T outside, Box& box) const {
  if (!cells || columns_ == 0 || rows_ == 0) return 1;
  kojx::AlignedBuffer<double> differences(int64_t{columns_} + 1);
  if (!differences) return 0;
  std::fill_n(cells, int64_t{columns_} * rows_, outside);

  const double width = cell_width_, height = cell_height_;
  if (count < 3 || !polygon || !(width > 0 && height > 0 && std::isfinite(width) && std::isfinite(height))) return 1;
  // The vertices in cells, and the rows they span.
  double lowest = INFINITY, highest = -INFINITY, leftmost = INFINITY, rightmost = -INFINITY;
  for (int i = 0; i < count; ++i) {
    const double x = (polygon[i][0] - double{origin_[0]}) / width, y = (polygon[i][1] - double{origin_[1]}) / height;
    if (!std::isfinite(x) || !std::isfinite(y)) return 1;
    lowest = std::min(lowest, y);
    highest = std::max(highest, y);
    leftmost = std::min(leftmost, x);
    rightmost = std::max(rightmost, x);
  }
  const auto cell_at = [&](double x) { return kojx::FloorSaturate<int>(x); };
  box.first_column = std::max(cell_at(leftmost), 0);
  box.last_column = std::min(cell_at(rightmost), columns_ - 1);
  box.first_row = std::max(cell_at(lowest), 0);
  box.last_row = std::min(cell_at(highest), rows_ - 1);
  if (box.first_column > box.last_column || box.first_row > box.last_row) box = Box();

  const auto vertex = [&](int i) {
    return std::pair((polygon[i][0] - double{origin_[0]}) / width, (polygon[i][1] - double{origin_[1]}) / height);
  };
  for (int row = box.first_row; row <= box.last_row; ++row) {
    std::fill(differences.begin(), differences.end(), 0.0);
    Band band(differences.data(), columns_);
    for (int i = 0; i < count; ++i) {
      auto [x0, y0] = vertex(i);
      auto [x1, y1] = vertex(i + 1 < count ? i + 1 : 0);
      y0 -= row;
      y1 -= row;
      if (y0 == y1 || std::max(y0, y1) <= 0 || std::min(y0, y1) >= 1) continue;
      const auto x_at = [&](double y) { return y == y0 ? x0 : y == y1 ? x1 : x0 + (y - y0) * ((x1 - x0) / (y1 - y0)); };
      const double ya = std::clamp(y0, 0.0, 1.0), yb = std::clamp(y1, 0.0, 1.0);
      band.AddPiece(x_at(ya), ya, x_at(yb), yb);
    }
    double winding = 0;
    T* line = cells + int64_t{row} * columns_;
    for (int column = 0; column < columns_; ++column) {
      winding += differences[column];
      const double coverage = std::min(std::fabs(winding), 1.0);
      if (coverage > 0) line[column] = static_cast<T>(outside + coverage * (double{inside} - outside));
    }
  }
  return 1;
}

template <std::floating_point T>
int CXNGrid<T>::FindPointIndices(const Point& point, int clamp, int& column, int& row) const {
  column = kojx::FloorSaturate<int>((double{point[0]} - origin_[0]) / cell_width_);
  row = kojx::FloorSaturate<int>((double{point[1]} - origin_[1]) / cell_height_);
  const bool finite = std::isfinite(point[0]) && std::isfinite(point[1]);
  const bool in_grid = finite && column >= 0 && column < columns_ && row >= 0 && row < rows_;
  if (clamp) {
    column = std::clamp(column, 0, std::max(columns_ - 1, 0));
    row = std::clamp(row, 0, std::max(rows_ - 1, 0));
  }
  return in_grid ? 1 : 0;
}

template class CXNGrid<float>;
