// The work arrays of the point warp's search for the cells of a ring that may take a point, and of the
// extrapolation beyond the grid.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "jx/base/scratch.h"
#include "warp/cells/cell_map.h"
#include "warp/rings/border_sums.h"
#include "warp/rings/pending_by_x.h"
#include "warp/rings/ring_bounds.h"

namespace kojx::warp {

/// The work arrays of the point warp's search for the cells of a ring that may take a point: for each generation and
/// side of the rings' vectors, the ring that each entry was last made for; the points left to move; and room for a
/// ring's runs.
struct RingSearch {
  /// A grid of this many columns or more has no tables of its column moments (RunVectorBound). The tables take two
  /// doubles a column for each power of two up to the columns, and two for each of the first seven for the columns'
  /// sums, all of them written: 25 MB at 65,535 columns, somewhat more than the rest of a run's scratch there.
  static constexpr int64_t kMostTabled = 65536;

  /// For `count` points and rings of sides up to `length` entries (Rings::length) and up to `cells` cells, on a grid
  /// of `columns` columns.
  [[nodiscard]] bool Allocate(int64_t count, int64_t length, int64_t cells, int64_t columns) {
    if (!made.Allocate(2 * 4, length) || !pending.Allocate(std::max<int64_t>(count, 1)) ||
        !pending_x.Allocate(std::max<int64_t>(count, 1)) || !pending_row.Allocate(std::max<int64_t>(count, 1)) ||
        !by_x.Allocate(std::max<int64_t>(count, 1)) || !x_by_x.Allocate(std::max<int64_t>(count, 1)) ||
        !run_room.Allocate(4, cells + 1) || !corner_room.Allocate(2 * 2 * 2, length) ||
        !corners_made.Allocate(2 * 2, length) || !x_made.Allocate(2 * 2, length) || !every_by_x.Allocate(count) ||
        !row_nodes.Allocate(2 * 2 * 2, length)) {
      return false;
    }
    corners_made.Fill(-1);
    x_made.Fill(-1);
    // The tables only narrow the bounds that the rings' plans take: without room for them, the plans take the whole
    // ring's, which keep the same cells for the same points.
    table_length = 0;
    table_levels = 0;
    table_sum_levels = 0;
    if (columns >= 1 && columns < kMostTabled) {
      const int levels = int(std::bit_width(uint64_t(columns + 1)));
      const int sum_levels = std::min(levels, kSumLevels);
      if (moment_tables.Allocate(2 * (levels + sum_levels), columns + 1)) {
        table_length = columns + 1;
        table_levels = levels;
        table_sum_levels = sum_levels;
      }
    }
    made.Fill(-1);
    side_length = length;
    most_runs = cells + 1;
    return true;
  }
  int* Made(int generation, int side) { return made.data() + (generation * 4 + side) * side_length; }
  /// Room for the vectors of the top and bottom sides (`bottom` 0 or 1) of the rings of either parity, by entry, x and
  /// y (`component` 0 or 1), with the ring that each entry was last made for.
  double* Corners(int parity, int bottom, int component) {
    return corner_room.data() + ((parity * 2 + bottom) * 2 + component) * side_length;
  }
  int* CornersMade(int parity, int bottom) { return corners_made.data() + (parity * 2 + bottom) * side_length; }
  /// The same for the entries whose x alone was made, or both components.
  int* XMade(int parity, int bottom) { return x_made.data() + (parity * 2 + bottom) * side_length; }
  CellRun* Runs(int side) { return run_room.data() + side * most_runs; }

  AlignedBuffer<int> made;
  /// The points left to move, for the rings whose every cell is walked, and the positions of the nodes of such a
  /// ring's cells: of its top and bottom rows (rooms 0 to 3), by column from the ring's first, and of its left and
  /// right columns (rooms 4 to 7), by row from its first below the top row; in each pair, a room for the rings of
  /// either parity, so that a ring finds the nodes that the ring before made for its own row or column.
  PendingByX every_by_x;
  AlignedBuffer<CellCorner> row_nodes;
  CellCorner* RowNodes(int room) { return row_nodes.data() + room * side_length; }
  /// The points left to move as last gathered, by row of buckets and then by x, with their x and their rows.
  AlignedBuffer<int> pending;
  AlignedBuffer<double> pending_x;
  AlignedBuffer<int> pending_row;
  /// The same points by x alone, and their x.
  AlignedBuffer<int> by_x;
  AlignedBuffer<double> x_by_x;
  AlignedBuffer<CellRun> run_room;
  AlignedBuffer<double> corner_room;
  AlignedBuffer<int> corners_made;
  AlignedBuffer<int> x_made;
  int64_t side_length = 0, most_runs = 0;
  /// The greatest and then the least, over each run of 2^e entries, of the prefix sums P of the column moments of the
  /// grid's x components (VectorBounds::Bounds::down), which the rings' plans bound their cells' x by:
  /// [greatest or least][e], each `table_length` entries, where `tabled`; after them the same of the prefix sums Q of
  /// the columns' plain sums of those components, which bound the means of the windows, for runs of up to
  /// 2^kSumLevels - 1 entries, where `summed`.
  AlignedBuffer<double> moment_tables;
  static constexpr int kSumLevels = 7;
  int64_t table_length = 0;
  int table_levels = 0, table_sum_levels = 0;
  bool tabled = false, summed = false;
  const double* SumTable(int least, int e) const {
    return moment_tables.data() + (int64_t{2} * table_levels + int64_t{least} * table_sum_levels + e) * table_length;
  }
  double* SumTable(int least, int e) {
    return moment_tables.data() + (int64_t{2} * table_levels + int64_t{least} * table_sum_levels + e) * table_length;
  }
  /// Whether the sums' tables hold runs of `entries` entries.
  bool SumsHold(int64_t entries) const { return summed && entries < (int64_t{1} << table_sum_levels); }
  /// The greatest (or with `least`, the least) of Q[first] to Q[last], a run that SumsHold.
  double SumExtreme(bool least, int64_t first, int64_t last) const {
    const int e = int(std::bit_width(uint64_t(last - first + 1))) - 1;
    const double* const level = SumTable(least, e);
    const double a = level[first], b = level[last - (int64_t{1} << e) + 1];
    return least ? std::min(a, b) : std::max(a, b);
  }
  const double* Table(int least, int e) const {
    return moment_tables.data() + (int64_t{least} * table_levels + e) * table_length;
  }
  double* Table(int least, int e) { return moment_tables.data() + (int64_t{least} * table_levels + e) * table_length; }
  /// The greatest (or with `least`, the least) of P[first] to P[last].
  double Extreme(bool least, int64_t first, int64_t last) const {
    const int e = int(std::bit_width(uint64_t(last - first + 1))) - 1;
    const double* const level = Table(least, e);
    const double a = level[first], b = level[last - (int64_t{1} << e) + 1];
    return least ? std::min(a, b) : std::max(a, b);
  }
};

/// The work arrays of the extrapolation beyond the grid. A grid without nodes needs none.
struct Extrapolation {
  [[nodiscard]] bool Allocate(int64_t width, int64_t height) {
    if (width < 1 || height < 1) return true;
    const int64_t lines = std::max(width, height) + 1;
    return sums.Allocate(width, height) && rings.Allocate(width, height) && line_sums.Allocate(lines) &&
           highs.Allocate(lines) && lows.Allocate(lines);
  }

  BorderSums sums;
  Rings rings;
  /// For the bounds on the rings' vectors (VectorBounds): prefix sums along the lines of one axis, and two queues.
  AlignedBuffer<double> line_sums;
  AlignedBuffer<int64_t> highs, lows;
};

}  // namespace kojx::warp
