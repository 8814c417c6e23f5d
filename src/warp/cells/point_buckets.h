// The buckets in which the point warp's cells find the points near them, and the searches of a cell's buckets.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "jx/base/scratch.h"
#include "warp/cells/cell_map.h"
#include "warp/cells/line_tree.h"
#include "warp/cells/open_cell.h"

namespace kojx::warp {

/// A uniform grid of buckets over a set of points, so that a cell looks only at the points near it. Points that are
/// not finite are in no bucket.
class CUniformGrid {
 public:
  /// Files the points, which are borrowed. Returns 1, or -1 when there is no memory for the buckets. No points leave
  /// the grid empty.
  int SetPoints(int count, const double* x, const double* y);

  /// Calls `visit(index)` for each point not `done` in the buckets under the reach's box whose x lies in its band, and
  /// in a crowded bucket whose y lies in its band of y where it has one: row by row from the top, each row from the
  /// left, and in each bucket by increasing index, or in a crowded one slab by slab of y, each by increasing x (a
  /// visit touches only its own point, so no order among a cell's visits is seen). A bound of the box that is not a
  /// number, or infinite, takes every bucket on its side. The points of a bucket that lie outside the bands, and points
  /// once placed, cost little to the cells after them, however many share a bucket: a few points far from the others
  /// put all the rest into one, whether the field is wide or tall. A crowded bucket whose points' box from (min_x,
  /// min_y) to (max_x, max_y) `takes_none(min_x, max_x, min_y, max_y)` rules out is passed over.
  template <class TakesNone, class Visit>
  void ForEachPendingPointNear(const CellReach& reach, const unsigned char* done, const TakesNone& takes_none,
                               const Visit& visit);

  /// ForEachPendingPointNear for a cell whose corners are not all finite, with the reach that it gives such a cell,
  /// whose box near it and band of y are everything: the same points, but for those that `open` rules out, found
  /// without looking at the rest. Only the columns of buckets of each row, and the slabs of a crowded bucket and the
  /// run of their points by x, that may hold a point of the cell's column or line are searched; or, once such cells
  /// have walked many buckets along their lines, the line's points are found in a tree of the points left (LineTree).
  /// `left` points are left to move in all.
  template <class TakesNone, class Visit>
  void ForEachPendingPointOfOpenCell(const CellReach& reach, const OpenCell& open, const unsigned char* done,
                                     int64_t left, const TakesNone& takes_none, const Visit& visit);

  /// Whether a cell whose corners lie in the box from (min_x, min_y) to (max_x, max_y) could find a point not `done`: a
  /// bucket under the box, widened as a cell widens its own, still holds one within the band of x that such a cell
  /// could take and within twice the box's size of it in y.
  bool HasPendingPointNear(double min_x, double max_x, double min_y, double max_y, const unsigned char* done);

  /// Whether a bucket under the box from (min_x, min_y) to (max_x, max_y) holds a point not `done` whose x lies from
  /// `low` to `high` and whose y from `low_y` to `high_y`.
  bool HasPendingPointIn(double min_x, double max_x, double min_y, double max_y, double low, double high, double low_y,
                         double high_y, const unsigned char* done) {
    int first_u, last_u, first_v, last_v;
    return m_iNumPoints > 0 &&
           BucketRange(min_x, max_x, m_dfMinX, m_dfMaxX, m_dfInvCellWidth, m_iCellsX, first_u, last_u) &&
           BucketRange(min_y, max_y, m_dfMinY, m_dfMaxY, m_dfInvCellHeight, m_iCellsY, first_v, last_v) &&
           HasPendingPointInX(first_u, last_u, first_v, last_v, low, high, done, low_y, high_y);
  }

  /// Whether a bucket holds more than a few points, so that cells search it by their bands.
  bool HasCrowdedBuckets() const { return bool(first_slab_); }

  /// The row of buckets in which a point of this y, which is finite, is filed, and the column of one of this x.
  int RowOf(double y) const;
  int ColumnOf(double x) const;
  /// The rows of buckets from `first` to `last` that a search of a box from `low` to `high` in y looks at; false for
  /// none.
  bool RowsUnder(double low, double high, int& first, int& last) const {
    return BucketRange(low, high, m_dfMinY, m_dfMaxY, m_dfInvCellHeight, m_iCellsY, first, last);
  }
  /// A span of y from `low` to `high` that every box whose search looks at row `row` of buckets meets.
  void RowSpan(int row, double& low, double& high) const;

  int m_iNumPoints = 0;
  const double* m_pdfX = nullptr;
  const double* m_pdfY = nullptr;
  double m_dfMinX = 0, m_dfMaxX = 0, m_dfMinY = 0, m_dfMaxY = 0;
  int m_iCellsX = 1, m_iCellsY = 1;
  double m_dfCellWidth = 1, m_dfCellHeight = 1;
  double m_dfInvCellWidth = 1, m_dfInvCellHeight = 1;
  AlignedBuffer<int> m_piCellCount;  ///< Points per bucket; bucket (u, v) is entry u + v * m_iCellsX.
  AlignedBuffer<int> m_piCellStart;  ///< Where each bucket's points begin in m_piPointIndex.
  /// Each bucket's points by increasing index; in a bucket of few points, those not yet found done come first.
  AlignedBuffer<int> m_piPointIndex;
  AlignedBuffer<int> m_piPendingCount;  ///< Points per bucket not yet found done.

 private:
  /// Whether a bucket of columns `first_u` to `last_u` and rows `first_v` to `last_v` holds a point not `done` whose x
  /// lies from `low` to `high`, and whose y from `low_y` to `high_y`.
  bool HasPendingPointInX(int first_u, int last_u, int first_v, int last_v, double low, double high,
                          const unsigned char* done, double low_y = -INFINITY, double high_y = INFINITY);

  /// Whether every point filed in the buckets of columns `first_u` to `last_u` and rows `first_v` to `last_v` lies in
  /// the box near the cell of `reach`: a bucket's points lie within its span but for the rounding of the offsets that
  /// filed them, a few units of the last place of the points' extremes, and those of the last bucket up to the points'
  /// greatest coordinate.
  bool BucketsWithin(int first_u, int last_u, int first_v, int last_v, const CellReach& reach) const {
    const auto within = [](int first, int last, int cells, double minimum, double maximum, double size, double low,
                           double high) {
      const double rounding = 1e-9 * (std::abs(minimum) + std::abs(maximum)) + 1e-300;
      const double from = minimum + first * size - rounding;
      const double to =
          (last == cells - 1 ? std::max(minimum + cells * size, maximum) : minimum + (last + 1) * size) + rounding;
      return from >= low && to <= high;
    };
    return within(first_u, last_u, m_iCellsX, m_dfMinX, m_dfMaxX, m_dfCellWidth, reach.near_low_x, reach.near_high_x) &&
           within(first_v, last_v, m_iCellsY, m_dfMinY, m_dfMaxY, m_dfCellHeight, reach.near_low_y, reach.near_high_y);
  }

  /// The first bucket at or after column `u` of row `v` that may hold a point not yet found done, or m_iCellsX: the
  /// searches pass over a large box's empty buckets in a few steps.
  int NextPending(int v, int u);
  /// The first row of buckets at or after `v` that may hold a point not yet found done, or m_iCellsY.
  int NextRow(int v);
  /// Says that bucket (u, v) holds no point not yet found done.
  void Emptied(int v, int u) {
    int& next = next_pending_[size_t(v) * (m_iCellsX + 1) + u];
    if (next != u) return;
    next = u + 1;
    if (--live_in_row_[size_t(v)] == 0) next_row_[size_t(v)] = v + 1;
  }

  /// For each row of buckets and the end of it, a bucket at or after it, each one before which holds no point not yet
  /// found done; a bucket's own place where it may hold one. So too for the rows, and the buckets of each row not yet
  /// found to hold none.
  AlignedBuffer<int> next_pending_;
  AlignedBuffer<int> next_row_;
  AlignedBuffer<int> live_in_row_;
  /// The least and greatest x, then y, of each crowded bucket's points.
  AlignedBuffer<double> bounds_;

  /// A bucket of more points than this is searched by x.
  static constexpr int kCrowded = 32;

  /// The buckets from the one at `low` to the one at `high` along one axis of points from `minimum` to `maximum`,
  /// clamped to [0, cells - 1]. Returns false for none.
  static bool BucketRange(double low, double high, double minimum, double maximum, double inverse, int cells,
                          int& first, int& last);

  /// A run of a crowded bucket's points in by_slab_, ordered by x, whose y lay from min_y to max_y as they were filed.
  /// A bucket's slabs follow each other in y: each lies wholly at or above the one before. Once `taken`, the points of
  /// the run found done since it last closed up, are half of it, the rest close up in their order, and the run ends
  /// before: a slab of points mostly moved costs its searches little. A point that another search moved counts each
  /// time that a search finds it done, as each such search passes over it, so that the points of a window of x that
  /// many cells take whatever the y, as cells of no width do, close up too.
  struct Slab {
    int begin, end;
    double min_y, max_y;
    int taken;
  };
  /// Closes up the points of a slab that are not `done`.
  void CloseUp(Slab& slab, const unsigned char* done);

  /// The points of crowded buckets, placed as in m_piPointIndex but in slabs, and their x and y as they were filed.
  AlignedBuffer<int> by_slab_;
  AlignedBuffer<double> x_of_;
  AlignedBuffer<double> y_of_;
  /// The same slabs' points each ordered by y, and their y: a slab that reaches beyond a band of y is searched along
  /// whichever order holds fewer of the points that may lie in both bands.
  AlignedBuffer<int> by_y_;
  AlignedBuffer<double> y_by_y_;
  /// The same points placed as in m_piPointIndex but each bucket's ordered by x, and their x; of a crowded bucket only
  /// the first `by_x_listed_` count, among which are all those not done.
  AlignedBuffer<int> by_x_;
  AlignedBuffer<double> x_by_x_;
  AlignedBuffer<int> by_x_listed_;
  /// Closes up the points of crowded bucket `bucket` by x that are not `done`, once they are under half of those
  /// listed: a window of x that many cells search, whose points they have mostly moved, costs them little.
  void CloseUpByX(int64_t bucket, const unsigned char* done);
  AlignedBuffer<Slab> slabs_;
  /// The slabs of bucket b are slabs_[first_slab_[b]] up to slabs_[first_slab_[b + 1]]; a bucket that is not crowded
  /// has none.
  AlignedBuffer<int> first_slab_;
  /// The slabs of a crowded bucket from `first` to `end` - 1 lie wholly in its core, the y within which most of its
  /// points lie, from min_y to max_y; the few beyond it are searched each in its own band.
  struct Core {
    int first, end;
    double min_y, max_y;
  };
  AlignedBuffer<Core> cores_;
  AlignedBuffer<int> slab_sizes_;  ///< The points of each of a crowded bucket's slabs, but its last.

  /// The points left to move, finite, by x, and their x, for the cells whose corners are not all finite
  /// (ForEachPendingPointOfOpenCell): listed when the first such cell asks, or never where there is no room for them
  /// (`all_listed_` -1, and `all_refused_`). Those found done since the list last closed up stay until they are half
  /// of it.
  AlignedBuffer<int> all_by_x_;
  AlignedBuffer<double> all_x_;
  int all_listed_ = -1;
  int64_t all_passed_ = 0;
  bool all_refused_ = false;
  /// Lists the points left by x where they are not yet; false where there is no room for them.
  bool ListByX(const unsigned char* done);
  /// The points left to move in a tree of boxes, for the searches along a line of those cells. A walk along a line
  /// looks at about the root of the points' count in rows and buckets, and the tree costs about as much a point to
  /// make as a few such looks, but each line then far less: it is made once the walks have looked at as many rows,
  /// buckets, slabs and points as a quarter of the points (`line_walked_` counts them, a bucket of few points, about
  /// one, as one look, and a crowded bucket's points one by one), so that a field with few such cells never makes it,
  /// and one with many makes it early; never where there is no room for it.
  LineTree line_tree_;
  int64_t line_walked_ = 0;
  /// Whether the tree is made, making it where it is due or closing it up; `left` points are left to move in all.
  bool LineTreeReady(const unsigned char* done, int64_t left) {
    if (line_tree_.Made()) {
      line_tree_.Follow(done, left);
      return true;
    }
    if (line_tree_.Refused() || 4 * line_walked_ < int64_t{m_iNumPoints}) return false;
    return line_tree_.Make(m_iNumPoints, m_pdfX, m_pdfY, done, left);
  }
  /// Closes up the list by x, leaving out the points `done`.
  void CloseUpList(const unsigned char* done) {
    int kept = 0;
    for (int n = 0; n < all_listed_; ++n) {
      const int q = all_by_x_[size_t(n)];
      if (done[q]) continue;
      all_x_[size_t(kept)] = all_x_[size_t(n)];
      all_by_x_[size_t(kept++)] = q;
    }
    all_listed_ = kept;
    all_passed_ = 0;
  }
};

template <class TakesNone, class Visit>
void CUniformGrid::ForEachPendingPointNear(const CellReach& reach, const unsigned char* done,
                                           const TakesNone& takes_none, const Visit& visit) {
  if (m_iNumPoints < 1) return;
  int first_u, last_u, first_v, last_v;
  if (!BucketRange(reach.min_x, reach.max_x, m_dfMinX, m_dfMaxX, m_dfInvCellWidth, m_iCellsX, first_u, last_u)) return;
  if (!BucketRange(reach.min_y, reach.max_y, m_dfMinY, m_dfMaxY, m_dfInvCellHeight, m_iCellsY, first_v, last_v)) return;
  // Where the buckets searched lie within the box near the cell, as they do but where points far from the others
  // stretch them, their points need no test of it.
  const bool all_near = !std::isfinite(reach.near_low_x) || BucketsWithin(first_u, last_u, first_v, last_v, reach);
  for (int v = NextRow(first_v); v <= last_v; v = NextRow(v + 1)) {
    for (int u = NextPending(v, first_u); u <= last_u; u = NextPending(v, u + 1)) {
      const int64_t bucket = u + int64_t{v} * m_iCellsX;
      const int start = m_piCellStart[bucket], filed = m_piCellCount[bucket];
      if (filed > kCrowded) {
        const double* const box = bounds_.data() + 4 * bucket;
        if (box[1] < reach.near_low_x || box[0] > reach.near_high_x || box[3] < reach.near_low_y ||
            box[2] > reach.near_high_y || takes_none(box[0], box[1], box[2], box[3])) {
          continue;
        }
        Slab* const slabs = slabs_.data();
        const Core& core = cores_[size_t(bucket)];
        // The band of y of the bucket's points in its core, widened for the farthest of them, and of each slab
        // beyond the core widened for its own farthest point; all of y where the cell has no band. Each is cut to the
        // box near the cell, and so is the band of x.
        const auto band_for = [&](double min_y, double max_y, double& low_y, double& high_y) {
          low_y = reach.near_low_y, high_y = reach.near_high_y;
          if (!reach.y_banded) return;
          const double y0 = reach.slack.y0;
          const double widening = reach.slack.At(std::max(std::abs(min_y - y0), std::abs(max_y - y0)));
          if (std::isfinite(reach.low_y - widening) && std::isfinite(reach.high_y + widening)) {
            low_y = std::max(low_y, reach.low_y - widening);
            high_y = std::min(high_y, reach.high_y + widening);
          }
        };
        const double low_x = std::max(reach.low_x, reach.near_low_x);
        const double high_x = std::min(reach.high_x, reach.near_high_x);
        // The points of a slab from `from_x` to `to_x` in x and in the band of y, by increasing x, or where fewer of
        // the slab's lie in its band of y than in its band of x, by increasing y.
        const auto visit_in = [&](Slab& slab, double from_x, double to_x, double low_y, double high_y) {
          const auto take = [&](int q) {
            if (done[q]) {
              ++slab.taken;
              return;
            }
            visit(q);
            if (done[q]) --m_piPendingCount[size_t(bucket)], ++slab.taken;
          };
          const double* lowest = nullptr;
          const double* highest = nullptr;
          if (slab.min_y < low_y || slab.max_y > high_y) {
            const double* first_y = y_by_y_.data() + slab.begin;
            const double* last_y = y_by_y_.data() + slab.end;
            lowest = std::lower_bound(first_y, last_y, low_y);
            highest = std::upper_bound(lowest, last_y, high_y);
          }
          const double* from = nullptr;
          const double* to = nullptr;
          if (!lowest || highest - lowest > kCrowded) {
            const double* const last = x_of_.data() + slab.end;
            from = std::lower_bound<const double*>(x_of_.data() + slab.begin, last, from_x);
            to = std::upper_bound(from, last, to_x);
          }
          if (lowest && (!from || highest - lowest < to - from)) {
            for (const double* at = lowest; at != highest; ++at) {
              const int q = by_y_[size_t(at - y_by_y_.data())];
              if (m_pdfX[q] >= from_x && m_pdfX[q] <= to_x) take(q);
            }
          } else {
            for (const double* at = from; at != to; ++at) {
              const size_t place = size_t(at - x_of_.data());
              if (y_of_[place] >= low_y && y_of_[place] <= high_y) take(by_slab_[place]);
            }
          }
          if (2 * slab.taken >= slab.end - slab.begin) CloseUp(slab, done);
        };
        const auto visit_slab = [&](Slab& slab, double low_y, double high_y) {
          visit_in(slab, low_x, high_x, low_y, high_y);
        };
        // The slabs from `from` to `to` that reach into the box near the cell.
        const auto near_slabs = [&](int& from, int& to) {
          const double near_low = reach.near_low_y, near_high = reach.near_high_y;
          from = int(std::partition_point(slabs + from, slabs + to,
                                          [near_low](const Slab& below) { return below.max_y < near_low; }) -
                     slabs);
          to = int(std::partition_point(slabs + from, slabs + to,
                                        [near_high](const Slab& within) { return within.min_y <= near_high; }) -
                   slabs);
        };
        double low_y, high_y;
        band_for(core.min_y, core.max_y, low_y, high_y);
        // The points of the narrow window of x, whatever their y but for the box near the cell, whose slabs hold
        // them where it is finite. The slabs may give some of them again, which then are done, or fail as before.
        if (reach.any_y && reach.y_banded && std::isfinite(reach.near_low_y) && std::isfinite(reach.near_high_y)) {
          int from = first_slab_[size_t(bucket)], to = first_slab_[size_t(bucket) + 1];
          near_slabs(from, to);
          const double window_low = std::max(low_x, reach.any_y_low_x);
          const double window_high = std::min(high_x, reach.any_y_high_x);
          for (int n = from; n < to; ++n) {
            visit_in(slabs[n], window_low, window_high, reach.near_low_y, reach.near_high_y);
          }
        } else if (reach.any_y && reach.y_banded) {
          CloseUpByX(bucket, done);
          const double* first = x_by_x_.data() + start;
          const double* last = first + by_x_listed_[size_t(bucket)];
          const double window_low = std::max(reach.low_x, reach.any_y_low_x);
          const double window_high = std::min(reach.high_x, reach.any_y_high_x);
          for (const double* at = std::lower_bound(first, last, window_low); at != last && *at <= window_high; ++at) {
            const int q = by_x_[size_t(at - x_by_x_.data())];
            if (done[q] || !(m_pdfY[q] >= reach.near_low_y && m_pdfY[q] <= reach.near_high_y)) continue;
            visit(q);
            if (done[q]) --m_piPendingCount[size_t(bucket)];
          }
        }
        // The core's slabs that reach into its band.
        Slab* slab = std::partition_point(slabs + core.first, slabs + core.end,
                                          [low_y](const Slab& below) { return below.max_y < low_y; });
        for (; slab != slabs + core.end && slab->min_y <= high_y; ++slab) visit_slab(*slab, low_y, high_y);
        // The few slabs beyond the core, each in its own band, of those that reach into the box near the cell.
        const auto visit_beyond = [&](int from, int to) {
          near_slabs(from, to);
          for (int n = from; n < to; ++n) {
            double slab_low, slab_high;
            band_for(slabs[n].min_y, slabs[n].max_y, slab_low, slab_high);
            if (slabs[n].max_y >= slab_low && slabs[n].min_y <= slab_high) visit_slab(slabs[n], slab_low, slab_high);
          }
        };
        visit_beyond(first_slab_[size_t(bucket)], core.first);
        visit_beyond(core.end, first_slab_[size_t(bucket) + 1]);
        if (m_piPendingCount[size_t(bucket)] < 1) Emptied(v, u);
        continue;
      }
      int* indices = m_piPointIndex.data() + start;
      int kept = 0;
      for (int n = 0; n < m_piPendingCount[bucket]; ++n) {
        const int q = indices[n];
        if (done[q]) continue;
        if (!all_near && !reach.Near(m_pdfX[q], m_pdfY[q])) {
          indices[kept++] = q;
          continue;
        }
        visit(q);
        if (!done[q]) indices[kept++] = q;
      }
      m_piPendingCount[bucket] = kept;
      if (kept < 1) Emptied(v, u);
    }
  }
}

template <class TakesNone, class Visit>
void CUniformGrid::ForEachPendingPointOfOpenCell(const CellReach& reach, const OpenCell& open,
                                                 const unsigned char* done, int64_t left, const TakesNone& takes_none,
                                                 const Visit& visit) {
  if (m_iNumPoints < 1) return;
  int first_u, last_u, first_v, last_v;
  if (!BucketRange(reach.min_x, reach.max_x, m_dfMinX, m_dfMaxX, m_dfInvCellWidth, m_iCellsX, first_u, last_u)) return;
  if (!BucketRange(reach.min_y, reach.max_y, m_dfMinY, m_dfMaxY, m_dfInvCellHeight, m_iCellsY, first_v, last_v)) return;
  // Whether the search of a crowded bucket, or of one of few points, would visit the point: in the band of x and the
  // box near the cell.
  const double low_x = std::max(reach.low_x, reach.near_low_x);
  const double high_x = std::min(reach.high_x, reach.near_high_x);
  const auto searched = [&](int64_t bucket, int q) {
    if (m_piCellCount[bucket] <= kCrowded) return reach.Near(m_pdfX[q], m_pdfY[q]);
    return m_pdfX[q] >= low_x && m_pdfX[q] <= high_x && m_pdfY[q] >= reach.near_low_y && m_pdfY[q] <= reach.near_high_y;
  };
  // The column, from the points left listed by x: those in the buckets under the box, whatever their row.
  bool column_done = false;
  if (open.column && ListByX(done)) {
    column_done = true;
    const double* const xs = all_x_.data();
    const auto begin = std::partition_point(xs, xs + all_listed_, [&](double x) { return !open.StartsBy(x); });
    const auto end = std::partition_point(begin, xs + all_listed_, [&](double x) { return open.LastsBy(x); });
    for (const double* at = begin; at != end; ++at) {
      const int q = all_by_x_[size_t(at - xs)];
      if (done[q]) {
        ++all_passed_;
        continue;
      }
      const int u = ColumnOf(m_pdfX[q]), v = RowOf(m_pdfY[q]);
      const int64_t bucket = u + int64_t{v} * m_iCellsX;
      if (u < first_u || u > last_u || v < first_v || v > last_v || !searched(bucket, q) ||
          !open.MayTake(m_pdfX[q], m_pdfY[q])) {
        continue;
      }
      visit(q);
      if (done[q] && m_piCellCount[bucket] > kCrowded && --m_piPendingCount[size_t(bucket)] < 1) Emptied(v, u);
    }
  }
  // What the buckets searched by rows may still hold: the line's points alone, where the column's are found or where
  // there is none.
  const bool line_only = column_done || !open.column;
  const auto may_take = [&](double x, double y) { return column_done ? open.OnLine(x, y) : open.MayTake(x, y); };
  const auto meets_box = [&](double box_low_x, double box_high_x, double box_low_y, double box_high_y) {
    return column_done ? open.LineMeets(box_low_x, box_high_x, box_low_y, box_high_y)
                       : open.MeetsBox(box_low_x, box_high_x, box_low_y, box_high_y);
  };
  // A span of each column, and row, of buckets that holds every point filed there: within two buckets of it, as the
  // rows' spans are (RowSpan), and within the points' own box.
  const auto span = [](int n, double minimum, double maximum, double size, double& low, double& high) {
    const double rounding = 1e-9 * (std::abs(minimum) + std::abs(maximum)) + 1e-300;
    low = std::max(minimum, minimum + (n - 2.0) * size - rounding);
    high = std::min(maximum, minimum + (n + 2.0) * size + rounding);
  };
  const auto low_of = [&](double minimum, double maximum, double size) {
    return [=](int n) {
      double low, high;
      span(n, minimum, maximum, size, low, high);
      return low;
    };
  };
  const auto high_of = [&](double minimum, double maximum, double size) {
    return [=](int n) {
      double low, high;
      span(n, minimum, maximum, size, low, high);
      return high;
    };
  };
  // Along the line alone, the tree finds its points in the box that holds every point filed in the buckets searched,
  // whatever the line's slope, and only those filed in those buckets and searched there are visited, as the walk by
  // rows visits them. The cell takes no point outside its band of x, which keeps the box to it too: where the far
  // points stretch the buckets into one, the band holds the cells whose last corner's x is not a number to their
  // few columns of points.
  if (line_only && LineTreeReady(done, left)) {
    double box_low_x, box_high_x, box_low_y, box_high_y, unused;
    span(first_u, m_dfMinX, m_dfMaxX, m_dfCellWidth, box_low_x, unused);
    span(last_u, m_dfMinX, m_dfMaxX, m_dfCellWidth, unused, box_high_x);
    box_low_x = std::max(box_low_x, reach.low_x), box_high_x = std::min(box_high_x, reach.high_x);
    span(first_v, m_dfMinY, m_dfMaxY, m_dfCellHeight, box_low_y, unused);
    span(last_v, m_dfMinY, m_dfMaxY, m_dfCellHeight, unused, box_high_y);
    line_tree_.ForEachOnLine(open, box_low_x, box_high_x, box_low_y, box_high_y, [&](int q) {
      if (done[q]) return;
      const int u = ColumnOf(m_pdfX[q]), v = RowOf(m_pdfY[q]);
      if (u < first_u || u > last_u || v < first_v || v > last_v) return;
      const int64_t bucket = u + int64_t{v} * m_iCellsX;
      if (!searched(bucket, q)) return;
      visit(q);
      if (done[q] && m_piCellCount[bucket] > kCrowded && --m_piPendingCount[size_t(bucket)] < 1) Emptied(v, u);
    });
    if (column_done && 2 * all_passed_ >= all_listed_) CloseUpList(done);
    return;
  }
  const auto column_low = low_of(m_dfMinX, m_dfMaxX, m_dfCellWidth);
  const auto column_high = high_of(m_dfMinX, m_dfMaxX, m_dfCellWidth);
  const auto row_low = low_of(m_dfMinY, m_dfMaxY, m_dfCellHeight);
  const auto row_high = high_of(m_dfMinY, m_dfMaxY, m_dfCellHeight);
  const auto crowded = [&](int64_t bucket) {
    const double* const box = bounds_.data() + 4 * bucket;
    if (takes_none(box[0], box[1], box[2], box[3]) || !meets_box(box[0], box[1], box[2], box[3])) {
      return;
    }
    Slab* const slabs = slabs_.data();
    // The slabs follow each other in y, so that those that the line crosses within the band of x are one run of them.
    int slab_run[2] = {first_slab_[size_t(bucket)], first_slab_[size_t(bucket) + 1] - 1};
    if (line_only) {
      open.RunOf(
          true, true, slab_run[0], slab_run[1], [slabs](int n) { return slabs[n].min_y; },
          [slabs](int n) { return slabs[n].max_y; }, std::max(low_x, box[0]), std::min(high_x, box[1]), slab_run[0],
          slab_run[1]);
    }
    for (int n = slab_run[0]; n <= slab_run[1]; ++n) {
      ++line_walked_;
      Slab& slab = slabs[n];
      if (slab.begin >= slab.end) continue;
      const double* const xs = x_of_.data();
      if (!meets_box(xs[slab.begin], xs[slab.end - 1], slab.min_y, slab.max_y)) continue;
      // The slab's points in the band of x, and among them the runs of the column and of the line.
      const int from = int(std::lower_bound(xs + slab.begin, xs + slab.end, low_x) - xs);
      const int to = int(std::upper_bound(xs + from, xs + slab.end, high_x) - xs) - 1;
      const auto at = [xs](int k) { return xs[k]; };
      int runs[2][2];
      open.RunOf(false, false, from, column_done ? from - 1 : to, at, at, slab.min_y, slab.max_y, runs[0][0],
                 runs[0][1]);
      open.RunOf(true, false, from, to, at, at, slab.min_y, slab.max_y, runs[1][0], runs[1][1]);
      for (int run = 0; run < 2; ++run) {
        for (int k = runs[run][0]; k <= runs[run][1]; ++k) {
          if (run == 1 && k >= runs[0][0] && k <= runs[0][1]) continue;
          ++line_walked_;
          const int q = by_slab_[size_t(k)];
          if (done[q]) {
            ++slab.taken;
            continue;
          }
          if (!(y_of_[size_t(k)] >= reach.near_low_y && y_of_[size_t(k)] <= reach.near_high_y) ||
              !may_take(m_pdfX[q], m_pdfY[q])) {
            continue;
          }
          visit(q);
          if (done[q]) --m_piPendingCount[size_t(bucket)], ++slab.taken;
        }
      }
      if (2 * slab.taken >= slab.end - slab.begin) CloseUp(slab, done);
    }
  };
  // The rows that the line may cross within the box's columns, or every row where the column is searched by them.
  int rows[2] = {first_v, last_v};
  if (line_only) {
    open.RunOf(true, true, first_v, last_v, row_low, row_high, column_low(first_u), column_high(last_u), rows[0],
               rows[1]);
  }
  for (int v = NextRow(rows[0]); v <= rows[1]; v = NextRow(v + 1)) {
    ++line_walked_;
    const double low_y = row_low(v), high_y = row_high(v);
    int runs[2][2];
    open.RunOf(false, false, first_u, column_done ? first_u - 1 : last_u, column_low, column_high, low_y, high_y,
               runs[0][0], runs[0][1]);
    open.RunOf(true, false, first_u, last_u, column_low, column_high, low_y, high_y, runs[1][0], runs[1][1]);
    for (int run = 0; run < 2; ++run) {
      for (int u = NextPending(v, runs[run][0]); u <= runs[run][1]; u = NextPending(v, u + 1)) {
        if (run == 1 && u >= runs[0][0] && u <= runs[0][1]) continue;
        ++line_walked_;
        const int64_t bucket = u + int64_t{v} * m_iCellsX;
        if (m_piCellCount[bucket] > kCrowded) {
          crowded(bucket);
          if (m_piPendingCount[size_t(bucket)] < 1) Emptied(v, u);
          continue;
        }
        int* indices = m_piPointIndex.data() + m_piCellStart[bucket];
        int kept = 0;
        for (int n = 0; n < m_piPendingCount[bucket]; ++n) {
          const int q = indices[n];
          if (done[q]) continue;
          if (!reach.Near(m_pdfX[q], m_pdfY[q]) || !may_take(m_pdfX[q], m_pdfY[q])) {
            indices[kept++] = q;
            continue;
          }
          visit(q);
          if (!done[q]) indices[kept++] = q;
        }
        m_piPendingCount[bucket] = kept;
        if (kept < 1) Emptied(v, u);
      }
    }
  }
  if (column_done && 2 * all_passed_ >= all_listed_) CloseUpList(done);
}

inline void CUniformGrid::CloseUp(Slab& slab, const unsigned char* done) {
  int kept = slab.begin;
  for (int n = slab.begin; n < slab.end; ++n) {
    if (done[by_slab_[size_t(n)]]) continue;
    x_of_[size_t(kept)] = x_of_[size_t(n)];
    y_of_[size_t(kept)] = y_of_[size_t(n)];
    by_slab_[size_t(kept++)] = by_slab_[size_t(n)];
  }
  kept = slab.begin;
  for (int n = slab.begin; n < slab.end; ++n) {
    if (done[by_y_[size_t(n)]]) continue;
    y_by_y_[size_t(kept)] = y_by_y_[size_t(n)];
    by_y_[size_t(kept++)] = by_y_[size_t(n)];
  }
  slab.end = kept;
  slab.taken = 0;
}

inline void CUniformGrid::CloseUpByX(int64_t bucket, const unsigned char* done) {
  int& listed = by_x_listed_[size_t(bucket)];
  if (2 * int64_t{m_piPendingCount[size_t(bucket)]} >= listed) return;
  const size_t start = size_t(m_piCellStart[size_t(bucket)]);
  int kept = 0;
  for (int n = 0; n < listed; ++n) {
    const int q = by_x_[start + size_t(n)];
    if (done[q]) continue;
    x_by_x_[start + size_t(kept)] = x_by_x_[start + size_t(n)];
    by_x_[start + size_t(kept++)] = q;
  }
  listed = kept;
}

inline int CUniformGrid::NextRow(int v) {
  int* const next = next_row_.data();
  while (next[v] != v) {
    next[v] = next[next[v]];
    v = next[v];
  }
  return v;
}

inline int CUniformGrid::NextPending(int v, int u) {
  int* const next = next_pending_.data() + size_t(v) * (m_iCellsX + 1);
  while (next[u] != u) {
    next[u] = next[next[u]];
    u = next[u];
  }
  return u;
}

}  // namespace kojx::warp
