// The walk over every cell of a ring that has no plan of its cells, which passes over the cells, the runs and the
// blocks of cells that take no point left to move without visiting them.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "jx/warp/vector_warp.h"
#include "warp/cells/cell_band.h"
#include "warp/cells/cell_map.h"
#include "warp/cells/point_buckets.h"
#include "warp/cells/quad_reach.h"
#include "warp/rings/border_sums.h"
#include "warp/rings/pending_by_x.h"
#include "warp/rings/ring_bounds.h"
#include "warp/rings/ring_nodes.h"
#include "warp/rings/ring_search.h"
#include "warp/rings/ring_store.h"
#include "warp/rings/ring_walk_memory.h"
#include "warp/walk_visitors.h"

namespace kojx::warp {

template <class Visitor, class Cell>
void RingStore::WalkEveryCell(Visitor& visitor, RingSearch* search, RingWalkMemory& memory, int k, int generation,
                              const Cell& cell) {
  constexpr bool kReaches = ReachingVisitor<Visitor>;
  // A cell is visited where a point left to move may lie in its band of x, and where one there may lie within
  // what its equations take for its y: on a field far from 0, or at a far source factor, most cells of most
  // rings have none, and each visit would look for one in its buckets. Where many points are left, or nothing
  // bounds the vectors beyond the grid, each ring costs all its cells, each tested so before its search, or
  // blocks of 16 of them at once (below): 600 x 3 nodes a million apart in y, with a point in seven far above or
  // below, about 0.2 s, against 0.16 s with those points at its edge.
  PendingByX* const by_x = [&]() -> PendingByX* {
    if constexpr (kReaches) {
      if (search && !memory.check_back_off.Rests()) {
        if (!search->every_by_x.Listed()) {
          search->every_by_x.List(visitor.grid.m_iNumPoints, visitor.grid.m_pdfX, visitor.grid.m_pdfY, visitor.done);
        }
        return &search->every_by_x;
      }
    }
    return nullptr;
  }();
  // Every cell's corners lie in the box of both rings' nodes, and so its band of x in the box's.
  bool one_binade = false, any = true, binned = false;
  if constexpr (kReaches) {
    const NodeBox& outer = made_box[generation];
    const NodeBox& inner = made_box[1 - generation];
    const double low = std::min(outer.min_x, inner.min_x), high = std::max(outer.max_x, inner.max_x);
    if (by_x && outer.finite && inner.finite && whole[generation] == k && whole[1 - generation] == k - 1) {
      one_binade = InOneBinade(low, high);
      const double slack = CellSlackX(high - low, std::max(std::abs(low), std::abs(high)), one_binade);
      if (std::isfinite(low - slack) && std::isfinite(high + slack)) {
        any = by_x->Narrow(low - slack, high + slack, visitor.done);
        // The bins are counted again only once the band has passed the one they were counted over, which
        // is twice as wide as the band then, so that the rings count them a few times in all.
        const double from = low - slack, to = high + slack, width = to - from;
        if (any && !memory.pending_bins.Covers(from, to) && std::isfinite(from - width) && std::isfinite(to + width)) {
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
    const RingNode node = NodeAt(k, u, v);
    const int g = node.outer ? generation : 1 - generation;
    return {warp.m_dfGridOffsetX + u * warp.m_dfGridSpacingX +
                warp.m_dfSourceWarpFactor * VectorAt(0, g, node.side, node.entry),
            warp.m_dfGridOffsetY + v * warp.m_dfGridSpacingY +
                warp.m_dfSourceWarpFactor * VectorAt(1, g, node.side, node.entry)};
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
    const NodeBox& outer = made_box[generation];
    const NodeBox& inner = made_box[1 - generation];
    const double span = std::max(outer.max_x, inner.max_x) - std::min(outer.min_x, inner.min_x);
    double points_low, points_high;
    if (!memory.skip_back_off.Rests() && by_x && any && k >= 2 && whole[generation] == k &&
        whole[1 - generation] == k - 1 && by_x->NarrowedSpan(points_low, points_high) &&
        64 * (points_high - points_low) < span) {
      // The terms of node (u, v)'s position, in x and in y.
      const auto terms = [&](int u, int v, double(&t)[4]) {
        const RingNode node = NodeAt(k, u, v);
        const int g = node.outer ? generation : 1 - generation;
        t[0] = warp.m_dfGridOffsetX + u * warp.m_dfGridSpacingX;
        t[1] = warp.m_dfSourceWarpFactor * VectorAt(0, g, node.side, node.entry);
        t[2] = warp.m_dfGridOffsetY + v * warp.m_dfGridSpacingY;
        t[3] = warp.m_dfSourceWarpFactor * VectorAt(1, g, node.side, node.entry);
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
  // buckets, which grew with the square of the field's length. The runs pass over such cells at the cost of their
  // nodes, which grows with that square all the same: 3 x 2000 nodes on one column, with the points strewn over
  // every scale, about 0.7 s, against 0.2 s over a rough field of that size; 3 x 4000, about 2.6 s. Where the runs
  // pass over fewer than half the cells, the next 1, 2, 4 and up to 64 rings do not look for them.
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
          if (finite && std::isfinite(low) && std::isfinite(high) && std::isfinite(low_y) && std::isfinite(high_y) &&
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
  // does not, the next 1, 2, 4 and up to 16 are tried cell by cell. With the stretches that share a plane passed
  // over at once, a finite source factor so far from 0 that the cells' equations overflow costs about the vectors
  // of the rings' other nodes, whose windows reach one end of their band or neither: their number, and so the
  // cost, grows with the square of the grid's length (3000 x 4 nodes at -1e300, about 0.2 s, against 11 ms at 1;
  // 4 x 3000, about 0.22 s; 6000 x 3, about 0.75 s, against 22 ms).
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
        const RingNode node = NodeAt(k, u, 2 - k);
        const int g = node.outer ? generation : 1 - generation;
        const SharedStretch& stretch = shared[g][node.side];
        return {sides[0][g][node.side], sides[1][g][node.side], node.entry - (2 - k),
                stretch.ring >= 0 && stretch.ring == whole[g] ? stretch : SharedStretch()};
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
        const double column_x = warp.m_dfGridOffsetX + (x + a) * warp.m_dfGridSpacingX;
        const double oy = warp.m_dfGridOffsetY, sy = warp.m_dfGridSpacingY, f = warp.m_dfSourceWarpFactor;
        const auto kept = [&](int first, int after) {
          for (int v = first; v < after; ++v) {
            const int64_t entry = int64_t{v} + column.shift;
            nodes[v] = {column_x + f * column.vx[entry], oy + v * sy + f * column.vy[entry]};
          }
        };
        // The rows from `first` to `after` - 1 between the corners.
        const auto between = [&](int first, int after) {
          const int64_t plane_begin = std::clamp<int64_t>(column.stretch.first - column.shift, first, after);
          const int64_t plane_end = std::clamp<int64_t>(column.stretch.last + 1 - column.shift, plane_begin, after);
          kept(first, int(plane_begin));
          for (int v = int(plane_begin); v < int(plane_end); ++v) {
            const int64_t entry = int64_t{v} + column.shift;
            nodes[v] = {column_x + f * column.stretch.At(0, entry), oy + v * sy + f * column.stretch.At(1, entry)};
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
          const RingNode node = NodeAt(k, 1 - k, row);
          const int g = node.outer ? generation : 1 - generation;
          shift = node.entry - (1 - k);
          vx = sides[0][g][node.side] + shift;
          vy = sides[1][g][node.side] + shift;
          if (shared[g][node.side].ring >= 0 && shared[g][node.side].ring == whole[g]) {
            stretch = shared[g][node.side];
          }
        }
        const double row_y = warp.m_dfGridOffsetY + row * warp.m_dfGridSpacingY;
        const double ox = warp.m_dfGridOffsetX, sx = warp.m_dfGridSpacingX, f = warp.m_dfSourceWarpFactor;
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
}

}  // namespace kojx::warp
