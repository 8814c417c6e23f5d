// Mapping a rectangle of the output back, and clipping it in homogeneous coordinates. Clipping before the division is
// what keeps a rectangle in one piece where a perspective sends part of it through infinity.
#pragma once

#include <algorithm>
#include <cmath>

#include "jx/transform/transform_base.h"
#include "transform/geometry/extent.h"
#include "transform/geometry/polygon.h"

namespace kojx::transform {

inline constexpr unsigned kMaxClipPlanes = 8;
/// A divisor no further from zero than this puts a vertex at infinity.
inline constexpr double kHorizonDivisor = 0.00001;

/// A mapped rectangle, or what clipping leaves of one.
struct HomogeneousPolygon {
  static constexpr unsigned kCapacity = 4 + kMaxClipPlanes;

  static HomogeneousPolygon MappedBack(koJXTransformBase& transform, const Extent& rectangle);

  /// Sets vertex `i` to where a point of the output comes from.
  void MapBack(koJXTransformBase& transform, unsigned i, Point point) {
    x[i] = point.x;
    y[i] = point.y;
    w[i] = 1;
    transform.InvertTransformPointXYZ(x[i], y[i], w[i]);
  }
  void CopyVertex(unsigned from, unsigned to) {
    x[to] = x[from];
    y[to] = y[from];
    w[to] = w[from];
  }

  double Area() const;
  /// After the division. Empty if a vertex lies at infinity.
  Polygon Projected() const {
    Polygon polygon;
    if (std::any_of(w, w + count, [](double divisor) { return std::abs(divisor) <= kHorizonDivisor; })) return polygon;
    for (unsigned i = 0; i < count; ++i) {
      const double scale = w[i] == 1 ? 1 : 1 / w[i];
      polygon.Add({x[i] * scale, y[i] * scale});
    }
    return polygon;
  }

  unsigned count = 0;
  double x[kCapacity];
  double y[kCapacity];
  double w[kCapacity];
};

/// The planes with which a transform bounds a rectangle of its input.
class ClipPlanes {
 public:
  enum Set { kFirst, kSecond };

  ClipPlanes(const koJXTransformBase& transform, const Extent& bounds);

  bool Has(Set set) const { return counts_[set] > 0; }
  unsigned Count(Set set) const { return counts_[set]; }
  const double (*Planes(Set set) const)[4] { return planes_ + (set == kSecond ? counts_[kFirst] : 0); }

  /// Whether all of `quad` lies well inside the first set. If so, Clip would not cut it.
  bool ClearlyKeeps(const HomogeneousPolygon& quad) const {
    constexpr double kMargin = 0.002;  // Twice the clipper's tolerance.
    for (unsigned plane = 0; plane < counts_[kFirst]; ++plane) {
      const auto& [a, b, c, d] = planes_[plane];
      for (int i = 0; i < 4; ++i) {
        if (!(a * quad.x[i] + b * quad.y[i] + c * quad.w[i] + d > kMargin)) return false;
      }
    }
    return true;
  }
  /// Returns whether any plane of the set cut `quad`.
  bool Clip(const HomogeneousPolygon& quad, Set set, HomogeneousPolygon& clipped) const;
  /// What the set leaves of `quad`, after the division. A second set without planes leaves nothing.
  Polygon Visible(const HomogeneousPolygon& quad, Set set) const;

 private:
  unsigned counts_[2] = {};
  double planes_[kMaxClipPlanes][4] = {};
};

}  // namespace kojx::transform
