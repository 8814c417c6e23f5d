// The plane fitted to the whole grid, and the map that displaces the grid by it, which moves what no cell of the
// grid or of the rings beyond it takes.
#pragma once

#include <cstdint>

#include "warp/rings/border_sums.h"

namespace kojx::warp {

/// The least-squares planes vx = cx + ax i + bx j and vy = cy + ay i + by j over the whole grid, and the map that
/// displaces the grid by them with a factor f, from grid coordinates to positions.
struct FittedMap {
  double ax, bx, cx, ay, by, cy;
  double f, offset_x, offset_y, spacing_x, spacing_y;

  /// From the sums over all n * m nodes. Along a side of one node the planes are constant.
  static FittedMap Fit(const double (&s)[6], int64_t n, int64_t m) {
    const int64_t nn = n * n, mm = m * m;
    const auto planes = [&](double s0, double s1, double s2, double& a, double& b, double& c) {
      a = n > 1 ? ((s0 * n - s0 - s1 - s1) * -6 / n / m) / double(nn - 1) : 0.0;
      b = m > 1 ? ((s0 * m - s0 - s2 - s2) * -6 / n / m) / double(mm - 1) : 0.0;
      c = ((s0 * ((m - 5) + m * 7 * n + n) + ((-s1 - s2) - s1 * m - s2 * n) * 6) / m / n) / (m + 1) / (n + 1);
    };
    FittedMap map = {};
    planes(s[0], s[1], s[2], map.ax, map.bx, map.cx);
    planes(s[3], s[4], s[5], map.ay, map.by, map.cy);
    return map;
  }

  /// From the border sums after the last ring, when the top border's band holds every row, so that the end of its
  /// segment sums the whole grid; displacing the grid by factor f.
  static FittedMap OverGrid(const BorderSums& sums, int64_t width, int64_t height, double f, double offset_x,
                            double offset_y, double spacing_x, double spacing_y) {
    double s[BorderSums::kCount];
    for (int n = 0; n < BorderSums::kCount; ++n) s[n] = sums.sums[n][width - 1];
    FittedMap map = Fit(s, width, height);
    map.f = f;
    map.offset_x = offset_x;
    map.offset_y = offset_y;
    map.spacing_x = spacing_x;
    map.spacing_y = spacing_y;
    return map;
  }

  double XX() const { return f * ax + spacing_x; }
  double XY() const { return f * bx; }
  double YX() const { return f * ay; }
  double YY() const { return f * by + spacing_y; }
  double X0() const { return f * cx + offset_x; }
  double Y0() const { return f * cy + offset_y; }

  /// Exactly 0 when the map cannot be inverted; NaN does not count.
  double Determinant() const { return XX() * YY() - XY() * YX(); }

  /// The grid coordinates of position (x, y), for a determinant that is not 0.
  void GridAt(double x, double y, double& gx, double& gy) const {
    const double e = 1 / Determinant();
    gx = YY() * e * x - XY() * e * y + (XY() * Y0() - YY() * X0()) * e;
    gy = -YX() * e * x + XX() * e * y + (YX() * X0() - XX() * Y0()) * e;
  }
  /// The fitted vector at grid coordinates (gx, gy).
  double VectorX(double gx, double gy) const { return ax * gx + cx + bx * gy; }
  double VectorY(double gx, double gy) const { return ay * gx + cy + by * gy; }
};

}  // namespace kojx::warp
