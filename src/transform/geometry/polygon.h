// Small convex polygons in the plane.
#pragma once

#include <span>

#include "transform/geometry/position.h"

namespace kojx::transform {

/// Holds what clipping leaves of a rectangle.
class Polygon {
 public:
  static constexpr int kCapacity = 24;

  /// Only a polygon that is not convex can outgrow the room. It then loses vertices.
  void Add(Point vertex) {
    if (size_ < kCapacity) vertices_[size_++] = vertex;
  }

  int size() const { return size_; }
  const Point& operator[](int index) const { return vertices_[index]; }
  Point* begin() { return vertices_; }
  Point* end() { return vertices_ + size_; }
  const Point* begin() const { return vertices_; }
  const Point* end() const { return vertices_ + size_; }

  /// Whether `point` lies strictly inside every edge, of a polygon whose area has the sign that `positive` gives.
  bool Holds(Point point, bool positive) const {
    const double sign = positive ? 1 : -1;
    for (int i = 0; i < size_; ++i) {
      const Point& from = vertices_[i];
      const Point& to = vertices_[i + 1 < size_ ? i + 1 : 0];
      if (!(sign * ((to.x - from.x) * (point.y - from.y) - (to.y - from.y) * (point.x - from.x)) > 0)) return false;
    }
    return true;
  }

  /// Whether the polygon goes round once, never turning against the sign of its area.
  bool IsConvex(bool positive) const {
    const double sign = positive ? 1 : -1;
    int turns_in_x = 0;
    double last_dx = 0;
    for (int i = 0; i < size_; ++i) {
      const Point& a = vertices_[i];
      const Point& b = vertices_[(i + 1) % size_];
      const Point& c = vertices_[(i + 2) % size_];
      if (sign * ((b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x)) < 0) return false;
      const double dx = b.x - a.x;
      if (dx != 0) {
        if (last_dx != 0 && (dx > 0) != (last_dx > 0)) ++turns_in_x;
        last_dx = dx;
      }
    }
    return turns_in_x <= 2;
  }

 private:
  Point vertices_[kCapacity];
  int size_ = 0;
};

/// Positive if the vertices turn from the x axis towards the y axis. It is summed over a fan of quadrilaterals, from
/// differences, so a small polygon far from the origin loses no precision.
inline double SignedArea(std::span<const Point> polygon) {
  double twice = 0;
  for (size_t i = 1; i + 1 < polygon.size(); i += 2) {
    const Point &first = polygon[0], &second = polygon[i], &third = polygon[i + 1];
    const Point& fourth = i + 2 < polygon.size() ? polygon[i + 2] : first;
    twice += (third.x - first.x) * (fourth.y - second.y) - (fourth.x - second.x) * (third.y - first.y);
  }
  return twice / 2;
}

/// Writes a polygon as the public interfaces pass it, and returns the number of its vertices.
inline unsigned StoreVertices(std::span<const Point> polygon, double* xs, double* ys) {
  for (const Point& vertex : polygon) {
    *xs++ = vertex.x;
    *ys++ = vertex.y;
  }
  return static_cast<unsigned>(polygon.size());
}

}  // namespace kojx::transform
