// Filing the points in their buckets, and the searches of the buckets that are not kept inline.
#include "warp/cells/point_buckets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "warp/cells/cell_band.h"
#include "warp/cells/key_order.h"
#include "warp/cells/quad_reach.h"

using namespace kojx;
using namespace kojx::warp;

namespace {

constexpr double kZero = kCellZero;
constexpr double kMargin = kCellMargin;
bool IsFinite(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

/// The bucket of a coordinate: its floor, clamped to the buckets.
int BucketOf(double coordinate, double minimum, double inverse, int cells) {
  return std::min(FloorSaturate<int>((coordinate - minimum) * inverse), cells - 1);
}

}  // namespace

int CUniformGrid::SetPoints(int count, const double* x, const double* y) {
  m_piCellCount.Reset();
  m_piCellStart.Reset();
  m_piPointIndex.Reset();
  m_piPendingCount.Reset();
  next_pending_.Reset();
  next_row_.Reset();
  live_in_row_.Reset();
  bounds_.Reset();
  by_slab_.Reset();
  x_of_.Reset();
  y_of_.Reset();
  by_y_.Reset();
  y_by_y_.Reset();
  by_x_.Reset();
  x_by_x_.Reset();
  by_x_listed_.Reset();
  slabs_.Reset();
  cores_.Reset();
  first_slab_.Reset();
  slab_sizes_.Reset();
  all_by_x_.Reset();
  all_x_.Reset();
  all_listed_ = -1;
  all_passed_ = 0;
  all_refused_ = false;
  line_tree_.Reset();
  line_walked_ = 0;
  m_iNumPoints = 0;
  m_iCellsX = m_iCellsY = 1;
  m_dfCellWidth = m_dfCellHeight = m_dfInvCellWidth = m_dfInvCellHeight = 1;
  if (count < 1) return 1;

  m_iNumPoints = count;
  m_pdfX = x;
  m_pdfY = y;
  bool any = false;
  for (int n = 0; n < count; ++n) {
    if (!IsFinite(x[n], y[n])) continue;
    m_dfMinX = any ? std::min(m_dfMinX, x[n]) : x[n];
    m_dfMaxX = any ? std::max(m_dfMaxX, x[n]) : x[n];
    m_dfMinY = any ? std::min(m_dfMinY, y[n]) : y[n];
    m_dfMaxY = any ? std::max(m_dfMaxY, y[n]) : y[n];
    any = true;
  }
  if (!any) m_dfMinX = m_dfMaxX = m_dfMinY = m_dfMaxY = 0;

  // Points strewn over every scale at once, as in memory that was never written, cost a few times what points at
  // their places cost: 400 x 400 points of random bits, about 0.35 s, against 0.11 s at their places.
  const double width = m_dfMaxX - m_dfMinX, height = m_dfMaxY - m_dfMinY;
  const double grid_width = std::max(width, height / count);
  const double grid_height = std::max(height, grid_width / count);
  if (std::abs(grid_width) >= 1e-20 || std::abs(grid_height) >= 1e-20) {
    // The side of a square that holds one point on average. Where the product of the sides overflows (a point beyond
    // about 1e150), it is made from their roots, so that the buckets still follow the longer side instead of
    // collapsing into one: neither side is more than count times the other, so neither holds more than count buckets.
    const double product = grid_width * grid_height / count;
    const double side =
        std::isfinite(product) ? std::sqrt(product) : std::sqrt(grid_width) * std::sqrt(grid_height / count);
    const auto cells_along = [](double length) { return std::max(RoundSaturate<int>(length), 1); };
    m_iCellsX = cells_along(grid_width / side);
    m_iCellsY = cells_along(grid_height / side);
    m_dfCellWidth = grid_width / m_iCellsX;
    m_dfCellHeight = grid_height / m_iCellsY;
    m_dfInvCellWidth = 1 / m_dfCellWidth;
    m_dfInvCellHeight = 1 / m_dfCellHeight;
  }

  if (!m_piCellCount.Allocate(m_iCellsX, m_iCellsY) || !m_piCellStart.Allocate(m_iCellsX, m_iCellsY) ||
      !m_piPointIndex.Allocate(count) || !m_piPendingCount.Allocate(m_iCellsX, m_iCellsY) ||
      !next_pending_.Allocate(int64_t{m_iCellsX} + 1, m_iCellsY) || !next_row_.Allocate(int64_t{m_iCellsY} + 1) ||
      !live_in_row_.Allocate(m_iCellsY)) {
    return -1;
  }
  const auto bucket_of = [&](int n) {
    return BucketOf(x[n], m_dfMinX, m_dfInvCellWidth, m_iCellsX) +
           int64_t{BucketOf(y[n], m_dfMinY, m_dfInvCellHeight, m_iCellsY)} * m_iCellsX;
  };
  m_piCellCount.Fill(0);
  for (int n = 0; n < count; ++n) {
    if (IsFinite(x[n], y[n])) ++m_piCellCount[bucket_of(n)];
  }
  int start = 0;
  for (size_t bucket = 0; bucket < m_piCellCount.size(); ++bucket) {
    m_piCellStart[bucket] = start;
    start += std::exchange(m_piCellCount[bucket], 0);
  }
  for (int n = 0; n < count; ++n) {
    if (!IsFinite(x[n], y[n])) continue;
    const int64_t bucket = bucket_of(n);
    m_piPointIndex[m_piCellStart[bucket] + m_piCellCount[bucket]++] = n;
  }
  std::copy(m_piCellCount.begin(), m_piCellCount.end(), m_piPendingCount.begin());
  for (int v = 0; v < m_iCellsY; ++v) {
    int* const next = next_pending_.data() + size_t(v) * (m_iCellsX + 1);
    live_in_row_[size_t(v)] = 0;
    for (int u = 0; u < m_iCellsX; ++u) {
      const bool live = m_piPendingCount[u + size_t(v) * m_iCellsX] > 0;
      next[u] = live ? u : u + 1;
      live_in_row_[size_t(v)] += live;
    }
    next[m_iCellsX] = m_iCellsX;
    next_row_[size_t(v)] = live_in_row_[size_t(v)] > 0 ? v : v + 1;
  }
  next_row_[size_t(m_iCellsY)] = m_iCellsY;

  // Crowded buckets are also cut into slabs of y, each ordered by x, so that a cell finds the few points it can take
  // among them along either axis. A cell's bands are about as wide as tall, so a band of y spans a share of a bucket's
  // points of about the band over the points' height, and a band of x holds about the band over their width of a
  // slab's: slabs of about the root of 8 n width / height points (n the bucket's) balance the slabs that a band
  // spans, each found in about 8 steps, against the points of the slabs that the band of x holds. The width and the
  // height are those of the middle three quarters of the points along each axis, which a few points far from the
  // others do not stretch. Each bucket's points are also kept ordered by x alone, for the cells that take a narrow
  // window of x whatever the y.
  if (std::none_of(m_piCellCount.begin(), m_piCellCount.end(), [](int filed) { return filed > kCrowded; })) return 1;
  if (!first_slab_.Allocate(m_piCellCount.size() + 1) || !slab_sizes_.Allocate(m_piCellCount.size()) ||
      !by_slab_.Allocate(count) || !x_of_.Allocate(count) || !y_of_.Allocate(count) || !by_y_.Allocate(count) ||
      !y_by_y_.Allocate(count) || !by_x_.Allocate(count) || !x_by_x_.Allocate(count) ||
      !by_x_listed_.Allocate(m_piCellCount.size()) || !bounds_.Allocate(4, m_piCellCount.size())) {
    return -1;
  }
  AlignedBuffer<double> core_low(m_piCellCount.size()), core_high(m_piCellCount.size());
  if (!core_low || !core_high) return -1;
  const auto by_y = [&](int a, int b) { return y[a] < y[b] || (y[a] == y[b] && a < b); };
  const auto by_x = [&](int a, int b) { return x[a] < x[b] || (x[a] == x[b] && a < b); };
  int slabs = 0;
  for (size_t bucket = 0; bucket < m_piCellCount.size(); ++bucket) {
    first_slab_[bucket] = slabs;
    const int start = m_piCellStart[bucket], filed = m_piCellCount[bucket];
    if (filed <= kCrowded) continue;
    int* order = by_slab_.data() + start;
    int* along_x = by_x_.data() + start;
    std::copy_n(m_piPointIndex.data() + start, filed, order);
    std::copy_n(m_piPointIndex.data() + start, filed, along_x);
    std::sort(order, order + filed, by_y);
    std::sort(along_x, along_x + filed, by_x);
    for (int n = 0; n < filed; ++n) x_by_x_[size_t(start + n)] = x[along_x[n]];
    by_x_listed_[bucket] = filed;
    double* const box = bounds_.data() + 4 * bucket;
    box[0] = x[along_x[0]], box[1] = x[along_x[filed - 1]], box[2] = y[order[0]], box[3] = y[order[filed - 1]];
    const int low = filed / 8, high = filed - 1 - filed / 8;
    const double width = x[along_x[high]] - x[along_x[low]], height = y[order[high]] - y[order[low]];
    core_low[bucket] = y[order[low]] - height;
    core_high[bucket] = y[order[high]] + height;
    const double balanced = height > 0 ? std::sqrt(8 * double(filed) * (width / height)) : width > 0 ? INFINITY : 0;
    const int size = !(balanced >= kCrowded) ? kCrowded : balanced < filed ? int(balanced) : filed;
    slab_sizes_[bucket] = size;
    slabs += (filed + size - 1) / size;
  }
  first_slab_[m_piCellCount.size()] = slabs;
  if (!slabs_.Allocate(slabs) || !cores_.Allocate(m_piCellCount.size())) return -1;
  for (size_t bucket = 0; bucket < m_piCellCount.size(); ++bucket) {
    const int start = m_piCellStart[bucket], filed = m_piCellCount[bucket];
    if (filed <= kCrowded) continue;
    int* order = by_slab_.data() + start;
    const int size = slab_sizes_[bucket];
    Slab* slab = slabs_.data() + first_slab_[bucket];
    for (int begin = 0; begin < filed; begin += size, ++slab) {
      const int end = std::min(filed, begin + size);
      *slab = {start + begin, start + end, y[order[begin]], y[order[end - 1]], 0};
      for (int n = begin; n < end; ++n) {
        by_y_[size_t(start + n)] = order[n];
        y_by_y_[size_t(start + n)] = y[order[n]];
      }
      std::sort(order + begin, order + end, by_x);
    }
    for (int n = 0; n < filed; ++n) {
      x_of_[size_t(start + n)] = x[order[n]];
      y_of_[size_t(start + n)] = y[order[n]];
    }
    // The core: as far again beyond the middle three quarters of the points along y as they spread. The slabs wholly
    // in it follow each other.
    const Slab* const first = slabs_.data() + first_slab_[bucket];
    const Slab* const last = slabs_.data() + first_slab_[bucket + 1];
    const double low_y = core_low[bucket], high_y = core_high[bucket];
    const Slab* const core_first =
        std::partition_point(first, last, [low_y](const Slab& below) { return below.min_y < low_y; });
    const Slab* const core_end =
        std::partition_point(core_first, last, [high_y](const Slab& within) { return within.max_y <= high_y; });
    Core& core = cores_[bucket];
    core = {int(core_first - slabs_.data()), int(core_end - slabs_.data()), 0, 0};
    if (core_first != core_end) core.min_y = core_first->min_y, core.max_y = core_end[-1].max_y;
  }
  return 1;
}

bool CUniformGrid::HasPendingPointNear(double min_x, double max_x, double min_y, double max_y,
                                       const unsigned char* done) {
  if (m_iNumPoints < 1) return false;
  int first_u, last_u, first_v, last_v;
  if (!BucketRange(min_x - kMargin, max_x + kMargin, m_dfMinX, m_dfMaxX, m_dfInvCellWidth, m_iCellsX, first_u,
                   last_u) ||
      !BucketRange(min_y - kMargin, max_y + kMargin, m_dfMinY, m_dfMaxY, m_dfInvCellHeight, m_iCellsY, first_v,
                   last_v)) {
    return false;
  }
  // A cell with its corners in the box takes points only in its band of x (ForEachPendingPointNear), which lies
  // within 1.0202 times the corners' spread of them, and its slack. In y it takes the points of its band of y, which
  // lies within the box but for the rounding, save where its map has next to no x derivative along s: there it takes
  // a point of just its x, at s = 0.5, and rounding, from terms as large as the point's distance, can give a root of
  // a cell that does not fold. Whatever its equations say, it takes none farther beyond its own corners' box than
  // twice that box's width and height together (NearBox), which lies within this box and is no larger: so none
  // farther beyond this box than twice its size, and the plus one here only widens that.
  const double spread = max_x - min_x, largest = std::max(std::abs(min_x), std::abs(max_x));
  // Whatever the y, such a cell takes no point whose x lies farther from its corners than CellSlackX allows, where no
  // sum of its terms can overflow: where no point left to move lies so near in x, none of these cells takes one. That
  // holds however the test below, which leaves far points to the plane, would answer: a margin in proportion to the
  // box let every point within 2e-9 times its distance from 0 through, so that a field far from 0 walked every ring
  // for the points that no cell of it can take.
  if (largest < 1e300) {
    const double tight = CellSlackX(spread, largest);
    if (!HasPendingPointInX(first_u, last_u, first_v, last_v, min_x - tight, max_x + tight, done)) return false;
  }
  const double slack = 0.03 * spread + 2 * kZero + 2e-9 * (largest + 4 * spread);
  const double low = min_x - slack, high = max_x + slack;
  const double far = 2 * (spread + (max_y - min_y)) + 1;
  const double low_y = min_y - far, high_y = max_y + far;
  const bool banded = std::isfinite(low) && std::isfinite(high) && std::isfinite(low_y) && std::isfinite(high_y);
  const auto within = [&](double x, double y) { return x >= low && x <= high && y >= low_y && y <= high_y; };
  for (int v = NextRow(first_v); v <= last_v; v = NextRow(v + 1)) {
    for (int u = NextPending(v, first_u); u <= last_u; u = NextPending(v, u + 1)) {
      const int64_t bucket = u + int64_t{v} * m_iCellsX;
      if (m_piPendingCount[size_t(bucket)] < 1) continue;
      if (!banded) return true;
      if (m_piCellCount[size_t(bucket)] <= kCrowded) {
        // Those not yet found done come first.
        const int* const indices = m_piPointIndex.data() + m_piCellStart[size_t(bucket)];
        for (int n = 0; n < m_piPendingCount[size_t(bucket)]; ++n) {
          const int q = indices[n];
          if (!done[q] && within(m_pdfX[q], m_pdfY[q])) return true;
        }
        continue;
      }
      const Slab* slab = slabs_.data() + first_slab_[size_t(bucket)];
      const Slab* const end = slabs_.data() + first_slab_[size_t(bucket) + 1];
      slab = std::partition_point(slab, end, [low_y](const Slab& below) { return below.max_y < low_y; });
      for (; slab != end && slab->min_y <= high_y; ++slab) {
        const double* first = x_of_.data() + slab->begin;
        const double* last = x_of_.data() + slab->end;
        for (const double* at = std::lower_bound(first, last, low); at != last && *at <= high; ++at) {
          const size_t place = size_t(at - x_of_.data());
          if (!done[by_slab_[place]] && within(*at, y_of_[place])) return true;
        }
      }
    }
  }
  return false;
}

bool CUniformGrid::HasPendingPointInX(int first_u, int last_u, int first_v, int last_v, double low, double high,
                                      const unsigned char* done, double low_y, double high_y) {
  const bool banded = std::isfinite(low_y) && std::isfinite(high_y);
  const auto within_y = [&](double y) { return y >= low_y && y <= high_y; };
  for (int v = NextRow(first_v); v <= last_v; v = NextRow(v + 1)) {
    for (int u = NextPending(v, first_u); u <= last_u; u = NextPending(v, u + 1)) {
      const int64_t bucket = u + int64_t{v} * m_iCellsX;
      const int pending = m_piPendingCount[size_t(bucket)];
      if (pending < 1) continue;
      const int start = m_piCellStart[size_t(bucket)], filed = m_piCellCount[size_t(bucket)];
      if (filed <= kCrowded) {
        // Those not yet found done come first.
        const int* const indices = m_piPointIndex.data() + start;
        for (int n = 0; n < pending; ++n) {
          const int q = indices[n];
          if (!done[q] && m_pdfX[q] >= low && m_pdfX[q] <= high && within_y(m_pdfY[q])) return true;
        }
        continue;
      }
      if (banded) {
        // The slabs that reach into the band of y, each along whichever of its orders holds fewer candidates.
        const Slab* slab = slabs_.data() + first_slab_[size_t(bucket)];
        const Slab* const end = slabs_.data() + first_slab_[size_t(bucket) + 1];
        slab = std::partition_point(slab, end, [low_y](const Slab& below) { return below.max_y < low_y; });
        for (; slab != end && slab->min_y <= high_y; ++slab) {
          const double* const first_y = y_by_y_.data() + slab->begin;
          const double* const last_y = y_by_y_.data() + slab->end;
          const double* const lowest = std::lower_bound(first_y, last_y, low_y);
          const double* const highest = std::upper_bound(lowest, last_y, high_y);
          const double* from = nullptr;
          const double* to = nullptr;
          if (highest - lowest > kCrowded) {
            const double* const last = x_of_.data() + slab->end;
            from = std::lower_bound<const double*>(x_of_.data() + slab->begin, last, low);
            to = std::upper_bound(from, last, high);
          }
          if (!from || highest - lowest < to - from) {
            for (const double* at = lowest; at != highest; ++at) {
              const int q = by_y_[size_t(at - y_by_y_.data())];
              if (!done[q] && m_pdfX[q] >= low && m_pdfX[q] <= high) return true;
            }
          } else {
            for (const double* at = from; at != to; ++at) {
              const size_t place = size_t(at - x_of_.data());
              if (!done[by_slab_[place]] && within_y(y_of_[place])) return true;
            }
          }
        }
        continue;
      }
      const double* const first = x_by_x_.data() + start;
      const double* const last = first + by_x_listed_[size_t(bucket)];
      for (const double* at = std::lower_bound(first, last, low); at != last && *at <= high; ++at) {
        const int q = by_x_[size_t(at - x_by_x_.data())];
        if (!done[q] && within_y(m_pdfY[q])) return true;
      }
    }
  }
  return false;
}

int CUniformGrid::RowOf(double y) const { return BucketOf(y, m_dfMinY, m_dfInvCellHeight, m_iCellsY); }
int CUniformGrid::ColumnOf(double x) const { return BucketOf(x, m_dfMinX, m_dfInvCellWidth, m_iCellsX); }

bool CUniformGrid::ListByX(const unsigned char* done) {
  if (all_listed_ >= 0) return true;
  if (all_refused_) return false;
  if (!all_by_x_.Allocate(std::max(m_iNumPoints, 1)) || !all_x_.Allocate(std::max(m_iNumPoints, 1))) {
    all_refused_ = true;
    return false;
  }
  const double* const x = m_pdfX;
  int listed = 0;
  for (int n = 0; n < m_iNumPoints; ++n) {
    if (!done[n] && IsFinite(x[n], m_pdfY[n])) all_by_x_[size_t(listed++)] = n;
  }
  // By x, and by index among equal x, as they compare: a byte at a time where there is room for the keys, with the
  // zeros of either sign, and a denormal where the processor reads it as 0, given the key of 0; by comparison where
  // there is not.
  AlignedBuffer<uint64_t> keys, other_keys;
  AlignedBuffer<int> other_order;
  const int room = std::max(listed, 1);
  if (keys.Allocate(room) && other_keys.Allocate(room) && other_order.Allocate(room)) {
    for (int n = 0; n < listed; ++n) {
      const double value = x[all_by_x_[size_t(n)]];
      keys[size_t(n)] = OrderKey(value == 0 ? 0.0 : value);
    }
    OrderByKeys(keys, all_by_x_, other_keys, other_order, listed);
  } else {
    std::sort(all_by_x_.data(), all_by_x_.data() + listed,
              [x](int a, int b) { return x[a] < x[b] || (x[a] == x[b] && a < b); });
  }
  for (int n = 0; n < listed; ++n) all_x_[size_t(n)] = x[all_by_x_[size_t(n)]];
  all_listed_ = listed;
  all_passed_ = 0;
  return true;
}

// A box looks at row v where its high end's offset from the first row, times the inverse height, is above v - 1, and
// its low end's below v + 1 (or at most the points' greatest y, for the last row): so within a row's height of the
// row, up to a rounding of a few units of the offsets, far less than the second row's height on each side.
void CUniformGrid::RowSpan(int row, double& low, double& high) const {
  const double rounding = 1e-9 * (std::abs(m_dfMinY) + std::abs(m_dfMaxY)) + 1e-300;
  low = row < 1 ? -INFINITY : m_dfMinY + (row - 2.0) * m_dfCellHeight - rounding;
  high = row >= m_iCellsY - 1 ? INFINITY : m_dfMinY + (row + 2.0) * m_dfCellHeight + rounding;
}

bool CUniformGrid::BucketRange(double low, double high, double minimum, double maximum, double inverse, int cells,
                               int& first, int& last) {
  // The points at the far edge are filed in the last bucket, also where their own offset rounds to the end of the
  // buckets or beyond it; a range that starts at or before them takes that bucket too.
  double from = std::max(0.0, std::floor((low - minimum) * inverse));
  if (from > cells - 1.0 && low <= maximum) from = cells - 1.0;
  const double to = std::min(cells - 1.0, std::ceil((high - minimum) * inverse));
  if (!(from <= to)) return false;
  first = int(from);
  last = int(to);
  return true;
}
