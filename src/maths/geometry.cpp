/*
 * Flattens outlines of cubic Bezier curves to polylines, and finds bounding boxes, convex hulls
 * and the meeting point of two lines in space. Counting and writing a polyline share one walk,
 * WalkOutline, which feeds a Nodes sink, so a caller can ask for the count, allocate, and then
 * write with the same arguments. Inputs and results are float, while the geometry between is
 * worked out in double. Box and hull leave out points with a coordinate that is not finite.
 */
#include "jx/maths/geometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "jx/base/scratch.h"

namespace {

using Point = CXNGeometry::Point;

// Bounds the recursion: one cubic becomes at most 2^12 = 4096 pieces, with 4095 nodes between its
// ends.
constexpr int kMostSplits = 12;

bool IsFinite(const Point& point) { return std::isfinite(point[0]) && std::isfinite(point[1]); }

struct Place {
  double x, y;
};

Place Middle(const Place& a, const Place& b) { return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }

double SquaredDistanceToSegment(const Place& point, const Place& a, const Place& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length_squared = dx * dx + dy * dy;
  double t = 0;
  // Clamping t measures to the segment, not to its endless line, so a control point beyond an end
  // counts its distance to that end. Where a and b coincide t stays 0: (3, 4) against (0, 0) twice
  // gives 25.
  if (length_squared > 0) t = std::clamp(((point.x - a.x) * dx + (point.y - a.y) * dy) / length_squared, 0.0, 1.0);
  const double ex = point.x - (a.x + t * dx), ey = point.y - (a.y + t * dy);
  return ex * ex + ey * ey;
}

// Counts the nodes of a polyline, or writes as many of them as there is room for.
class Nodes {
 public:
  Nodes(Point* out, int capacity) : out_(out), capacity_(capacity) {}

  void Add(const Place& place) { Add(Point(static_cast<float>(place.x), static_cast<float>(place.y))); }
  void Add(const Point& point) {
    // A null array selects counting. Otherwise nodes beyond the capacity are dropped and the count
    // stops at those written.
    if (!out_) {
      ++count_;
    } else if (count_ < capacity_) {
      out_[count_++] = point;
    }
  }
  int Count() const { return static_cast<int>(std::min<int64_t>(count_, INT_MAX)); }

 private:
  Point* out_;
  int64_t capacity_;
  int64_t count_ = 0;
};

bool IsFlat(const Place (&cubic)[4], double tolerance) {
  for (const Place& place : cubic) {
    // Calls a cubic with a NaN or infinite coordinate flat. Otherwise its distances could fail the
    // comparison at every level and split it to the full depth.
    if (!std::isfinite(place.x) || !std::isfinite(place.y)) return true;
  }
  const double limit = tolerance * tolerance;
  // A Bezier curve stays within the convex hull of its four points, so if both inner points are
  // within the tolerance of the chord, the curve is too.
  return SquaredDistanceToSegment(cubic[1], cubic[0], cubic[3]) <= limit &&
         SquaredDistanceToSegment(cubic[2], cubic[0], cubic[3]) <= limit;
}

// Adds the nodes strictly between the ends of a cubic.
void Flatten(const Place (&cubic)[4], double tolerance, int splits, Nodes& nodes) {
  if (splits == kMostSplits || IsFlat(cubic, tolerance)) return;
  // Halves the curve by repeated midpoints. (0, 0), (0, 4), (4, 4), (4, 0) give a = (0, 2), b =
  // (2, 4), c = (4, 2), then ab = (1, 3), bc = (3, 3) and half = (2, 3). Adding half between the
  // two calls keeps the nodes in curve order.
  const Place a = Middle(cubic[0], cubic[1]), b = Middle(cubic[1], cubic[2]), c = Middle(cubic[2], cubic[3]);
  const Place ab = Middle(a, b), bc = Middle(b, c);
  const Place half = Middle(ab, bc);
  Flatten({cubic[0], a, ab, half}, tolerance, splits + 1, nodes);
  nodes.Add(half);
  Flatten({half, bc, c, cubic[3]}, tolerance, splits + 1, nodes);
}

Place PlaceOf(const Point& point) { return {point[0], point[1]}; }

// Points run anchor, control, control, anchor, and neighbouring cubics share an anchor. The
// indices are 64-bit so that anchor + 3 cannot overflow near the largest count.
void WalkOutline(int count, const Point* points, int closed, float tolerance, Nodes& nodes) {
  if (count < 1 || !points) return;
  int64_t anchor = 0;
  while (anchor < count) {
    nodes.Add(points[anchor]);
    const int64_t end = anchor + 3;
    // A closed outline may end its last cubic at index count, which wraps to point 0: six points
    // make cubics 0 to 3 and 3 to 0, and the first point is not repeated. Open, the same six make
    // one cubic, and points 4 and 5 follow as plain nodes.
    if (closed ? end > count : end >= count) break;
    const Place cubic[4] = {PlaceOf(points[anchor]), PlaceOf(points[anchor + 1]), PlaceOf(points[anchor + 2]),
                            PlaceOf(points[end % count])};
    Flatten(cubic, tolerance, 0, nodes);
    anchor = end;
  }
  for (int64_t rest = anchor + 1; rest < count; ++rest) nodes.Add(points[rest]);
}

// Whether o -> a -> b turns left (with y up).
bool TurnsLeft(const Point& o, const Point& a, const Point& b) {
  // The test is strict, so points on a straight line do not turn left and the hull drops the
  // middle one.
  const double cross = (double{a[0]} - o[0]) * (double{b[1]} - o[1]) - (double{a[1]} - o[1]) * (double{b[0]} - o[0]);
  return cross > 0;
}

}  // namespace

int CXNGeometry::EstimateBezierPolylineApproxNodesNb(int count, const Point* control_points, int closed,
                                                     float tolerance) {
  Nodes nodes(nullptr, 0);
  WalkOutline(count, control_points, closed, tolerance, nodes);
  return nodes.Count();
}

int CXNGeometry::BezierPolylineApproximation(int count, const Point* control_points, float tolerance, int capacity,
                                             int closed, int& nodes, Point* polyline) {
  Nodes written(polyline, polyline ? std::max(capacity, 0) : 0);
  // A null polyline must skip the walk, since Nodes would take it as a request to count. The
  // result is then 0.
  if (polyline) WalkOutline(count, control_points, closed, tolerance, written);
  nodes = written.Count();
  return nodes;
}

int CXNGeometry::CalculateBoundingBox(int count, const Point* points, Point& minimum, Point& maximum) {
  bool any = false;
  for (int i = 0; points && i < count; ++i) {
    const Point& point = points[i];
    if (!IsFinite(point)) continue;
    // The first finite point starts both corners, so no artificial extremes are needed. Without
    // one, both become a default Point and the result is 0.
    if (!any) {
      minimum = maximum = point;
      any = true;
      continue;
    }
    for (int axis = 0; axis < 2; ++axis) {
      minimum[axis] = std::min(minimum[axis], point[axis]);
      maximum[axis] = std::max(maximum[axis], point[axis]);
    }
  }
  if (!any) minimum = maximum = Point();
  return any ? 1 : 0;
}

// hull doubles as the sorting space, so it needs room for count points, however few corners
// result. Corners come out counter-clockwise with y up, from the leftmost point, the lowest of
// equals. Only a lack of memory returns 0.
int CXNGeometry::BuildConvexHull(int count, const Point* points, int& hull_count, Point* hull) {
  hull_count = 0;
  if (count < 1 || !points || !hull) return 1;
  // The monotone chain: the lower hull from left to right, then the upper one back.
  Point* const sorted = hull;
  int n = 0;
  for (int i = 0; i < count; ++i) {
    // std::sort needs a consistent order, which NaN coordinates would break.
    if (IsFinite(points[i])) sorted[n++] = points[i];
  }
  const auto before = [](const Point& a, const Point& b) { return a[0] < b[0] || (a[0] == b[0] && a[1] < b[1]); };
  std::sort(sorted, sorted + n, before);
  n = static_cast<int>(std::unique(sorted, sorted + n) - sorted);
  if (n <= 2) {
    hull_count = n;
    return 1;
  }

  kojx::AlignedBuffer<Point> chain(int64_t{2} * n);
  if (!chain) return 0;
  int64_t size = 0;
  for (int i = 0; i < n; ++i) {
    while (size >= 2 && !TurnsLeft(chain[size - 2], chain[size - 1], sorted[i])) --size;
    chain[size++] = sorted[i];
  }
  // Keeps the upper pass from removing the rightmost point, where the lower hull ends. For a unit
  // square the lower pass leaves (0, 0), (1, 0), (1, 1), so size is 3 and popping starts at 4.
  const int64_t lower = size + 1;
  for (int i = n - 2; i >= 0; --i) {
    while (size >= lower && !TurnsLeft(chain[size - 2], chain[size - 1], sorted[i])) --size;
    chain[size++] = sorted[i];
  }
  hull_count = static_cast<int>(size - 1);  // The last corner is the first again.
  std::copy_n(chain.data(), hull_count, hull);
  return 1;
}

int CXNGeometry::LineLineIntersection(const CXNVector3<float>& point_a, const CXNVector3<float>& direction_a,
                                      const CXNVector3<float>& point_b, const CXNVector3<float>& direction_b,
                                      CXNVector3<float>& meeting) {
  // Points a + s u and b + t v, with the segment between them at right angles to both lines.
  double u[3], v[3], w[3];
  for (int i = 0; i < 3; ++i) u[i] = direction_a[i], v[i] = direction_b[i], w[i] = double{point_a[i]} - point_b[i];
  const auto dot = [](const double* p, const double* q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
  const double uu = dot(u, u), uv = dot(u, v), vv = dot(v, v), uw = dot(u, w), vw = dot(v, w);
  const double determinant = uu * vv - uv * uv;
  // The determinant is uu * vv times the squared sine of the angle between the lines, so the limit
  // does not depend on the directions' lengths. Written negated, the test also rejects NaN and a
  // zero direction.
  if (!(determinant > 1e-12 * uu * vv) || !std::isfinite(determinant)) {
    meeting = point_a;
    return 0;
  }
  // The result is the midpoint of the shortest link, so skew lines succeed too. The x axis and a
  // line along y through (3, 0, 2) give s = 3, t = 0 and the point (3, 0, 1).
  const double s = (uv * vw - vv * uw) / determinant, t = (uu * vw - uv * uw) / determinant;
  for (int i = 0; i < 3; ++i) {
    meeting[i] = static_cast<float>(((point_a[i] + s * u[i]) + (point_b[i] + t * v[i])) * 0.5);
  }
  return 1;
}
