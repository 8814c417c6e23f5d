// The points left to move by x, for the rings whose every cell is walked.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "jx/base/scratch.h"
#include "warp/cells/cell_map.h"

namespace kojx::warp {

/// The points left to move by x, for the rings whose every cell is walked: whether one may lie in a cell's band of x.
/// Points moved since they were listed stay listed until the searches have passed over as many of them as half the
/// list, and then it closes up between rings, so that a band that many cells search costs them little once its points
/// have moved. The list is also cut into blocks of kBlock points by x, each kept ordered by y once a band holds more
/// than a few points, so that a cell finds those of its band that lie near it in y without going through the rest:
/// beyond a long field of few rows whose points are strewn over every scale, a cell's band of x holds about a hundred
/// points far above or below it. The list takes 24 bytes a point.
class PendingByX {
 public:
  [[nodiscard]] bool Allocate(int64_t count) {
    const int64_t room = std::max<int64_t>(count, 1);
    return index_.Allocate(room) && x_.Allocate(room) && block_index_.Allocate(room) && block_y_.Allocate(room);
  }
  bool Listed() const { return listed_ >= 0; }
  /// Lists the points of `x` and `y` not `done`, by x.
  void List(int count, const double* x, const double* y, const unsigned char* done) {
    y_ = y;
    listed_ = 0;
    for (int n = 0; n < count; ++n) {
      if (!done[n]) index_[size_t(listed_++)] = n;
    }
    std::sort(index_.data(), index_.data() + listed_, [x](int a, int b) { return x[a] != x[b] ? x[a] < x[b] : a < b; });
    least_y_ = INFINITY, most_y_ = -INFINITY;
    for (int n = 0; n < listed_; ++n) {
      const int q = index_[size_t(n)];
      x_[size_t(n)] = x[q];
      least_y_ = std::min(least_y_, y[q]), most_y_ = std::max(most_y_, y[q]);
    }
    passed_ = 0;
    blocks_ordered_ = false;
  }
  /// Narrows the searches until the next call to the points listed from `low` to `high` in x, which bound all of
  /// theirs; false where none of them is left to move. Closes up the list first where it is due.
  bool Narrow(double low, double high, const unsigned char* done) {
    if (2 * passed_ >= listed_ && passed_ > 0) CloseUp(done);
    const double* const first = x_.data();
    begin_ = int(std::lower_bound(first, first + listed_, low) - first);
    end_ = int(std::upper_bound(first + begin_, first + listed_, high) - first);
    for (int n = begin_; n < end_; ++n) {
      if (!done[index_[size_t(n)]]) return true;
    }
    return false;
  }
  /// The least and greatest x listed within the searches' narrowing, done or not; false where none is.
  bool NarrowedSpan(double& low, double& high) const {
    if (begin_ >= end_) return false;
    low = x_[size_t(begin_)], high = x_[size_t(end_ - 1)];
    return true;
  }
  /// False where no point listed within the searches' narrowing lies from `low` to `high` in x, done or not.
  bool Meets(double low, double high) const {
    return begin_ < end_ && low <= x_[size_t(end_ - 1)] && high >= x_[size_t(begin_)];
  }
  /// Whether a point not `done` lies from `low` to `high` in x for which `may_take(index)`; true too, without asking,
  /// where more than a few such points, or many listed ones, lie there.
  template <class MayTake>
  bool AnyIn(double low, double high, const unsigned char* done, const MayTake& may_take) {
    const double* const first = x_.data();
    const double* const from = std::lower_bound(first + begin_, first + end_, low);
    const double* const to = std::upper_bound(from, first + end_, high);
    if (to - from > 4 * kFewPoints) return true;
    int tried = 0;
    for (const double* at = from; at != to; ++at) {
      const int q = index_[size_t(at - first)];
      if (done[q]) {
        ++passed_;
        continue;
      }
      if (++tried > kFewPoints || may_take(q)) return true;
    }
    return false;
  }
  /// Whether a point not `done` lies from `low` to `high` in x and from `low_y` to `high_y` in y for which
  /// `may_take(index)`; true too, without asking, where more than a few such points lie there, or where the band of x
  /// spans more than kMostBlocks blocks. A cell takes no point beyond the box near it (NearBox), whose y it gives.
  template <class MayTake>
  bool AnyNear(double low, double high, double low_y, double high_y, const unsigned char* done,
               const MayTake& may_take) {
    if (!LeavesOut(low_y, high_y)) return AnyIn(low, high, done, may_take);
    const double* const first = x_.data();
    const int from = int(std::lower_bound(first + begin_, first + end_, low) - first);
    const int to = int(std::upper_bound(first + from, first + end_, high) - first);
    int tried = 0;
    return AnyInRows(from, to, low_y, high_y, done, [&](int q) { return ++tried > kFewPoints || may_take(q); });
  }
  /// Whether the cell of these `corners`, whose map is `map`, may take a point of `x` and `y` not `done` (AnyNear): one
  /// in its band of x, CellSlackX's about its corners (for corners in one binade where `one_binade`), and in the box
  /// near it; true where a corner or the band is not finite.
  bool CellMayTake(const CellCorner (&corners)[2][2], const CellMap& map, bool one_binade, const double* x,
                   const double* y, const unsigned char* done);
  /// Whether a block of cells whose corners, all finite, lie from `low` to `high` in x and from `low_y` to `high_y` in
  /// y may take a point not `done` of the band of x from `from` to `to`, which holds each cell's: none of its cells
  /// takes a point farther beyond its own corners' box than twice that box's size (NearBox), nor so beyond the
  /// block's box.
  bool BlockMayTake(double low, double high, double low_y, double high_y, double from, double to,
                    const unsigned char* done);
  /// Whether the band of y from `low_y` to `high_y` leaves out any point listed: not where it is not finite, nor where
  /// it holds the y of every one, as it does at a far source factor, whose cells' boxes are far larger than the
  /// points'.
  bool LeavesOut(double low_y, double high_y) const {
    return std::isfinite(low_y) && std::isfinite(high_y) && (low_y > least_y_ || high_y < most_y_);
  }
  /// Whether a point not `done` may lie from `low` to `high` in x and from `low_y` to `high_y` in y, a band that
  /// LeavesOut some point listed: false where none does, true where one does or where the band of x spans more than
  /// kMostBlocks blocks.
  bool AnyInBox(double low, double high, double low_y, double high_y, const unsigned char* done) {
    const double* const first = x_.data();
    const int from = int(std::lower_bound(first + begin_, first + end_, low) - first);
    const int to = int(std::upper_bound(first + from, first + end_, high) - first);
    return AnyInRows(from, to, low_y, high_y, done, [](int) { return true; });
  }

 private:
  static constexpr int kFewPoints = 8;
  /// The points of a block, and the most blocks that a search looks through.
  static constexpr int kBlock = 32, kMostBlocks = 64;

  /// Whether `ends(index)` for a point not `done` listed from entry `from` to `to` - 1 whose y lies from `low_y` to
  /// `high_y`; true too where those entries span more than kMostBlocks whole blocks.
  template <class Ends>
  bool AnyInRows(int from, int to, double low_y, double high_y, const unsigned char* done, const Ends& ends) {
    const auto ends_at = [&](int q) {
      if (done[q]) {
        ++passed_;
        return false;
      }
      return y_[q] >= low_y && y_[q] <= high_y && ends(q);
    };
    const auto ends_in_run = [&](int run_from, int run_to) {
      for (int n = run_from; n < run_to; ++n) {
        if (ends_at(index_[size_t(n)])) return true;
      }
      return false;
    };
    // The blocks wholly within the entries, and the runs of them before and after the blocks.
    const int first_block = (from + kBlock - 1) / kBlock, end_block = to / kBlock;
    if (first_block >= end_block) return ends_in_run(from, to);
    if (end_block - first_block > kMostBlocks) return true;
    if (!blocks_ordered_) OrderBlocks();
    if (ends_in_run(from, first_block * kBlock) || ends_in_run(end_block * kBlock, to)) return true;
    for (int block = first_block; block < end_block; ++block) {
      const double* const block_first = block_y_.data() + int64_t{block} * kBlock;
      const double* const block_last = block_first + kBlock;
      for (const double* at = std::lower_bound(block_first, block_last, low_y); at != block_last && *at <= high_y;
           ++at) {
        if (ends_at(block_index_[size_t(at - block_y_.data())])) return true;
      }
    }
    return false;
  }

  void CloseUp(const unsigned char* done) {
    int kept = 0;
    for (int n = 0; n < listed_; ++n) {
      if (done[index_[size_t(n)]]) continue;
      x_[size_t(kept)] = x_[size_t(n)];
      index_[size_t(kept++)] = index_[size_t(n)];
    }
    listed_ = kept;
    passed_ = 0;
    blocks_ordered_ = false;
  }
  /// Orders the points of each whole block of the list by y.
  void OrderBlocks() {
    int* const order = block_index_.data();
    const double* const y = y_;
    for (int begin = 0; begin + kBlock <= listed_; begin += kBlock) {
      std::copy_n(index_.data() + begin, kBlock, order + begin);
      std::sort(order + begin, order + begin + kBlock,
                [y](int a, int b) { return y[a] != y[b] ? y[a] < y[b] : a < b; });
      for (int n = begin; n < begin + kBlock; ++n) block_y_[size_t(n)] = y[order[n]];
    }
    blocks_ordered_ = true;
  }

  AlignedBuffer<int> index_;
  AlignedBuffer<double> x_;
  /// Each whole block's points ordered by y, and their y.
  AlignedBuffer<int> block_index_;
  AlignedBuffer<double> block_y_;
  const double* y_ = nullptr;
  /// The least and greatest y listed, done or not.
  double least_y_ = INFINITY, most_y_ = -INFINITY;
  int listed_ = -1, begin_ = 0, end_ = 0;
  int64_t passed_ = 0;
  bool blocks_ordered_ = false;
};

}  // namespace kojx::warp
