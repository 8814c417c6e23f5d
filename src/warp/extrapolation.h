// The one walk over the grid that both the image and the points take: the grid's cells, then rings of cells beyond
// it with fitted vectors, then one plane fitted to the whole grid for what is left.
//
// A visitor (GridVisitor) says what a cell and the final pass write, and lowers the remaining count for each item.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "jx/warp/vector_warp.h"
#include "warp/cells/cell_map.h"
#include "warp/rings/border_sums.h"
#include "warp/rings/every_cell_walk.h"
#include "warp/rings/fitted_map.h"
#include "warp/rings/reach_test.h"
#include "warp/rings/ring_bounds.h"
#include "warp/rings/ring_nodes.h"
#include "warp/rings/ring_planner.h"
#include "warp/rings/ring_search.h"
#include "warp/rings/ring_store.h"
#include "warp/rings/ring_walk_memory.h"
#include "warp/walk_visitors.h"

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
        store.MakeNodes(k, generation, k, plan, reach, remaining, search);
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
      const RingCellVisit<Visitor> cell = {visitor, store, k, generation};
      if (plan.every) {
        store.WalkEveryCell(visitor, search, memory, k, generation, cell);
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
          store.MakeNodes(k, generation, k + 1, plan, reach, remaining, search);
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
