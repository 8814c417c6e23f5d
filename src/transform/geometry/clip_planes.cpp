/*
 * Turns a rectangle of the output into a visible polygon: MappedBack makes the quad, Clip cuts it
 * by one set of the planes that the constructor fetched, and Visible divides what is left by w.
 */
#include "transform/geometry/clip_planes.h"

#include <algorithm>

#include "jx/maths/polygon_clip.h"

namespace kojx::transform {

HomogeneousPolygon HomogeneousPolygon::MappedBack(koJXTransformBase& transform, const Extent& rectangle) {
  HomogeneousPolygon quad;
  for (const Point corner : rectangle.Corners()) quad.MapBack(transform, quad.count++, corner);
  return quad;
}

double HomogeneousPolygon::Area() const { return Get3DPolygonArea(count, x, y, w); }

ClipPlanes::ClipPlanes(const koJXTransformBase& transform, const Extent& bounds) {
  transform.GetNumClipPlanes(counts_[kFirst], counts_[kSecond]);
  counts_[kFirst] = std::min(counts_[kFirst], kMaxClipPlanes);
  // Both sets share the eight rows of planes_, the second right behind the first, so it gets only
  // the room left: counts of 6 and 5 become 6 and 2.
  counts_[kSecond] = std::min(counts_[kSecond], kMaxClipPlanes - counts_[kFirst]);
  for (unsigned i = 0; i < counts_[kFirst] + counts_[kSecond]; ++i) {
    auto& [a, b, c, d] = planes_[i];
    transform.GetClipPlaneCoefficients(i, bounds.min_x, bounds.max_x, bounds.min_y, bounds.max_y, a, b, c, d);
  }
}

bool ClipPlanes::Clip(const HomogeneousPolygon& quad, Set set, HomogeneousPolygon& clipped) const {
  return Clip3DPolygon(quad.count, quad.x, quad.y, quad.w, Count(set), Planes(set), clipped.count, clipped.x, clipped.y,
                       clipped.w) != 0;
}

Polygon ClipPlanes::Visible(const HomogeneousPolygon& quad, Set set) const {
  HomogeneousPolygon clipped;
  // If the second set has no planes, clipped keeps its count of 0, which Projected turns into an
  // empty polygon.
  if (set == kFirst || Has(set)) Clip(quad, set, clipped);
  return clipped.Projected();
}

}  // namespace kojx::transform
