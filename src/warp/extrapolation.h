// The one walk over the grid that both the image and the points take: the grid's cells, then rings of cells beyond
// it with fitted vectors, then one plane fitted to the whole grid for what is left.
//
// A visitor (GridVisitor) says what a cell and the final pass write, and lowers the remaining count for each item.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "jx/warp/vector_warp.h"
#include "warp/cell_points.h"

namespace kojx::warp {

/// The least-squares planes vx = cx + ax i + bx j and vy = cy + ay i + by j over the whole grid, and the map that
/// displaces the grid by them with a factor f, from grid coordinates to positions.
struct FittedMap {
  double ax, bx, cx, ay, by, cy;
  double f, offset_x, offset_y, spacing_x, spacing_y;

  /// From the sums over all n * m nodes. Along a side of one node the planes are constant.
  static FittedMap Fit(const double (&s)[6], int64_t n, int64_t m) {
    const int64_t nn = n * n, mm = m * m;
    const auto planes = [&](double s0, double s1, double s2, double& a, double& b, double& c) {
      a = n > 1 ? ((s0 * n - s0 - s1 - s1) * -6 / n / m) / double(nn - 1) : 0.0;
      b = m > 1 ? ((s0 * m - s0 - s2 - s2) * -6 / n / m) / double(mm - 1) : 0.0;
      c = ((s0 * ((m - 5) + m * 7 * n + n) + ((-s1 - s2) - s1 * m - s2 * n) * 6) / m / n) / (m + 1) / (n + 1);
    };
    FittedMap map = {};
    planes(s[0], s[1], s[2], map.ax, map.bx, map.cx);
    planes(s[3], s[4], s[5], map.ay, map.by, map.cy);
    return map;
  }

  /// From the border sums after the last ring, when the top border's band holds every row, so that the end of its
  /// segment sums the whole grid; displacing the grid by factor f.
  static FittedMap OverGrid(const BorderSums& sums, int64_t width, int64_t height, double f, double offset_x,
                            double offset_y, double spacing_x, double spacing_y) {
    double s[BorderSums::kCount];
    for (int n = 0; n < BorderSums::kCount; ++n) s[n] = sums.sums[n][width - 1];
    FittedMap map = Fit(s, width, height);
    map.f = f;
    map.offset_x = offset_x;
    map.offset_y = offset_y;
    map.spacing_x = spacing_x;
    map.spacing_y = spacing_y;
    return map;
  }

  double XX() const { return f * ax + spacing_x; }
  double XY() const { return f * bx; }
  double YX() const { return f * ay; }
  double YY() const { return f * by + spacing_y; }
  double X0() const { return f * cx + offset_x; }
  double Y0() const { return f * cy + offset_y; }

  /// Exactly 0 when the map cannot be inverted; NaN does not count.
  double Determinant() const { return XX() * YY() - XY() * YX(); }

  /// The grid coordinates of position (x, y), for a determinant that is not 0.
  void GridAt(double x, double y, double& gx, double& gy) const {
    const double e = 1 / Determinant();
    gx = YY() * e * x - XY() * e * y + (XY() * Y0() - YY() * X0()) * e;
    gy = -YX() * e * x + XX() * e * y + (YX() * X0() - XX() * Y0()) * e;
  }
  /// The fitted vector at grid coordinates (gx, gy).
  double VectorX(double gx, double gy) const { return ax * gx + cx + bx * gy; }
  double VectorY(double gx, double gy) const { return ay * gx + cy + by * gy; }
};

/// `cell(i, j, vectors)` writes what lies in cell (i, j), which may lie beyond the grid; `finish(map)` writes what is
/// left, by the plane fitted to the whole grid.
template <class CellFunction, class FinishFunction>
struct GridVisitor {
  CellFunction cell;
  FinishFunction finish;

  void Cell(int i, int j, const CellVectors& vectors) { cell(i, j, vectors); }
  void Finish(const FittedMap& map) { finish(map); }
};

/// A GridVisitor whose cells write only what lies near them: `reaches(min_x, max_x, min_y, max_y)` says whether a
/// cell whose source-state corners all lie in that box of positions could write anything. A ring of cells of which
/// none could is not visited, and costs only its vectors. The cells move the points of `grid` not `done`; with
/// `search`, a ring makes the vectors of, and visits, only the cells that may take one of them.
template <class CellFunction, class FinishFunction, class ReachFunction>
struct NearVisitor {
  CellFunction cell;
  FinishFunction finish;
  ReachFunction reaches;
  CUniformGrid& grid;
  const unsigned char* done;
  RingSearch* search;

  void Cell(int i, int j, const CellVectors& vectors) { cell(i, j, vectors); }
  void Finish(const FittedMap& map) { finish(map); }
  bool Reaches(double min_x, double max_x, double min_y, double max_y) const {
    return reaches(min_x, max_x, min_y, max_y);
  }
};

/// The points left to move when a ring's walk began, counted in bins of x over a band, so that a cell whose band of x
/// lies in empty bins is known at once to have none of them in it, where a search of the points by x would cost it more
/// than the rest of its test: as beyond a field of few rows, whose rings are long, with the points strewn over every
/// scale, so that most cells lie between them. A point beyond the band counts in its first or last bin; one that is
/// not finite lies in no bucket, and no cell takes it. A point moved since the count stays counted.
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

/// Where a node of the rings beyond the grid lies and where its vector is kept: on which side of which of the two
/// rings of a cell (`outer` for the farther, ring k), at which entry.
struct RingNode {
  bool outer;
  int side, entry;
};

/// The box of the source-state positions of the nodes of a ring whose vectors are made, made as a cell makes its
/// corners; not `finite` once one of them is not.
struct NodeBox {
  double min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
  bool finite = true;
};

/// The places at rest of the nodes of a side of ring k, which share a row (`along_rows`) or a column: the row's y or
/// the column's x is `fixed`, and entry t lies at offset + (t - k) spacing along it.
struct SidePlaces {
  bool along_rows;
  double fixed, offset, spacing;
};

/// A visitor whose cells write only what lies near them (NearVisitor).
template <class Visitor>
concept ReachingVisitor = requires(const Visitor& near) {
  near.Reaches(0.0, 0.0, 0.0, 0.0);
};

/// The rings' tests of reach, for a visitor whose cells write only what lies near them; for any other, every ring
/// reaches.
template <class Visitor>
struct ReachTest {
  const koJXVectorWarp& warp;
  const Visitor& visitor;
  const VectorBounds& vector_bounds;
  /// A box that holds every node of the grid and of its rings; the count left when it was last found in reach.
  const RingBounds& bounds;
  int64_t checked_at = -1;
  /// The ring last found out of reach, and the last found in reach, with the count left when it was.
  int reach_known = 0, out_of_reach = 0;
  int64_t reach_known_at = -1;

  /// False once no ring can reach what is left, `remaining`; the rest of the rings then do nothing.
  bool AnyRingMay(int64_t remaining) {
    if (bounds.finite && remaining != checked_at) {
      checked_at = remaining;
      if (!visitor.Reaches(bounds.min_x, bounds.max_x, bounds.min_y, bounds.max_y)) return false;
    }
    return true;
  }
  /// Whether a cell of ring k could write anything, before its vectors are made: by a box that holds every node of
  /// rings k - 1 and k, from a bound on their vectors, and so every box that the cells of ring k or the ring's own
  /// test (BoxesReach) can take. A box that holds another reaches whatever that one reaches, and what is done stays
  /// done, so a ring found out of reach stays so; the last ring found in reach is kept too.
  bool MayReach(int ring, int64_t remaining) {
    if constexpr (ReachingVisitor<Visitor>) {
      if (ring == out_of_reach) return false;
      if (ring == reach_known && remaining == reach_known_at) return true;
      const RingBounds box = warp.BoundsOfRings(ring - 1, ring, vector_bounds);
      if (box.finite && !visitor.Reaches(box.min_x, box.max_x, box.min_y, box.max_y)) {
        out_of_reach = ring;
        return false;
      }
      reach_known = ring;
      reach_known_at = remaining;
    }
    return true;
  }
  /// Whether a cell whose corners lie in the two boxes of nodes could write anything; a box that is not finite proves
  /// nothing.
  bool BoxesReach(const NodeBox& one, const NodeBox& other) const {
    if constexpr (ReachingVisitor<Visitor>) {
      return !(one.finite && other.finite) ||
             visitor.Reaches(std::min(one.min_x, other.min_x), std::max(one.max_x, other.max_x),
                             std::min(one.min_y, other.min_y), std::max(one.max_y, other.max_y));
    }
    return true;
  }
};

/// The box of a ring cell's corners in the source state, as the cell makes them, and the band of x from `low` to
/// `high` beyond which it takes no point, CellSlackX's about the box.
struct CellBand {
  double min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY, low, high;
  CellCorner corners[2][2];

  /// Narrows the band of a cell to the one that its own terms give (BandOfX), which its corners' distance from 0
  /// does not widen; false where the two do not meet, and the cell takes no point.
  bool Narrow() {
    const CellMap map(corners);
    double own_low, own_high;
    if (BandOfX(map.p00, map.e, map.f, map.g, own_low, own_high) && std::isfinite(own_low) && std::isfinite(own_high)) {
      low = std::max(low, own_low), high = std::min(high, own_high);
    }
    return low <= high;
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

/// The vectors of two rings at a time beyond the grid, in two generations that the rings take in turn (the sides of
/// `sides`), with what is known of each: which ring it holds whole or in part, the box of the nodes made for it, and
/// the stretches of its sides whose nodes share one plane. Ring 0 is the grid's border.
struct RingStore {
  const koJXVectorWarp& warp;
  const int w, h;
  const int64_t width, height;
  BorderSums& sums;
  double* (&sides)[2][2][4];
  // For each generation, the ring of which it holds every vector (-1 for none), and the box of the nodes made for the
  // ring that it holds; each entry's own ring is in the search's records.
  int whole[2] = {0, -1};
  NodeBox made_box[2];
  // For each generation, the ring of which it holds only the vectors made for some cells (-1 for none); and whether
  // the last such ring was then made whole all the same, for a test of reach that the nodes made for its cells did not
  // pass: on such a field the next ring most likely needs to be whole too, and is made so at once.
  int part_made[2] = {-1, -1};
  bool whole_at_once = false;
  // For each generation and side, the stretch of the ring that it holds whole whose nodes share one plane and whose
  // box their ends gave: its vectors are worked out where they are read, as UpdateExtrapolatedVectors makes them, and
  // not kept. At a far source factor nearly every cell of it passes over every point left at once, which its ends
  // show, and then most of them are never read.
  SharedStretch shared[2][4];
  /// Component c of the vector of entry t of a side of the ring in generation g.
  [[gnu::always_inline]] double VectorAt(int c, int g, int side, int64_t t) const {
    const SharedStretch& stretch = shared[g][side];
    if (stretch.ring >= 0 && stretch.ring == whole[g] && stretch.Holds(t)) return stretch.At(c, t);
    return sides[c][g][side][t];
  }

  /// The four sides of ring k, each a line of its border's nodes and k more at each end.
  NodeLine SideOf(int k, int side) const {
    switch (side) {
      case Rings::kTop:
        return {-k, -k, 1, 0, w, 0};
      case Rings::kBottom:
        return {-k, h - 1 + k, 1, 0, w, width};
      case Rings::kLeft:
        return {-k, -k, 0, 1, h, 2 * width};
      default:
        return {w - 1 + k, -k, 0, 1, h, 2 * width + height};
    }
  }
  /// The number of cells of ring k: its top and bottom rows, and the rows between.
  int64_t CellsOfRing(int k) const {
    return 2 * (int64_t{w} + 2 * int64_t{k} - 1) + 2 * std::max<int64_t>(0, h + 2 * int64_t{k} - 3);
  }
  /// Where the vector of node (u, v), a corner of a cell between rings k - 1 and k, is kept.
  RingNode NodeAt(int k, int u, int v) const {
    if (v == -k) return {true, Rings::kTop, u + k};
    if (v == h - 1 + k) return {true, Rings::kBottom, u + k};
    if (u == -k) return {true, Rings::kLeft, v + k};
    if (u == w - 1 + k) return {true, Rings::kRight, v + k};
    if (v == 1 - k) return {false, Rings::kTop, u + k - 1};
    if (v == h + k - 2) return {false, Rings::kBottom, u + k - 1};
    if (u == 1 - k) return {false, Rings::kLeft, v + k - 1};
    return {false, Rings::kRight, v + k - 1};
  }

  /// Takes entry t of a side of ring k, of vector (vx, vy), into `box`.
  void Take(NodeBox& box, int k, int side, int64_t t, double vx, double vy) const {
    const int64_t u = side == Rings::kLeft ? -k : side == Rings::kRight ? w - 1 + k : t - k;
    const int64_t v = side == Rings::kTop ? -k : side == Rings::kBottom ? h - 1 + k : t - k;
    const double x = warp.m_dfGridOffsetX + double(u) * warp.m_dfGridSpacingX + warp.m_dfSourceWarpFactor * vx;
    const double y = warp.m_dfGridOffsetY + double(v) * warp.m_dfGridSpacingY + warp.m_dfSourceWarpFactor * vy;
    box.finite = box.finite && std::isfinite(x) && std::isfinite(y);
    box.min_x = std::min(box.min_x, x), box.max_x = std::max(box.max_x, x);
    box.min_y = std::min(box.min_y, y), box.max_y = std::max(box.max_y, y);
  }
  /// Where the nodes of a side of ring k lie at rest.
  SidePlaces PlacesOf(int k, int side) const {
    const bool along_rows = side == Rings::kTop || side == Rings::kBottom;
    const int64_t line = side == Rings::kTop      ? -k
                         : side == Rings::kBottom ? h - 1 + k
                         : side == Rings::kLeft   ? -k
                                                  : w - 1 + k;
    if (along_rows)
      return {true, warp.m_dfGridOffsetY + double(line) * warp.m_dfGridSpacingY, warp.m_dfGridOffsetX,
              warp.m_dfGridSpacingX};
    return {false, warp.m_dfGridOffsetX + double(line) * warp.m_dfGridSpacingX, warp.m_dfGridOffsetY,
            warp.m_dfGridSpacingY};
  }
  /// What Take does, for the entries from `begin` to `end` - 1 of a side at once: x - x is 0 just where x is finite.
  void TakeRun(NodeBox& box, int k, int side, int64_t begin, int64_t end, const double* vx, const double* vy) const {
    const SidePlaces places = PlacesOf(k, side);
    const bool along_rows = places.along_rows;
    const double fixed = places.fixed, offset = places.offset, spacing = places.spacing, f = warp.m_dfSourceWarpFactor;
    double min_x = box.min_x, max_x = box.max_x, min_y = box.min_y, max_y = box.max_y, odd = 0;
    // Two nodes at a time, each position made as below: the least and greatest of the positions that are numbers do
    // not depend on the order they are taken in, but for the sign of a 0. Where one of them is 0, the nodes are taken
    // again one by one.
    if (end - begin >= 4) {
      __m128d low_x = _mm_set1_pd(min_x), high_x = _mm_set1_pd(max_x), low_y = _mm_set1_pd(min_y);
      __m128d high_y = _mm_set1_pd(max_y), odds = _mm_setzero_pd();
      const __m128d offsets = _mm_set1_pd(offset), spacings = _mm_set1_pd(spacing), factors = _mm_set1_pd(f);
      const __m128d fixeds = _mm_set1_pd(fixed), twos = _mm_set1_pd(2);
      __m128d steps = _mm_set_pd(double(begin + 1 - k), double(begin - k));
      int64_t t = begin;
      for (; t + 1 < end; t += 2) {
        const __m128d moving = _mm_add_pd(offsets, _mm_mul_pd(steps, spacings));
        const __m128d moved_x = _mm_mul_pd(factors, _mm_loadu_pd(vx + t));
        const __m128d moved_y = _mm_mul_pd(factors, _mm_loadu_pd(vy + t));
        const __m128d x = _mm_add_pd(along_rows ? moving : fixeds, moved_x);
        const __m128d y = _mm_add_pd(along_rows ? fixeds : moving, moved_y);
        odds = _mm_add_pd(odds, _mm_add_pd(_mm_sub_pd(x, x), _mm_sub_pd(y, y)));
        low_x = _mm_min_pd(x, low_x), high_x = _mm_max_pd(x, high_x);
        low_y = _mm_min_pd(y, low_y), high_y = _mm_max_pd(y, high_y);
        steps = _mm_add_pd(steps, twos);
      }
      const auto lanes = [](__m128d pair, auto pick) {
        return pick(_mm_cvtsd_f64(pair), _mm_cvtsd_f64(_mm_unpackhi_pd(pair, pair)));
      };
      const auto least = [](double a, double b) { return std::min(a, b); };
      const auto most = [](double a, double b) { return std::max(a, b); };
      double run_min_x = lanes(low_x, least), run_max_x = lanes(high_x, most);
      double run_min_y = lanes(low_y, least), run_max_y = lanes(high_y, most);
      double run_odd = lanes(odds, [](double a, double b) { return a + b; });
      for (; t < end; ++t) {
        const double moving = offset + double(t - k) * spacing;
        const double x = along_rows ? moving + f * vx[t] : fixed + f * vx[t];
        const double y = along_rows ? fixed + f * vy[t] : moving + f * vy[t];
        run_odd += (x - x) + (y - y);
        run_min_x = std::min(run_min_x, x), run_max_x = std::max(run_max_x, x);
        run_min_y = std::min(run_min_y, y), run_max_y = std::max(run_max_y, y);
      }
      if (run_min_x != 0 && run_max_x != 0 && run_min_y != 0 && run_max_y != 0) {
        box.finite = box.finite && run_odd == 0;
        box.min_x = run_min_x, box.max_x = run_max_x, box.min_y = run_min_y, box.max_y = run_max_y;
        return;
      }
    }
    for (int64_t t = begin; t < end; ++t) {
      const double moving = offset + double(t - k) * spacing;
      const double x = along_rows ? moving + f * vx[t] : fixed + f * vx[t];
      const double y = along_rows ? fixed + f * vy[t] : moving + f * vy[t];
      odd += (x - x) + (y - y);
      min_x = std::min(min_x, x), max_x = std::max(max_x, x);
      min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    }
    box.finite = box.finite && odd == 0;
    box.min_x = min_x, box.max_x = max_x, box.min_y = min_y, box.max_y = max_y;
  }
  /// The same for the entries from `begin` to `last` of a side whose windows all hold the whole band, so that they
  /// share one plane (UpdateExtrapolatedVectors) and each term of their positions, o + u s and the source factor times
  /// the vector, moves one way along them. Where both terms of x, or of y, move the same way, so does their sum; where
  /// one of them keeps a sign and lies so far beyond the other everywhere (as at a far source factor) that each sum
  /// rounds to it, the sum moves as it does. The least and greatest positions are then those at the two ends, and the
  /// box is the one that taking each node makes, which the test of reach needs exactly.
  ///
  /// Otherwise, as where the vectors cross 0 within the stretch: each rounded step of a term (a product, a sum) moves
  /// with what it rounds, so each term moves one way, and a node's sum rounds to no less than the two terms' least
  /// values added and rounded, and to no more than their greatest. Where the ends' own sums are those two, they are the
  /// box's least and greatest, as taking each node finds them; a sum of 0, whose sign the order of taking would pick,
  /// is left to that. False, leaving the box, where neither holds, and the nodes are to be taken one by one; `vector(c,
  /// t)` gives component c of entry t.
  template <class Vector>
  bool TakePlaneRun(NodeBox& box, int k, int side, int64_t begin, int64_t last, const Vector& vector) const {
    const SidePlaces places = PlacesOf(k, side);
    const bool along_rows = places.along_rows;
    const double fixed = places.fixed, offset = places.offset, spacing = places.spacing, f = warp.m_dfSourceWarpFactor;
    // The terms of x and of y at entry t.
    const auto terms = [&](int64_t t, double(&x)[2], double(&y)[2]) {
      const double moving = offset + double(t - k) * spacing;
      x[0] = along_rows ? moving : fixed, x[1] = f * vector(0, t);
      y[0] = along_rows ? fixed : moving, y[1] = f * vector(1, t);
    };
    // Whether one component's sum of terms moves one way between the ends, which are finite: true and its least and
    // greatest where it does. A term below 2^-56 of a finite one of its own sign, where it is not 0, is less than half
    // a unit of the last place of anything of that one's binade or the one below.
    const auto ends = [](const double(&at_begin)[2], const double(&at_last)[2], double& low, double& high) {
      for (const double term : {at_begin[0], at_begin[1], at_last[0], at_last[1]}) {
        if (!std::isfinite(term)) return false;
      }
      const double moves[2] = {at_last[0] - at_begin[0], at_last[1] - at_begin[1]};
      const auto dwarfs = [&](int big) {
        const double least = std::min(std::abs(at_begin[big]), std::abs(at_last[big]));
        const double other = std::max(std::abs(at_begin[1 - big]), std::abs(at_last[1 - big]));
        return (at_begin[big] > 0) == (at_last[big] > 0) && least > 0 && other < least * 0x1p-56;
      };
      if (!((moves[0] >= 0 && moves[1] >= 0) || (moves[0] <= 0 && moves[1] <= 0) || dwarfs(0) || dwarfs(1))) {
        return false;
      }
      const double sums[2] = {at_begin[0] + at_begin[1], at_last[0] + at_last[1]};
      low = std::min(sums[0], sums[1]), high = std::max(sums[0], sums[1]);
      return std::isfinite(low) && std::isfinite(high);
    };
    // The same where the ends' sums are the least and greatest that the terms' ranges allow.
    const auto bounded = [](const double(&at_begin)[2], const double(&at_last)[2], double& low, double& high) {
      for (const double term : {at_begin[0], at_begin[1], at_last[0], at_last[1]}) {
        if (!std::isfinite(term)) return false;
      }
      const double least = std::min(at_begin[0], at_last[0]) + std::min(at_begin[1], at_last[1]);
      const double most = std::max(at_begin[0], at_last[0]) + std::max(at_begin[1], at_last[1]);
      const double sums[2] = {at_begin[0] + at_begin[1], at_last[0] + at_last[1]};
      low = std::min(sums[0], sums[1]), high = std::max(sums[0], sums[1]);
      return low == least && high == most && std::isfinite(low) && std::isfinite(high) && low != 0 && high != 0;
    };
    double x_begin[2], y_begin[2], x_last[2], y_last[2], min_x, max_x, min_y, max_y;
    terms(begin, x_begin, y_begin);
    terms(last, x_last, y_last);
    if (!(ends(x_begin, x_last, min_x, max_x) && ends(y_begin, y_last, min_y, max_y)) &&
        !(bounded(x_begin, x_last, min_x, max_x) && bounded(y_begin, y_last, min_y, max_y))) {
      return false;
    }
    box.min_x = std::min(box.min_x, min_x), box.max_x = std::max(box.max_x, max_x);
    box.min_y = std::min(box.min_y, min_y), box.max_y = std::max(box.max_y, max_y);
    return true;
  }
  /// Calls `visit(x, y)` for each cell of ring k in `cells`, in the order of the walk.
  template <class Visit>
  void EachCell(int k, const RingCells& cells, const Visit& visit) const {
    for (int n = 0; n < cells.counts[Rings::kTop]; ++n) {
      for (int x = cells.runs[Rings::kTop][n].first; x <= cells.runs[Rings::kTop][n].last; ++x) visit(x, -k);
    }
    const CellRun* const left = cells.runs[Rings::kLeft];
    const CellRun* const right = cells.runs[Rings::kRight];
    int l = 0, r = 0;
    int left_y = l < cells.counts[Rings::kLeft] ? left[0].first : INT_MAX;
    int right_y = r < cells.counts[Rings::kRight] ? right[0].first : INT_MAX;
    while (left_y != INT_MAX || right_y != INT_MAX) {
      const int y = std::min(left_y, right_y);
      if (left_y == y) {
        visit(-k, y);
        if (left_y++ == left[l].last) left_y = ++l < cells.counts[Rings::kLeft] ? left[l].first : INT_MAX;
      }
      if (right_y == y) {
        visit(w + k - 2, y);
        if (right_y++ == right[r].last) right_y = ++r < cells.counts[Rings::kRight] ? right[r].first : INT_MAX;
      }
    }
    for (int n = 0; n < cells.counts[Rings::kBottom]; ++n) {
      for (int x = cells.runs[Rings::kBottom][n].first; x <= cells.runs[Rings::kBottom][n].last; ++x) {
        visit(x, h + k - 2);
      }
    }
  }
  /// The vectors of the corners of cell (x, y) of ring k, whose own nodes are in generation `generation`.
  CellVectors VectorsOf(int k, int generation, int x, int y) const {
    CellVectors vectors;
    for (const int a : {0, 1}) {
      for (const int b : {0, 1}) {
        const RingNode node = NodeAt(k, x + a, y + b);
        const int g = node.outer ? generation : 1 - generation;
        vectors.x[a][b] = VectorAt(0, g, node.side, node.entry);
        vectors.y[a][b] = VectorAt(1, g, node.side, node.entry);
      }
    }
    return vectors;
  }
  /// The band of cell (x, y) of ring k, whose own nodes are in generation `generation`; false where the band bounds
  /// nothing, a corner or it not being finite.
  bool BandOf(int k, int generation, int x, int y, CellBand& band) const {
    bool finite = true;
    for (const int a : {0, 1}) {
      for (const int b : {0, 1}) {
        const RingNode node = NodeAt(k, x + a, y + b);
        const int g = node.outer ? generation : 1 - generation;
        const double cx = warp.m_dfGridOffsetX + (x + a) * warp.m_dfGridSpacingX +
                          warp.m_dfSourceWarpFactor * VectorAt(0, g, node.side, node.entry);
        const double cy = warp.m_dfGridOffsetY + (y + b) * warp.m_dfGridSpacingY +
                          warp.m_dfSourceWarpFactor * VectorAt(1, g, node.side, node.entry);
        band.corners[a][b] = {cx, cy};
        finite = finite && std::isfinite(cx) && std::isfinite(cy);
        band.min_x = std::min(band.min_x, cx), band.max_x = std::max(band.max_x, cx);
        band.min_y = std::min(band.min_y, cy), band.max_y = std::max(band.max_y, cy);
      }
    }
    const double slack = CellSlackX(band.max_x - band.min_x, std::max(std::abs(band.min_x), std::abs(band.max_x)));
    band.low = band.min_x - slack, band.high = band.max_x + slack;
    return finite && std::isfinite(band.low) && std::isfinite(band.high);
  }
  /// Makes every vector of ring k, in generation g, and the box of its nodes.
  void MakeRing(int k, int g) {
    if (whole[g] == k) return;
    if (part_made[g] == k) whole_at_once = true;
    made_box[g] = NodeBox();
    for (int side = 0; side < 4; ++side) {
      shared[g][side] = SharedStretch();
      const NodeLine line = SideOf(k, side);
      const int64_t entries = line.count + 2 * int64_t{k};
      // The entries whose windows hold the whole band along the side: node u - k, or row v - k, within 2k of both ends.
      const int64_t along = side == Rings::kTop || side == Rings::kBottom ? w : h;
      const int64_t first = std::max<int64_t>(0, along - 1 - k), last = std::min<int64_t>(entries - 1, 3 * int64_t{k});
      double* const vx = sides[0][g][side];
      double* const vy = sides[1][g][side];
      if (last - first < 2) {
        warp.UpdateExtrapolatedVectors(k, line, sums, vx, vy, 0, entries);
        TakeRun(made_box[g], k, side, 0, entries, vx, vy);
        continue;
      }
      warp.UpdateExtrapolatedVectors(k, line, sums, vx, vy, 0, first);
      warp.UpdateExtrapolatedVectors(k, line, sums, vx, vy, last + 1, entries);
      const SharedStretch stretch = warp.SharedStretchOf(k, line, sums, first, last, true);
      TakeRun(made_box[g], k, side, 0, first, vx, vy);
      if (TakePlaneRun(made_box[g], k, side, first, last, [&](int c, int64_t t) { return stretch.At(c, t); })) {
        shared[g][side] = stretch;
      } else {
        for (int64_t t = first; t <= last; ++t) vx[t] = stretch.At(0, t), vy[t] = stretch.At(1, t);
        TakeRun(made_box[g], k, side, first, last + 1, vx, vy);
      }
      TakeRun(made_box[g], k, side, last + 1, entries, vx, vy);
    }
    whole[g] = k;
  }
};

/// The cells of each ring that may take a point left to move (RingCells), planned before the ring's vectors are made,
/// from a bound on them (VectorBounds) and the points left, which it gathers in `search` as they are closed up.
struct RingPlanner {
  const RingStore& store;
  RingSearch* search;
  const CUniformGrid* points;
  const unsigned char* done;
  const VectorBounds& vector_bounds;
  // The points gathered in `search`, and the count left when they last were.
  int gathered = 0;
  int64_t gathered_at = -1;

  /// The cells of ring k that may take a point left to move, in the order of the walk: the top row from the left, the
  /// rows between (each its left cell, then its right), the bottom row. A cell takes a point only from the buckets
  /// under its box, widened by 0.01, and only of an x within the map's x over its parameters' square: between its
  /// corners' least and greatest x, widened by 1.02 times their spread and for the rounding
  /// (TransformPointsInQuadrilateral). From a bound on the vectors of rings k - 1 and k, before they are made, so are
  /// those of each row and column of the ring's cells: a cell whose box can meet no row of buckets that holds such a
  /// point, or whose x can take none of them, is not one. Where nothing bounds the vectors, or more points are left
  /// than a sixteenth of the ring's cells, which then mostly are, every cell may.
  RingCells Plan(int k, int64_t remaining) {
    RingCells cells;
    if (!search || 16 * remaining > store.CellsOfRing(k)) return cells;
    const int w = store.w, h = store.h;
    const BorderSums& sums = store.sums;
    const koJXVectorWarp& warp = store.warp;
    const double reach_x = warp.RingReach(k - 1, k, vector_bounds, VectorBounds::kX);
    const double reach_y = warp.RingReach(k - 1, k, vector_bounds, VectorBounds::kY);
    const double ox = warp.m_dfGridOffsetX, oy = warp.m_dfGridOffsetY, sx = warp.m_dfGridSpacingX,
                 sy = warp.m_dfGridSpacingY;
    if (!(std::isfinite(reach_x) && std::isfinite(reach_y) && std::isfinite(ox) && std::isfinite(oy) &&
          std::isfinite(sx) && std::isfinite(sy) && sx != 0 && sy != 0)) {
      return cells;
    }
    Gather(remaining);
    const CUniformGrid& grid = *points;
    const double* const py = grid.m_pdfY;
    const double* const pending_x = search->pending_x.data();
    const int* const pending_row = search->pending_row.data();
    const int* const by_x = search->by_x.data();
    const double* const x_by_x = search->x_by_x.data();
    cells.every = false;
    // How far beyond the places at rest of a column of nodes, or a row, a cell's x may take a point, or its box
    // reach in y: the vectors, the spread of 1.02 times the corners', 0.01 in y, and beyond the rounding. That of the
    // corners, whose terms add up to some magnitude, and of the visit's band of x from them (CellSlackX) comes to
    // under 4 epsilon times that magnitude where it lies well within the doubles, and 8 are taken; beyond, the
    // visit's band allows 1e-8 times it.
    const double eps = std::numeric_limits<double>::epsilon();
    const auto rounding_of = [eps](double magnitude) {
      return magnitude < 1e299 ? 8 * eps * magnitude : 1e-8 * magnitude;
    };
    const double columns = double(w) + k + 1, rows = double(h) + k + 1;
    const double across = reach_x + 0.03 * (std::abs(sx) + 2 * reach_x) + 4e-6 +
                          rounding_of(std::abs(ox) + columns * std::abs(sx) + 10 * reach_x);
    const double down = reach_y + 0.01 + rounding_of(std::abs(oy) + rows * std::abs(sy) + reach_y) + 1e-300;
    // The cells c from `first` to `last` whose places at rest, from o + min(c s, (c + 1) s) - margin to
    // o + max(c s, (c + 1) s) + margin, meet the span from `low` to `high`, with a cell more at each end for the
    // rounding of the quotients; all of them where a quotient is not a number.
    const auto meeting = [](double low, double high, double o, double s, double margin, int first, int last,
                            CellRun& run) {
      const double a = (low - o - margin) / s, b = (high - o + margin) / s;
      const double from = std::floor(std::min(a, b)) - 2, to = std::ceil(std::max(a, b)) + 1;
      if (std::isnan(a) || std::isnan(b) || !(from <= to)) {
        run = {first, last};
        return true;
      }
      const double begin = std::max(from, double(first)), end = std::min(to, double(last));
      if (begin > end) return false;
      run = {int(begin), int(end)};
      return true;
    };
    const auto merge = [](CellRun* runs, int count) {
      std::sort(runs, runs + count, [](const CellRun& a, const CellRun& b) { return a.first < b.first; });
      int merged = 0;
      for (int n = 0; n < count; ++n) {
        if (merged > 0 && runs[n].first <= runs[merged - 1].last + 1) {
          runs[merged - 1].last = std::max(runs[merged - 1].last, runs[n].last);
        } else {
          runs[merged++] = runs[n];
        }
      }
      return merged;
    };
    // Once both rings lie beyond every row of the grid, a node of their top or bottom side that lies within twice
    // its ring's number of columns of both ends of the grid takes the plane fitted to the whole band, a + p u + q j
    // at node (u, j), which moves along the side in proportion to u. So the x of the four corners of a cell c of
    // such nodes is, but for their rounding, B + S c plus one of four offsets, and a point's x lies in the cell's
    // band of x, as the visit below works it out from its corners, only for the c of one short run. Where the
    // corners are bounded well within the doubles, and so are finite, as the visit needs them to be to test the
    // band, the row's cells from `first_cell` to `last_cell` are narrowed to the runs of the points left to move.
    const auto narrow_to_plane = [&](int side, CellRun* runs, int count) {
      const int64_t ring = k, first_cell = std::max<int64_t>(1 - ring, w + 1 - 2 * ring);
      const int64_t last_cell = std::min<int64_t>(w + ring - 3, 2 * ring - 3);
      if (ring < std::max(h, 2) || first_cell > last_cell || count < 1) return count;
      const int64_t offset = side == Rings::kTop ? 0 : int64_t{w};
      const PlaneTerms plane_x = WholeBandPlane(sums, offset, w, h, 0);
      const PlaneTerms plane_y = WholeBandPlane(sums, offset, w, h, 3);
      const double f = warp.m_dfSourceWarpFactor;
      const double outer = side == Rings::kTop ? -double(ring) : double(h - 1 + ring);
      const double inner = side == Rings::kTop ? 1 - double(ring) : double(h - 2 + ring);
      const double columns_out = std::max(std::abs(double(first_cell)), std::abs(double(last_cell + 1)));
      const double rows_out = std::max(std::abs(outer), std::abs(inner));
      // A bound on the magnitudes that a corner's position adds up, of one component.
      const auto magnitude = [&](const PlaneTerms& plane, double o, double s) {
        return std::abs(o) + columns_out * std::abs(s) +
               std::abs(f) * (std::abs(plane.a) + std::abs(plane.p) * columns_out + std::abs(plane.q) * rows_out);
      };
      const double magnitude_x = magnitude(plane_x, ox, sx), magnitude_y = magnitude(plane_y, oy, sy);
      if (!(magnitude_x <= 1e300 && magnitude_y <= 1e300)) return count;
      // A corner's x, o + u s + f ((a + p u) + q j), lies within `rounding` of its value in exact arithmetic; the
      // model's own terms, as computed here, within `model` of theirs.
      const double rounding = 8 * eps * magnitude_x * (1 + 1e-6) + 1e-300;
      const double model = 16 * eps * magnitude_x * (1 + 1e-6) + 16 * eps * (std::abs(ox) + std::abs(sx)) + 1e-300;
      const double base = ox + f * plane_x.a, slope = sx + f * plane_x.p, rise = f * plane_x.q;
      const double shifts[] = {rise * outer, rise * inner, slope + rise * outer, slope + rise * inner};
      const double low_shift = std::min({shifts[0], shifts[1], shifts[2], shifts[3]});
      const double high_shift = std::max({shifts[0], shifts[1], shifts[2], shifts[3]});
      // The visit's slack for the band of x, bounded over the cells, and the rounding of the band's ends.
      const double spread = (high_shift - low_shift) + 2 * (rounding + model);
      const double largest = std::abs(base) + std::abs(slope) * columns_out + std::abs(low_shift) +
                             std::abs(high_shift) + rounding + model;
      const double slack = CellSlackX(spread, largest) * (1 + 1e-6);
      const double margin = (rounding + model + slack + 2 * eps * (largest + slack)) * (1 + 1e-6) + 1e-300;
      if (!(std::isfinite(margin) && std::isfinite(slope) && slope != 0)) return count;
      CellRun* const allowed = search->Runs(Rings::kLeft);  // the left and right sides are planned after these
      int allowed_count = 0;
      for (int n = 0; n < gathered; ++n) {
        const double x = x_by_x[n];
        const double a = (x - base - high_shift - margin) / slope, b = (x - base - low_shift + margin) / slope;
        const double error = 4 * eps *
                                 (std::abs(x) + std::abs(base) + std::abs(low_shift) + std::abs(high_shift) + margin) /
                                 std::abs(slope) +
                             eps * (std::abs(a) + std::abs(b));
        const double low = std::floor(std::min(a, b) - error) - 2, high = std::ceil(std::max(a, b) + error) + 2;
        if (!(std::isfinite(low) && std::isfinite(high))) {
          allowed[allowed_count++] = {int(first_cell), int(last_cell)};
          continue;
        }
        const double begin = std::max(low, double(first_cell)), end = std::min(high, double(last_cell));
        if (begin <= end) allowed[allowed_count++] = {int(begin), int(end)};
      }
      allowed_count = merge(allowed, allowed_count);
      CellRun* const kept = search->Runs(Rings::kRight);
      int kept_count = 0, next = 0;
      for (int n = 0; n < count; ++n) {
        const CellRun run = runs[n];
        if (run.first < first_cell) kept[kept_count++] = {run.first, int(std::min<int64_t>(run.last, first_cell - 1))};
        const int begin = int(std::max<int64_t>(run.first, first_cell)),
                  end = int(std::min<int64_t>(run.last, last_cell));
        if (begin <= end) {
          while (next < allowed_count && allowed[next].last < begin) ++next;
          for (int m = next; m < allowed_count && allowed[m].first <= end; ++m) {
            kept[kept_count++] = {std::max(begin, allowed[m].first), std::min(end, allowed[m].last)};
          }
        }
        if (run.last > last_cell) kept[kept_count++] = {int(std::max<int64_t>(run.first, last_cell + 1)), run.last};
      }
      std::copy_n(kept, kept_count, runs);
      return kept_count;
    };
    // Once both rings lie beyond every row of the grid, the sums that their top and bottom sides are fitted to no
    // longer change, so that the corners of a cell of those rows are now what they will be when the ring is walked:
    // such a cell but the first and last of its row stays planned only where a point left to move lies in its band
    // of x, worked out from its corners as the visit below works it out, or where a corner is not finite, which the
    // visit does not test.
    const auto keep_reaching = [&](int side, CellRun* runs, int count) {
      if (k < std::max(h, 2) || count < 1) return count;
      const int y = side == Rings::kTop ? -k : h + k - 2, bottom = side == Rings::kBottom;
      double* const outer_x = search->Corners(k % 2, bottom, 0);
      double* const outer_y = search->Corners(k % 2, bottom, 1);
      double* const inner_x = search->Corners(1 - k % 2, bottom, 0);
      double* const inner_y = search->Corners(1 - k % 2, bottom, 1);
      // The corners' y are finite wherever the bound on the rings' vectors keeps them well within the doubles: the
      // test of a cell's band then needs only their x. A cell whose band holds a point left to move needs their y
      // too, to see whether its equations place any such point.
      const int outer_row = side == Rings::kTop ? y : y + 1, inner_row = side == Rings::kTop ? y + 1 : y;
      const double rows_out = std::max(std::abs(double(outer_row)), std::abs(double(inner_row)));
      const bool finite_y = std::abs(oy) + (rows_out + 1) * std::abs(sy) + 2 * reach_y <= 1e300;
      const bool crowded = grid.HasCrowdedBuckets();
      // Makes the entries from `begin` to `end` - 1 of ring `ring`'s side that are not made yet, or whose y is not,
      // where `with_y`: the inner ring's were mostly made for the plan of the ring before.
      const auto make_entries = [&](int ring, int64_t begin, int64_t end, bool with_y) {
        int* const made = search->CornersMade(ring % 2, bottom);
        int* const made_x = search->XMade(ring % 2, bottom);
        double* const to_x = search->Corners(ring % 2, bottom, 0);
        double* const to_y = search->Corners(ring % 2, bottom, 1);
        const NodeLine line = store.SideOf(ring, side);
        int64_t missing = -1;
        for (int64_t t = begin; t <= end; ++t) {
          if (t < end && (with_y ? made[t] : made_x[t]) != ring) {
            if (with_y) made[t] = ring;
            made_x[t] = ring;
            if (missing < 0) missing = t;
          } else if (missing >= 0) {
            warp.UpdateExtrapolatedVectors(ring, line, sums, to_x, with_y ? to_y : nullptr, missing, t);
            missing = -1;
          }
        }
      };
      CellRun* const kept = search->Runs(Rings::kRight);  // the right side is planned after these
      int kept_count = 0;
      const auto keep = [&](int first, int last) {
        if (kept_count > 0 && kept[kept_count - 1].last == first - 1) {
          kept[kept_count - 1].last = last;
        } else {
          kept[kept_count++] = {first, last};
        }
      };
      // The x and y of a cell's corner at column u of the outer or the inner ring, as the visit works them out.
      const auto corner_x = [&](int u, const double* vectors, int64_t entry) {
        return warp.m_dfGridOffsetX + u * warp.m_dfGridSpacingX + warp.m_dfSourceWarpFactor * vectors[entry];
      };
      const auto corner_y = [&](int row, const double* vectors, int64_t entry) {
        return warp.m_dfGridOffsetY + row * warp.m_dfGridSpacingY + warp.m_dfSourceWarpFactor * vectors[entry];
      };
      for (int n = 0; n < count; ++n) {
        const CellRun run = runs[n];
        const int first = std::max(run.first, 1 - k), last = std::min(run.last, w + k - 3);
        if (first > last) {
          keep(run.first, run.last);
          continue;
        }
        if (run.first < first) keep(run.first, first - 1);
        // The x of the cells' corners at column u, outer and inner, as the visit works them out, and whether both
        // corners are finite; each serves the cells on both sides of it.
        const auto column = [&](int u, double& outer, double& inner) {
          const int64_t entry = int64_t{u} + k;
          outer = corner_x(u, outer_x, entry);
          inner = corner_x(u, inner_x, entry - 1);
          return std::isfinite(outer) && std::isfinite(inner) &&
                 (finite_y || (std::isfinite(corner_y(outer_row, outer_y, entry)) &&
                               std::isfinite(corner_y(inner_row, inner_y, entry - 1))));
        };
        // The first point at or past the band's low end, found from the last cell's.
        int64_t nearest = 0;
        // Whether a point left to move lies from `low` to `high`, searched from `at`.
        const auto any_within = [&](double low, double high, int64_t& at) {
          int steps = 0;
          while (steps < 4 && at < gathered && x_by_x[at] < low) ++at, ++steps;
          while (steps < 4 && at > 0 && x_by_x[at - 1] >= low) --at, ++steps;
          if (steps == 4) at = std::lower_bound(x_by_x, x_by_x + gathered, low) - x_by_x;
          return at != gathered && x_by_x[at] <= high;
        };
        // Whether cell x, of corners at x and x + 1 as `column` gives them, stays planned.
        const auto stays = [&](int x, double left_outer, double left_inner, double right_outer, double right_inner,
                               bool finite) {
          const double min_x = std::min({left_outer, left_inner, right_outer, right_inner});
          const double max_x = std::max({left_outer, left_inner, right_outer, right_inner});
          const double spread = max_x - min_x;
          const double slack = CellSlackX(spread, std::max(std::abs(min_x), std::abs(max_x)));
          const double low = min_x - slack, high = max_x + slack;
          if (!(finite && std::isfinite(low) && std::isfinite(high))) return true;
          if (!any_within(low, high, nearest)) return false;
          if (!crowded) return true;
          // A band that holds more than a few points left to move keeps its cell: going through them all here would
          // cost far more than the cell's visit, whose search passes over them by their slabs, and on a grid far
          // from 0, whose bands of x are as wide as the field, it went through every such point for each cell of
          // each ring.
          constexpr int64_t kFewPoints = 8;
          if (nearest + kFewPoints < gathered && x_by_x[nearest + kFewPoints] <= high) return true;
          // Otherwise the cell is left out where its own equations, as its visit works them out from the same
          // corners, place none of the points of its band: a point far above or below a cell, which its search
          // would try where the rounding of its map's y for so far a point could reach it (a point in 200 at
          // y = -1e9 over a field of 10,000 x 3 kept about 80 cells a ring that took nothing).
          make_entries(k, int64_t{x} + k, int64_t{x} + k + 2, true);
          make_entries(k - 1, int64_t{x} + k - 1, int64_t{x} + k + 1, true);
          const int64_t entry = int64_t{x} + k;
          const CellCorner outer[2] = {{corner_x(x, outer_x, entry), corner_y(outer_row, outer_y, entry)},
                                       {corner_x(x + 1, outer_x, entry + 1), corner_y(outer_row, outer_y, entry + 1)}};
          const CellCorner inner[2] = {{corner_x(x, inner_x, entry - 1), corner_y(inner_row, inner_y, entry - 1)},
                                       {corner_x(x + 1, inner_x, entry), corner_y(inner_row, inner_y, entry)}};
          const CellCorner corners[2][2] = {{bottom ? inner[0] : outer[0], bottom ? outer[0] : inner[0]},
                                            {bottom ? inner[1] : outer[1], bottom ? outer[1] : inner[1]}};
          const CellMap map(corners);
          for (int64_t m = nearest; m < gathered && x_by_x[m] <= high; ++m) {
            if (map.Places(x_by_x[m], py[by_x[m]])) return true;
          }
          return false;
        };
        make_entries(k, int64_t{first} + k, int64_t{last} + k + 2, !finite_y);
        make_entries(k - 1, int64_t{first} + k - 1, int64_t{last} + k + 1, !finite_y);
        double left_outer, left_inner;
        bool left_finite = column(first, left_outer, left_inner);
        for (int x = first; x <= last; ++x) {
          double right_outer, right_inner;
          const bool right_finite = column(x + 1, right_outer, right_inner);
          if (stays(x, left_outer, left_inner, right_outer, right_inner, left_finite && right_finite)) keep(x, x);
          left_outer = right_outer, left_inner = right_inner, left_finite = right_finite;
        }
        if (run.last > last) keep(last + 1, run.last);
      }
      std::copy_n(kept, kept_count, runs);
      return kept_count;
    };
    for (const int side : {Rings::kTop, Rings::kBottom}) {
      CellRun* const runs = search->Runs(side);
      int count = 0;
      const int row = side == Rings::kTop ? -k : h + k - 2;
      const double y0 = oy + row * sy, y1 = oy + (row + 1) * sy;
      const double rounding = warp.RoundingOfRings(k, vector_bounds, VectorBounds::kX) + 1e-290;
      const double outer_wide = warp.RingVectorBound(k, vector_bounds, VectorBounds::kX);
      const double inner_wide = warp.RingVectorBound(k - 1, vector_bounds, VectorBounds::kX);
      const double f = warp.m_dfSourceWarpFactor;
      int first_v, last_v;
      if (grid.RowsUnder(std::min(y0, y1) - down, std::max(y0, y1) + down, first_v, last_v)) {
        const int* const from = std::lower_bound(pending_row, pending_row + gathered, first_v);
        const int* const to = std::upper_bound(from, static_cast<const int*>(pending_row + gathered), last_v);
        for (int n = int(from - pending_row); n < int(to - pending_row); ++n) {
          if (!meeting(pending_x[n], pending_x[n], ox, sx, across, -k, w + k - 2, runs[count])) continue;
          // Within the run, the cells whose corners all lie on this side of both rings, from the bound on the
          // vectors of just those nodes. The cells at the ring's corners stay as they were.
          const CellRun run = runs[count];
          const int first = std::max(run.first, 1 - k), last = std::min(run.last, w + k - 3);
          if (!search->tabled || first > last) {
            ++count;
            continue;
          }
          CellRun within = {first, last};
          // From the least and greatest that those vectors may take, where they are known: the source factor times
          // them lies from `low` to `high`, their rounding included, so that the cell's band lies within `half` plus
          // its slack of its places at rest moved by the middle of the two. Once more over the cells so found.
          // Narrows `within`, emptied where no cell of it may take the point, and is false, leaving it, where the
          // least and greatest are not known: the bound on the vectors' magnitude then narrows it as before.
          const auto narrow_signed = [&]() {
            double outer_low, outer_high, inner_low, inner_high;
            if (!(std::isfinite(rounding) &&
                  warp.RunVectorInterval(k, within.first, within.last + 1, side == Rings::kBottom, vector_bounds,
                                         *search, outer_wide, outer_low, outer_high) &&
                  warp.RunVectorInterval(k - 1, within.first, within.last + 1, side == Rings::kBottom, vector_bounds,
                                         *search, inner_wide, inner_low, inner_high))) {
              return false;
            }
            const double least = std::min(outer_low, inner_low) - rounding;
            const double most = std::max(outer_high, inner_high) + rounding;
            const double product = 2 * eps * std::abs(f) * std::max(std::abs(least), std::abs(most)) + 1e-300;
            const double low = std::min(f * least, f * most) - product, high = std::max(f * least, f * most) + product;
            const double middle = (low + high) / 2, half = (high - low) / 2 * (1 + 1e-12);
            const double farthest = std::max(std::abs(low), std::abs(high));
            const double signed_across = half + 0.03 * (std::abs(sx) + 2 * half) + 4e-6 +
                                         rounding_of(std::abs(ox) + (columns + 4) * std::abs(sx) + 12 * farthest) +
                                         4 * eps * (std::abs(pending_x[n]) + std::abs(middle));
            const double shifted = pending_x[n] - middle;
            if (!(std::isfinite(signed_across) && std::isfinite(shifted))) return false;
            if (!meeting(shifted, shifted, ox, sx, signed_across, within.first, within.last, within)) within = {1, 0};
            return true;
          };
          if (narrow_signed()) {
            if (within.first <= within.last) narrow_signed();
          } else {
            const double vectors = std::max(warp.RunVectorBound(k, first, last + 1, vector_bounds, *search, 0),
                                            warp.RunVectorBound(k - 1, first, last + 1, vector_bounds, *search, 0));
            const double narrow = warp.ReachOf(vectors, k, vector_bounds, VectorBounds::kX);
            if (narrow < reach_x) {
              const double narrow_across = narrow + 0.03 * (std::abs(sx) + 2 * narrow) + 4e-6 +
                                           rounding_of(std::abs(ox) + columns * std::abs(sx) + 10 * narrow);
              if (!meeting(pending_x[n], pending_x[n], ox, sx, narrow_across, first, last, within)) within = {1, 0};
            }
          }
          if (run.first < first) runs[count++] = {run.first, run.first};
          if (within.first <= within.last) runs[count++] = within;
          if (run.last > last) runs[count++] = {run.last, run.last};
        }
      }
      cells.runs[side] = runs;
      cells.counts[side] = keep_reaching(side, runs, narrow_to_plane(side, runs, merge(runs, count)));
    }
    for (const int side : {Rings::kLeft, Rings::kRight}) {
      CellRun* const runs = search->Runs(side);
      int count = 0;
      const int column = side == Rings::kLeft ? -k : w + k - 2;
      const double x0 = ox + column * sx, x1 = ox + (column + 1) * sx;
      const double low = std::min(x0, x1) - across, high = std::max(x0, x1) + across;
      for (int n = 0; n < gathered && 1 - k <= h + k - 3; ++n) {
        if (!(pending_x[n] >= low && pending_x[n] <= high)) continue;
        double span_low, span_high;
        grid.RowSpan(pending_row[n], span_low, span_high);
        if (meeting(span_low, span_high, oy, sy, down, 1 - k, h + k - 3, runs[count])) ++count;
      }
      cells.runs[side] = runs;
      cells.counts[side] = merge(runs, count);
    }
    return cells;
  }

  /// A cell of the plan is visited where a point gathered may lie in its band of x, which its corners now give,
  /// in a row of buckets under its box. `cell(x, y)` visits it.
  template <class Cell>
  void VisitPlanned(int k, int generation, const RingCells& plan, const Cell& cell) const {
    const CUniformGrid& grid = *points;
    const double* const pending_x = search->pending_x.data();
    const int* const pending_row = search->pending_row.data();
    const double* const x_by_x = search->x_by_x.data();
    store.EachCell(k, plan, [&](int x, int y) {
      CellBand band;
      const bool finite = store.BandOf(k, generation, x, y, band);
      const double min_y = band.min_y, max_y = band.max_y;
      int first_v, last_v;
      if (finite) {
        // The cell's own band, where the wider one holds a point gathered.
        const auto holds_one = [&] {
          const double* const nearest = std::lower_bound(x_by_x, x_by_x + gathered, band.low);
          return nearest != x_by_x + gathered && *nearest <= band.high;
        };
        if (!holds_one() || !band.Narrow() || !holds_one()) return;
        const double low = band.low, high = band.high;
        if (!grid.RowsUnder(min_y - 0.01, max_y + 0.01, first_v, last_v)) return;
        const int* at = std::lower_bound(pending_row, pending_row + gathered, first_v);
        const int* const to = std::upper_bound(at, pending_row + gathered, last_v);
        bool any = false;
        while (at != to && !any) {
          const int* const row_end = std::upper_bound(at, to, *at);
          const double* const first = pending_x + (at - pending_row);
          const double* const last = pending_x + (row_end - pending_row);
          const double* const found = std::lower_bound(first, last, low);
          any = found != last && *found <= high;
          at = row_end;
        }
        if (!any) return;
      }
      cell(x, y);
    });
  }

  /// Gathers the points left to move, once, by row of buckets and by x, and closes them up once some have moved:
  /// `remaining` is the count left.
  void Gather(int64_t remaining) {
    const CUniformGrid& grid = *points;
    const double* const px = grid.m_pdfX;
    const double* const py = grid.m_pdfY;
    int* const pending = search->pending.data();
    double* const pending_x = search->pending_x.data();
    int* const pending_row = search->pending_row.data();
    int* const by_x = search->by_x.data();
    double* const x_by_x = search->x_by_x.data();
    if (gathered_at < 0) {
      for (int n = 0; n < grid.m_iNumPoints; ++n) {
        if (!done[n]) pending[gathered++] = n;
      }
      // By row of buckets, then by x: the points stay so as they are closed up.
      std::sort(pending, pending + gathered, [&](int a, int b) {
        const int row_a = grid.RowOf(py[a]), row_b = grid.RowOf(py[b]);
        return row_a != row_b ? row_a < row_b : px[a] != px[b] ? px[a] < px[b] : a < b;
      });
      for (int n = 0; n < gathered; ++n) {
        pending_x[n] = px[pending[n]];
        pending_row[n] = grid.RowOf(py[pending[n]]);
      }
      std::copy_n(pending, gathered, by_x);
      std::sort(by_x, by_x + gathered, [&](int a, int b) { return px[a] != px[b] ? px[a] < px[b] : a < b; });
      for (int n = 0; n < gathered; ++n) x_by_x[n] = px[by_x[n]];
      gathered_at = remaining;
    } else if (gathered_at != remaining) {
      int kept = 0;
      for (int n = 0; n < gathered; ++n) {
        if (done[pending[n]]) continue;
        pending_x[kept] = pending_x[n];
        pending_row[kept] = pending_row[n];
        pending[kept++] = pending[n];
      }
      kept = 0;
      for (int n = 0; n < gathered; ++n) {
        if (done[by_x[n]]) continue;
        x_by_x[kept] = x_by_x[n];
        by_x[kept++] = by_x[n];
      }
      gathered = kept;
      gathered_at = remaining;
    }
  }
};

}  // namespace kojx::warp

template <class Visitor>
void koJXVectorWarp::WalkGrid(Visitor& visitor, kojx::warp::Extrapolation* extrapolation, int64_t& remaining,
                              double fit_factor) {
  using namespace kojx::warp;
  if (m_iGridWidth < 1 || m_iGridHeight < 1) return;
  SweepCells(visitor, 0, m_iGridHeight - 1);
  ExtendGrid(visitor, extrapolation, remaining, fit_factor);
}

template <class Visitor>
void koJXVectorWarp::SweepCells(Visitor& visitor, int first_row, int end_row) {
  using namespace kojx::warp;
  for (int j = first_row; j < end_row; ++j) {
    for (int i = 0; i + 1 < m_iGridWidth; ++i) {
      const CellVectors vectors = {{{VectorX(i, j), VectorX(i, j + 1)}, {VectorX(i + 1, j), VectorX(i + 1, j + 1)}},
                                   {{VectorY(i, j), VectorY(i, j + 1)}, {VectorY(i + 1, j), VectorY(i + 1, j + 1)}}};
      visitor.Cell(i, j, vectors);
    }
  }
}

template <class Visitor>
void koJXVectorWarp::ExtendGrid(Visitor& visitor, kojx::warp::Extrapolation* extrapolation, int64_t& remaining,
                                double fit_factor) {
  using namespace kojx::warp;
  const int64_t width = m_iGridWidth, height = m_iGridHeight;
  if (width < 1 || height < 1 || remaining <= 0 || !extrapolation) return;

  // Ring 0 is the grid's border. Each border's band of sums starts with it.
  BorderSums& sums = extrapolation->sums;
  auto& sides = extrapolation->rings.sides;
  sums.Clear();
  const int w = m_iGridWidth, h = m_iGridHeight;
  const NodeLine borders[] = {{0, 0, 1, 0, w, 0},
                              {0, h - 1, 1, 0, w, width},
                              {0, 0, 0, 1, h, 2 * width},
                              {w - 1, 0, 0, 1, h, 2 * width + height}};
  for (int side = 0; side < 4; ++side) {
    const NodeLine& line = borders[side];
    for (int n = 0; n < line.count; ++n) {
      sides[0][0][side][n] = VectorX(line.i0 + n * line.di, line.j0 + n * line.dj);
      sides[1][0][side][n] = VectorY(line.i0 + n * line.di, line.j0 + n * line.dj);
    }
    UpdateExtrapolationSums(line, sums);
  }

  const int last_ring = std::max(w - 1, h - 1);
  int generation = 0;
  constexpr bool kReaches = ReachingVisitor<Visitor>;
  [[maybe_unused]] RingBounds bounds;
  [[maybe_unused]] VectorBounds vector_bounds;
  if constexpr (kReaches) {
    vector_bounds = BoundVectors(*extrapolation);
    if (visitor.search) TableMoments(*visitor.search);
    bounds = BoundsOfRings(1, last_ring, vector_bounds);
    if (!bounds.finite) bounds = WideBoundsOfRings(last_ring, vector_bounds.Largest());
  }
  ReachTest<Visitor> reach = {*this, visitor, vector_bounds, bounds};
  RingStore store = {*this, w, h, width, height, sums, sides};
  for (int side = 0; side < 4; ++side) {
    for (int t = 0; t < borders[side].count; ++t) {
      store.Take(store.made_box[0], 0, side, t, sides[0][0][side][t], sides[1][0][side][t]);
    }
  }

  RingSearch* const search = [&]() -> RingSearch* {
    if constexpr (kReaches) return visitor.search;
    return nullptr;
  }();
  RingCells plan;
  [[maybe_unused]] RingWalkMemory memory;
  if (search) memory.pending_bins.Allocate(2 * store.CellsOfRing(last_ring));
  RingPlanner planner = [&] {
    if constexpr (kReaches) return RingPlanner{store, search, &visitor.grid, visitor.done, vector_bounds};
    return RingPlanner{store, search, nullptr, nullptr, vector_bounds};
  }();
  // Makes the vectors of ring k, in generation g, that the cells of ring `cells_ring` in `cells` take, and of the
  // corners of ring k.
  const auto make_nodes = [&](int k, int g, int cells_ring, const RingCells& cells) {
    if (store.whole[g] == k) return;
    // Where the cells are half the ring's or more, the ring is made whole: its nodes cost about what theirs do, and
    // where the nodes made for them do not reach, the ring's own test of reach needs it whole. So too where the last
    // ring made for its cells needed to be whole after all, and the cells' ring may reach.
    int64_t planned = 0;
    for (int side = 0; side < 4; ++side) {
      for (int n = 0; n < cells.counts[side]; ++n)
        planned += int64_t{cells.runs[side][n].last} - cells.runs[side][n].first + 1;
    }
    if (2 * planned >= store.CellsOfRing(cells_ring) ||
        (store.whole_at_once && reach.MayReach(cells_ring, remaining))) {
      store.MakeRing(k, g);
      return;
    }
    store.part_made[g] = k;
    // The entries still to make, as a run along each side that the cells' nodes, met in order, extend.
    int64_t begin[4] = {}, end[4] = {};
    const auto flush = [&](int side) {
      if (begin[side] == end[side]) return;
      UpdateExtrapolatedVectors(k, store.SideOf(k, side), sums, sides[0][g][side], sides[1][g][side], begin[side],
                                end[side]);
      store.TakeRun(store.made_box[g], k, side, begin[side], end[side], sides[0][g][side], sides[1][g][side]);
      begin[side] = end[side];
    };
    const auto make = [&](int side, int64_t t) {
      int* const made = search->Made(g, side);
      if (made[t] == k) return;
      made[t] = k;
      if (t != end[side]) {
        flush(side);
        begin[side] = t;
      }
      end[side] = t + 1;
    };
    store.EachCell(cells_ring, cells, [&](int x, int y) {
      for (const int a : {0, 1}) {
        for (const int b : {0, 1}) {
          const RingNode node = store.NodeAt(cells_ring, x + a, y + b);
          if (node.outer == (cells_ring == k)) make(node.side, node.entry);
        }
      }
    });
    for (const int side : {Rings::kTop, Rings::kBottom}) {
      make(side, 0);
      make(side, w + 2 * int64_t{k} - 1);
    }
    for (int side = 0; side < 4; ++side) flush(side);
  };
  int rings = last_ring;
  if constexpr (kReaches) {
    // With a source factor that is not finite, no node of a ring lies at a finite position, and a cell with a corner
    // that is not finite takes nothing: only the sums for the final plane are still to be made.
    if (!std::isfinite(m_dfSourceWarpFactor)) {
      for (int row = 1; row < h; ++row) UpdateExtrapolationSums({0, row, 1, 0, w, 0}, sums);
      rings = 0;
    }
    if (rings > 0) plan = planner.Plan(1, remaining);
  }

  for (int k = 1; k <= rings; ++k) {
    if constexpr (kReaches) {
      // Once no ring can reach what is left, the rest of the rings do nothing: only the sums for the final plane,
      // which the top border's band holds once it has every row, are still to be made.
      if (!reach.AnyRingMay(remaining)) {
        for (int row = k; row < h; ++row) UpdateExtrapolationSums({0, row, 1, 0, w, 0}, sums);
        break;
      }
    }
    generation = 1 - generation;
    if (k < h) {
      UpdateExtrapolationSums({0, k, 1, 0, w, 0}, sums);
      UpdateExtrapolationSums({0, h - 1 - k, 1, 0, w, width}, sums);
    }
    if (k < w) {
      UpdateExtrapolationSums({k, 0, 0, 1, h, 2 * width}, sums);
      UpdateExtrapolationSums({w - 1 - k, 0, 0, 1, h, 2 * width + height}, sums);
    }
    const NodeLine ring[] = {store.SideOf(k, Rings::kTop), store.SideOf(k, Rings::kBottom),
                             store.SideOf(k, Rings::kLeft), store.SideOf(k, Rings::kRight)};
    // Whether this ring's cells are visited: where a cell of it could write anything, by the box of the source-state
    // positions of both rings' nodes, which holds every cell's corners. A position that is not finite proves nothing.
    bool visits = true;
    if constexpr (kReaches) {
      store.whole[generation] = -1;
      for (SharedStretch& stretch : store.shared[generation]) stretch = SharedStretch();
      store.made_box[generation] = NodeBox();
      visits = false;
      if (plan.every) {
        // Ring k - 1 was made whole where this ring may reach (below).
        if (reach.MayReach(k, remaining)) {
          store.MakeRing(k, generation);
          visits = reach.BoxesReach(store.made_box[0], store.made_box[1]);
        }
      } else if (!plan.None()) {
        // Where the nodes made for both rings, a box within theirs, already reach, so does theirs; where the box from
        // the bound does not, theirs does not. Between, both rings are made whole: ring k - 1 was, where the nodes
        // made for it did not reach (below), and those made now hold them.
        make_nodes(k, generation, k, plan);
        if (reach.MayReach(k, remaining)) {
          visits = reach.BoxesReach(store.made_box[0], store.made_box[1]);
          if (!visits && store.whole[1 - generation] == k - 1) {
            store.MakeRing(k, generation);
            visits = reach.BoxesReach(store.made_box[0], store.made_box[1]);
          }
          // Where the ring reaches, the nodes made for the next ring's cells may well reach too.
          if (visits) store.whole_at_once = false;
        }
      }
    } else {
      for (int side = 0; side < 4; ++side) {
        UpdateExtrapolatedVectors(k, ring[side], sums, sides[0][generation][side], sides[1][generation][side], 0,
                                  ring[side].count + 2 * int64_t{k});
      }
    }

    if (visits) {
      const auto cell = [&](int x, int y) { visitor.Cell(x, y, store.VectorsOf(k, generation, x, y)); };
      if (plan.every) {
        // A cell is visited where a point left to move may lie in its band of x, and where one there may lie within
        // what its equations take for its y: on a field far from 0, or at a far source factor, most cells of most
        // rings have none, and each visit would look for one in its buckets.
        PendingByX* const by_x = [&]() -> PendingByX* {
          if constexpr (kReaches) {
            if (search && !memory.check_back_off.Rests()) {
              if (!search->every_by_x.Listed()) {
                search->every_by_x.List(visitor.grid.m_iNumPoints, visitor.grid.m_pdfX, visitor.grid.m_pdfY,
                                        visitor.done);
              }
              return &search->every_by_x;
            }
          }
          return nullptr;
        }();
        // Every cell's corners lie in the box of both rings' nodes, and so its band of x in the box's.
        bool one_binade = false, any = true, binned = false;
        if constexpr (kReaches) {
          const NodeBox& outer = store.made_box[generation];
          const NodeBox& inner = store.made_box[1 - generation];
          const double low = std::min(outer.min_x, inner.min_x), high = std::max(outer.max_x, inner.max_x);
          if (by_x && outer.finite && inner.finite && store.whole[generation] == k &&
              store.whole[1 - generation] == k - 1) {
            one_binade = InOneBinade(low, high);
            const double slack = CellSlackX(high - low, std::max(std::abs(low), std::abs(high)), one_binade);
            if (std::isfinite(low - slack) && std::isfinite(high + slack)) {
              any = by_x->Narrow(low - slack, high + slack, visitor.done);
              // The bins are counted again only once the band has passed the one they were counted over, which
              // is twice as wide as the band then, so that the rings count them a few times in all.
              const double from = low - slack, to = high + slack, width = to - from;
              if (any && !memory.pending_bins.Covers(from, to) && std::isfinite(from - width) &&
                  std::isfinite(to + width)) {
                memory.pending_bins.Count(from - width, to + width, visitor.grid.m_iNumPoints, visitor.grid.m_pdfX,
                                          visitor.done);
              }
              binned = any && memory.bins_back_off.resting == 0 && memory.pending_bins.Covers(from, to);
            } else {
              by_x->Narrow(-INFINITY, INFINITY, visitor.done);
            }
          } else if (by_x) {
            by_x->Narrow(-INFINITY, INFINITY, visitor.done);
          }
        }
        // Whether a point left to move may lie from `low` to `high` in x. Where the points are strewn over every
        // scale, the rings' band of x holds them far apart, and the bands of most cells of the long rings beyond a
        // field of few rows lie between them. Where the bins pass over few of the bands that meet the points left, as
        // where those bands are wide, the next 1, 2, 4 and up to 64 rings do not ask them.
        int64_t bin_asked = 0, bin_passed = 0;
        const auto holds_pending = [&](double low, double high) {
          if constexpr (kReaches) {
            if (!by_x->Meets(low, high)) return false;
            if (!binned) return true;
            ++bin_asked;
            if (memory.pending_bins.NoneIn(low, high)) return ++bin_passed, false;
            return by_x->AnyIn(low, high, visitor.done, [](int) { return true; });
          }
          return true;
        };
        // Whether a cell of these corners, as it makes them, may take a point left to move: of the few points in its
        // band of x, its equations may place none, and then it takes none.
        const auto may_take = [&](const CellCorner(&corners)[2][2]) __attribute__((always_inline)) {
          if constexpr (kReaches) {
            if (!any || !CellMap::MayTake(corners)) return false;
            // A cell whose band of x lies beyond every point left to move in the rings' band takes none of them: at a
            // far source factor, most cells of most rings, whose equations would cost more.
            {
              const double least = std::min({corners[0][0].x, corners[0][1].x, corners[1][0].x, corners[1][1].x});
              const double most = std::max({corners[0][0].x, corners[0][1].x, corners[1][0].x, corners[1][1].x});
              const double beyond = CellSlackX(most - least, std::max(std::abs(least), std::abs(most)));
              const double low = least - beyond, high = most + beyond;
              if (std::isfinite(corners[0][1].y) && std::isfinite(corners[1][1].x) && std::isfinite(corners[1][1].y) &&
                  std::isfinite(low) && std::isfinite(high) && !holds_pending(low, high)) {
                return false;
              }
            }
            const CellMap map(corners);
            // As the cell's own first test, where one point's equations are those of all.
            const CUniformGrid& grid = visitor.grid;
            if (grid.m_iNumPoints > 0 && map.OffsetsAlike(grid.m_dfMinX, grid.m_dfMaxX, grid.m_dfMinY, grid.m_dfMaxY)) {
              return map.Places(grid.m_dfMinX, grid.m_dfMinY);
            }
            return by_x->CellMayTake(corners, map, one_binade, grid.m_pdfX, grid.m_pdfY, visitor.done);
          }
          return true;
        };
        // The source-state position of node (u, v) of ring k or k - 1, as a cell makes its corner.
        const auto position = [&](int u, int v) -> CellCorner {
          const RingNode node = store.NodeAt(k, u, v);
          const int g = node.outer ? generation : 1 - generation;
          return {m_dfGridOffsetX + u * m_dfGridSpacingX +
                      m_dfSourceWarpFactor * store.VectorAt(0, g, node.side, node.entry),
                  m_dfGridOffsetY + v * m_dfGridSpacingY +
                      m_dfSourceWarpFactor * store.VectorAt(1, g, node.side, node.entry)};
        };
        int64_t checked = 0, passed = 0;
        // A cell of the left or right column, whose upper corners, `upper`, are the lower ones of the cell above it
        // unless `fresh`; it leaves its own lower corners there.
        const auto visit = [&](int x, int y, CellCorner(&upper)[2], bool fresh, const CellCorner* const* made) {
          if (by_x && made) {
            // The nodes of both columns, made for this cell.
            const int at = y - (1 - k);
            const CellCorner corners[2][2] = {{made[0][at], made[0][at + 1]}, {made[1][at], made[1][at + 1]}};
            ++checked;
            if (!may_take(corners)) {
              ++passed;
              return;
            }
            cell(x, y);
            return;
          }
          if (by_x) {
            if (fresh) upper[0] = position(x, y), upper[1] = position(x + 1, y);
            const CellCorner lower[2] = {position(x, y + 1), position(x + 1, y + 1)};
            const CellCorner corners[2][2] = {{upper[0], lower[0]}, {upper[1], lower[1]}};
            upper[0] = lower[0], upper[1] = lower[1];
            ++checked;
            if (!may_take(corners)) {
              ++passed;
              return;
            }
          }
          cell(x, y);
        };
        // Runs of cells that take no point left to move, found without visiting each of them. Along a stretch of a
        // side of the rings beyond every row or column of the grid, the nodes of each ring share one plane, so that
        // their vectors, and each term of their positions (o + u s, and the source factor times the vector), move one
        // way along it: a node's position lies within the least and greatest sums of those terms at the stretch's
        // ends, and so does every cell's band of x within theirs, widened by CellSlackX. Where no point left lies
        // there, the stretch's cells would each pass over it (may_take); where one may, its halves are looked at.
        // Worth it only where the points left lie in a small part of the rings' span of x, as at a far source factor.
        constexpr int kMostSkips = 128;
        struct Skips {
          CellRun runs[kMostSkips];
          int count = 0;
          void Add(int first, int last) {
            if (count > 0 && runs[count - 1].last + 1 == first) {
              runs[count - 1].last = last;
            } else if (count < kMostSkips) {
              runs[count++] = {first, last};
            }
          }
        };
        Skips skips[4];
        if constexpr (kReaches) {
          const NodeBox& outer = store.made_box[generation];
          const NodeBox& inner = store.made_box[1 - generation];
          const double span = std::max(outer.max_x, inner.max_x) - std::min(outer.min_x, inner.min_x);
          double points_low, points_high;
          if (!memory.skip_back_off.Rests() && by_x && any && k >= 2 && store.whole[generation] == k &&
              store.whole[1 - generation] == k - 1 && by_x->NarrowedSpan(points_low, points_high) &&
              64 * (points_high - points_low) < span) {
            // The terms of node (u, v)'s position, in x and in y.
            const auto terms = [&](int u, int v, double(&t)[4]) {
              const RingNode node = store.NodeAt(k, u, v);
              const int g = node.outer ? generation : 1 - generation;
              t[0] = m_dfGridOffsetX + u * m_dfGridSpacingX;
              t[1] = m_dfSourceWarpFactor * store.VectorAt(0, g, node.side, node.entry);
              t[2] = m_dfGridOffsetY + v * m_dfGridSpacingY;
              t[3] = m_dfSourceWarpFactor * store.VectorAt(1, g, node.side, node.entry);
            };
            // Whether every cell c from `a` to `b` passes over every point left, its corners being the nodes (u0 + du
            // c, v0 + dv c) and the next of each of two `lines` {u0, du, v0, dv}.
            const auto passes_over = [&](int a, int b, const int(&lines)[2][4]) {
              double low_x = INFINITY, high_x = -INFINITY;
              for (const auto& line : lines) {
                double ends[2][4];
                for (int e = 0; e < 2; ++e) {
                  const int c = e ? b + 1 : a;
                  terms(line[0] + line[1] * c, line[2] + line[3] * c, ends[e]);
                  for (const double term : ends[e]) {
                    if (!std::isfinite(term)) return false;
                  }
                }
                const auto least = [&](int n) { return std::min(ends[0][n], ends[1][n]); };
                const auto most = [&](int n) { return std::max(ends[0][n], ends[1][n]); };
                const double x0 = least(0) + least(1), x1 = most(0) + most(1);
                const double y0 = least(2) + least(3), y1 = most(2) + most(3);
                if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1))) return false;
                low_x = std::min(low_x, x0), high_x = std::max(high_x, x1);
              }
              const double slack = CellSlackX(high_x - low_x, std::max(std::abs(low_x), std::abs(high_x)));
              const double low = low_x - slack, high = high_x + slack;
              return std::isfinite(low) && std::isfinite(high) && !holds_pending(low, high);
            };
            const auto find = [&](int a, int b, const int(&lines)[2][4], Skips& found) {
              const auto split = [&](const auto& self, int from, int to) -> void {
                if (from > to) return;
                if (passes_over(from, to, lines)) {
                  found.Add(from, to);
                  return;
                }
                if (to - from < 16) return;
                const int middle = from + (to - from) / 2;
                self(self, from, middle);
                self(self, middle + 1, to);
              };
              split(split, a, b);
            };
            // The top and bottom rows' cells whose corners' windows all hold the whole band, as the plans narrow them
            // too (narrow_to_plane), and so the columns' cells beside none of the ring's corners whose windows hold all
            // the rows.
            const int first_cell = std::max(1 - k, w + 1 - 2 * k), last_cell = std::min(w + k - 3, 2 * k - 3);
            if (first_cell <= last_cell) {
              find(first_cell, last_cell, {{0, 1, -k, 0}, {0, 1, 1 - k, 0}}, skips[Rings::kTop]);
              find(first_cell, last_cell, {{0, 1, h - 1 + k, 0}, {0, 1, h + k - 2, 0}}, skips[Rings::kBottom]);
            }
            int64_t looked = 0, skipped = 0;
            if (first_cell <= last_cell) looked += 2 * (int64_t{last_cell} - first_cell + 1);
            const int first_row = std::max(2 - k, h + 1 - 2 * k), last_row = std::min(h + k - 4, 2 * k - 3);
            if (first_row <= last_row) {
              find(first_row, last_row, {{-k, 0, 0, 1}, {1 - k, 0, 0, 1}}, skips[Rings::kLeft]);
              find(first_row, last_row, {{w - 1 + k, 0, 0, 1}, {w + k - 2, 0, 0, 1}}, skips[Rings::kRight]);
              looked += 2 * (int64_t{last_row} - first_row + 1);
            }
            for (const Skips& found : skips) {
              for (int n = 0; n < found.count; ++n) skipped += int64_t{found.runs[n].last} - found.runs[n].first + 1;
            }
            memory.skip_back_off.Judge(2 * skipped >= looked);
          }
        }
        // Where the cells are walked without their own test, each side's cells are taken in runs of kChunk, and a run
        // is passed over at once where the buckets under the box of its corners hold no point left within the band of
        // x and the box near it that a cell with its corners in that box could take from (CellSlackX, NearBox), as a
        // ring cell asks of its own before it works out its map. Beyond a field whose cells collapse onto a line, the
        // points left near that line but beyond the rings keep every ring going, and each of its cells asked so of its
        // buckets, which grew with the square of the field's length. Where the runs pass over fewer than half the
        // cells, the next 1, 2, 4 and up to 64 rings do not look for them.
        if constexpr (kReaches) {
          if (!by_x && !memory.chunk_back_off.Rests()) {
            constexpr int kChunk = 32;
            int64_t looked = 0, passed_over = 0;
            // The cells c from `first` to `last` along a side, whose corners are the nodes (u0 + du c, v0 + dv c) of
            // each of two `lines` {u0, du, v0, dv} and the next node along them.
            const auto pass_over_chunks = [&](int first, int last, const int(&lines)[2][4], Skips& found) {
              for (int from = first; from <= last; from += kChunk) {
                const int to = std::min(last, from + kChunk - 1);
                double min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
                bool finite = true;
                for (const auto& line : lines) {
                  for (int c = from; c <= to + 1; ++c) {
                    const CellCorner corner = position(line[0] + line[1] * c, line[2] + line[3] * c);
                    finite = finite && std::isfinite(corner.x) && std::isfinite(corner.y);
                    min_x = std::min(min_x, corner.x), max_x = std::max(max_x, corner.x);
                    min_y = std::min(min_y, corner.y), max_y = std::max(max_y, corner.y);
                  }
                }
                looked += to - from + 1;
                const double slack = CellSlackX(max_x - min_x, std::max(std::abs(min_x), std::abs(max_x)));
                const double far = 2 * ((max_x - min_x) + (max_y - min_y)) + 1;
                const double low = min_x - slack, high = max_x + slack, low_y = min_y - far, high_y = max_y + far;
                if (finite && std::isfinite(low) && std::isfinite(high) && std::isfinite(low_y) &&
                    std::isfinite(high_y) &&
                    !visitor.grid.HasPendingPointIn(min_x - kCellMargin, max_x + kCellMargin, min_y - kCellMargin,
                                                    max_y + kCellMargin, low, high, low_y, high_y, visitor.done)) {
                  found.Add(from, to);
                  passed_over += to - from + 1;
                }
              }
            };
            pass_over_chunks(-k, w + k - 2, {{0, 1, -k, 0}, {0, 1, 1 - k, 0}}, skips[Rings::kTop]);
            pass_over_chunks(-k, w + k - 2, {{0, 1, h + k - 2, 0}, {0, 1, h + k - 1, 0}}, skips[Rings::kBottom]);
            pass_over_chunks(1 - k, h + k - 3, {{-k, 0, 0, 1}, {1 - k, 0, 0, 1}}, skips[Rings::kLeft]);
            pass_over_chunks(1 - k, h + k - 3, {{w + k - 2, 0, 0, 1}, {w + k - 1, 0, 0, 1}}, skips[Rings::kRight]);
            memory.chunk_back_off.Judge(2 * passed_over >= looked);
          }
        }
        // Blocks of cells that pass over every point left for its band of x, along the rows and the columns: where all
        // their corners are finite, each cell's corners lie within the least and greatest x of all of them, and so its
        // band within theirs widened by CellSlackX of their spread and magnitude, which is no less than its own
        // (may_take). At a far source factor, most cells of the stretches whose windows reach one end of their band,
        // which share no plane, lie far from every point. A block is looked at so while they pass; after one that
        // does not, the next 1, 2, 4 and up to 16 are tried cell by cell.
        constexpr int kBlock = 16;
        struct BlockTries {
          int untried = 0, next_untried = 1;
          bool Due() { return untried == 0 || (--untried, false); }
          void Passed() { next_untried = 1; }
          void Failed() {
            untried = next_untried;
            next_untried = std::min(2 * next_untried, 16);
          }
        };
        // Whether a block whose corners' x lie from `low` to `high` and y from `low_y` to `high_y`, and all of whose
        // corners are finite where `odd` is 0, passes every point left to move.
        const auto block_passes = [&](double low, double high, double low_y, double high_y, double odd)
            __attribute__((always_inline)) {
          if (odd != 0) return false;
          const double slack = CellSlackX(high - low, std::max(std::abs(low), std::abs(high)));
          const double from = low - slack, to = high + slack;
          if (!(std::isfinite(from) && std::isfinite(to))) return false;
          if (!holds_pending(from, to)) return true;
          if constexpr (kReaches) {
            return by_x && !by_x->BlockMayTake(low, high, low_y, high_y, from, to, visitor.done);
          }
          return false;
        };
        // Whether the x of the nodes of two rows, or two columns, `count` of each from `upper` and `lower`, bound a
        // band that holds no point left, two components at once: the least and greatest x are those that taking them
        // one by one finds, but for the sign of a 0, which changes neither the slack nor where the band lies.
        const auto rows_pass = [&](int count, const CellCorner* upper, const CellCorner* lower) {
          __m128d low = _mm_set1_pd(INFINITY), high = _mm_set1_pd(-INFINITY), odd = _mm_setzero_pd();
          for (int n = 0; n < count; ++n) {
            const __m128d a = _mm_loadu_pd(&upper[n].x), b = _mm_loadu_pd(&lower[n].x);
            odd = _mm_add_pd(odd, _mm_add_pd(_mm_sub_pd(a, a), _mm_sub_pd(b, b)));
            low = _mm_min_pd(low, _mm_min_pd(a, b)), high = _mm_max_pd(high, _mm_max_pd(a, b));
          }
          const double odd_x = _mm_cvtsd_f64(odd), odd_y = _mm_cvtsd_f64(_mm_unpackhi_pd(odd, odd));
          return block_passes(_mm_cvtsd_f64(low), _mm_cvtsd_f64(high), _mm_cvtsd_f64(_mm_unpackhi_pd(low, low)),
                              _mm_cvtsd_f64(_mm_unpackhi_pd(high, high)), odd_x + odd_y);
        };
        // The positions of the nodes of the left and right columns' cells, x and x + 1, from row 1 - k on, where the
        // blocks below made them for every cell that they do not pass over, which then reads them there.
        const CellCorner* column_room[2][2] = {};
        bool columns_made[2] = {false, false};
        if constexpr (kReaches) {
          // The left and right columns' blocks join the runs found above, in order.
          for (const int side : {Rings::kLeft, Rings::kRight}) {
            if (!by_x || !any) break;
            const int x = side == Rings::kLeft ? -k : w + k - 2;
            const int right = side == Rings::kRight;
            const Skips found = skips[side];
            Skips& joined = skips[side];
            joined.count = 0;
            // The vectors of the column's nodes (u, v) between the rows of the ring's corners, v from 2 - k to
            // h + k - 3, where each is kept on one side of one ring at the entry v + `shift`, as node_at finds it.
            struct ColumnNodes {
              const double *vx, *vy;
              int shift;
              SharedStretch stretch;
            };
            const auto column_nodes = [&](int u) -> ColumnNodes {
              const RingNode node = store.NodeAt(k, u, 2 - k);
              const int g = node.outer ? generation : 1 - generation;
              const SharedStretch& stretch = store.shared[g][node.side];
              return {sides[0][g][node.side], sides[1][g][node.side], node.entry - (2 - k),
                      stretch.ring >= 0 && stretch.ring == store.whole[g] ? stretch : SharedStretch()};
            };
            const ColumnNodes columns[2] = {column_nodes(x), column_nodes(x + 1)};
            // As for the top and bottom rows (visit_row), the ring's own column lies at offset 1 in the room of its
            // parity, where the next ring reads again the rows between this ring's corners that this one made.
            CellCorner* const outer = search->RowNodes(4 + 2 * right + k % 2) + 1;
            CellCorner* const inner = search->RowNodes(4 + 2 * right + (k - 1) % 2);
            CellCorner* const room[2] = {right ? inner : outer, right ? outer : inner};
            const int inner_column = right ? 0 : 1;
            MadeRow& made_now = memory.columns_made_before[right][k % 2];
            const MadeRow& made_before = memory.columns_made_before[right][(k - 1) % 2];
            made_now.ring = k, made_now.count = 0;
            const int made_count = made_before.ring == k - 1 ? made_before.count : 0;
            int made_next = 0;
            // Makes the nodes of rows `from` to `to` of column x + a, each as position() makes it: those at the ring's
            // corners, and between them those of the stretch that shares a plane and those kept.
            const auto make_column = [&](int a, int from, int to) {
              CellCorner* const nodes = room[a] - (1 - k);
              const ColumnNodes& column = columns[a];
              const double column_x = m_dfGridOffsetX + (x + a) * m_dfGridSpacingX;
              const double oy = m_dfGridOffsetY, sy = m_dfGridSpacingY, f = m_dfSourceWarpFactor;
              const auto kept = [&](int first, int after) {
                for (int v = first; v < after; ++v) {
                  const int64_t entry = int64_t{v} + column.shift;
                  nodes[v] = {column_x + f * column.vx[entry], oy + v * sy + f * column.vy[entry]};
                }
              };
              // The rows from `first` to `after` - 1 between the corners.
              const auto between = [&](int first, int after) {
                const int64_t plane_begin = std::clamp<int64_t>(column.stretch.first - column.shift, first, after);
                const int64_t plane_end =
                    std::clamp<int64_t>(column.stretch.last + 1 - column.shift, plane_begin, after);
                kept(first, int(plane_begin));
                for (int v = int(plane_begin); v < int(plane_end); ++v) {
                  const int64_t entry = int64_t{v} + column.shift;
                  nodes[v] = {column_x + f * column.stretch.At(0, entry),
                              oy + v * sy + f * column.stretch.At(1, entry)};
                }
                kept(int(plane_end), after);
              };
              const int begin = std::max(from, 2 - k), end = std::min(to, h + k - 3) + 1;
              for (int v = from; v <= to && v < begin; ++v) nodes[v] = position(x + a, v);
              if (a == inner_column) {
                // Those that the ring before made for its own column, as these would be made, are there already.
                made_before.ForEachStretchNotMade(made_count, made_next, begin, end, between);
              } else {
                if (begin < end) between(begin, end);
                if (made_now.ring == k && made_now.count > 0 && made_now.runs[made_now.count - 1].last + 1 >= from) {
                  made_now.runs[made_now.count - 1].last = std::max(made_now.runs[made_now.count - 1].last, to);
                } else if (made_now.ring == k && made_now.count < MadeRow::kMostRuns) {
                  made_now.runs[made_now.count++] = {from, to};
                } else {
                  made_now.ring = -1;
                }
              }
              for (int v = std::max(from, end); v <= to; ++v) nodes[v] = position(x + a, v);
            };
            BlockTries tries;
            int next = 0;
            for (int y = 1 - k; y <= h + k - 3;) {
              if (next < found.count && found.runs[next].first <= y) {
                joined.Add(found.runs[next].first, found.runs[next].last);
                y = found.runs[next++].last + 1;
                continue;
              }
              const int end = std::min(next < found.count ? found.runs[next].first - 1 : h + k - 3, y + kBlock - 1);
              const int at = y - (1 - k);
              make_column(0, y, end + 1);
              make_column(1, y, end + 1);
              if (tries.Due()) {
                const bool passes = rows_pass(end - y + 2, room[0] + at, room[1] + at);
                if (passes) {
                  joined.Add(y, end);
                  tries.Passed();
                } else {
                  tries.Failed();
                }
              }
              y = end + 1;
            }
            // Past the room for runs, a run that the column passes over may not join them, and its cells, whose nodes
            // are not made, are visited.
            columns_made[right] = joined.count < kMostSkips;
            column_room[right][0] = room[0], column_room[right][1] = room[1];
          }
        }
        // Along the top and bottom rows each node serves two cells, and is made once.
        const auto visit_row = [&](int y, const Skips& skipped) {
          if (!by_x || !any) memory.rows_made[y == -k ? 0 : 1][k % 2].ring = -1;
          if (!by_x) {
            int next = 0;
            for (int x = -k; x <= w + k - 2; ++x) {
              if (next < skipped.count && skipped.runs[next].first == x) {
                x = skipped.runs[next++].last;
                continue;
              }
              cell(x, y);
            }
            return;
          }
          if (!any) {
            checked += w + 2 * k - 1;
            passed += w + 2 * k - 1;
            return;
          }
          // The row of the ring's own nodes lies at offset 1 in the room of its parity, so that the next ring finds
          // there, at its own offsets, the nodes of its row nearer the grid between that ring's two corners: it makes
          // again only those that this ring did not make.
          const int top = y == -k;
          CellCorner* const outer = search->RowNodes(2 * (1 - top) + k % 2) + 1;
          CellCorner* const inner = search->RowNodes(2 * (1 - top) + (k - 1) % 2);
          MadeRow& made_now = memory.rows_made[1 - top][k % 2];
          const MadeRow& made_before = memory.rows_made[1 - top][(k - 1) % 2];
          made_now.ring = k, made_now.count = 0;
          const int made_count = made_before.ring == k - 1 ? made_before.count : 0;
          int made_next = 0;
          CellCorner* const upper = top ? outer : inner;
          CellCorner* const lower = top ? inner : outer;
          // The nodes of columns `from` to `to` of both rows. A node within the row's ends is kept on the same side, at
          // the same offset from its column, as any other.
          const auto make = [&](int from, int to) {
            for (const auto& [row, nodes] : {std::pair{y, upper}, std::pair{y + 1, lower}}) {
              const double* vx = nullptr;
              const double* vy = nullptr;
              SharedStretch stretch;
              int64_t shift = 0;
              if (w + 2 * k - 2 >= 1) {
                const RingNode node = store.NodeAt(k, 1 - k, row);
                const int g = node.outer ? generation : 1 - generation;
                shift = node.entry - (1 - k);
                vx = sides[0][g][node.side] + shift;
                vy = sides[1][g][node.side] + shift;
                if (store.shared[g][node.side].ring >= 0 && store.shared[g][node.side].ring == store.whole[g]) {
                  stretch = store.shared[g][node.side];
                }
              }
              const double row_y = m_dfGridOffsetY + row * m_dfGridSpacingY;
              const double ox = m_dfGridOffsetX, sx = m_dfGridSpacingX, f = m_dfSourceWarpFactor;
              // The row's two ends, at the ring's corners, and the nodes between them: those of the stretch that
              // shares a plane (vector_at), and those kept.
              if (from > to) continue;
              if (from == -k) nodes[0] = position(-k, row);
              const int begin = std::max(from, 1 - k), end = std::min(to, w + k - 2) + 1;
              const auto kept = [&](int first, int after) {
                for (int u = first; u < after; ++u) nodes[u + k] = {ox + u * sx + f * vx[u], row_y + f * vy[u]};
              };
              // The nodes of columns `first` to `after` - 1.
              const auto between = [&](int first, int after) {
                const int64_t plane_begin = std::clamp<int64_t>(stretch.first - shift, first, after);
                const int64_t plane_end = std::clamp<int64_t>(stretch.last + 1 - shift, plane_begin, after);
                kept(first, int(plane_begin));
                for (int u = int(plane_begin); u < int(plane_end); ++u) {
                  nodes[u + k] = {ox + u * sx + f * stretch.At(0, u + shift), row_y + f * stretch.At(1, u + shift)};
                }
                kept(int(plane_end), after);
              };
              if (nodes == inner) {
                // Those that the ring before made for its own row, as these would be made, are there already.
                made_before.ForEachStretchNotMade(made_count, made_next, begin, end, between);
              } else {
                between(begin, end);
                if (made_now.ring == k && made_now.count < MadeRow::kMostRuns) {
                  made_now.runs[made_now.count++] = {from, to};
                } else {
                  made_now.ring = -1;
                }
              }
              if (to == w + k - 1) nodes[to + k] = position(to, row);
            }
          };
          BlockTries tries;
          int next = 0;
          for (int x = -k; x <= w + k - 2;) {
            if (next < skipped.count && skipped.runs[next].first == x) {
              const int length = skipped.runs[next].last - x + 1;
              checked += length;
              passed += length;
              x = skipped.runs[next++].last + 1;
              continue;
            }
            const int end = next < skipped.count ? skipped.runs[next].first - 1 : w + k - 2;
            make(x, end + 1);
            while (x <= end) {
              const int block_end = std::min(end, x + kBlock - 1);
              if (tries.Due()) {
                const int first = x + k;
                const bool passes = rows_pass(block_end - x + 2, upper + first, lower + first);
                if (passes) {
                  checked += block_end - x + 1;
                  passed += block_end - x + 1;
                  x = block_end + 1;
                  tries.Passed();
                  continue;
                }
                tries.Failed();
              }
              for (; x <= block_end; ++x) {
                const CellCorner corners[2][2] = {{upper[x + k], lower[x + k]}, {upper[x + k + 1], lower[x + k + 1]}};
                ++checked;
                if (!may_take(corners)) {
                  ++passed;
                  continue;
                }
                cell(x, y);
              }
            }
          }
        };
        // A cell of the left or right column, `fresh` where the cell above it was not visited.
        const auto column_cell = [&](int x, int y, const Skips& skipped, int& next, CellCorner(&upper)[2], bool& fresh,
                                     const CellCorner* const* made) {
          while (next < skipped.count && skipped.runs[next].last < y) ++next;
          if (next < skipped.count && skipped.runs[next].first <= y) {
            ++checked;
            ++passed;
            fresh = true;
            return;
          }
          visit(x, y, upper, fresh, made);
          fresh = made != nullptr;
        };
        // The last row of the run of `skipped` that holds row y, or y - 1 where none does.
        const auto skipped_to = [](int y, const Skips& skipped, int& next) {
          while (next < skipped.count && skipped.runs[next].last < y) ++next;
          return next < skipped.count && skipped.runs[next].first <= y ? skipped.runs[next].last : y - 1;
        };
        CellCorner left_upper[2], right_upper[2];
        int left_next = 0, right_next = 0;
        bool left_fresh = true, right_fresh = true;
        for (int y = -k; y <= h + k - 2; ++y) {
          if (y == -k || y == h + k - 2) {
            visit_row(y, skips[y == -k ? Rings::kTop : Rings::kBottom]);
            continue;
          }
          // The rows whose cells both columns pass over, at once: on a tall field, most rows of most rings.
          const int both =
              std::min(skipped_to(y, skips[Rings::kLeft], left_next), skipped_to(y, skips[Rings::kRight], right_next));
          if (both >= y) {
            checked += 2 * (int64_t{both} - y + 1);
            passed += 2 * (int64_t{both} - y + 1);
            left_fresh = right_fresh = true;
            y = both;
            continue;
          }
          column_cell(-k, y, skips[Rings::kLeft], left_next, left_upper, left_fresh,
                      columns_made[0] ? column_room[0] : nullptr);
          column_cell(w + k - 2, y, skips[Rings::kRight], right_next, right_upper, right_fresh,
                      columns_made[1] ? column_room[1] : nullptr);
        }
        if (binned) {
          memory.bins_back_off.Judge(8 * bin_passed >= bin_asked);
        } else {
          // A ring that did not ask the bins counts as one they rest.
          memory.bins_back_off.Rests();
        }
        if (by_x) memory.check_back_off.Judge(2 * passed >= checked);
      } else if constexpr (kReaches) {
        planner.VisitPlanned(k, generation, plan, cell);
      }
      if (remaining <= 0) return;
      // Each side's vectors are planes fitted to windows of the band's sums, and every window of this ring and of
      // those after it ends at or past the entry at min(count - 1, k). Once that entry is not finite on all four sides,
      // which the sums, only ever added to, keep, every node of the rings after this one has a vector that is not
      // finite, and a cell with a corner that is not finite takes nothing.
      const auto poisoned = [&](const NodeLine& line) {
        const int64_t last = line.offset + std::min(line.count - 1, k);
        for (int n = 0; n < BorderSums::kCount; ++n) {
          if (!std::isfinite(sums.sums[n][last])) return true;
        }
        return false;
      };
      if (std::all_of(std::begin(ring), std::end(ring), poisoned)) {
        for (int row = k + 1; row < h; ++row) UpdateExtrapolationSums({0, row, 1, 0, w, 0}, sums);
        break;
      }
    }
    if constexpr (kReaches) {
      // The cells of the next ring take the vectors of this one too, which are made now, while the sums are this
      // ring's: those that its cells take, and the whole ring where the next may reach and its test needs it.
      if (k < last_ring) {
        plan = planner.Plan(k + 1, remaining);
        if (plan.every) {
          if (reach.MayReach(k + 1, remaining)) store.MakeRing(k, generation);
        } else if (!plan.None()) {
          make_nodes(k, generation, k + 1, plan);
          if (reach.MayReach(k + 1, remaining) &&
              !reach.BoxesReach(store.made_box[generation], store.made_box[generation]))
            store.MakeRing(k, generation);
        }
      }
    }
  }

  const FittedMap map = FittedMap::OverGrid(sums, width, height, fit_factor, m_dfGridOffsetX, m_dfGridOffsetY,
                                            m_dfGridSpacingX, m_dfGridSpacingY);
  if (map.Determinant() != 0) visitor.Finish(map);
}
