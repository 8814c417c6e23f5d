#include "warp/cell_points.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "jx/base/rounding.h"
#include "jx/warp/vector_warp.h"

using namespace kojx;
using namespace kojx::warp;

namespace {

constexpr double kZero = kCellZero;
constexpr double kMargin = kCellMargin;
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
/// Below this lean of a cell's map, the points whose E.x is smaller are found by their x alone (CellReach::any_y).
constexpr double kSteep = 1e-3;

bool IsFinite(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

/// The bucket of a coordinate: its floor, clamped to the buckets.
int BucketOf(double coordinate, double minimum, double inverse, int cells) {
  return std::min(FloorSaturate<int>((coordinate - minimum) * inverse), cells - 1);
}

/// The least-squares plane a + p (i - i0) + q (j - j0) through a full rectangle of columns * rows nodes on unit
/// spacing, from the plain sum and the sums weighted by i - i0 and j - j0. Along a side of one node it is constant.
struct WindowPlane {
  double a, p, q;

  WindowPlane(double sum, double column_sum, double row_sum, int64_t columns, int64_t rows) {
    const double n = double(columns), m = double(rows), count = n * m;
    p = columns > 1 ? -6 * (sum * (n - 1) - 2 * column_sum) / (count * (n * n - 1)) : 0.0;
    q = rows > 1 ? -6 * (sum * (m - 1) - 2 * row_sum) / (count * (m * m - 1)) : 0.0;
    a = (sum * (7 * count + n + m - 5) - 6 * (column_sum * (m + 1) + row_sum * (n + 1))) / (count * (n + 1) * (m + 1));
  }
};

/// Makes the levels after the first of a pair of tables of running entries, the greatest (`least` 0) and the least
/// (`least` 1), from their first levels, which hold the same `length` entries: entry n of level e is the greatest or
/// least of entries n to n + 2^e - 1 of the first. `table(least, e)` gives a level.
template <class Table>
void MakeExtremaLevels(const Table& table, int levels, int64_t length) {
  for (int least = 0; least < 2; ++least) {
    for (int e = 1; e < levels; ++e) {
      const double* const below = table(least, e - 1);
      double* const level = table(least, e);
      const int64_t half = int64_t{1} << (e - 1);
      for (int64_t n = 0; n + 2 * half <= length; ++n) {
        level[n] = least ? std::min(below[n], below[n + half]) : std::max(below[n], below[n + half]);
      }
    }
  }
}

}  // namespace

PlaneTerms kojx::warp::WholeBandPlane(const BorderSums& sums, int64_t offset, int64_t width, int64_t height, int base) {
  // As UpdateExtrapolatedVectors fits a window from the band's first node to its last.
  const int64_t first_i = 0, first_j = 0;
  double window[BorderSums::kCount];
  for (int n = 0; n < BorderSums::kCount; ++n) window[n] = sums.sums[n][offset + width - 1] - 0.0;
  const double sum = window[base];
  const WindowPlane plane(sum, window[base + 1] - first_i * sum, window[base + 2] - first_j * sum, width, height);
  return {plane.a, plane.p, plane.q};
}

// ---- The buckets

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

bool PendingByX::CellMayTake(const CellCorner (&corners)[2][2], const CellMap& map, bool one_binade, const double* x,
                             const double* y, const unsigned char* done) {
  bool finite = true;
  double min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
  for (const int a : {0, 1}) {
    for (const int b : {0, 1}) {
      finite = finite && std::isfinite(corners[a][b].x) && std::isfinite(corners[a][b].y);
      min_x = std::min(min_x, corners[a][b].x), max_x = std::max(max_x, corners[a][b].x);
      min_y = std::min(min_y, corners[a][b].y), max_y = std::max(max_y, corners[a][b].y);
    }
  }
  const double slack = CellSlackX(max_x - min_x, std::max(std::abs(min_x), std::abs(max_x)), one_binade);
  const double low = min_x - slack, high = max_x + slack;
  if (!(finite && std::isfinite(low) && std::isfinite(high))) return true;
  CellReach near = {min_x, max_x, min_y, max_y};
  NearBox(corners, min_x, max_x, min_y, max_y, near);
  return AnyNear(low, high, near.near_low_y, near.near_high_y, done, [&](int q) { return map.Places(x[q], y[q]); });
}

bool PendingByX::BlockMayTake(double low, double high, double low_y, double high_y, double from, double to,
                              const unsigned char* done) {
  const double far = 2 * ((high - low) + (high_y - low_y)) + 2 * kZero;
  const double near_low = low_y - far, near_high = high_y + far;
  return !LeavesOut(near_low, near_high) || AnyInBox(from, to, near_low, near_high, done);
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
  std::sort(all_by_x_.data(), all_by_x_.data() + listed,
            [x](int a, int b) { return x[a] < x[b] || (x[a] == x[b] && a < b); });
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

// ---- Points in a cell

// A point that a cell takes at (s, r) has its y within At(D) of the map's y there, for D its distance from y0 in y.
// With E = e + r g and d the point less p00, the cell's equation for r is E x (d - r f) = c0 + c1 r + q r^2 (the
// cross product a x b = a.x b.y - a.y b.x), and where s is taken from x, d.x - r f.x = s E.x + dx with dx the
// rounding of s, so that E.x (d.y - r f.y - s E.y) = c0 + c1 r + q r^2 + E.y dx: the point's y less the map's y at
// (s, r) is that over E.x, which is at least `lean` over the square. In `lean` the rounding of E.x is taken off
// already; above 2 kZero it also rules out the cell's case of an s of no x derivative, taken from y. With
// m = `extent`, X = `across` (|d.x| <= X in the band of x) and Q = |q|: |c0| <= C0 = m (X + D), |c1| <= C1 = m^2 +
// m (X + D), the rounding of the three coefficients, of d included, is below 8 eps m (m + X + D), and dx below
// 8 eps (m + X). The equation's value at the r that the cell takes, for its computed coefficients, is below
// kZero (3.04 + Q) + 2 eps C0 for the tangent root and the cases of a small q or of small coefficients, and, with two
// roots (Q > kZero), below 32 eps (C1^2 / Q + C0 + C1 + Q) more for their rounding. The exact coefficients add 3.1
// times their rounding at |r| <= 1.01. Twice all that bounds the distance, with the rounding of the band's edges.
double YSlack::At(double distance) const {
  const double reach = across + distance;
  const double c0 = extent * reach, c1 = extent * (extent + reach);
  const double coefficients = 8 * kEpsilon * extent * (extent + reach);
  double value = kZero * (3.04 + bend) + 2 * kEpsilon * c0 + 3.1 * coefficients;
  if (bend > kZero) value += 32 * kEpsilon * (c1 * c1 / bend + c0 + c1 + bend);
  const double widening = 2 * (value + extent * 8 * kEpsilon * (extent + across)) / lean + 2 * edges + kZero;
  return std::isfinite(widening) ? widening : INFINITY;
}

void kojx::warp::BandCell(const CellCorner& p00, const CellCorner& e, const CellCorner& f, const CellCorner& g,
                          double quadratic, CellReach& reach) {
  // A point is taken at parameters (s, r) of the square from -kMargin to 1 + kMargin, with s from its x: its x less
  // P00's is that of the map at (s, r), s e.x + r f.x + s r g.x, up to a few roundings of those terms, or within
  // kZero of it where the map's x does not change with s. The map's x over the square lies between its values at the
  // square's corners. The band is found as offsets from P00, so that P00's own magnitude, which its difference from
  // a point near it does not carry, widens it by nothing: at an offset of 1e16, where a unit of the last place is
  // 2, a margin in proportion to P00 held every point of the field. A point at least an offset from P00 is at
  // least P00 plus that offset, rounded, for the rounding keeps the order of the values.
  BandOfX(p00, e, f, g, reach.low_x, reach.high_x);
  // Its y is bounded too where the map's x derivative along s, e.x + r g.x, keeps away from zero over the square
  // (YSlack::At): the map's y over the square lies between its values at the square's corners, as x does.
  if (std::isfinite(reach.low_x) && std::isfinite(reach.high_x)) {
    double low_y = INFINITY, high_y = -INFINITY;
    for (const double s : {-kMargin, 1 + kMargin}) {
      for (const double r : {-kMargin, 1 + kMargin}) {
        const double at = p00.y + s * e.y + r * f.y + s * r * g.y;
        low_y = std::min(low_y, at);
        high_y = std::max(high_y, at);
      }
    }
    const double lean_low = e.x - kMargin * g.x, lean_high = e.x + (1 + kMargin) * g.x;
    const double lean = (lean_low > 0) == (lean_high > 0) ? std::min(std::abs(lean_low), std::abs(lean_high)) : 0.0;
    const double extent = std::abs(e.x) + std::abs(e.y) + std::abs(f.x) + std::abs(f.y) + std::abs(g.x) + std::abs(g.y);
    const double rounding = 4 * kEpsilon * (std::abs(e.x) + 2 * std::abs(g.x));
    const double across = std::max(std::abs(reach.low_x - p00.x), std::abs(reach.high_x - p00.x));
    // Where E.x = e.x + r g.x comes nearer to zero than kSteep over the square, the points taken where |E.x| is at
    // least kSteep still keep to the band of y for that lean, and the rest lie in a narrow window of x, whatever
    // their y: x - P00.x - r f.x is s E.x, or within kZero of 0 where s is not taken from x, for an r at which |E.x|
    // is below kSteep.
    const bool steep = lean - rounding >= kSteep;
    reach.slack = {.y0 = p00.y,
                   .extent = extent,
                   .across = across,
                   .bend = std::abs(quadratic),
                   .lean = steep ? lean - rounding : kSteep,
                   .edges = 8 * kEpsilon * (std::abs(p00.y) + 2 * extent)};
    reach.y_banded = std::isfinite(low_y) && std::isfinite(high_y) && std::isfinite(extent) &&
                     std::isfinite(reach.slack.lean) && reach.slack.lean > 2 * kZero;
    if (reach.y_banded && !steep) {
      // Where the rounding of E.x comes near kSteep, a point whose s is not taken from x may have |E.x| above it.
      reach.y_banded = rounding < kSteep / 2;
      // The r of the square at which |E.x| < kSteep, widened for the rounding of the ends.
      double first = -kMargin, last = 1 + kMargin;
      if (g.x != 0) {
        const double one = (-kSteep - e.x) / g.x, other = (kSteep - e.x) / g.x;
        first = std::max(first, std::min(one, other) - 1e-9 * (1 + std::abs(std::min(one, other))));
        last = std::min(last, std::max(one, other) + 1e-9 * (1 + std::abs(std::max(one, other))));
      } else if (!(std::abs(e.x) < kSteep)) {
        last = first - 1;
      }
      if (first <= last) {
        // As offsets from P00, as the band of x is.
        const double at_first = first * f.x, at_last = last * f.x;
        const double reach_x =
            1.03 * (kSteep + rounding) + 2 * kZero + 1e-9 * (std::abs(f.x) + across + std::abs(e.x) + std::abs(g.x));
        reach.any_y = true;
        reach.any_y_low_x = p00.x + (std::min(at_first, at_last) - reach_x);
        reach.any_y_high_x = p00.x + (std::max(at_first, at_last) + reach_x);
        reach.y_banded = reach.y_banded && std::isfinite(reach.any_y_low_x) && std::isfinite(reach.any_y_high_x);
      }
    }
    reach.low_y = low_y;
    reach.high_y = high_y;
  }
}

void koJXVectorWarp::TransformPointsInQuadrilateral(int i, int j, const CellVectors& vectors, CUniformGrid& grid,
                                                    const double* x, const double* y, double* resultX, double* resultY,
                                                    unsigned char* done, int64_t* remaining) {
  // The corners in the source state, and the cell's map P(s, r) = P00 + s e + r f + s r g.
  using Corner = CellCorner;
  Corner corners[2][2];
  for (int a = 0; a < 2; ++a) {
    for (int b = 0; b < 2; ++b) {
      corners[a][b] = {m_dfGridOffsetX + (i + a) * m_dfGridSpacingX + m_dfSourceWarpFactor * vectors.x[a][b],
                       m_dfGridOffsetY + (j + b) * m_dfGridSpacingY + m_dfSourceWarpFactor * vectors.y[a][b]};
    }
  }
  if (!CellMap::MayTake(corners)) return;
  const double min_x = std::min({corners[0][0].x, corners[1][0].x, corners[0][1].x, corners[1][1].x});
  const double max_x = std::max({corners[0][0].x, corners[1][0].x, corners[0][1].x, corners[1][1].x});
  const double min_y = std::min({corners[0][0].y, corners[1][0].y, corners[0][1].y, corners[1][1].y});
  const double max_y = std::max({corners[0][0].y, corners[1][0].y, corners[0][1].y, corners[1][1].y});
  CellReach reach = {min_x - kMargin, max_x + kMargin, min_y - kMargin, max_y + kMargin};
  NearBox(corners, min_x, max_x, min_y, max_y, reach);
  // The bands serve only the search of crowded buckets. A cell beyond the grid whose buckets hold no point left to
  // move in its band of x and in the box near it takes none, and is passed over before its map and its bands are
  // worked out: the rings of a field far from 0 visit many such cells, and so do the rings that points far above or
  // below a field whose cells collapse onto a line keep going. (Within the grid nearly every cell has such a point, so
  // that there the search would only cost; a ring's plan, where it has one, looks for such a point too, which this
  // repeats at a small cost.)
  const bool crowded = grid.HasCrowdedBuckets();
  if (crowded && (i < 0 || j < 0 || i >= m_iGridWidth - 1 || j >= m_iGridHeight - 1)) {
    const double slack = CellSlackX(max_x - min_x, std::max(std::abs(min_x), std::abs(max_x)));
    if (std::isfinite(min_x - slack) && std::isfinite(max_x + slack) &&
        !grid.HasPendingPointIn(reach.min_x, reach.max_x, reach.min_y, reach.max_y, min_x - slack, max_x + slack,
                                reach.near_low_y, reach.near_high_y, done)) {
      return;
    }
  }
  const CellMap map(corners);
  const Corner &p00 = map.p00, &p10 = map.p10;
  const Corner &e = map.e, &f = map.f, &g = map.g;
  const double quadratic = map.quadratic;
  // A cell whose corners are not all finite takes no point where its quadratic term is infinite, nor where e is not
  // finite, for c0 then is not either; elsewhere only the points of its column and its line (OpenCell).
  const bool open =
      !(std::isfinite(corners[0][1].y) && std::isfinite(corners[1][1].x) && std::isfinite(corners[1][1].y));
  if (open && (std::abs(quadratic) > kZero || !IsFinite(e.x, e.y))) return;
  // A box of points whose equations are all those of its first corner, which no place fits, holds none that the
  // cell takes.
  const auto takes_none = [&](double low_x, double high_x, double low_y, double high_y) {
    return map.OffsetsAlike(low_x, high_x, low_y, high_y) && !map.Places(low_x, low_y);
  };
  if (grid.m_iNumPoints > 0 && takes_none(grid.m_dfMinX, grid.m_dfMaxX, grid.m_dfMinY, grid.m_dfMaxY)) return;
  if (crowded) {
    BandCell(p00, e, f, g, quadratic, reach);
  }
  // Inline in both searches: out of line, its calls cost a usual cell about a seventh more.
  const auto visit = [&](int q) __attribute__((always_inline)) {
    double s, r;
    if (!map.Place({x[q] - p00.x, y[q] - p00.y}, x[q] - p10.x, s, r)) return;
    done[q] = 1;
    --*remaining;
    const auto bilinear = [&](const double(&v)[2][2]) {
      return (1 - s) * (1 - r) * v[0][0] + s * (1 - r) * v[1][0] + (1 - s) * r * v[0][1] + s * r * v[1][1];
    };
    resultX[q] = m_dfGridOffsetX + (i + s) * m_dfGridSpacingX + m_dfTargetWarpFactor * bilinear(vectors.x);
    resultY[q] = m_dfGridOffsetY + (j + r) * m_dfGridSpacingY + m_dfTargetWarpFactor * bilinear(vectors.y);
  };
  // Such a cell's box near it and band of y are everything, which alone the open search is made for.
  if (open && !reach.y_banded && !reach.any_y && !std::isfinite(reach.near_low_x) &&
      !std::isfinite(reach.near_high_x) && !std::isfinite(reach.near_low_y) && !std::isfinite(reach.near_high_y)) {
    // The x of a point of the column at r = 0 is within kZero of P00's, or gives an s = d.x / e.x within the margin of
    // 0 to 1, which the widening holds with the rounding of the quotient.
    const bool column = !(std::isnan(f.y) || std::isnan(g.x) || std::isnan(g.y));
    const double widening = 1 + 1e-9;
    const double from = e.x > 0 ? -kMargin * e.x : (1 + kMargin) * e.x,
                 to = e.x > 0 ? (1 + kMargin) * e.x : -kMargin * e.x;
    OpenCell cell = {p00, e, column, std::min(from * widening, -kZero), std::max(to * widening, kZero)};
    cell.FindSides(f, g, grid.m_dfMinY, grid.m_dfMaxY);
    grid.ForEachPendingPointOfOpenCell(reach, cell, done, takes_none, visit);
    return;
  }
  grid.ForEachPendingPointNear(reach, done, takes_none, visit);
}

// ---- The fits beyond the border

// An extrapolated vector is the value of the least-squares plane through a window of the grid's vectors: on ring k's
// top side, the band's m = min(k + 1, h) rows by n columns, at a node v = k + (m - 1) / 2 rows from the window's middle
// and u columns from it. The window is a whole rectangle of nodes, so the value is the window's mean, plus its slope
// along i times u, plus its slope along j times v. The mean is at most the largest vector V; the slope along i at most
// rho(n) V, where rho(c) = 3 c / (c^2 - 1) bounds the sum of the distances of c nodes from their middle over the sum
// of their squares (0 for one node, whose slope is 0); the slope along j at most rho(m) V. Along a side, rho(n) u is
// largest at the ring's corners, where n = min(w, k + 1) and u = k + (n - 1) / 2, and grows with k. The other sides
// are the same with w and h exchanged. Once k + 1 >= h, every window holds all h rows, and the slope along j is the
// mean over its n columns of each column's sum of (j - (h - 1) / 2) v, over the sum of the rows' (j - (h - 1) / 2)^2,
// which the grid's own vectors bound (VectorBounds::down) for runs of n >= min(w, k + 1) columns, with v at most
// k + (h - 1) / 2: on a grid of few rows the rings' slopes along j are far below rho(h) V. So too along i.
//
// The rounding, in units of V, with u the unit roundoff (epsilon / 2) and g = (w + h) u / (1 - (w + h) u). An entry of
// the prefix sums adds at most N = w h terms, the plain ones at most 1 and the weighted ones below D = max(w, h), and
// each term passes through at most w + h roundings (its product, its line's running sum, the additions of the lines
// after its own), so the entry is off by at most g N, or g N D. A window of c nodes has a plain sum off by at most
// 2 g N + u c, the difference of two entries, and sums weighted by the offset from its first node, the difference of
// two weighted entries less that node's place (below D) times the plain sum, off by at most 4.01 (g N D + u c D),
// which bounds all three. The plane's value is a sum of the three with coefficients whose magnitudes add up to at
// most (13 + 24 k) / c, for the node lies at most 2k from the window's first node along either axis, and c is at least
// min(w, k + 1) min(h, k + 1). Its own operations, on terms of at most 19 + 40 k, add below 1000 (k + 1) u. Twice the
// sum of these is taken. None of the sums, nor the plane's products of a sum by a count of nodes, overflows where
// 16 N^2 D V does not; beyond that the box bounds nothing. Each component of the rings' vectors is fitted to the same
// component of the grid's alone, so that all of this holds for each with V the largest magnitude of its own: a field
// whose vectors along one axis are far smaller than along the other, as where its spacing along that axis is, has its
// rings' box as narrow along it as their nodes allow.
VectorBounds koJXVectorWarp::BoundVectors(Extrapolation& scratch) const {
  const int64_t w = m_iGridWidth, h = m_iGridHeight;
  VectorBounds bounds;
  for (VectorBounds::Bounds& of : bounds.of) {
    std::fill(std::begin(of.down), std::end(of.down), INFINITY);
    std::fill(std::begin(of.across), std::end(of.across), INFINITY);
  }
  double largest[2] = {};
  for (int64_t j = 0; j < h; ++j) {
    for (int64_t i = 0; i < w; ++i) {
      const double vx = VectorX(i, j), vy = VectorY(i, j);
      if (!std::isfinite(vx) || !std::isfinite(vy)) return bounds;
      largest[0] = std::max(largest[0], std::abs(vx));
      largest[1] = std::max(largest[1], std::abs(vy));
    }
  }
  bounds.of[VectorBounds::kX].largest = largest[0];
  bounds.of[VectorBounds::kY].largest = largest[1];
  bounds.of[VectorBounds::kEither].largest = std::max(largest[0], largest[1]);
  const double either = bounds.Largest();
  const double nodes = double(w) * double(h), longest = double(std::max(w, h));
  if (!std::isfinite(16 * nodes * nodes * longest * either)) return bounds;
  // The moments of each line, and their prefix sums P, are off by at most g N D V, so a difference of two by twice
  // that, beyond its own rounding: a run of lines whose length lies from 2^e to 2^(e + 1) - 1 has a sum of moments
  // below the largest such difference, and any longer run is a chain of such runs, whose mean lies between theirs.
  // A component's own V bounds its own rounding.
  const double unit = std::numeric_limits<double>::epsilon() / 2, chain = double(w + h + 2);
  const double allowance_per = 2.01 * chain * unit / (1 - chain * unit) * nodes * longest;
  for (int component = 0; component < 2; ++component)
    bounds.of[component].allowance = allowance_per * largest[component];
  double* const sums = scratch.line_sums.data();
  int64_t* const highs = scratch.highs.data();
  int64_t* const lows = scratch.lows.data();
  // `lines` lines of `along` nodes; `at(line, n, component)` is node n of a line; the levels `down` or `across`. The
  // levels of runs longer than the lines stay infinite.
  const auto levels = [&](int64_t lines, int64_t along, const auto& at, bool down) {
    const auto level_of = [&](int component) { return down ? bounds.of[component].down : bounds.of[component].across; };
    for (int component = 0; component < 3; ++component) {
      for (int e = 0; e < VectorBounds::kLevels && (int64_t{1} << e) <= lines; ++e) level_of(component)[e] = 0;
    }
    const double middle = double(along - 1) / 2;
    for (int component = 0; component < 2; ++component) {
      sums[0] = 0;
      for (int64_t line = 0; line < lines; ++line) {
        double moment = 0;
        for (int64_t n = 0; n < along; ++n) moment += (double(n) - middle) * at(line, n, component);
        sums[line + 1] = sums[line] + moment;
      }
      // For each first line a, the greatest and least P[b] of b from a + 2^e to a + 2^(e + 1) - 1, by a window that
      // slides along with a.
      for (int e = 0; e < VectorBounds::kLevels && (int64_t{1} << e) <= lines; ++e) {
        const int64_t shortest = int64_t{1} << e;
        int64_t high_first = 0, high_end = 0, low_first = 0, low_end = 0, next = shortest;
        double largest_difference = 0;
        for (int64_t a = 0; a + shortest <= lines; ++a) {
          for (; next <= std::min(lines, a + 2 * shortest - 1); ++next) {
            while (high_end > high_first && sums[highs[high_end - 1]] <= sums[next]) --high_end;
            highs[high_end++] = next;
            while (low_end > low_first && sums[lows[low_end - 1]] >= sums[next]) --low_end;
            lows[low_end++] = next;
          }
          while (highs[high_first] < a + shortest) ++high_first;
          while (lows[low_first] < a + shortest) ++low_first;
          largest_difference =
              std::max({largest_difference, sums[highs[high_first]] - sums[a], sums[a] - sums[lows[low_first]]});
        }
        double& own = level_of(component)[e];
        double& both = level_of(VectorBounds::kEither)[e];
        own = (largest_difference * (1 + 8 * unit) + allowance_per * largest[component]) / double(shortest);
        both = std::max(both, (largest_difference * (1 + 8 * unit) + allowance_per * either) / double(shortest));
      }
    }
  };
  levels(
      w, h, [&](int64_t line, int64_t n, int component) { return component ? VectorY(line, n) : VectorX(line, n); },
      true);
  levels(
      h, w, [&](int64_t line, int64_t n, int component) { return component ? VectorY(n, line) : VectorX(n, line); },
      false);
  return bounds;
}

double koJXVectorWarp::RingVectorBound(int k, const VectorBounds& vector_bounds, int component) const {
  const int64_t w = m_iGridWidth, h = m_iGridHeight;
  const VectorBounds::Bounds& bounds = vector_bounds.of[component];
  const double largest = bounds.largest;
  if (k < 1) return largest;
  const double ring = k;
  // The slope of the windows along one axis of `count` nodes, times a node's distance from their middle, where the
  // other axis has `other` nodes.
  const auto slope_term = [&](int64_t count, int64_t other, const double* level) {
    const double c = double(std::min<int64_t>(count, int64_t{k} + 1));
    double term = c > 1 ? 3 * c / (c * c - 1) * (ring + (c - 1) / 2) * largest : 0.0;
    if (count > 1 && int64_t{k} + 1 >= count) {
      const int64_t runs = std::min<int64_t>(other, int64_t{k} + 1);
      const int e = std::min(VectorBounds::kLevels - 1, int(std::bit_width(uint64_t(runs))) - 1);
      const double squares = double(count) * (double(count) * double(count) - 1) / 12;
      term = std::min(term, level[e] / squares * (ring + double(count - 1) / 2) * (1 + 1e-9));
    }
    return term;
  };
  return (largest + slope_term(w, h, bounds.across) + slope_term(h, w, bounds.down)) * (1 + 1e-6);
}

double koJXVectorWarp::RingReach(int first_ring, int last_ring, const VectorBounds& vector_bounds,
                                 int component) const {
  double vectors = 0;
  for (int k = std::max(first_ring, 0); k <= last_ring; ++k)
    vectors = std::max(vectors, RingVectorBound(k, vector_bounds, component));
  return ReachOf(vectors, last_ring, vector_bounds, component);
}

double koJXVectorWarp::ReachOf(double vectors, int last_ring, const VectorBounds& vector_bounds, int component) const {
  const double rounding = RoundingOfRings(last_ring, vector_bounds, component);
  if (!std::isfinite(rounding)) return INFINITY;
  return std::abs(m_dfSourceWarpFactor) * (vectors + rounding + 1e-290);
}

double koJXVectorWarp::RoundingOfRings(int last_ring, const VectorBounds& vector_bounds, int component) const {
  const int64_t w = m_iGridWidth, h = m_iGridHeight;
  const double nodes = double(w) * double(h), longest = double(std::max(w, h));
  if (!std::isfinite(16 * nodes * nodes * longest * vector_bounds.Largest())) return INFINITY;
  const double largest = vector_bounds.of[component].largest;
  const double rings = last_ring;
  const double unit = std::numeric_limits<double>::epsilon() / 2, chain = double(w + h);
  const double gamma = chain * unit / (1 - chain * unit);
  // Over the rings 1 to k, (13 + 24 k) / c first falls, then rises: the first ring or the last bounds it.
  const auto per_node = [&](int64_t k) {
    return (13 + 24 * double(k)) / (double(std::min(w, k + 1)) * double(std::min(h, k + 1)));
  };
  const double sums = 4.01 * gamma * nodes * longest * std::max(per_node(1), per_node(last_ring));
  const double rounding = 2 * ((13 + 24 * rings) * 4.01 * unit * longest + sums + 1000 * (rings + 1) * unit);
  return largest * rounding;
}

void koJXVectorWarp::TableMoments(RingSearch& search) const {
  const int64_t w = m_iGridWidth, h = m_iGridHeight;
  search.tabled = false;
  search.summed = false;
  if (search.table_length != w + 1 || h < 2) return;
  // Q: the running sum of the columns' sums, each added up from its first row, as the tables' first level.
  double* const columns = search.SumTable(0, 0);
  columns[0] = 0;
  for (int64_t i = 0; i < w; ++i) {
    double column = 0;
    for (int64_t j = 0; j < h; ++j) column += VectorX(i, j);
    columns[i + 1] = columns[i] + column;
  }
  if (std::all_of(columns, columns + w + 1, [](double sum) { return std::isfinite(sum); })) {
    std::copy_n(columns, w + 1, search.SumTable(1, 0));
    MakeExtremaLevels([&](int least, int e) { return search.SumTable(least, e); }, search.table_sum_levels, w + 1);
    search.summed = true;
  }
  const double middle = double(h - 1) / 2;
  // P, summed as BoundVectors sums it, is the first level of both tables; each level after it is made from the one
  // before.
  double* const sums = search.Table(0, 0);
  sums[0] = 0;
  for (int64_t i = 0; i < w; ++i) {
    double moment = 0;
    for (int64_t j = 0; j < h; ++j) moment += (double(j) - middle) * VectorX(i, j);
    sums[i + 1] = sums[i] + moment;
  }
  if (!std::all_of(sums, sums + w + 1, [](double sum) { return std::isfinite(sum); })) return;
  std::copy_n(sums, w + 1, search.Table(1, 0));
  MakeExtremaLevels([&](int least, int e) { return search.Table(least, e); }, search.table_levels, w + 1);
  search.tabled = true;
}

namespace {

/// The windows that the nodes of a run of columns of ring k fit their planes to: each holds the columns within 2 k of
/// its node, cut to the grid's w columns. Both bounds on a run's vectors read them alike.
struct RunWindows {
  int64_t w, reach;
  int64_t first_column, last_column;

  int64_t FirstOf(int64_t b) const { return std::max<int64_t>(0, b - reach); }
  int64_t LastOf(int64_t b) const { return std::min(w - 1, b + reach); }
  /// The slope along i times the node's distance u from its window's middle column, at most rho(n) V u, which the
  /// run's ends bound.
  double AcrossTerm(double largest) const {
    const auto along = [&](int64_t b) {
      const double n = double(LastOf(b) - FirstOf(b) + 1);
      const double u = std::abs(double(b) - double(FirstOf(b) + LastOf(b)) / 2);
      return n > 1 ? 3 * n / (n * n - 1) * u * largest : 0.0;
    };
    return std::max(along(first_column), along(last_column));
  }
  /// The ranges of the prefix sums of column moments before the windows' first columns and at their last ones.
  int64_t LowFirst() const { return FirstOf(first_column); }
  int64_t HighFirst() const { return FirstOf(last_column); }
  int64_t LowLast() const { return LastOf(first_column) + 1; }
  int64_t HighLast() const { return LastOf(last_column) + 1; }
  /// The least window of the run, which is at one of its ends.
  double LeastWindow() const {
    return double(std::min(LastOf(first_column) - FirstOf(first_column), LastOf(last_column) - FirstOf(last_column)) +
                  1);
  }
};

}  // namespace

// The node's vector, the plane fitted to its window, is the window's mean, at most V, plus the slope along i times the
// node's distance u from the window's middle column, at most rho(n) V u, plus the slope along j times its distance
// k + (m - 1) / 2 from the window's middle row, of its m = min(k + 1, h) rows, at most rho(m) V times that. Along a run
// of nodes, rho(n) u first falls and then rises, so that the run's ends bound it. Once the window holds all h rows, the
// slope along j is the window's sum of column moments over n times the rows' sum of (j - (h - 1) / 2)^2, and the sum is
// a difference of two prefix sums P, at the window's last column and before its first, each of which moves up along the
// run: so at most the greatest difference of the P in the range of the one and those in the range of the other, as
// computed, and the rounding that BoundVectors allows, over the least window of the run, which is at one of its ends
// too.
double koJXVectorWarp::RunVectorBound(int k, int64_t first_column, int64_t last_column,
                                      const VectorBounds& vector_bounds, const RingSearch& search,
                                      int component) const {
  const double ring_wide = RingVectorBound(k, vector_bounds, component);
  const VectorBounds::Bounds& bounds = vector_bounds.of[component];
  if (k < 1 || !search.tabled || component != VectorBounds::kX || !std::isfinite(bounds.allowance) ||
      !std::isfinite(ring_wide)) {
    return ring_wide;
  }
  const int64_t h = m_iGridHeight;
  const RunWindows windows = {m_iGridWidth, 2 * int64_t{k}, first_column, last_column};
  const double largest = bounds.largest, ring = k;
  const double across_term = windows.AcrossTerm(largest);
  double down_term;
  if (h > 1 && int64_t{k} + 1 >= h) {
    const int64_t low_first = windows.LowFirst(), high_first = windows.HighFirst();
    const int64_t low_last = windows.LowLast(), high_last = windows.HighLast();
    // The greatest magnitude of the window's sum of moments, as computed, and so with its rounding.
    const double difference =
        std::max(search.Extreme(false, low_last, high_last) - search.Extreme(true, low_first, high_first),
                 search.Extreme(false, low_first, high_first) - search.Extreme(true, low_last, high_last));
    const double least_window = windows.LeastWindow();
    const double squares = double(h) * (double(h) * double(h) - 1) / 12;
    down_term = (difference * (1 + 8 * (std::numeric_limits<double>::epsilon() / 2)) + bounds.allowance) /
                (least_window * squares) * (ring + double(h - 1) / 2) * (1 + 1e-9);
  } else {
    const double c = double(std::min<int64_t>(h, int64_t{k} + 1));
    down_term = c > 1 ? 3 * c / (c * c - 1) * (ring + (c - 1) / 2) * largest : 0.0;
  }
  const double refined = (largest + across_term + down_term) * (1 + 1e-6);
  return std::isfinite(refined) ? std::min(ring_wide, refined) : ring_wide;
}

// As RunVectorBound, but with the slope along j taken with its sign, for the window's sum of column moments lies
// between the least and the greatest difference of the prefix sums P of the two ranges: the node's distance from the
// window's middle row is k + (h - 1) / 2 below it on the top side and above it on the bottom side, and the windows of
// the run hold from the least of their columns to min(w, 4 k + 1). The slope along i keeps its bound on the magnitude,
// what the run's ends give; the mean lies between the least and the greatest difference of the prefix sums Q of the
// columns' plain sums over short runs, as the slope along j does between those of P, and within V elsewhere.
bool koJXVectorWarp::RunVectorInterval(int k, int64_t first_column, int64_t last_column, bool bottom,
                                       const VectorBounds& vector_bounds, const RingSearch& search, double ring_wide,
                                       double& low, double& high) const {
  const VectorBounds::Bounds& bounds = vector_bounds.of[VectorBounds::kX];
  const int64_t w = m_iGridWidth, h = m_iGridHeight, reach = 2 * int64_t{k};
  if (k < 1 || !search.tabled || !std::isfinite(bounds.allowance) || !(h > 1 && int64_t{k} + 1 >= h) ||
      !std::isfinite(ring_wide)) {
    return false;
  }
  const RunWindows windows = {w, reach, first_column, last_column};
  const double largest = bounds.largest, ring = k;
  const double across_term = windows.AcrossTerm(largest);
  const int64_t low_first = windows.LowFirst(), high_first = windows.HighFirst();
  const int64_t low_last = windows.LowLast(), high_last = windows.HighLast();
  const double unit = std::numeric_limits<double>::epsilon() / 2;
  const double least_sum = search.Extreme(true, low_last, high_last) - search.Extreme(false, low_first, high_first);
  const double most_sum = search.Extreme(false, low_last, high_last) - search.Extreme(true, low_first, high_first);
  const double sum_low = least_sum - 8 * unit * std::abs(least_sum) - bounds.allowance;
  const double sum_high = most_sum + 8 * unit * std::abs(most_sum) + bounds.allowance;
  const double least_window = windows.LeastWindow();
  const double most_window = double(std::min<int64_t>(w, 2 * reach + 1));
  const double squares = double(h) * (double(h) * double(h) - 1) / 12;
  const double factor = (ring + double(h - 1) / 2) / squares * (1 + 1e-9);
  const double mean_low = sum_low / (sum_low >= 0 ? most_window : least_window);
  const double mean_high = sum_high / (sum_high >= 0 ? least_window : most_window);
  const double slope_low = (bottom ? mean_low : -mean_high) * factor;
  const double slope_high = (bottom ? mean_high : -mean_low) * factor;
  // The window's mean, its sum Q[last + 1] - Q[first] over its n h nodes, lies from the least to the greatest
  // difference of the sums Q of the two ranges, as computed, with the rounding that BoundVectors allows (the plain sums
  // pass through no more roundings than the moments, and are weighted by less), over the least or the most nodes of a
  // window: on a field of rough vectors far narrower than V. Over short runs, and never wider than V.
  double plain_low = -largest, plain_high = largest;
  if (search.SumsHold(high_first - low_first + 1) && search.SumsHold(high_last - low_last + 1)) {
    const double least_plain =
        search.SumExtreme(true, low_last, high_last) - search.SumExtreme(false, low_first, high_first);
    const double most_plain =
        search.SumExtreme(false, low_last, high_last) - search.SumExtreme(true, low_first, high_first);
    const double plain_sum_low = least_plain - 8 * unit * std::abs(least_plain) - bounds.allowance;
    const double plain_sum_high = most_plain + 8 * unit * std::abs(most_plain) + bounds.allowance;
    const double rows = double(h);
    const double low_mean = plain_sum_low / ((plain_sum_low >= 0 ? most_window : least_window) * rows);
    const double high_mean = plain_sum_high / ((plain_sum_high >= 0 ? least_window : most_window) * rows);
    if (std::isfinite(low_mean) && std::isfinite(high_mean) && low_mean <= high_mean) {
      plain_low = std::max(plain_low, low_mean - 1e-9 * std::abs(low_mean) - 1e-300);
      plain_high = std::min(plain_high, high_mean + 1e-9 * std::abs(high_mean) + 1e-300);
    }
  }
  if (plain_low == -largest && plain_high == largest) {
    const double rest = largest + across_term;
    low = std::max(-ring_wide, slope_low - rest - 1e-6 * (std::abs(slope_low) + rest));
    high = std::min(ring_wide, slope_high + rest + 1e-6 * (std::abs(slope_high) + rest));
  } else {
    const double rest_low = std::abs(plain_low) + across_term, rest_high = std::abs(plain_high) + across_term;
    low = std::max(-ring_wide, slope_low + plain_low - across_term - 1e-6 * (std::abs(slope_low) + rest_low));
    high = std::min(ring_wide, slope_high + plain_high + across_term + 1e-6 * (std::abs(slope_high) + rest_high));
  }
  return std::isfinite(low) && std::isfinite(high) && low <= high;
}

// Each axis of the box takes the reach of its own component, where the bound on either component would bound
// something too: where it would not, nothing is taken as bounded, as before.
RingBounds koJXVectorWarp::BoundsOfRings(int first_ring, int last_ring, const VectorBounds& vector_bounds) const {
  const int64_t w = m_iGridWidth, h = m_iGridHeight;
  const double nodes = double(w) * double(h), longest = double(std::max(w, h));
  if (!std::isfinite(16 * nodes * nodes * longest * vector_bounds.Largest())) return {};
  const double either = RingReach(first_ring, last_ring, vector_bounds, VectorBounds::kEither);
  if (!BoxOfRings(last_ring, either, either).finite) return {};
  return BoxOfRings(last_ring, RingReach(first_ring, last_ring, vector_bounds, VectorBounds::kX),
                    RingReach(first_ring, last_ring, vector_bounds, VectorBounds::kY));
}

// Where the sums could overflow, nothing bounds the rings' vectors, some of which may then not be finite. There the
// walk has always ended once a box from the largest vector alone, with a far wider allowance for the rounding, reached
// nothing left to move; it keeps that end, and so the results and the cost that such a field has always had.
RingBounds koJXVectorWarp::WideBoundsOfRings(int last_ring, double largest) const {
  if (!std::isfinite(largest)) return {};
  const int64_t w = m_iGridWidth, h = m_iGridHeight;
  const double rings = last_ring;
  const auto corner_weight = [&](int64_t count) {
    const double c = double(std::min<int64_t>(count, int64_t{last_ring} + 1));
    return c > 1 ? 3 * c / (c * c - 1) * (rings + (c - 1) / 2) : 0.0;
  };
  const double weights = 1 + corner_weight(w) + corner_weight(h);
  const double epsilon = std::numeric_limits<double>::epsilon(), extent = double(w + h) + 2 * rings + 4;
  const double nodes = double(w) * double(h), longest = double(std::max(w, h));
  const double rounding = 12 * epsilon * nodes * longest * (longest + 2) * extent * extent + 100 * epsilon * extent;
  const double reach = std::abs(m_dfSourceWarpFactor) * largest * (weights * (1 + 1e-6) + rounding);
  return BoxOfRings(last_ring, reach, reach);
}

RingBounds koJXVectorWarp::BoxOfRings(int last_ring, double reach_x, double reach_y) const {
  const double rings = last_ring;
  const auto axis = [&](double offset, double spacing, int64_t count, double reach, double& low, double& high) {
    const double first = -rings * spacing, last = (double(count - 1) + rings) * spacing;
    const double slack = 1e-9 * (std::abs(offset) + std::max(std::abs(first), std::abs(last)) + reach) + 1e-300;
    low = offset + std::min(first, last) - reach - slack;
    high = offset + std::max(first, last) + reach + slack;
    return std::isfinite(low) && std::isfinite(high);
  };
  RingBounds bounds;
  const bool across = axis(m_dfGridOffsetX, m_dfGridSpacingX, m_iGridWidth, reach_x, bounds.min_x, bounds.max_x);
  const bool down = axis(m_dfGridOffsetY, m_dfGridSpacingY, m_iGridHeight, reach_y, bounds.min_y, bounds.max_y);
  bounds.finite = across && down;
  return bounds;
}

void koJXVectorWarp::UpdateExtrapolationSums(const NodeLine& line, BorderSums& sums) const {
  double running[BorderSums::kCount] = {};
  for (int n = 0; n < line.count; ++n) {
    const int64_t i = line.i0 + int64_t{n} * line.di, j = line.j0 + int64_t{n} * line.dj;
    const double vx = VectorX(i, j), vy = VectorY(i, j);
    const double terms[] = {vx, i * vx, j * vx, vy, i * vy, j * vy};
    for (int k = 0; k < BorderSums::kCount; ++k) *sums.At(k, line.offset + n) += running[k] += terms[k];
  }
  sums.Changed(line.offset);
}

SharedStretch koJXVectorWarp::SharedStretchOf(int k, const NodeLine& line, const BorderSums& sums, int64_t first,
                                              int64_t last, bool with_y) const {
  // The window of node `first`, as UpdateExtrapolatedVectors clips it: the whole band along the line, and the lines
  // within 2k across it.
  const int64_t width = m_iGridWidth, height = m_iGridHeight, reach = 2 * int64_t{k};
  const bool along_rows = line.di != 0;
  const int64_t i = line.i0 + first * line.di, j = line.j0 + first * line.dj;
  const int64_t first_i = std::max<int64_t>(0, i - reach), last_i = std::min(width - 1, i + reach);
  const int64_t first_j = std::max<int64_t>(0, j - reach), last_j = std::min(height - 1, j + reach);
  const int64_t window_first = along_rows ? first_i : first_j, window_last = along_rows ? last_i : last_j;
  const int64_t columns = last_i - first_i + 1, rows = last_j - first_j + 1;
  SharedStretch stretch;
  stretch.ring = k;
  stretch.first = first;
  stretch.last = last;
  stretch.along_rows = along_rows;
  stretch.origin = along_rows ? line.i0 - first_i : line.j0 - first_j;
  for (int component = 0; component < (with_y ? 2 : 1); ++component) {
    double window[3];
    for (int n = 0; n < 3; ++n) {
      const double* segment = sums.sums[3 * component + n] + line.offset;
      window[n] = segment[window_last] - (window_first > 0 ? segment[window_first - 1] : 0.0);
    }
    const double sum = window[0];
    const WindowPlane plane(sum, window[1] - first_i * sum, window[2] - first_j * sum, columns, rows);
    if (along_rows) {
      stretch.a[component] = plane.a, stretch.p[component] = plane.p;
      stretch.d[component] = plane.q * double(j - first_j);
    } else {
      stretch.a[component] = plane.a + plane.p * double(i - first_i), stretch.p[component] = plane.q;
    }
  }
  return stretch;
}

void koJXVectorWarp::UpdateExtrapolatedVectors(int k, const NodeLine& line, const BorderSums& sums, double* outX,
                                               double* outY, int64_t first_node, int64_t end_node) const {
  const int64_t width = m_iGridWidth, height = m_iGridHeight, reach = 2 * int64_t{k};
  const bool along_rows = line.di != 0;
  const int64_t whole = along_rows ? width : height;
  const bool unit_step = along_rows ? line.di == 1 && line.dj == 0 : line.di == 0 && line.dj == 1;
  // The sums do not change while the line is made.
  const int64_t version = sums.VersionOf(line.offset);
  // The x components alone where there is no room for the y: each is worked out as with both.
  const auto nodes = [&](auto with_y) {
    constexpr bool kWithY = decltype(with_y)::value;
    constexpr int kSums = kWithY ? BorderSums::kCount : 3;
    // The nodes from t on whose windows reach just one end of the band, and whose planes are kept, as the loop below
    // works them out from those planes: along a stretch of them the window's first or last entry, and so its plane's
    // place among the kept ones, moves with the node, and the rest stays. Ends at the first node that is not such.
    KeptPlanes* const first_end = unit_step ? sums.KeptBy(line.offset, true) : nullptr;
    KeptPlanes* const last_end = unit_step ? sums.KeptBy(line.offset, false) : nullptr;
    const auto kept_stretch = [&](int64_t& t) {
      const int64_t start = along_rows ? line.i0 : line.j0, across = along_rows ? line.j0 : line.i0;
      const int64_t first_across = std::max<int64_t>(0, across - reach);
      const int64_t last_across = std::min((along_rows ? height : width) - 1, across + reach);
      const double from_first_across = double(across - first_across);
      while (t < end_node) {
        const int64_t along = start + t;
        const bool at_first = along <= reach && along + reach < whole - 1;
        const bool at_last = along > reach && along + reach >= whole - 1;
        if (!(at_first || at_last)) return;
        // The nodes up to `stop` reach the same end: those at the first end up to the one 2k along the band or the
        // last that reaches only that end; once a window reaches only the last end, so do those of the nodes after.
        const int64_t stop = at_first ? std::min(end_node, std::min(reach, whole - 2 - reach) - start + 1) : end_node;
        const KeptPlanes* kept = at_first ? first_end + (along + reach) : last_end + (along - reach);
        const auto holds = [&](const KeptPlanes* plane) {
          return plane->version == version && plane->first_across == first_across &&
                 plane->last_across == last_across && (plane->with_y || !kWithY);
        };
        // Two nodes at a time while both planes hold, each worked out as below.
        const __m128d across_places = _mm_set1_pd(from_first_across);
        const __m128d steps = _mm_set1_pd(at_first ? 2 : 0);
        __m128d firsts = at_first ? _mm_set_pd(double(start + t + 1), double(start + t)) : _mm_set1_pd(double(reach));
        for (; t + 1 < stop && holds(kept) && holds(kept + 1); t += 2, kept += 2) {
          const __m128d di = along_rows ? firsts : across_places, dj = along_rows ? across_places : firsts;
          const auto fitted = [&](const PlaneTerms& one, const PlaneTerms& other) {
            const __m128d a = _mm_loadh_pd(_mm_load_sd(&one.a), &other.a);
            const __m128d p = _mm_loadh_pd(_mm_load_sd(&one.p), &other.p);
            const __m128d q = _mm_loadh_pd(_mm_load_sd(&one.q), &other.q);
            return _mm_add_pd(_mm_add_pd(a, _mm_mul_pd(p, di)), _mm_mul_pd(q, dj));
          };
          _mm_storeu_pd(outX + t, fitted(kept[0].x, kept[1].x));
          if constexpr (kWithY) _mm_storeu_pd(outY + t, fitted(kept[0].y, kept[1].y));
          firsts = _mm_add_pd(firsts, steps);
        }
        for (; t < stop; ++t, ++kept) {
          if (!holds(kept)) return;
          const double from_first = double(at_first ? start + t : reach);
          const double di = along_rows ? from_first : from_first_across;
          const double dj = along_rows ? from_first_across : from_first;
          outX[t] = kept->x.a + kept->x.p * di + kept->x.q * dj;
          if constexpr (kWithY) outY[t] = kept->y.a + kept->y.p * di + kept->y.q * dj;
        }
      }
    };
    // The nodes from t on whose windows reach neither end of the band, fitted as the loop below fits them: along a
    // stretch of them the window slides with the node and keeps its size, so that the terms of its planes that do not
    // depend on its sums are worked out once. Ends at the first node that is not such; false where t is not.
    const auto inner_stretch = [&](int64_t& t) {
      const int64_t start = along_rows ? line.i0 : line.j0, across = along_rows ? line.j0 : line.i0;
      if (!unit_step || !(start + t > reach && start + t + reach < whole - 1)) return false;
      const int64_t stop = std::min(end_node, whole - 1 - reach - start);
      const int64_t first_across = std::max<int64_t>(0, across - reach);
      const int64_t last_across = std::min((along_rows ? height : width) - 1, across + reach);
      const int64_t span = 2 * reach + 1, breadth = last_across - first_across + 1;
      const int64_t columns = along_rows ? span : breadth, rows = along_rows ? breadth : span;
      const double n = double(columns), m = double(rows), count = n * m;
      const double n_less = n - 1, m_less = m - 1, n_more = n + 1, m_more = m + 1;
      const double p_scale = count * (n * n - 1), q_scale = count * (m * m - 1);
      const double a_weight = 7 * count + n + m - 5, a_scale = count * (n + 1) * (m + 1);
      const double di = double(along_rows ? reach : across - first_across);
      const double dj = double(along_rows ? across - first_across : reach);
      const double across_start = double(first_across);
      const double* segments[kSums];
      for (int s = 0; s < kSums; ++s) segments[s] = sums.sums[s] + line.offset;
      const auto fitted = [&](const double* const(&segment)[kSums], int base, int64_t first, int64_t last,
                              double first_i, double first_j) {
        const double sum = segment[base][last] - segment[base][first - 1];
        const double column_sum = (segment[base + 1][last] - segment[base + 1][first - 1]) - first_i * sum;
        const double row_sum = (segment[base + 2][last] - segment[base + 2][first - 1]) - first_j * sum;
        const double p = columns > 1 ? -6 * (sum * n_less - 2 * column_sum) / p_scale : 0.0;
        const double q = rows > 1 ? -6 * (sum * m_less - 2 * row_sum) / q_scale : 0.0;
        const double a = (sum * a_weight - 6 * (column_sum * m_more + row_sum * n_more)) / a_scale;
        return a + p * di + q * dj;
      };
      // Two nodes at a time, each worked out as `fitted` works it out: the same operations on the same values, in
      // the same order, round alike in either lane.
      const __m128d twos = _mm_set1_pd(2), sixes = _mm_set1_pd(6), minus_sixes = _mm_set1_pd(-6);
      const __m128d n_lesses = _mm_set1_pd(n_less), m_lesses = _mm_set1_pd(m_less);
      const __m128d n_mores = _mm_set1_pd(n_more), m_mores = _mm_set1_pd(m_more);
      const __m128d p_scales = _mm_set1_pd(p_scale), q_scales = _mm_set1_pd(q_scale);
      const __m128d a_weights = _mm_set1_pd(a_weight), a_scales = _mm_set1_pd(a_scale);
      const __m128d dis = _mm_set1_pd(di), djs = _mm_set1_pd(dj), across_starts = _mm_set1_pd(across_start);
      const auto fitted_pair = [&](int base, int64_t first, int64_t last, __m128d first_i, __m128d first_j) {
        const auto window = [&](int n) {
          return _mm_sub_pd(_mm_loadu_pd(segments[base + n] + last), _mm_loadu_pd(segments[base + n] + first - 1));
        };
        const __m128d sum = window(0);
        const __m128d column_sum = _mm_sub_pd(window(1), _mm_mul_pd(first_i, sum));
        const __m128d row_sum = _mm_sub_pd(window(2), _mm_mul_pd(first_j, sum));
        const __m128d p = columns > 1 ? _mm_div_pd(_mm_mul_pd(minus_sixes, _mm_sub_pd(_mm_mul_pd(sum, n_lesses),
                                                                                      _mm_mul_pd(twos, column_sum))),
                                                   p_scales)
                                      : _mm_setzero_pd();
        const __m128d q =
            rows > 1
                ? _mm_div_pd(_mm_mul_pd(minus_sixes, _mm_sub_pd(_mm_mul_pd(sum, m_lesses), _mm_mul_pd(twos, row_sum))),
                             q_scales)
                : _mm_setzero_pd();
        const __m128d a = _mm_div_pd(
            _mm_sub_pd(_mm_mul_pd(sum, a_weights),
                       _mm_mul_pd(sixes, _mm_add_pd(_mm_mul_pd(column_sum, m_mores), _mm_mul_pd(row_sum, n_mores)))),
            a_scales);
        return _mm_add_pd(_mm_add_pd(a, _mm_mul_pd(p, dis)), _mm_mul_pd(q, djs));
      };
      for (; t + 1 < stop; t += 2) {
        const int64_t first = start + t - reach, last = start + t + reach;
        const __m128d firsts = _mm_set_pd(double(first + 1), double(first));
        const __m128d first_i = along_rows ? firsts : across_starts;
        const __m128d first_j = along_rows ? across_starts : firsts;
        _mm_storeu_pd(outX + t, fitted_pair(0, first, last, first_i, first_j));
        if constexpr (kWithY) _mm_storeu_pd(outY + t, fitted_pair(3, first, last, first_i, first_j));
      }
      for (; t < stop; ++t) {
        const int64_t first = start + t - reach, last = start + t + reach;
        const double first_i = along_rows ? double(first) : across_start;
        const double first_j = along_rows ? across_start : double(first);
        outX[t] = fitted(segments, 0, first, last, first_i, first_j);
        if constexpr (kWithY) outY[t] = fitted(segments, 3, first, last, first_i, first_j);
      }
      return true;
    };
    for (int64_t t = first_node; t < end_node; ++t) {
      if (first_end) {
        kept_stretch(t);
        if (t == end_node) break;
      }
      if (inner_stretch(t)) {
        if (t == end_node) break;
        --t;
        continue;
      }
      const int64_t i = line.i0 + t * line.di, j = line.j0 + t * line.dj;
      // The window: the nodes within 2k of this one, clipped to the grid. Across the border the band holds just
      // those.
      const int64_t first_i = std::max<int64_t>(0, i - reach), last_i = std::min(width - 1, i + reach);
      const int64_t first_j = std::max<int64_t>(0, j - reach), last_j = std::min(height - 1, j + reach);
      const int64_t first = along_rows ? first_i : first_j, last = along_rows ? last_i : last_j;
      // The window's sums, read where its plane is not kept.
      const auto window_of = [&](double(&window)[BorderSums::kCount]) {
        for (int n = 0; n < kSums; ++n) {
          const double* segment = sums.sums[n] + line.offset;
          window[n] = segment[last] - (first > 0 ? segment[first - 1] : 0.0);
        }
      };
      const int64_t columns = last_i - first_i + 1, rows = last_j - first_j + 1;
      const auto plane_of = [&](const double(&window)[BorderSums::kCount], int base) {
        const double sum = window[base];
        return WindowPlane(sum, window[base + 1] - first_i * sum, window[base + 2] - first_j * sum, columns, rows);
      };
      // Where the window holds the whole band along the line, it does so for each node after this one up to the one
      // 2k along it, which all share its planes: a side beyond every row or column of the grid.
      const int64_t along = along_rows ? i : j;
      if (!(unit_step && first == 0 && last == whole - 1)) {
        const auto fitted = [&](const PlaneTerms& plane) {
          return plane.a + plane.p * double(i - first_i) + plane.q * double(j - first_j);
        };
        // A window that reaches one end of the band is fitted again, further out, by the rings after this one: on a
        // field far wider than high, or far higher than wide, most nodes of most rings' long sides.
        const int64_t first_across = along_rows ? first_j : first_i, last_across = along_rows ? last_j : last_i;
        KeptPlanes* const kept = unit_step ? sums.KeptFor(line.offset, first, last, whole) : nullptr;
        if (!(kept && kept->version == version && kept->first_across == first_across &&
              kept->last_across == last_across && (kept->with_y || !kWithY))) {
          double window[BorderSums::kCount];
          window_of(window);
          const auto terms_of = [&](int base) -> PlaneTerms {
            const WindowPlane plane = plane_of(window, base);
            return {plane.a, plane.p, plane.q};
          };
          const PlaneTerms x = terms_of(0);
          PlaneTerms y = {};
          if constexpr (kWithY) y = terms_of(3);
          if (!kept) {
            outX[t] = fitted(x);
            if constexpr (kWithY) outY[t] = fitted(y);
            continue;
          }
          *kept = {version, first_across, last_across, x, y, kWithY};
        }
        outX[t] = fitted(kept->x);
        if constexpr (kWithY) outY[t] = fitted(kept->y);
        continue;
      }
      const int64_t shared = std::min(end_node - 1, t + (reach - along));
      const SharedStretch stretch = SharedStretchOf(k, line, sums, t, shared, kWithY);
      for (int64_t u = t; u <= shared; ++u) outX[u] = stretch.At(0, u);
      if constexpr (kWithY) {
        for (int64_t u = t; u <= shared; ++u) outY[u] = stretch.At(1, u);
      }
      t = shared;
    }
  };
  if (outY) {
    nodes(std::true_type());
  } else {
    nodes(std::false_type());
  }
}
