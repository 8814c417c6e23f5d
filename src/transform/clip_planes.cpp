/*
 * Maps an output rectangle back into the input as a homogeneous quad, clips it against a
 * transform's planes and projects the rest to plain points. Clipping has to come before the
 * division by w, since a quad that crosses the horizon has no finite outline. ClipPlanes reads the
 * planes once, when it is built, and Visible then clips and projects for one set at a time.
 */
#include "transform/clip_planes.h"

#include <algorithm>
#include <cmath>

#include "jx/maths/polygon_clip.h"

namespace kojx::transform {

HomogeneousPolygon HomogeneousPolygon::MappedBack(koJXTransformBase& transform, const Extent& rectangle) {
  HomogeneousPolygon quad;
  for (const Point corner : rectangle.Corners()) {
    const unsigned i = quad.count++;
    quad.x[i] = corner.x;
    quad.y[i] = corner.y;
    quad.w[i] = 1;
    transform.InvertTransformPointXYZ(quad.x[i], quad.y[i], quad.w[i]);
  }
  return quad;
}

double HomogeneousPolygon::Area() const { return Get3DPolygonArea(count, x, y, w); }

Polygon HomogeneousPolygon::Projected() const {
  Polygon polygon;
  // A single vertex on the horizon empties the whole polygon; no partial outline is returned.
  if (std::any_of(w, w + count, [](double divisor) { return std::abs(divisor) <= kHorizonDivisor; })) return polygon;
  for (unsigned i = 0; i < count; ++i) {
    const double scale = 1 / w[i];
    polygon.Add({x[i] * scale, y[i] * scale});
  }
  return polygon;
}

ClipPlanes::ClipPlanes(const koJXTransformBase& transform, const Extent& bounds) {
  transform.GetNumClipPlanes(counts_[kFirst], counts_[kSecond]);
  counts_[kFirst] = std::min(counts_[kFirst], kMaxClipPlanes);
  // Both sets share one array, so the second gets only the room that the first leaves.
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
  // A second set without planes gives an empty polygon. Otherwise the same quad would be counted
  // twice.
  if (set == kFirst || Has(set)) Clip(quad, set, clipped);
  return clipped.Projected();
}

}  // namespace kojx::transform
