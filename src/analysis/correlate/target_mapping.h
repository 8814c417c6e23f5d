// Where a target pixel lands in the search image under a point of the transform search.
#pragma once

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

}  // namespace kojx::correlate
