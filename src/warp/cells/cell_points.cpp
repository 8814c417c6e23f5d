// Moving the points that a cell takes from the source state to the target state.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "jx/warp/vector_warp.h"
#include "warp/cells/cell_band.h"
#include "warp/cells/cell_map.h"
#include "warp/cells/open_cell.h"
#include "warp/cells/point_buckets.h"
#include "warp/cells/quad_reach.h"

using namespace kojx::warp;

namespace {

constexpr double kZero = kCellZero;
constexpr double kMargin = kCellMargin;
bool IsFinite(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

}  // namespace

void koJXVectorWarp::TransformPointsInQuadrilateral(int i, int j, const CellVectors& vectors, CUniformGrid& grid,
                                                    const double* x, const double* y, double* resultX, double* resultY,
                                                    unsigned char* done, int64_t* remaining) {
  // The corners in the source state, and the cell's map P(s, r) = P00 + s e + r f + s r g.
  using Corner = CellCorner;
  Corner corners[2][2];
  for (int a = 0; a < 2; ++a) {
    for (int b = 0; b < 2; ++b) {
      corners[a][b] = {m_dfGridOffsetX + (i + a) * m_dfGridSpacingX + m_dfSourceWarpFactor * vectors.x[a][b],
                       m_dfGridOffsetY + (j + b) * m_dfGridSpacingY + m_dfSourceWarpFactor * vectors.y[a][b]};
    }
  }
  if (!CellMap::MayTake(corners)) return;
  const double min_x = std::min({corners[0][0].x, corners[1][0].x, corners[0][1].x, corners[1][1].x});
  const double max_x = std::max({corners[0][0].x, corners[1][0].x, corners[0][1].x, corners[1][1].x});
  const double min_y = std::min({corners[0][0].y, corners[1][0].y, corners[0][1].y, corners[1][1].y});
  const double max_y = std::max({corners[0][0].y, corners[1][0].y, corners[0][1].y, corners[1][1].y});
  CellReach reach = {min_x - kMargin, max_x + kMargin, min_y - kMargin, max_y + kMargin};
  NearBox(corners, min_x, max_x, min_y, max_y, reach);
  // The bands serve only the search of crowded buckets. A cell beyond the grid whose buckets hold no point left to
  // move in its band of x and in the box near it takes none, and is passed over before its map and its bands are
  // worked out: the rings of a field far from 0 visit many such cells, and so do the rings that points far above or
  // below a field whose cells collapse onto a line keep going. (Within the grid nearly every cell has such a point, so
  // that there the search would only cost; a ring's plan, where it has one, looks for such a point too, which this
  // repeats at a small cost.)
  const bool crowded = grid.HasCrowdedBuckets();
  if (crowded && (i < 0 || j < 0 || i >= m_iGridWidth - 1 || j >= m_iGridHeight - 1)) {
    const double slack = CellSlackX(max_x - min_x, std::max(std::abs(min_x), std::abs(max_x)));
    if (std::isfinite(min_x - slack) && std::isfinite(max_x + slack) &&
        !grid.HasPendingPointIn(reach.min_x, reach.max_x, reach.min_y, reach.max_y, min_x - slack, max_x + slack,
                                reach.near_low_y, reach.near_high_y, done)) {
      return;
    }
  }
  const CellMap map(corners);
  const Corner &p00 = map.p00, &p10 = map.p10;
  const Corner &e = map.e, &f = map.f, &g = map.g;
  const double quadratic = map.quadratic;
  // A cell whose corners are not all finite takes no point where its quadratic term is infinite, nor where e is not
  // finite, for c0 then is not either; elsewhere only the points of its column and its line (OpenCell).
  const bool open =
      !(std::isfinite(corners[0][1].y) && std::isfinite(corners[1][1].x) && std::isfinite(corners[1][1].y));
  if (open && (std::abs(quadratic) > kZero || !IsFinite(e.x, e.y))) return;
  // A box of points whose equations are all those of its first corner, which no place fits, holds none that the
  // cell takes.
  const auto takes_none = [&](double low_x, double high_x, double low_y, double high_y) {
    return map.OffsetsAlike(low_x, high_x, low_y, high_y) && !map.Places(low_x, low_y);
  };
  if (grid.m_iNumPoints > 0 && takes_none(grid.m_dfMinX, grid.m_dfMaxX, grid.m_dfMinY, grid.m_dfMaxY)) return;
  if (crowded) {
    BandCell(p00, e, f, g, quadratic, reach);
  }
  // Inline in both searches: out of line, its calls cost a usual cell about a seventh more.
  const auto visit = [&](int q) __attribute__((always_inline)) {
    double s, r;
    if (!map.Place({x[q] - p00.x, y[q] - p00.y}, x[q] - p10.x, s, r)) return;
    done[q] = 1;
    --*remaining;
    const auto bilinear = [&](const double(&v)[2][2]) {
      return (1 - s) * (1 - r) * v[0][0] + s * (1 - r) * v[1][0] + (1 - s) * r * v[0][1] + s * r * v[1][1];
    };
    resultX[q] = m_dfGridOffsetX + (i + s) * m_dfGridSpacingX + m_dfTargetWarpFactor * bilinear(vectors.x);
    resultY[q] = m_dfGridOffsetY + (j + r) * m_dfGridSpacingY + m_dfTargetWarpFactor * bilinear(vectors.y);
  };
  // Such a cell's box near it and band of y are everything, which alone the open search is made for.
  if (open && !reach.y_banded && !reach.any_y && !std::isfinite(reach.near_low_x) &&
      !std::isfinite(reach.near_high_x) && !std::isfinite(reach.near_low_y) && !std::isfinite(reach.near_high_y)) {
    // The x of a point of the column at r = 0 is within kZero of P00's, or gives an s = d.x / e.x within the margin of
    // 0 to 1, which the widening holds with the rounding of the quotient. Where g.x is infinite, e.x + r g.x is not a
    // number at r = 0, so that s never comes from x and only the first holds.
    const bool column = !(std::isnan(f.y) || std::isnan(g.x) || std::isnan(g.y));
    const double widening = 1 + 1e-9;
    const double from = e.x > 0 ? -kMargin * e.x : (1 + kMargin) * e.x,
                 to = e.x > 0 ? (1 + kMargin) * e.x : -kMargin * e.x;
    const bool by_quotient = std::isfinite(g.x);
    OpenCell cell = {p00, e, column, by_quotient ? std::min(from * widening, -kZero) : -kZero,
                     by_quotient ? std::max(to * widening, kZero) : kZero};
    cell.FindSides(f, g, grid.m_dfMinY, grid.m_dfMaxY);
    // Where g.x is not a number, neither is e.x + r g.x at any r, so that a point is placed only where its d.x - r f.x
    // is within kZero of 0 at an r within the margin of 0 to 1: its x then lies within that reach of f.x from P00's,
    // the slack holding the roundings of the product and the offset, and only the buckets and bands of those x are
    // searched, where the cell's box is everything.
    if (std::isnan(g.x)) {
      const double one = -kMargin * f.x, other = (1 + kMargin) * f.x;
      const double slack = 4 * kZero + 1e-9 * std::abs(f.x);
      const double low = p00.x + (std::min(one, other) - slack), high = p00.x + (std::max(one, other) + slack);
      reach.min_x = low, reach.max_x = high;
      reach.low_x = std::max(reach.low_x, low), reach.high_x = std::min(reach.high_x, high);
    }
    grid.ForEachPendingPointOfOpenCell(reach, cell, done, *remaining, takes_none, visit);
    return;
  }
  grid.ForEachPendingPointNear(reach, done, takes_none, visit);
}
