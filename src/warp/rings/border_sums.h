// The prefix sums along the grid's borders from which the vectors beyond the grid are fitted, and the planes that
// they give.
#pragma once

#include <algorithm>
#include <cstdint>

#include "jx/base/scratch.h"

namespace kojx::warp {

/// A line of `count` nodes (i0 + n di, j0 + n dj), and the first entry of its border's segment in the sums.
struct NodeLine {
  int i0, j0, di, dj, count;
  int64_t offset;
};

/// A fitted plane's terms: its value at node (i, j) is a + p i + q j, summed in that order.
struct PlaneTerms {
  double a, p, q;
};

/// The nodes `first` to `last` of a side of ring `ring` (-1 for none) whose windows all hold the whole band along the
/// side, and so share one plane, as UpdateExtrapolatedVectors makes them: the component c (0 for x, 1 for y) of entry t
/// is a + p (origin + t) + d along a row of nodes, and a + p (origin + t) along a column, each summed in that order.
struct SharedStretch {
  int ring = -1;
  int64_t first = 0, last = -1, origin = 0;
  bool along_rows = true;
  double a[2] = {}, p[2] = {}, d[2] = {};

  bool Holds(int64_t t) const { return t >= first && t <= last; }
  double At(int c, int64_t t) const {
    // The node's distance from the window's first column, or row: a whole number far below 2^53.
    const double from_first = double(origin + t);
    return along_rows ? a[c] + p[c] * from_first + d[c] : a[c] + p[c] * from_first;
  }
};

/// The planes of x and of y (where `with_y`) fitted to a window of a border's band, from the band's sums at
/// `version`, with the window's lines across the border from `first_across` to `last_across`.
struct KeptPlanes {
  int64_t version = 0, first_across = 0, last_across = 0;
  PlaneTerms x = {}, y = {};
  bool with_y = false;
};

/// The six prefix sums along the borders, of vx, i vx, j vx, vy, i vy and j vy over the nodes taken in. Each has four
/// segments: the top border's W entries, the bottom's W, the left's H, the right's H. Entry b of a segment sums the
/// nodes of its band whose place along the border is at most b.
struct BorderSums {
  static constexpr int kCount = 6;

  /// False when there is no memory for the sums. The kept planes are left out where there is none for them.
  [[nodiscard]] bool Allocate(int64_t width, int64_t height) {
    length = 2 * (width + height);
    border_width = width;
    if (!block.Allocate(kCount, length)) return false;
    for (int n = 0; n < kCount; ++n) sums[n] = block.data() + n * length;
    if (!kept.Allocate(2, length)) kept.Reset();
    return true;
  }
  double* At(int n, int64_t entry) { return sums[n] + entry; }

  /// Sets every sum to 0.
  void Clear() {
    std::fill(block.begin(), block.end(), 0.0);
    for (int64_t& version : versions) version = ++changes;
  }
  /// The planes kept for the windows along the border whose segment starts at entry `offset` that reach its first end,
  /// by their last entry (`first_end`), or that reach its last end, by their first (KeptFor); null where there was no
  /// memory for them.
  KeptPlanes* KeptBy(int64_t offset, bool first_end) const {
    if (kept.size() == 0) return nullptr;
    return kept.data() + (first_end ? offset : length + offset);
  }
  /// Says that the sums of the border whose segment starts at entry `offset` have changed.
  void Changed(int64_t offset) { versions[BorderAt(offset)] = ++changes; }
  /// Changes whenever the sums of the border whose segment starts at entry `offset` do.
  int64_t VersionOf(int64_t offset) const { return versions[BorderAt(offset)]; }

  /// The planes kept for the window from `first` to `last` along the border whose segment starts at entry `offset`
  /// and holds `whole` entries, where the window reaches just one end of it: every ring from the one that first fits
  /// it, each further out, fits that window again while the band's sums stay as they are. Null for any other window,
  /// or where there was no memory for them.
  KeptPlanes* KeptFor(int64_t offset, int64_t first, int64_t last, int64_t whole) const {
    if (kept.size() == 0 || (first == 0) == (last == whole - 1)) return nullptr;
    return kept.data() + (first == 0 ? offset + last : length + offset + first);
  }

  AlignedBuffer<double> block;
  double* sums[kCount] = {};
  int64_t length = 0;

 private:
  int BorderAt(int64_t offset) const {
    return offset == 0 ? 0 : offset == border_width ? 1 : offset == 2 * border_width ? 2 : 3;
  }

  int64_t border_width = 0;
  int64_t versions[4] = {};
  int64_t changes = 0;
  // Filled as the rings ask for them, by fits that leave the sums as they are.
  mutable AlignedBuffer<KeptPlanes> kept;
};

/// The plane that UpdateExtrapolatedVectors fits to a node of a ring's top or bottom side whose window is the whole
/// band of that border's `offset` in the sums, `width` columns and `height` rows, of component `base` (0 for x, 3 for
/// y): where the band holds every row and the node lies within twice the ring's number of columns of both ends.
PlaneTerms WholeBandPlane(const BorderSums& sums, int64_t offset, int64_t width, int64_t height, int base);

}  // namespace kojx::warp
