// Moving points through the grid, from its source state to its target state.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "warp/extrapolation.h"

using namespace kojx;
using namespace kojx::warp;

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
      !search.Allocate(count, extrapolation.rings.length,
                       2 * (int64_t{m_iGridWidth} + m_iGridHeight) + 8 * rings + 8)) {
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
  // What no cell took moves by the plane, from the source state to the target state.
  const auto finish = [&](const FittedMap& map) {
    for (int n = 0; n < count; ++n) {
      if (done[n]) continue;
      double gx, gy;
      map.GridAt(x[n], y[n], gx, gy);
      const double vx = map.VectorX(gx, gy), vy = map.VectorY(gx, gy);
      resultX[n] = m_dfGridSpacingX * gx + m_dfGridOffsetX + vx * m_dfTargetWarpFactor;
      resultY[n] = m_dfGridSpacingY * gy + m_dfGridOffsetY + vy * m_dfTargetWarpFactor;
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
