/*
 * Clips a polygon in space against a list of planes and measures a polygon's area. The input is
 * copied into the output arrays and cut there plane by plane, so they need room for count +
 * plane_count vertices. For each plane the signed distances are worked out first; they decide
 * whether the polygon vanishes, stays as it is or goes through Cut. Scratch memory comes from the
 * caller or from the overload without `work`.
 */
#include "jx/maths/polygon_clip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

namespace {

// Compared with a * x + b * y + c * z + d as given, so it is a length only for planes whose normal
// has length 1.
constexpr double kTolerance = 0.001f;
// Three coordinates and a distance.
constexpr size_t kWorkPerVertex = 4;

struct Point {
  double x, y, z;
};

// A polygon in borrowed arrays.
struct Polygon {
  double* x;
  double* y;
  double* z;
  size_t capacity;
  size_t count = 0;

  Point operator[](size_t i) const { return {x[i], y[i], z[i]}; }

  // A convex polygon gains at most one vertex per plane, so count + plane_count has room for it. A
  // point past the capacity is dropped.
  void Append(const Point& point) {
    if (count == capacity) return;
    x[count] = point.x;
    y[count] = point.y;
    z[count] = point.z;
    ++count;
  }
};

bool IsInside(double distance) { return distance > kTolerance; }
bool IsOutside(double distance) { return distance < -kTolerance; }

// The two distances must have opposite signs, which keeps the divisor from zero. Distances 3 and
// -1 put the crossing 3 / 4 of the way along.
Point Crossing(const Point& from, double from_distance, const Point& to, double to_distance) {
  const auto along = [&](double a, double b) { return a + (b - a) * from_distance / (from_distance - to_distance); };
  return {along(from.x, to.x), along(from.y, to.y), along(from.z, to.z)};
}

// One step of Sutherland and Hodgman's method. `spare` is room for a copy of the polygon.
void Cut(Polygon& polygon, std::span<const double> distances, Polygon spare) {
  for (size_t i = 0; i < polygon.count; ++i) spare.Append(polygon[i]);
  polygon.count = 0;
  // Starting with the last vertex as `from` takes in the closing edge. The count is not zero here,
  // or count - 1 would wrap: the caller returns early for an empty polygon.
  for (size_t from = spare.count - 1, to = 0; to < spare.count; from = to++) {
    const bool leaves = IsInside(distances[from]) && IsOutside(distances[to]);
    const bool enters = IsOutside(distances[from]) && IsInside(distances[to]);
    if (leaves || enters) polygon.Append(Crossing(spare[from], distances[from], spare[to], distances[to]));
    // A vertex within the tolerance of the plane is kept and causes no crossing beside it.
    if (distances[to] >= -kTolerance) polygon.Append(spare[to]);
  }
}

}  // namespace

unsigned Clip3DPolygon(unsigned count, const double* x, const double* y, const double* z, unsigned plane_count,
                       const double (*planes)[4], double* work, unsigned& out_count, double* out_x, double* out_y,
                       double* out_z) {
  const size_t capacity = size_t{count} + plane_count;
  Polygon polygon{out_x, out_y, out_z, capacity};
  for (unsigned i = 0; i < count; ++i) polygon.Append({x[i], y[i], z[i]});

  bool changed = false;
  for (const auto& [a, b, c, d] : std::span(planes, plane_count)) {
    // The first three quarters of `work` hold Cut's copy of the vertices, so the distances stay
    // readable while it runs.
    const std::span distances(work + 3 * capacity, polygon.count);
    for (size_t i = 0; i < polygon.count; ++i) distances[i] = a * out_x[i] + b * out_y[i] + c * out_z[i] + d;
    // A polygon that merely touches the plane, or has no vertices, ends here too.
    if (std::ranges::none_of(distances, IsInside)) {
      out_count = 0;
      return 1;
    }
    if (std::ranges::any_of(distances, IsOutside)) {
      Cut(polygon, distances, {work, work + capacity, work + 2 * capacity, capacity});
      changed = true;
    }
  }
  out_count = static_cast<unsigned>(polygon.count);
  return changed;
}

unsigned Clip3DPolygon(unsigned count, const double* x, const double* y, const double* z, unsigned plane_count,
                       const double (*planes)[4], unsigned& out_count, double* out_x, double* out_y, double* out_z) {
  const size_t needed = kWorkPerVertex * (size_t{count} + plane_count);
  std::array<double, kWorkPerVertex * 20> small_work;
  // Up to 20 vertices and planes together need at most 80 doubles and stay on the stack; the
  // vector is then empty.
  std::vector<double> large_work(needed > small_work.size() ? needed : 0);
  double* work = large_work.empty() ? small_work.data() : large_work.data();
  return Clip3DPolygon(count, x, y, z, plane_count, planes, work, out_count, out_x, out_y, out_z);
}

// Half the length of the summed cross products of neighbouring vertices. The unit square in the xy
// plane sums to (0, 0, 2), so its area is 1.
double Get3DPolygonArea(unsigned count, const double* x, const double* y, const double* z) {
  if (count < 3) return 0;
  Point normal{};
  for (unsigned i = 0; i < count; ++i) {
    const unsigned next = i + 1 == count ? 0 : i + 1;
    normal.x += y[i] * z[next] - z[i] * y[next];
    normal.y += z[i] * x[next] - x[i] * z[next];
    normal.z += x[i] * y[next] - y[i] * x[next];
  }
  const double squared = normal.x * normal.x + normal.y * normal.y + normal.z * normal.z;
  return squared > 0 ? 0.5 * std::sqrt(squared) : 0;
}
