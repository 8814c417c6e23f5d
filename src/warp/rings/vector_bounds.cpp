// What bounds the vectors of the rings beyond the grid before they are made, and the boxes of their nodes.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "jx/warp/vector_warp.h"
#include "warp/rings/ring_bounds.h"
#include "warp/rings/ring_search.h"

using namespace kojx::warp;

namespace {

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

// The slack for the rounding grows with the grid's distance from 0, so that a few points left far above or below a
// grid far from 0 can keep its rings going where at 0 they end, at up to about four times its cost at 0: 300 x 4 nodes
// whose vectors cancel their spacing along x, at -2.5e16, about 0.026 s against 0.007 s at 0; 1090 x 4, about 0.05 s
// against 0.02 s; 2000 x 4, about 0.16 s against 0.07 s.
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
