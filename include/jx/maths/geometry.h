// Outlines in the plane: Bezier outlines flattened to polygons, bounding boxes and convex hulls.
#pragma once

#include "jx/base/api.h"
#include "jx/maths/vector.h"

/// Operations on lists of points of the plane. Points that are not finite are skipped where a function says so.
class JX_API CXNGeometry {
 public:
  using Point = CXNVector2<float>;

  // ---- Bezier outlines
  //
  // The points of an outline are anchors and control points: cubic i runs from anchor 3i through controls 3i + 1 and
  // 3i + 2 to anchor 3i + 3. A closed outline's last cubic ends at point 0 when the count is a multiple of 3; otherwise
  // the one or two points after the last anchor that begins a cubic are joined by straight edges, and so is the last
  // point to point 0. An open outline has no closing edge. A cubic is split in halves until each piece's control
  // points lie within `tolerance` of its chord, so that no point of the curve is further than that from the polyline
  // (a piece that is not finite is not split; none is split more than 12 times).

  /// How many nodes BezierPolylineApproximation writes for the same arguments. `closed` is 0 or not.
  static int EstimateBezierPolylineApproxNodesNb(int count, const Point* control_points, int closed, float tolerance);

  /// Writes the polyline of an outline, at most `capacity` nodes: each anchor, then the points between it and the next,
  /// and for an open outline its last point. A closed polyline does not repeat its first node. Sets `nodes` to the
  /// number written, and answers it.
  static int BezierPolylineApproximation(int count, const Point* control_points, float tolerance, int capacity,
                                         int closed, int& nodes, Point* polyline);

  // ---- Point sets

  /// The smallest and largest x and y of the finite points. Answers 1, or 0 with both corners (0, 0) when there are
  /// none.
  static int CalculateBoundingBox(int count, const Point* points, Point& minimum, Point& maximum);

  /// Writes the corners of the convex hull of the finite points, at most `count`, counterclockwise (with y up) from the
  /// one of least x, and of least y among those. Points on an edge are not corners. One or two distinct points are
  /// their own hull. Answers 1, or 0 with no corner when scratch memory runs out.
  static int BuildConvexHull(int count, const Point* points, int& hull_count, Point* hull);

  // ---- Lines in space

  /// The meeting point of the line through `point_a` along `direction_a` and that through `point_b` along
  /// `direction_b`: for lines that pass each other, the midpoint of the shortest segment between them. Answers 1, or 0
  /// for parallel lines or a zero direction, and then sets `meeting` to `point_a`. Worked out in double.
  static int LineLineIntersection(const CXNVector3<float>& point_a, const CXNVector3<float>& direction_a,
                                  const CXNVector3<float>& point_b, const CXNVector3<float>& direction_b,
                                  CXNVector3<float>& meeting);
};
