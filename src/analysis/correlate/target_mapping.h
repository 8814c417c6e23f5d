// Where a target pixel lands in the search image under a point of the transform search.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kojx::correlate {

/// The transform of a parameter point about the reference point (cx, cy), with the vertical aspect factor a: the
/// pixel's offset from the reference, its rows stretched by a, turned by the angle, scaled along the target's axes and
/// skewed, lands at the target's origin (x, y) plus the reference, its rows divided by a again.
struct TargetMapping {
  double cosine = 1, sine = 0;
  double scale_x = 1, scale_y = 1, skew = 0;
  double x = 0, y = 0;
  double cx = 0, cy = 0, aspect = 1;

  /// From an angle in radians.
  static TargetMapping Radians(double angle, double scale_x, double scale_y, double skew, double x, double y, double cx,
                               double cy, double aspect) {
    return {std::cos(angle), std::sin(angle), scale_x, scale_y, skew, x, y, cx, cy, aspect};
  }
  static TargetMapping Degrees(double angle, double scale_x, double scale_y, double skew, double x, double y, double cx,
                               double cy, double aspect) {
    return Radians(angle * std::numbers::pi / 180, scale_x, scale_y, skew, x, y, cx, cy, aspect);
  }

  void Map(double column, double row, double& out_x, double& out_y) const {
    const double dx = column - cx, dy = (row - cy) * aspect;
    const double u = cosine * dx - sine * dy, v = sine * dx + cosine * dy;
    out_x = scale_x * u + skew * (scale_y * v) + cx + x;
    out_y = scale_y * v / aspect + cy + y;
  }
};

/// Factors that turn the extent of each parameter (angle, scale x, scale y, skew, x, y, gain, offset) into a rough
/// displacement in search pixels, for a target of `width` x `height` about the reference point (cx, cy) under the
/// scales of `low` and `high`: the farthest pixel lies `reach` from the reference once scaled (times 0.7), and the
/// angle that moves it by about a pixel is `turn` degrees.
struct TransformWeights {
  double reach = 0, turn = 0;
  float size[8] = {};   ///< For the size of a region.
  float split[8] = {};  ///< For the choice of the parameter to split.

  static TransformWeights For(int width, int height, double cx, double cy, const double* low, const double* high) {
    TransformWeights weights;
    const double rx = std::max(std::fabs(cx), std::fabs(cx - (width - 1)));
    const double ry = std::max(std::fabs(cy), std::fabs(cy - (height - 1)));
    const double sx = std::max(std::fabs(low[1]), std::fabs(high[1]));
    const double sy = std::max(std::fabs(low[2]), std::fabs(high[2]));
    weights.reach = 0.7 * std::sqrt((sx * rx) * (sx * rx) + (sy * ry) * (sy * ry));
    weights.turn = 2 * std::atan(0.5 / weights.reach) * (180 / std::numbers::pi);
    const float common[7] = {float(weights.reach), float(weights.reach), float(ry), 1, 1, 10, 10};
    weights.size[0] = float(1 / weights.turn);
    weights.split[0] = float(0.7 / weights.turn);
    for (int k = 1; k < 8; ++k) weights.size[k] = weights.split[k] = common[k - 1];
    return weights;
  }
};

}  // namespace kojx::correlate
