// The vectors of the rings beyond the grid, two rings at a time, with what is known of each, their making, and the
// visit of a ring cell with them.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "jx/warp/vector_warp.h"
#include "warp/cells/cell_band.h"
#include "warp/cells/cell_map.h"
#include "warp/rings/border_sums.h"
#include "warp/rings/ring_bounds.h"
#include "warp/rings/ring_nodes.h"
#include "warp/rings/ring_search.h"
#include "warp/rings/ring_walk_memory.h"

namespace kojx::warp {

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
  // show, and then most of them are never read. At a finite factor so far from 0 that the cells' equations
  // overflow (beyond about 1e155 for vectors of about 1) most fields' cells take no point, but no ring is known to
  // take none before its vectors are made: a cell around a zero of the rings' vectors takes the points however far
  // its corners lie, at less far factors while its equations hold, and at any finite factor where a row of the
  // rings' vectors has a component of exactly 0, which keeps that row in place.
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
  /// Makes the vectors of ring k, in generation g, that the cells of ring `cells_ring` in `cells` take, and of the
  /// corners of ring k, keeping in `search` the ring that each entry was made for; `reach` says whether the cells' ring
  /// may reach the `remaining` points.
  template <class Reach>
  void MakeNodes(int k, int g, int cells_ring, const RingCells& cells, Reach& reach, int64_t remaining,
                 RingSearch* search) {
    if (whole[g] == k) return;
    // Where the cells are half the ring's or more, the ring is made whole: its nodes cost about what theirs do, and
    // where the nodes made for them do not reach, the ring's own test of reach needs it whole. So too where the last
    // ring made for its cells needed to be whole after all, and the cells' ring may reach.
    int64_t planned = 0;
    for (int side = 0; side < 4; ++side) {
      for (int n = 0; n < cells.counts[side]; ++n)
        planned += int64_t{cells.runs[side][n].last} - cells.runs[side][n].first + 1;
    }
    if (2 * planned >= CellsOfRing(cells_ring) || (whole_at_once && reach.MayReach(cells_ring, remaining))) {
      MakeRing(k, g);
      return;
    }
    part_made[g] = k;
    // The entries still to make, as a run along each side that the cells' nodes, met in order, extend.
    int64_t begin[4] = {}, end[4] = {};
    const auto flush = [&](int side) {
      if (begin[side] == end[side]) return;
      warp.UpdateExtrapolatedVectors(k, SideOf(k, side), sums, sides[0][g][side], sides[1][g][side], begin[side],
                                     end[side]);
      TakeRun(made_box[g], k, side, begin[side], end[side], sides[0][g][side], sides[1][g][side]);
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
    EachCell(cells_ring, cells, [&](int x, int y) {
      for (const int a : {0, 1}) {
        for (const int b : {0, 1}) {
          const RingNode node = NodeAt(cells_ring, x + a, y + b);
          if (node.outer == (cells_ring == k)) make(node.side, node.entry);
        }
      }
    });
    for (const int side : {Rings::kTop, Rings::kBottom}) {
      make(side, 0);
      make(side, w + 2 * int64_t{k} - 1);
    }
    for (int side = 0; side < 4; ++side) flush(side);
  }
  /// Visits every cell of ring k that may take a point left to move, with the vectors of generation `generation`: the
  /// walk of the rings that have no plan of their cells, which `memory` carries from ring to ring (every_cell_walk.h).
  template <class Visitor, class Cell>
  void WalkEveryCell(Visitor& visitor, RingSearch* search, RingWalkMemory& memory, int k, int generation,
                     const Cell& cell);
};

/// Visits cell (x, y) of ring k with the vectors of its corners in generation `generation` of `store`.
template <class Visitor>
struct RingCellVisit {
  Visitor& visitor;
  const RingStore& store;
  int k, generation;

  void operator()(int x, int y) const { visitor.Cell(x, y, store.VectorsOf(k, generation, x, y)); }
};

}  // namespace kojx::warp
