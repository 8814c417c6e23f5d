// Whether a ring of cells beyond the grid, or a cell between two boxes of nodes, could still write anything.
#pragma once

#include <algorithm>
#include <cstdint>

#include "jx/warp/vector_warp.h"
#include "warp/rings/ring_bounds.h"
#include "warp/rings/ring_nodes.h"
#include "warp/walk_visitors.h"

namespace kojx::warp {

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

}  // namespace kojx::warp
