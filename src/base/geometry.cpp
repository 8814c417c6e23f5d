/*
 * Intersects, joins and splits boxes through their edges, held in 64 bits and saturated to int
 * only when a box is built.
 */
#include "jx/base/geometry.h"

#include <algorithm>

namespace {

koJXBbox2l FromEdges(int64_t x, int64_t y, int64_t end_x, int64_t end_y) {
  using kojx::Saturate;
  return {Saturate<int>(x), Saturate<int>(y), Saturate<int>(end_x - x), Saturate<int>(end_y - y)};
}

}  // namespace

koJXBbox2l koJXBbox2l::operator&(const koJXBbox2l& other) const {
  const koJXBbox2l common = FromEdges(std::max(offset.x, other.offset.x), std::max(offset.y, other.offset.y),
                                      std::min(EndX(), other.EndX()), std::min(EndY(), other.EndY()));
  // Boxes that do not meet would give a negative size, so the result becomes the default box.
  return common.IsEmpty() ? koJXBbox2l() : common;
}

koJXBbox2l koJXBbox2l::operator|(const koJXBbox2l& other) const {
  // An empty box must not stretch the union to its offset.
  if (IsEmpty()) return other;
  if (other.IsEmpty()) return *this;
  return FromEdges(std::min(offset.x, other.offset.x), std::min(offset.y, other.offset.y),
                   std::max(EndX(), other.EndX()), std::max(EndY(), other.EndY()));
}

void oxelSplitBoxes(const koJXBbox2l& inner_box, const koJXBbox2l& outer_box, koJXBbox2l& left, koJXBbox2l& after,
                    koJXBbox2l& right, koJXBbox2l& before) {
  // Copies, because a result may be written over an argument.
  const koJXBbox2l inner = inner_box;
  const koJXBbox2l outer = outer_box;
  if (inner.IsEmpty()) {
    left = outer;
    after = right = before = koJXBbox2l();
    return;
  }
  // The inner box must lie within the outer one. Outer (0, 0, 10, 10) and inner (2, 3, 4, 5) give
  // left (0, 3, 2, 5), after (0, 8, 10, 2), right (6, 3, 4, 5) and before (0, 0, 10, 3).
  left = FromEdges(outer.offset.x, inner.offset.y, inner.offset.x, inner.EndY());
  after = FromEdges(outer.offset.x, inner.EndY(), outer.EndX(), outer.EndY());
  right = FromEdges(inner.EndX(), inner.offset.y, outer.EndX(), inner.EndY());
  before = FromEdges(outer.offset.x, outer.offset.y, outer.EndX(), inner.offset.y);
}
