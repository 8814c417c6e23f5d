// The points left to move in a tree of boxes, for the cells that may take a point anywhere along a line.
#pragma once

#include <algorithm>
#include <cstdint>

#include "jx/base/scratch.h"
#include "warp/cells/open_cell.h"

namespace kojx::warp {

/// The points left to move, finite, in a tree of boxes over runs of them, for the cells whose corners are not all
/// finite and which may take a point anywhere along a line through their first corner (OpenCell): such a line can
/// cross the whole field at any slope, which no ordering by x or by y follows, but it meets only the boxes of the tree
/// that it crosses. The points are ordered along a curve that fills the plane, so that each run of kLeaf of them lies
/// close together, and each node's box bounds the runs under it; the tree costs about 56 bytes a point while it is
/// made and 24 after. Points found done after the tree was made stay in it, left to the caller, until they are a
/// quarter of those it holds, and then the leaves close up (Follow): a line across a part of the field whose points
/// have moved then costs little, and the closing up, as the points left shrink by a quarter each time, costs about
/// four passes over the points in all.
class LineTree {
 public:
  /// Whether the tree holds the points, and whether there was no room for it.
  bool Made() const { return filed_ >= 0; }
  bool Refused() const { return refused_; }
  void Reset();
  /// Files the points of `x` and `y` that are finite and not `done`, of which `left` are left to move in all; false,
  /// and Refused, where there is no room.
  bool Make(int count, const double* x, const double* y, const unsigned char* done, int64_t left);
  /// Leaves out the points found `done` once they are a quarter of those it holds, as `left`, the points left to move
  /// in all, tells: every point moved since the tree was made or last closed up was one of them.
  void Follow(const unsigned char* done, int64_t left) {
    if (4 * (left_ - left) >= live_ && left_ > left) CloseUp(done, left);
  }

  /// Calls `visit(index)` for each point that the tree holds, done or not, whose leaf's box meets the box from (low_x,
  /// low_y) to (high_x, high_y) and which lies on the line of `open` (OnLine), in no particular order: every point on
  /// the line within that box that is not done, and some beyond it.
  template <class Visit>
  void ForEachOnLine(const OpenCell& open, double low_x, double high_x, double low_y, double high_y,
                     const Visit& visit);

 private:
  /// The most points of a leaf: a line meets few points of the leaves that it crosses, and those of a leaf are
  /// tested a few at a time from memory in order, where each box is a step of the walk of its own.
  static constexpr int kLeaf = 64;
  static_assert(kLeaf % 4 == 0 && kLeaf <= 255, "a leaf's points are tested in fours and counted in a byte");

  /// Leaves out the points `done`, each leaf's others closing up in their order, and bounds the nodes anew.
  void CloseUp(const unsigned char* done, int64_t left);
  /// The boxes of the leaves from their points, and of the nodes above from theirs.
  void Bound();

  /// The points by leaf, and the index of each: leaf k's from entry k kLeaf, as many as its count. The entries of a
  /// leaf beyond its points, which the tests of a few at a time may read, are not numbers, or points left out as it
  /// closed up.
  AlignedBuffer<double> x_, y_;
  AlignedBuffer<int> index_;
  AlignedBuffer<unsigned char> counts_;
  /// The boxes of the nodes, four numbers each (least x, greatest x, least y, greatest y), the root at node 1 and the
  /// children of node n at 2 n and 2 n + 1; leaf k is node leaves_ + k, and a leaf beyond the points has an empty box.
  AlignedBuffer<double> boxes_;
  /// The nodes of a level that meet a line, and of the next level.
  AlignedBuffer<int64_t> levels_;
  /// Whether a leaf's points may hold one on a line, four points at a time where the processor can.
  bool (*any_on_line_)(const double* xs, const double* ys, int count, CellCorner p00, CellCorner e) = nullptr;
  int filed_ = -1;
  int64_t leaves_ = 0;
  /// The points filed that were left to move when the tree was made or last closed up, and the points left in all.
  int64_t live_ = 0, left_ = 0;
  bool refused_ = false;
};

template <class Visit>
void LineTree::ForEachOnLine(const OpenCell& open, double low_x, double high_x, double low_y, double high_y,
                             const Visit& visit) {
  if (filed_ < 1) return;
  // Whether a box may hold a point of the line, as OpenCell::LineMeets answers it but from two of its corners: c0 =
  // e.x (y - P00's) - e.y (x - P00's) grows with y where e.x > 0 and with x where e.y < 0, each step of it one rounded
  // operation, so that over the box its values that are numbers lie at or above its value at the corner where it is
  // least, and at or below that at the corner where it is greatest, each bound holding alone: where an offset or a
  // product overflows at one of those corners (an infinity less an infinity, or 0 times one), that corner bounds
  // nothing, but the other still does.
  const CellCorner p00 = open.p00, e = open.e;
  const bool by_high_y = e.x > 0, by_low_x = e.y > 0;
  const auto meets = [&](const double* box) {
    if (box[0] > high_x || box[1] < low_x || box[2] > high_y || box[3] < low_y) return false;
    const double most = e.x * ((by_high_y ? box[3] : box[2]) - p00.y) - e.y * ((by_low_x ? box[0] : box[1]) - p00.x);
    const double least = e.x * ((by_high_y ? box[2] : box[3]) - p00.y) - e.y * ((by_low_x ? box[1] : box[0]) - p00.x);
    return !(least > kCellZero || most < -kCellZero);
  };
  // The walk goes down a level at a time, so that the boxes of a level, which lie in order in memory, are read
  // together rather than each after the one before it.
  int64_t* level = levels_.data();
  int64_t* next = level + leaves_;
  int64_t count = 0;
  level[count] = 1;
  count += meets(boxes_.data() + 4);
  for (int64_t nodes = 1; nodes < leaves_ && count > 0; nodes *= 2) {
    int64_t next_count = 0;
    for (int64_t n = 0; n < count; ++n) {
      for (const int64_t child : {2 * level[n], 2 * level[n] + 1}) {
        next[next_count] = child;
        next_count += meets(boxes_.data() + 4 * child);
      }
    }
    std::swap(level, next);
    count = next_count;
  }
  // The leaves, each one's points asked of memory a few leaves ahead. A leaf's points are first all tested at once, a
  // few at a time, as none of them is usually on the line, in the very steps of OpenCell::OnLine; a leaf's entries
  // beyond its points hold numbers that meet no line, or points already left out.
  constexpr int kAhead = 8;
  const auto ask = [&](int64_t node) {
    const int64_t first = (node - leaves_) * kLeaf;
    for (int line = 0; line < kLeaf * int(sizeof(double)); line += 64) {
      __builtin_prefetch(reinterpret_cast<const char*>(x_.data() + first) + line);
      __builtin_prefetch(reinterpret_cast<const char*>(y_.data() + first) + line);
    }
  };
  for (int64_t n = 0; n < std::min<int64_t>(count, kAhead); ++n) ask(level[n]);
  for (int64_t n = 0; n < count; ++n) {
    if (n + kAhead < count) ask(level[n + kAhead]);
    const int64_t leaf = level[n] - leaves_;
    const double* const xs = x_.data() + leaf * kLeaf;
    const double* const ys = y_.data() + leaf * kLeaf;
    const int filed = counts_[size_t(leaf)];
    if (!any_on_line_(xs, ys, filed, p00, e)) continue;
    for (int k = 0; k < filed; ++k) {
      if (open.OnLine(xs[k], ys[k])) visit(index_[size_t(leaf * kLeaf + k)]);
    }
  }
}

}  // namespace kojx::warp
