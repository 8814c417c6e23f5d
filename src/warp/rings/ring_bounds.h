// The vectors of the last two rings beyond the grid, what bounds them before they are made and the box of their
// nodes, and the runs of a ring's cells that may take a point.
#pragma once

#include <cmath>
#include <cstdint>

#include "jx/base/scratch.h"

namespace kojx::warp {

/// The vectors of the last two rings: [x or y][generation][side], each side as long as any ring's. The top and bottom
/// sides of ring k hold node columns -k on, the left and right sides node rows -k on.
struct Rings {
  enum Side { kTop, kBottom, kLeft, kRight };

  [[nodiscard]] bool Allocate(int64_t width, int64_t height) {
    length = 3 * (width + height);
    if (!block.Allocate(2 * 2 * 4, length)) return false;
    for (int n = 0; n < 2 * 2 * 4; ++n) sides[n / 8][n / 4 % 2][n % 4] = block.data() + n * length;
    return true;
  }

  AlignedBuffer<double> block;
  double* sides[2][2][4] = {};
  int64_t length = 0;
};

/// A box of source-state positions; not `finite` where a vector or a setting is not, and then it bounds nothing.
struct RingBounds {
  bool finite = false;
  double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
};

/// What bounds the vectors of the rings beyond the grid before they are made, from the grid's own vectors: of their x
/// components, of their y components, and of either. Each component of a ring's vectors is fitted to that component of
/// the grid's alone.
struct VectorBounds {
  static constexpr int kLevels = 32;
  enum Component { kX, kY, kEither };
  struct Bounds {
    /// The largest magnitude; infinite where a vector is not finite.
    double largest = INFINITY;
    /// [e] bounds the magnitude of the mean, over any 2^e or more consecutive columns, of each column's sum of
    /// (j - (h - 1) / 2) v over all its rows (h rows, nodes (i, j)): so the slope along j of any plane fitted to whole
    /// columns. `across` is the same with rows and columns exchanged.
    double down[kLevels] = {}, across[kLevels] = {};
    /// How far a difference of two of the prefix sums of those columns' sums, as computed, lies from the true one.
    double allowance = INFINITY;
  };
  Bounds of[3];

  double Largest() const { return of[kEither].largest; }
};

/// A run of a ring's cells along one of its sides, from `first` to `last`: columns of cells along its top and bottom
/// rows, rows of cells down its left and right columns.
struct CellRun {
  int first, last;
};

/// The cells of a ring that may take a point left to move: every cell, or the runs of each side, in order, merged;
/// the top and bottom runs hold columns, the left and right ones the rows between.
struct RingCells {
  bool every = true;
  CellRun* runs[4] = {};
  int counts[4] = {};

  bool None() const { return !every && !counts[0] && !counts[1] && !counts[2] && !counts[3]; }
};

}  // namespace kojx::warp
