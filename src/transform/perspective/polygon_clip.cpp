// Mapping a host's polygon through the perspective transform.
#include "jx/maths/polygon_clip.h"

#include <cmath>
#include <new>
#include <vector>

#include "jx/base/error_codes.h"
#include "jx/transform/perspective/perspective_transform_base.h"
#include "transform/geometry/clip_planes.h"

using namespace kojx::transform;

namespace {

using Outline = std::vector<Point>;

constexpr double kNegligible = 1e-15;
/// Vertices closer than this on both axes count as one.
constexpr double kSameVertex = 1e-5;
/// How far a prefiltered pixel is taken to reach in the output.
constexpr double kPrefilteredOutputReach = 2;

/// The next vertex that is not a repetition of vertex `from`, going `step` at a time; `from` itself if there is none.
size_t DistinctNeighbor(const Outline& outline, size_t from, size_t step) {
  size_t i = from;
  do {
    i = (i + step) % outline.size();
  } while (i != from && std::abs(outline[i].x - outline[from].x) < kSameVertex &&
           std::abs(outline[i].y - outline[from].y) < kSameVertex);
  return i;
}

/// The unit normal on the outer side of an edge of a polygon with positive area.
Point OuterNormal(Point from, Point to) {
  const Point normal = {to.y - from.y, from.x - to.x};
  const double length = std::sqrt(normal.x * normal.x + normal.y * normal.y);
  return {normal.x / length, normal.y / length};
}

/// The point outside `vertex` that lies at `distance` from the lines of both its edges.
Point Mitre(Point before, Point vertex, Point after, double distance) {
  const Point normal = OuterNormal(before, vertex);
  const Point next_normal = OuterNormal(vertex, after);
  Point direction = {normal.x + next_normal.x, normal.y + next_normal.y};
  double along_normal = direction.x * normal.x + direction.y * normal.y;
  const bool turns_back = std::abs(along_normal) < kNegligible;
  if (turns_back) {
    direction = normal;
    along_normal = 1;
  }
  const double scale = distance / along_normal;
  return {vertex.x + direction.x * scale, vertex.y + direction.y * scale};
}

Outline Grown(const Outline& outline, double distance) {
  if (outline.size() < 3 || std::abs(distance) < kNegligible) return outline;
  const size_t forward = SignedArea(outline) >= 0 ? 1 : outline.size() - 1;
  Outline grown = outline;
  for (size_t i = 0; i < outline.size(); ++i) {
    const size_t before = DistinctNeighbor(outline, i, outline.size() - forward);
    const size_t after = DistinctNeighbor(outline, i, forward);
    if (before != i && after != i) grown[i] = Mitre(outline[before], outline[i], outline[after], distance);
  }
  return grown;
}

/// A homogeneous polygon of any size.
struct MappedOutline {
  explicit MappedOutline(size_t capacity) : x(capacity), y(capacity), w(capacity) {}

  unsigned count = 0;
  std::vector<double> x, y, w;
};

MappedOutline Mapped(koJXTransformBase& transform, const Outline& outline, bool forward) {
  MappedOutline mapped(outline.size());
  for (const Point& vertex : outline) {
    const unsigned i = mapped.count++;
    mapped.x[i] = vertex.x;
    mapped.y[i] = vertex.y;
    if (forward) {
      transform.TransformPointXYZ(mapped.x[i], mapped.y[i], mapped.w[i]);
    } else {
      transform.InvertTransformPointXYZ(mapped.x[i], mapped.y[i], mapped.w[i]);
    }
  }
  return mapped;
}

/// What one set of planes leaves, after the division. A vertex at infinity goes to the origin.
Outline Clipped(const MappedOutline& mapped, const ClipPlanes& planes, ClipPlanes::Set set) {
  const size_t capacity = size_t{mapped.count} + planes.Count(set);
  MappedOutline clipped(capacity);
  std::vector<double> work(4 * capacity);
  Clip3DPolygon(mapped.count, mapped.x.data(), mapped.y.data(), mapped.w.data(), planes.Count(set), planes.Planes(set),
                work.data(), clipped.count, clipped.x.data(), clipped.y.data(), clipped.w.data());

  Outline outline(clipped.count, Point{0, 0});
  for (unsigned i = 0; i < clipped.count; ++i) {
    if (std::abs(clipped.w[i]) <= kHorizonDivisor) continue;
    const double scale = 1 / clipped.w[i];
    outline[i] = {clipped.x[i] * scale, clipped.y[i] * scale};
  }
  return outline;
}

}  // namespace

int koJXPerspectiveTransformBase::TransformAndClipPolygon(int forward, unsigned count, const double* xs,
                                                          const double* ys, double left, double right, double top,
                                                          double bottom, unsigned* result_count, double* result_xs,
                                                          double* result_ys) try {
  if (SetUpCoefficients() != oxelSuccess) return oxelFailure;

  const bool prefiltered = m_eInterpolationType == koJXInterpolationBilinearPrefiltered;
  if (prefiltered) m_nNumMipmapLevels = 1;
  const double input_reach = GetInputFilteringExpansion();
  const double output_reach = prefiltered ? kPrefilteredOutputReach : GetOutputFilteringExpansion();
  const double near_reach = forward ? input_reach : output_reach;
  const double far_reach = forward ? output_reach : input_reach;

  Outline outline(count);
  for (unsigned i = 0; i < count; ++i) outline[i] = {xs[i], ys[i]};
  const MappedOutline mapped = Mapped(*this, Grown(outline, near_reach), forward != 0);

  const ClipPlanes planes(*this, Extent{left, right, top, bottom}.Grown(far_reach));
  outline = Clipped(mapped, planes, ClipPlanes::kFirst);
  if (outline.size() < 3 && planes.Has(ClipPlanes::kSecond)) outline = Clipped(mapped, planes, ClipPlanes::kSecond);

  *result_count = StoreVertices(Grown(outline, far_reach), result_xs, result_ys);
  return oxelSuccess;
} catch (const std::bad_alloc&) {
  return oxelFailure;
}
