// The one walk over the grid that both the image and the points take: the grid's cells, then rings of cells beyond
// it with fitted vectors, then one plane fitted to the whole grid for what is left.
//
// A visitor (GridVisitor) says what a cell and the final pass write, and lowers the remaining count for each item.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "jx/warp/vector_warp.h"
#include "warp/cell_points.h"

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

/// `cell(i, j, vectors)` writes what lies in cell (i, j), which may lie beyond the grid; `finish(map)` writes what is
/// left, by the plane fitted to the whole grid.
template <class CellFunction, class FinishFunction>
struct GridVisitor {
  CellFunction cell;
  FinishFunction finish;

  void Cell(int i, int j, const CellVectors& vectors) { cell(i, j, vectors); }
  void Finish(const FittedMap& map) { finish(map); }
};

/// A GridVisitor whose cells write only what lies near them: `reaches(min_x, max_x, min_y, max_y)` says whether a
/// cell whose source-state corners all lie in that box of positions could write anything. A ring of cells of which
/// none could is not visited, and costs only its vectors.
template <class CellFunction, class FinishFunction, class ReachFunction>
struct NearVisitor {
  CellFunction cell;
  FinishFunction finish;
  ReachFunction reaches;

  void Cell(int i, int j, const CellVectors& vectors) { cell(i, j, vectors); }
  void Finish(const FittedMap& map) { finish(map); }
  bool Reaches(double min_x, double max_x, double min_y, double max_y) const {
    return reaches(min_x, max_x, min_y, max_y);
  }
};

}  // namespace kojx::warp

template <class Visitor>
void koJXVectorWarp::WalkGrid(Visitor& visitor, kojx::warp::Extrapolation* extrapolation, int64_t& remaining,
                              double fit_factor) {
  using namespace kojx::warp;
  if (m_iGridWidth < 1 || m_iGridHeight < 1) return;
  SweepCells(visitor, 0, m_iGridHeight - 1);
  ExtendGrid(visitor, extrapolation, remaining, fit_factor);
}

template <class Visitor>
void koJXVectorWarp::SweepCells(Visitor& visitor, int first_row, int end_row) {
  using namespace kojx::warp;
  for (int j = first_row; j < end_row; ++j) {
    for (int i = 0; i + 1 < m_iGridWidth; ++i) {
      const CellVectors vectors = {{{VectorX(i, j), VectorX(i, j + 1)}, {VectorX(i + 1, j), VectorX(i + 1, j + 1)}},
                                   {{VectorY(i, j), VectorY(i, j + 1)}, {VectorY(i + 1, j), VectorY(i + 1, j + 1)}}};
      visitor.Cell(i, j, vectors);
    }
  }
}

template <class Visitor>
void koJXVectorWarp::ExtendGrid(Visitor& visitor, kojx::warp::Extrapolation* extrapolation, int64_t& remaining,
                                double fit_factor) {
  using namespace kojx::warp;
  const int64_t width = m_iGridWidth, height = m_iGridHeight;
  if (width < 1 || height < 1 || remaining <= 0 || !extrapolation) return;

  // Ring 0 is the grid's border. Each border's band of sums starts with it.
  BorderSums& sums = extrapolation->sums;
  auto& sides = extrapolation->rings.sides;
  std::fill(sums.block.begin(), sums.block.end(), 0.0);
  const int w = m_iGridWidth, h = m_iGridHeight;
  const NodeLine borders[] = {{0, 0, 1, 0, w, 0},
                              {0, h - 1, 1, 0, w, width},
                              {0, 0, 0, 1, h, 2 * width},
                              {w - 1, 0, 0, 1, h, 2 * width + height}};
  for (int side = 0; side < 4; ++side) {
    const NodeLine& line = borders[side];
    for (int n = 0; n < line.count; ++n) {
      sides[0][0][side][n] = VectorX(line.i0 + n * line.di, line.j0 + n * line.dj);
      sides[1][0][side][n] = VectorY(line.i0 + n * line.di, line.j0 + n * line.dj);
    }
    UpdateExtrapolationSums(line, sums);
  }

  const int last_ring = std::max(w - 1, h - 1);
  int generation = 0;
  constexpr bool kReaches = requires(const Visitor& near) { near.Reaches(0.0, 0.0, 0.0, 0.0); };
  [[maybe_unused]] RingBounds bounds;
  [[maybe_unused]] VectorBounds vector_bounds;
  if constexpr (kReaches) {
    vector_bounds = BoundVectors(*extrapolation);
    bounds = BoundsOfRings(1, last_ring, vector_bounds);
    if (!bounds.finite) bounds = WideBoundsOfRings(last_ring, vector_bounds.largest);
  }
  [[maybe_unused]] int64_t reach_checked_at = -1;
  // Whether a cell of ring k could write anything, before its vectors are made: by a box that holds every node of
  // rings k - 1 and k, from a bound on their vectors, and so every box that the cells of ring k or the ring's own test
  // below can take. A box that holds another reaches whatever that one reaches, and what is done stays done, so a ring
  // found out of reach stays so; the last ring found in reach is kept too, with the count left when it was.
  [[maybe_unused]] int reach_known = 0, out_of_reach = 0;
  [[maybe_unused]] int64_t reach_known_at = -1;
  const auto may_reach = [&](int ring) {
    if constexpr (kReaches) {
      if (ring == out_of_reach) return false;
      if (ring == reach_known && remaining == reach_known_at) return true;
      const RingBounds box = BoundsOfRings(ring - 1, ring, vector_bounds);
      if (box.finite && !visitor.Reaches(box.min_x, box.max_x, box.min_y, box.max_y)) {
        out_of_reach = ring;
        return false;
      }
      reach_known = ring;
      reach_known_at = remaining;
    }
    return true;
  };
  for (int k = 1; k <= last_ring; ++k) {
    if constexpr (kReaches) {
      // Once no ring can reach what is left, the rest of the rings do nothing: only the sums for the final plane,
      // which the top border's band holds once it has every row, are still to be made.
      if (bounds.finite && remaining != reach_checked_at) {
        reach_checked_at = remaining;
        if (!visitor.Reaches(bounds.min_x, bounds.max_x, bounds.min_y, bounds.max_y)) {
          for (int row = k; row < h; ++row) UpdateExtrapolationSums({0, row, 1, 0, w, 0}, sums);
          break;
        }
      }
    }
    generation = 1 - generation;
    if (k < h) {
      UpdateExtrapolationSums({0, k, 1, 0, w, 0}, sums);
      UpdateExtrapolationSums({0, h - 1 - k, 1, 0, w, width}, sums);
    }
    if (k < w) {
      UpdateExtrapolationSums({k, 0, 0, 1, h, 2 * width}, sums);
      UpdateExtrapolationSums({w - 1 - k, 0, 0, 1, h, 2 * width + height}, sums);
    }
    const NodeLine ring[] = {{-k, -k, 1, 0, w, 0},
                             {-k, h - 1 + k, 1, 0, w, width},
                             {-k, -k, 0, 1, h, 2 * width},
                             {w - 1 + k, -k, 0, 1, h, 2 * width + height}};
    // The cells of a ring take the vectors of the ring before theirs too, which are made where those cells may reach.
    const bool visits = may_reach(k);
    if (visits || (k < last_ring && may_reach(k + 1))) {
      for (int side = 0; side < 4; ++side) {
        UpdateExtrapolatedVectors(k, ring[side], sums, sides[0][generation][side], sides[1][generation][side]);
      }
    }
    if (!visits) continue;

    // A corner of a cell between rings k - 1 and k lies on one of them.
    const auto corner = [&](int component, int u, int v) {
      if (v == -k) return sides[component][generation][Rings::kTop][u + k];
      if (v == h - 1 + k) return sides[component][generation][Rings::kBottom][u + k];
      if (u == -k) return sides[component][generation][Rings::kLeft][v + k];
      if (u == w - 1 + k) return sides[component][generation][Rings::kRight][v + k];
      const int previous = 1 - generation;
      if (v == 1 - k) return sides[component][previous][Rings::kTop][u + k - 1];
      if (v == h + k - 2) return sides[component][previous][Rings::kBottom][u + k - 1];
      if (u == 1 - k) return sides[component][previous][Rings::kLeft][v + k - 1];
      return sides[component][previous][Rings::kRight][v + k - 1];
    };
    if constexpr (kReaches) {
      // Whether a cell of this ring could write anything: the box of the source-state positions of both rings' nodes,
      // made as a cell makes its corners, holds every cell's corners. A position that is not finite proves nothing.
      const auto ring_reaches = [&] {
        double min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
        bool finite = true;
        for (const int ring_k : {k, k - 1}) {
          const int g = ring_k == k ? generation : 1 - generation;
          const int across = w + 2 * ring_k, down = h + 2 * ring_k;
          const auto take = [&](int side, int t, int u, int v) {
            const double x = m_dfGridOffsetX + u * m_dfGridSpacingX + m_dfSourceWarpFactor * sides[0][g][side][t];
            const double y = m_dfGridOffsetY + v * m_dfGridSpacingY + m_dfSourceWarpFactor * sides[1][g][side][t];
            finite = finite && std::isfinite(x) && std::isfinite(y);
            min_x = std::min(min_x, x), max_x = std::max(max_x, x);
            min_y = std::min(min_y, y), max_y = std::max(max_y, y);
          };
          for (int t = 0; t < across; ++t) {
            take(Rings::kTop, t, t - ring_k, -ring_k);
            take(Rings::kBottom, t, t - ring_k, h - 1 + ring_k);
          }
          for (int t = 0; t < down; ++t) {
            take(Rings::kLeft, t, -ring_k, t - ring_k);
            take(Rings::kRight, t, w - 1 + ring_k, t - ring_k);
          }
        }
        return !finite || visitor.Reaches(min_x, max_x, min_y, max_y);
      };
      if (!ring_reaches()) continue;
    }
    const auto cell = [&](int x, int y) {
      const CellVectors vectors = {
          {{corner(0, x, y), corner(0, x, y + 1)}, {corner(0, x + 1, y), corner(0, x + 1, y + 1)}},
          {{corner(1, x, y), corner(1, x, y + 1)}, {corner(1, x + 1, y), corner(1, x + 1, y + 1)}}};
      visitor.Cell(x, y, vectors);
    };
    for (int y = -k; y <= h + k - 2; ++y) {
      if (y == -k || y == h + k - 2) {
        for (int x = -k; x <= w + k - 2; ++x) cell(x, y);
      } else {
        cell(-k, y);
        cell(w + k - 2, y);
      }
    }
    if (remaining <= 0) return;
    // Each side's vectors are planes fitted to windows of the band's sums, and every window of this ring and of those
    // after it ends at or past the entry at min(count - 1, k). Once that entry is not finite on all four sides, which
    // the sums, only ever added to, keep, every node of the rings after this one has a vector that is not finite, and
    // a cell with a corner that is not finite takes nothing.
    const auto poisoned = [&](const NodeLine& line) {
      const int64_t last = line.offset + std::min(line.count - 1, k);
      for (int n = 0; n < BorderSums::kCount; ++n) {
        if (!std::isfinite(sums.sums[n][last])) return true;
      }
      return false;
    };
    if (std::all_of(std::begin(ring), std::end(ring), poisoned)) {
      for (int row = k + 1; row < h; ++row) UpdateExtrapolationSums({0, row, 1, 0, w, 0}, sums);
      break;
    }
  }

  // After the last ring the top border's band holds every row, so the end of its segment sums the whole grid.
  double s[BorderSums::kCount];
  for (int n = 0; n < BorderSums::kCount; ++n) s[n] = sums.sums[n][width - 1];
  FittedMap map = FittedMap::Fit(s, width, height);
  map.f = fit_factor;
  map.offset_x = m_dfGridOffsetX;
  map.offset_y = m_dfGridOffsetY;
  map.spacing_x = m_dfGridSpacingX;
  map.spacing_y = m_dfGridSpacingY;
  if (map.Determinant() != 0) visitor.Finish(map);
}
