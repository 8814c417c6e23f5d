// The walk of a path through the grid of pixel cells, which every blur along a motion is built on.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>

#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/pixel/sse2.h"

namespace kojx::motion_blur {

/// The cells that a path crosses, with the length of path in each: columns, rows and lengths in parallel, the same
/// cell as often as the path enters it, and room for the weights that the lengths become. It grows, and never throws.
class EntryList {
 public:
  /// Empties the list, and makes room for `count` entries. False when memory runs out.
  [[nodiscard]] bool Reserve(int64_t count);

  void Add(int column, int row, float length) {
    columns_[size_] = column;
    rows_[size_] = row;
    lengths_[size_] = length;
    ++size_;
    bounds_known_ = indices_known_ = false;
  }

  int64_t size() const { return size_; }
  /// The sum of the lengths, in the order of the entries.
  float Total() const {
    float total = 0;
    for (int64_t k = 0; k < size_; ++k) total += lengths_[k];
    return total;
  }
  int Column(int64_t index) const { return columns_[index]; }
  int Row(int64_t index) const { return rows_[index]; }
  float Length(int64_t index) const { return lengths_[index]; }
  /// Whether every entry's cell, moved `shift` columns on, lies in a picture of width by height cells.
  bool AllInside(int64_t shift, int width, int height) const;
  /// The shifts from `first` to `last` for which AllInside holds; none where first > last.
  struct Shifts {
    int64_t first, last;
  };
  Shifts InsideShifts(int width, int height) const;
  /// Where each entry's cell starts in a buffer of a picture `width` cells wide, of `channels` floats a cell: worked
  /// out once for the entries, however often they are gathered. For cells that lie inside.
  const int64_t* CellStarts(int width, int channels) const;

  /// Room for the cells of `count` points of a path, kept apart from the entries. False when memory runs out.
  [[nodiscard]] bool ReservePoints(int64_t count);
  int* PointColumns() { return point_columns_.data(); }
  int* PointRows() { return point_rows_.data(); }

  float* Weights() { return weights_.data(); }
  const float* Weights() const { return weights_.data(); }
  const float* Lengths() const { return lengths_.data(); }

 private:
  AlignedBuffer<int> columns_, rows_;
  AlignedBuffer<float> lengths_, weights_;
  AlignedBuffer<int> point_columns_, point_rows_;
  int64_t capacity_ = 0;
  int64_t point_capacity_ = 0;
  int64_t size_ = 0;
  // The box of the entries' cells, and where they start in a buffer, worked out when first asked for.
  void FindBounds() const;
  mutable bool bounds_known_ = false;
  mutable int first_column_ = 0, last_column_ = 0, first_row_ = 0, last_row_ = 0;
  mutable AlignedBuffer<int64_t> starts_;
  mutable bool indices_known_ = false;
  mutable int starts_width_ = 0, starts_channels_ = 0;
};

/// The entries of a walk written into a caller's arrays, which have room for them.
struct RawEntries {
  int* columns;
  int* rows;
  float* lengths;
  int64_t size = 0;
  float total = 0;

  void Add(int column, int row, float length) {
    columns[size] = column;
    rows[size] = row;
    lengths[size] = length;
    total += length;
    ++size;
  }
};

/// The size of a pixel cell. A cell's column is x / width and its row y / height, each quotient in single precision
/// and truncated toward zero, so that -1 < x < 0 still falls into column 0.
struct CellGrid {
  float width = 1;
  float height = 1;

  // A size of 1, the usual one, divides exactly: the quotient is skipped.
  int ColumnOf(float x) const { return TruncSaturate<int>(width == 1.0f ? x : x / width); }
  int RowOf(float y) const { return TruncSaturate<int>(height == 1.0f ? y : y / height); }
};

/// A point of a path.
struct PathPoint {
  float x, y;
};

/// The most entries that a walk from one cell to another appends.
inline int64_t MostEntries(int column0, int column1, int row0, int row1) {
  return std::abs(int64_t{column1} - column0) + std::abs(int64_t{row1} - row0) + 2;
}

inline int64_t MostEntries(const CellGrid& grid, PathPoint from, PathPoint to) {
  return MostEntries(grid.ColumnOf(from.x), grid.ColumnOf(to.x), grid.RowOf(from.y), grid.RowOf(to.y));
}

/// Whether a comparison with the walk's threshold holds. The values are single precision; the comparison is made in
/// double, so that 0.001 is the double nearest to it.
inline bool Below(float value, double threshold = 0.001) { return double{value} < threshold; }
inline bool Above(float value, double threshold = 0.001) { return double{value} > threshold; }

/// The sign by which a thresholded difference steps through cells, in single precision.
inline int ThresholdSign(float difference) { return difference > 0.001f ? 1 : difference < -0.001f ? -1 : 0; }

inline bool IsFinite(PathPoint point) { return std::isfinite(point.x) && std::isfinite(point.y); }

/// Appends the cells that the segment from `from`, in cell (column0, row0), to `to`, in cell (column1, row1), crosses,
/// each with the length of segment inside it times `weight`. Both ends are finite.
template <class Entries>
void WalkFiniteSegment(const CellGrid& grid, int column0, int column1, int row0, int row1, PathPoint from, PathPoint to,
                       float weight, Entries& entries) {
  const float x0 = from.x, y0 = from.y, x1 = to.x, y1 = to.y;
  const float pw = grid.width, ph = grid.height;
  const float dx = x1 - x0, dy = y1 - y0;
  // Along a row or a column the cells lie between the two ends, so they need no saturation.
  const auto add = [&](int64_t column, int64_t row, float length) {
    entries.Add(static_cast<int>(column), static_cast<int>(row), length * weight);
  };
  const auto add_straight = [&](float x_from, float y_from, float x_to, float y_to, int64_t column, int64_t row) {
    const float ex = x_to - x_from, ey = y_to - y_from;
    const float squared = ex * ex + ey * ey;
    if (Above(squared)) add(column, row, std::sqrt(squared));
  };

  // Within one cell.
  if (column0 == column1 && row0 == row1) {
    add_straight(x0, y0, x1, y1, column0, row0);
    return;
  }

  // Along a column: cut at the row lines, and measured along y.
  if (column0 == column1 || Below(std::fabs(dx))) {
    const int64_t n = std::abs(int64_t{row1} - row0);
    if (n == 0) {
      add_straight(x0, y0, x1, y1, column0, row0);
      return;
    }
    add(column0, row0, dy >= 0 ? static_cast<float>(int64_t{row0} + 1) * ph - y0 : y0 - static_cast<float>(row0) * ph);
    if (n > 1) {
      const int sy = ThresholdSign(dy);
      for (int64_t k = 1; k < n; ++k) add(column0, row0 + k * sy, ph);
    }
    add(column0, row1, dy >= 0 ? y1 - static_cast<float>(row1) * ph : static_cast<float>(int64_t{row1} + 1) * ph - y1);
    return;
  }

  // Along a row: cut at the column lines, and measured along x.
  if (row0 == row1 || Below(std::fabs(dy))) {
    const int64_t n = std::abs(int64_t{column1} - column0);
    add(column0, row0,
        dx >= 0 ? static_cast<float>(int64_t{column0} + 1) * pw - x0 : x0 - static_cast<float>(column0) * pw);
    if (n > 1) {
      const int sx = ThresholdSign(dx);
      for (int64_t k = 1; k < n; ++k) add(column0 + k * sx, row0, pw);
    }
    add(column1, row0,
        dx >= 0 ? x1 - static_cast<float>(column1) * pw : static_cast<float>(int64_t{column1} + 1) * pw - x1);
    return;
  }

  // Obliquely: from grid line to grid line along the segment's parameter t.
  const float step_x = dx >= 0 ? pw : -pw, step_y = dy >= 0 ? ph : -ph;
  float gx = dx >= 0 ? static_cast<float>(int64_t{column0} + 1) * pw : static_cast<float>(column0) * pw;
  float gy = dy >= 0 ? static_cast<float>(int64_t{row0} + 1) * ph : static_cast<float>(row0) * ph;
  const float inverse_dx = 1 / dx, inverse_dy = 1 / dy;
  float tx = (gx - x0) * inverse_dx, ty = (gy - y0) * inverse_dy;
  const float dtx = inverse_dx * step_x, dty = inverse_dy * step_y;
  const int sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
  int64_t column = column0, row = row0;
  PathPoint last_crossing = from, last_emitted = from;
  // Each step crosses a line towards the last cell, so no walk that ends needs more.
  const int64_t most_steps = std::abs(int64_t{column1} - column0) + std::abs(int64_t{row1} - row0);
  for (int64_t step = 0; step < most_steps; ++step) {
    bool column_stepped = false, row_stepped = false;
    if (Below(tx)) {  // The start lies on the vertical line.
      column += sx;
      last_crossing.x = gx;
      gx += step_x;
      column_stepped = true;
      if (Below(ty)) {
        row += sy;
        last_crossing.y = gy;
        gy += step_y;
        row_stepped = true;
      }
    } else if (Below(ty)) {
      row += sy;
      last_crossing.y = gy;
      gy += step_y;
      row_stepped = true;
    } else {
      const int64_t piece_column = column, piece_row = row;
      PathPoint crossing;
      if (Below(std::fabs(tx - ty))) {  // Through a grid corner.
        crossing = {gx, gy};
        column += sx;
        row += sy;
        gx += step_x;
        gy += step_y;
        column_stepped = row_stepped = true;
      } else if (ty > tx) {  // The vertical line comes first.
        crossing = {gx, y0 + dy * tx};
        column += sx;
        gx += step_x;
        column_stepped = true;
      } else {
        crossing = {x0 + dx * ty, gy};
        row += sy;
        gy += step_y;
        row_stepped = true;
      }
      add_straight(last_emitted.x, last_emitted.y, crossing.x, crossing.y, Saturate<int>(piece_column),
                   Saturate<int>(piece_row));
      last_crossing = last_emitted = crossing;
    }
    if (column == column1 && row == row1) break;
    if (column_stepped) tx = column == column1 ? 1000 : tx + dtx;
    if (row_stepped) {
      ty += dty;
      if (row == row1) ty = 2000;
    }
  }
  add_straight(last_crossing.x, last_crossing.y, x1, y1, column1, row1);
}

/// The same, for any segment: one with an end that is not finite gives no entry.
template <class Entries>
void WalkSegment(const CellGrid& grid, int column0, int column1, int row0, int row1, PathPoint from, PathPoint to,
                 float weight, Entries& entries) {
  if (IsFinite(from) && IsFinite(to)) WalkFiniteSegment(grid, column0, column1, row0, row1, from, to, weight, entries);
}

/// Walks the segment between two points of a path, finding their cells first.
template <class Entries>
void WalkSegment(const CellGrid& grid, PathPoint from, PathPoint to, float weight, Entries& entries) {
  WalkSegment(grid, grid.ColumnOf(from.x), grid.ColumnOf(to.x), grid.RowOf(from.y), grid.RowOf(to.y), from, to, weight,
              entries);
}

/// The picture that a path crosses, and what its cells outside give on four channels.
struct Picture {
  int width = 0;
  int height = 0;
  int border_mode = 0;                  ///< 0 the border colour, 1 the nearest pixel, 2 the mirrored one, else 0.
  const float* border_color = nullptr;  ///< Four floats.

  bool Contains(int column, int row) const {
    return static_cast<unsigned>(column) < static_cast<unsigned>(width) &&
           static_cast<unsigned>(row) < static_cast<unsigned>(height);
  }

  /// 0 inside; 1 to 4 beside (left, right, beyond the last row, before the first); 5 to 8 in the corners.
  int Location(int column, int row) const {
    const int across = column < 0 ? 1 : column >= width ? 2 : 0;
    const int along = row >= height ? 1 : row < 0 ? 2 : 0;
    constexpr int kCodes[3][3] = {{0, 3, 4}, {1, 5, 6}, {2, 7, 8}};
    return kCodes[across][along];
  }

  static int Nearest(int64_t value, int size) { return static_cast<int>(std::clamp<int64_t>(value, 0, size - 1)); }
  /// About the first pixel and the outer edge: -1 gives 1, and `size` gives size - 1.
  static int Mirrored(int64_t value, int size) {
    if (value < 0) return static_cast<int>(std::min<int64_t>(-value, size - 1));
    if (value >= size) return static_cast<int>(std::max<int64_t>(0, 2 * int64_t{size} - 1 - value));
    return static_cast<int>(value);
  }

  /// Where the four values that a cell outside gives lie: in a four-channel buffer of the picture, or the border
  /// colour. Null where they are all 0.
  const float* OutsideValues(int column, int row, const float* src) const {
    if (border_mode == 0) return border_color;
    if ((border_mode != 1 && border_mode != 2) || width <= 0 || height <= 0) return nullptr;
    const bool mirror = border_mode == 2;
    const int inside_column = mirror ? Mirrored(column, width) : Nearest(column, width);
    const int inside_row = mirror ? Mirrored(row, height) : Nearest(row, height);
    return src + 4 * (int64_t{inside_row} * width + inside_column);
  }

  /// The four values that a cell outside gives, from a four-channel buffer of the picture.
  void OutsideColor(int column, int row, const float* src, float (&color)[4]) const {
    const float* values = OutsideValues(column, row, src);
    for (int q = 0; q < 4; ++q) color[q] = values ? values[q] : 0.0f;
  }
};

/// The point `index` of a polyline held as (x, y) pairs.
inline PathPoint PointOf(const float* pairs, int64_t index) { return {pairs[2 * index], pairs[2 * index + 1]}; }

/// Walks a polyline of `count` points, held as (x, y) pairs, segment i weighing segment_weights[i], or 1 past their
/// end. A single point gives its own cell with length 1.
template <class Entries>
void WalkPolyline(const CellGrid& grid, const float* pairs, int64_t count, std::span<const float> segment_weights,
                  Entries& entries) {
  if (count == 1) {
    entries.Add(grid.ColumnOf(pairs[0]), grid.RowOf(pairs[1]), 1);
    return;
  }
  for (int64_t i = 0; i + 1 < count; ++i) {
    const float weight = std::cmp_less(i, segment_weights.size()) ? segment_weights[i] : 1.0f;
    WalkSegment(grid, PointOf(pairs, i), PointOf(pairs, i + 1), weight, entries);
  }
}

/// WalkPolyline into a list that it first empties and makes room in, finding each point's cell once. False when memory
/// runs out.
[[nodiscard]] bool WalkPath(const CellGrid& grid, const float* pairs, int64_t count,
                            std::span<const float> segment_weights, EntryList& entries);

/// Whether a path of `count` points (pairs) is `previous` moved by exactly one unit along x, on cells of one unit,
/// with all its points finite and at x >= 0. If the previous walk ran only along rows and columns (PathIsStraight),
/// every quantity of this path's walk is then the previous walk's, exactly, but for columns one on: the walk along a
/// row measures differences of x, which the move leaves exact, and the walk along a column does not look at x. An
/// oblique walk computes crossings as sums with x, whose rounding can change, so it is never reused.
bool IsPathMovedOneColumn(const CellGrid& grid, const float* pairs, const float* previous, int64_t count);

/// The test of IsPathMovedOneColumn on the lanes of coordinates `now` and `before`: all ones in a lane of `x_lanes`
/// where `now` is `before` moved one unit on, exactly and below 2^24, from at least 0, and in the other lanes where
/// both are the same finite value.
inline __m128 MovedOneColumnLanes(__m128 now, __m128 before, __m128 x_lanes) {
  // Below 2^24 a float holds every integer; x + 1 exact both ways means the move is exact, and the cell moves too.
  const __m128 one = sse2::Splat(1.0f), limit = sse2::Splat(0x1p24f), infinity = sse2::Splat(INFINITY);
  const __m128 x_moved =
      _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(before, _mm_setzero_ps()), _mm_cmplt_ps(now, limit)),
                 _mm_and_ps(_mm_cmpeq_ps(_mm_sub_ps(now, one), before), _mm_cmpeq_ps(_mm_add_ps(before, one), now)));
  const __m128 y_kept = _mm_and_ps(_mm_cmpeq_ps(now, before), _mm_cmplt_ps(sse2::Abs(now), infinity));
  return _mm_or_ps(_mm_and_ps(x_lanes, x_moved), _mm_andnot_ps(x_lanes, y_kept));
}

/// Whether every segment of a path of `count` points, whose points are in the cells `columns` and `rows`, is walked
/// along a row or a column.
bool PathIsStraight(const float* pairs, int64_t count, const int* columns, const int* rows);

/// The acceleration weights of `count` segments: the time spent on each, 1 / (speed in its middle), divided by their
/// sum. The same rule serves every blur.
void AcceleratedWeights(int count, float initial_speed, float acceleration, float* weights);

/// Whether an acceleration is large enough to weigh the segments.
inline bool IsAccelerated(float acceleration) { return std::fabs(acceleration) > 0.1f; }

/// The length of a polyline of `count` points held as pairs; a segment whose squared length is below 1e-7 counts as 0.
float PolylineLength(const float* pairs, int64_t count);

}  // namespace kojx::motion_blur
