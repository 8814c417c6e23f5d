// What the walks over every cell of a ring carry from ring to ring: the points left counted in bins of x, the tests
// that rest where they pay too seldom, and the runs of nodes that a ring made along its rows and columns.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "jx/base/scratch.h"
#include "warp/rings/ring_bounds.h"

namespace kojx::warp {

/// The points left to move when a ring's walk began, counted in bins of x over a band, so that a cell whose band of x
/// lies in empty bins is known at once to have none of them in it, where a search of the points by x would cost it more
/// than the rest of its test: as beyond a field of few rows, whose rings are long, with the points strewn over every
/// scale, so that most cells lie between them. A point beyond the band counts in its first or last bin; one that is
/// not finite lies in no bucket, and no cell takes it. A point moved since the count stays counted. Points strewn over
/// every scale keep the rings of a grid of a few rows going out to the last, each ring's cost growing with the grid's
/// length: 2820 x 5 nodes, points of either sign up to 1e10, vectors of about 300 or a source factor of 1e16 on vectors
/// of 3e-14, about 1.7 s.
class PendingBins {
 public:
  /// Room for up to `most` bins. Where it cannot be had, nothing is counted, and every band may hold a point.
  void Allocate(int64_t most) { static_cast<void>(starts_.Allocate(std::max<int64_t>(most, 1) + 1)); }
  /// Counts the points not `done` in as many bins as the room holds, from `low` to `high`, both finite and apart.
  void Count(double low, double high, int count, const double* x, const unsigned char* done) {
    bins_ = int64_t(starts_.size()) - 1;
    low_ = low, high_ = high, scale_ = double(bins_) / (high - low);
    if (bins_ < 1 || !(high > low) || !std::isfinite(high - low) || !(scale_ > 0) || !std::isfinite(scale_)) {
      bins_ = 0;
      return;
    }
    int* const starts = starts_.data();
    std::fill_n(starts, bins_ + 1, 0);
    for (int n = 0; n < count; ++n) {
      if (!done[n] && !std::isnan(x[n])) ++starts[BinOf(x[n]) + 1];
    }
    for (int64_t b = 0; b < bins_; ++b) starts[b + 1] += starts[b];
  }
  /// Whether the bins were counted over a band that holds the one from `low` to `high`.
  bool Covers(double low, double high) const { return bins_ > 0 && low >= low_ && high <= high_; }
  /// True where no point counted lies from `low` to `high`; false where one may, or nothing was counted.
  bool NoneIn(double low, double high) const {
    if (bins_ < 1 || !(low <= high)) return false;
    return starts_[size_t(BinOf(high) + 1)] == starts_[size_t(BinOf(low))];
  }

 private:
  /// The bin of x, which never falls as x rises.
  int64_t BinOf(double x) const {
    if (!(x > low_)) return 0;
    if (!(x < high_)) return bins_ - 1;
    return std::min<int64_t>(bins_ - 1, int64_t((x - low_) * scale_));
  }

  AlignedBuffer<int> starts_;
  int64_t bins_ = 0;
  double low_ = 0, high_ = 0, scale_ = 0;
};

/// A test of the rings' walk that rests where it pays too seldom: after a ring whose test did not pay, the next 1, 2,
/// 4 and up to 64 rings go without it, and a ring whose test pays brings that back to 1.
struct RingBackOff {
  int resting = 0, next = 1;

  /// Whether this ring goes without the test, counting it off the rings that rest.
  bool Rests() {
    if (resting == 0) return false;
    --resting;
    return true;
  }
  /// After a ring that asked the test, by whether it paid.
  void Judge(bool paid) {
    if (paid) {
      next = 1;
    } else {
      resting = next;
      next = std::min(2 * next, 64);
    }
  }
};

/// For the top and bottom rows of cells (or the left and right columns) and a parity of the rings, the ring whose walk
/// last made positions of the nodes of its own row of them, and the runs of columns that it made, in order, which the
/// next ring's row reads again; -1 for none. Past the room for runs, the rest of the row is made again.
struct MadeRow {
  static constexpr int kMostRuns = 160;
  int ring = -1, count = 0;
  CellRun runs[kMostRuns];

  /// Calls `between(first, after)` for each stretch of [begin, end) that none of the first `made` runs from `next` on
  /// covers, in order, moving `next` past the runs that end before each stretch.
  template <class Between>
  void ForEachStretchNotMade(int made, int& next, int begin, int end, const Between& between) const {
    int at = begin;
    while (at < end) {
      while (next < made && runs[next].last < at) ++next;
      if (next < made && runs[next].first <= at) {
        at = std::min(runs[next].last + 1, end);
        continue;
      }
      const int after = next < made ? std::min(runs[next].first, end) : end;
      between(at, after);
      at = after;
    }
  }
};

/// What the walks over every cell of a ring carry from ring to ring.
struct RingWalkMemory {
  /// The points left, counted in bins of x over twice the rings' band, and when to ask them.
  PendingBins pending_bins;
  RingBackOff bins_back_off;
  /// The rings whose every cell is walked look first whether a cell's equations place a point left in its band of x,
  /// which costs about what a visit to uncrowded buckets that finds none does, and a seventh of one that searches a
  /// crowded bucket by its bands: where that passed over fewer than half the cells of a ring, as where the points left
  /// lie among the cells, the next rings, 1, 2, 4 and up to 64 of them, are walked without.
  RingBackOff check_back_off;
  /// So too the runs of cells that share one plane passed over at once: where they held fewer than half the cells that
  /// they looked at, the next 1, 2, 4 and up to 64 rings do not look for them.
  RingBackOff skip_back_off;
  /// And the runs of cells that the test of reach passes over, where the cells are walked without their own test.
  RingBackOff chunk_back_off;
  /// The nodes made by the top and bottom rows of cells (visit_row), by row and parity of the ring.
  MadeRow rows_made[2][2];
  /// The same for the left and right columns of cells, by the rows of the ring's own column that their blocks made.
  MadeRow columns_made_before[2][2];
};

}  // namespace kojx::warp
