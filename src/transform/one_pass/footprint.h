// Measuring how much of the input an output pixel covers, to choose its mipmap level.
#pragma once

#include <cmath>

#include "jx/base/geometry.h"
#include "jx/transform/transform_base.h"
#include "transform/geometry/position.h"
#include "transform/one_pass/mipmap.h"

namespace kojx::transform {

inline Point MapBack(koJXTransformBase& transform, double x, double y) {
  transform.InvertTransformPointXY(x, y);
  return {x, y};
}

/// One side of an output pixel, mapped back.
struct PixelSide {
  Point top;
  Point bottom;
};

/// The area between two sides: half the cross product of the diagonals.
inline double AreaBetween(const PixelSide& left, const PixelSide& right) {
  const double cross = (left.top.x - right.bottom.x) * (right.top.y - left.bottom.y) -
                       (left.top.y - right.bottom.y) * (right.top.x - left.bottom.x);
  return std::abs(cross * 0.5);
}

/// Adds to the Points of `Centers` the level of each pixel's own footprint.
template <class Centers>
class FootprintStepper {
 public:
  FootprintStepper(const Centers& centers, koJXTransformBase& transform, const Pyramid& pyramid,
                   const koJXVector2l& start)
      : centers_(centers), transform_(transform), pyramid_(pyramid), x_(start.x - 0.5), y_(start.y), left_(Side()) {}

  FilteredPoint Next() {
    const Point center = centers_.Next();
    x_ += 1;
    const PixelSide right = Side();
    const double area = AreaBetween(left_, right);
    left_ = right;
    return {center, pyramid_.Choose(area)};
  }

 private:
  PixelSide Side() const { return {MapBack(transform_, x_, y_ - 0.5), MapBack(transform_, x_, y_ + 0.5)}; }

  Centers centers_;
  koJXTransformBase& transform_;
  Pyramid pyramid_;
  double x_;  ///< Of the next pixel's left side.
  double y_;
  PixelSide left_;
};

/// The same for a mapping whose footprints are all alike, so that one is measured for the line.
template <class Centers>
class UniformFootprintStepper {
 public:
  UniformFootprintStepper(const Centers& centers, koJXTransformBase& transform, const Pyramid& pyramid)
      : centers_(centers),
        choice_(pyramid.Choose(AreaBetween({MapBack(transform, 0, 0), MapBack(transform, 0, 1)},
                                           {MapBack(transform, 1, 0), MapBack(transform, 1, 1)}))) {}

  FilteredPoint Next() { return {centers_.Next(), choice_}; }

 private:
  Centers centers_;
  MipmapChoice choice_;
};

}  // namespace kojx::transform
