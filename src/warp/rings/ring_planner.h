// The plan of which cells of a ring may take a point left to move, made before the ring's vectors are, and the walk
// over the cells that it planned.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "jx/warp/vector_warp.h"
#include "warp/cells/cell_band.h"
#include "warp/cells/cell_map.h"
#include "warp/cells/point_buckets.h"
#include "warp/rings/border_sums.h"
#include "warp/rings/ring_bounds.h"
#include "warp/rings/ring_nodes.h"
#include "warp/rings/ring_search.h"
#include "warp/rings/ring_store.h"

namespace kojx::warp {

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
  ///
  /// So a point that the rings may reach costs the rings out to it, each of which makes the vectors of and visits only
  /// the cells near the points left while few are: at 1000 x 7 nodes, a point 1,000 beyond the grid costs about 12 ms,
  /// against 1 ms at its edge.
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
    // Points left above or below a grid of a few rows and many thousand columns share its one row of buckets with
    // all the others, so that each ring out to the farthest of them that the rings reach makes, along each such
    // point's x, the vectors of the five to ten cells that the least and greatest of the rings' vectors, and of the
    // means of their windows, can bring near it, and visits, of the one or two whose corners do, those whose own
    // equations place the point: a point in 200 far above 10,000 x 3 nodes or a few thousand away costs about 0.55 s,
    // and 40,000 x 3 about 2.5 s, against 0.14 and 0.32 s with the same points far along x. A grid of 65,536 columns or
    // more, whose column moments are not tabled, takes the ring's bound on the magnitudes instead: 14 s at 70,000.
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
