// Moving points through the grid, from its source state to its target state.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "warp/extrapolation.h"

using namespace kojx;
using namespace kojx::warp;

namespace {

// A product or sum of two NaNs is the first operand's, quieted, on these processors; which operand a plain a * b
// or a + b puts first is the compiler's choice, which changes with the code around it. Where a point's result
// depends on such a choice, these name it.
double Quieted(double nan) { return std::bit_cast<double>(std::bit_cast<uint64_t>(nan) | (uint64_t{1} << 51)); }
/// a * b, or a's NaN where a is one.
double Times(double a, double b) { return std::isnan(a) ? Quieted(a) : a * b; }
/// a + b, or a's NaN where a is one.
double Plus(double a, double b) { return std::isnan(a) ? Quieted(a) : a + b; }

/// The plane's moves of the points that no cell takes (FittedMap), with each product and sum of two terms that may
/// both be NaN keeping the one that these moves have always kept: the NaNs of the field's vectors, of the factors,
/// offsets and spacings, and those made of infinities meet there. The plane's slopes take one NaN at each step.
struct PlaneMove {
  double ax, bx, cx, ay, by, cy;
  double xx, xy, yx, yy, x0, y0, e;
  double target, offset_x, offset_y, spacing_x, spacing_y;

  /// From the map and the sums over the whole grid of `width` x `height` nodes that it was fitted to.
  PlaneMove(const FittedMap& map, const double (&s)[6], int64_t width, int64_t height, double target_factor)
      : ax(map.ax),
        bx(map.bx),
        ay(map.ay),
        by(map.by),
        target(target_factor),
        offset_x(map.offset_x),
        offset_y(map.offset_y),
        spacing_x(map.spacing_x),
        spacing_y(map.spacing_y) {
    const int64_t n = width, m = height;
    const double weight = double((m - 5) + m * 7 * n + n);
    const double moments_x = ((-s[1] - s[2]) - s[1] * m - s[2] * n) * 6;
    const double moments_y = ((-s[4] - s[5]) - s[4] * m - s[5] * n) * 6;
    cx = (Plus(s[0] * weight, moments_x) / m / n) / double(m + 1) / double(n + 1);
    cy = (Plus(moments_y, s[3] * weight) / m / n) / double(m + 1) / double(n + 1);
    const double f = map.f;
    xx = Plus(Times(f, ax), spacing_x);
    xy = Times(bx, f);
    yx = Times(f, ay);
    yy = Plus(Times(f, by), spacing_y);
    x0 = Plus(Times(f, cx), offset_x);
    y0 = Plus(Times(cy, f), offset_y);
    e = 1 / (Times(xx, yy) - Times(xy, yx));
  }

  void Move(double x, double y, double& result_x, double& result_y) const {
    const double gx = Plus(Times(Times(yy, e), x) - Times(Times(xy, e), y), Times(Times(xy, y0) - Times(yy, x0), e));
    const double gy =
        Plus(Times(Times(x0, yx) - Times(y0, xx), e), Plus(Times(Times(xx, e), y), Times(Times(-yx, e), x)));
    const double vx = Plus(Plus(cx, Times(ax, gx)), Times(bx, gy));
    const double vy = Plus(Plus(Times(gx, ay), cy), Times(by, gy));
    result_x = Plus(Times(vx, target), Plus(Times(spacing_x, gx), offset_x));
    result_y = Plus(Times(vy, target), Plus(Times(gy, spacing_y), offset_y));
  }
};

}  // namespace

int koJXVectorWarp::TransformPoints(int count, double* x, double* y, double* resultX, double* resultY) {
  if (count < 1) return oxelSuccess;
  if (!x || !y || !m_pdfVecX || !m_pdfVecY) return Fail(oxelErrInvalidParameter);
  const int kept_x_pitch = m_iVecXPitch, kept_y_pitch = m_iVecYPitch;
  if (m_iVecXPitch == kNaturalSize) m_iVecXPitch = m_iGridWidth;
  if (m_iVecYPitch == kNaturalSize) m_iVecYPitch = m_iGridWidth;
  const int result = ProcessRGBOrMonoComplete(count, x, y, resultX ? resultX : x, resultY ? resultY : y);
  m_iVecXPitch = kept_x_pitch;
  m_iVecYPitch = kept_y_pitch;
  return result;
}

int koJXVectorWarp::ProcessRGBOrMonoComplete(int count, double* x, double* y, double* resultX, double* resultY) {
  if (count < 1) return oxelSuccess;
  CUniformGrid grid;
  if (const int status = grid.SetPoints(count, x, y); status != 1) {
    Fail(oxelErrOutOfMemory);
    return status;
  }
  AlignedBuffer<uint8_t> done(count);
  if (!done) return Fail(oxelErrOutOfMemory);
  Extrapolation extrapolation;
  if (m_iExtrapolate && !extrapolation.Allocate(m_iGridWidth, m_iGridHeight)) return Fail(oxelErrOutOfMemory);
  // Room for the runs of the largest ring's cells.
  RingSearch search;
  const int64_t rings = std::max<int64_t>(m_iGridWidth, m_iGridHeight) - 1;
  if (m_iExtrapolate && m_iGridWidth > 0 && m_iGridHeight > 0 &&
      !search.Allocate(count, extrapolation.rings.length, 2 * (int64_t{m_iGridWidth} + m_iGridHeight) + 8 * rings + 8,
                       m_iGridWidth)) {
    return Fail(oxelErrOutOfMemory);
  }

  // A point that is not finite is in no cell, and is not written.
  int64_t remaining = count;
  for (int n = 0; n < count; ++n) {
    done[n] = !(std::isfinite(x[n]) && std::isfinite(y[n]));
    remaining -= done[n];
  }

  const auto cell = [&](int i, int j, const CellVectors& vectors) {
    TransformPointsInQuadrilateral(i, j, vectors, grid, x, y, resultX, resultY, done.data(), &remaining);
  };
  // What no cell took moves by the plane, from the source state to the target state: to the place at rest of its grid
  // coordinates under the map, plus the target factor times the plane's vector there.
  const auto finish = [&](const FittedMap& map) {
    double sums[BorderSums::kCount];
    for (int n = 0; n < BorderSums::kCount; ++n) sums[n] = extrapolation.sums.sums[n][m_iGridWidth - 1];
    const PlaneMove plane(map, sums, m_iGridWidth, m_iGridHeight, m_dfTargetWarpFactor);
    for (int n = 0; n < count; ++n) {
      if (!done[n]) plane.Move(x[n], y[n], resultX[n], resultY[n]);
    }
  };
  // A ring of cells beyond the grid that no point not yet moved lies near moves none.
  const auto reaches = [&](double min_x, double max_x, double min_y, double max_y) {
    return grid.HasPendingPointNear(min_x, max_x, min_y, max_y, done.data());
  };
  NearVisitor visitor{cell, finish, reaches, grid, done.data(), &search};
  WalkGrid(visitor, m_iExtrapolate ? &extrapolation : nullptr, remaining, m_dfSourceWarpFactor);
  return oxelSuccess;
}
