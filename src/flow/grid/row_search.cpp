#include "flow/grid/row_search.h"

#include <emmintrin.h>

#include <cfloat>
#include <thread>

#include "flow/grid/cell_cost_sse2.h"
#include "flow/grid/grid_sampling.h"
#include "jx/base/scratch.h"
#include "jx/image/image_view.h"

namespace kojx::flow {
namespace {

constexpr double kFoldTolerance = -1e-6;
constexpr int kMaxCandidates = 200;

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(Point a, double f) { return {a.x * f, a.y * f}; }
double Cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
double Norm2(Point a) { return a.x * a.x + a.y * a.y; }
/// A quarter turn: (y, -x).
Point Turn(Point a) { return {a.y, -a.x}; }

/// One cell around a node on one side, with what its fold test and its distance from a square take from the fixed
/// corners F, S and Q alone, worked out once for all of the node's candidates P.
struct SideShape {
  Point f, q;
  Point s_f, q_f, s_q;  ///< S - F, Q - F, S - Q.
  Point square_p;       ///< Where P lies when F, P, S, Q is a square on the diagonal F to S: m + h.
  double q_miss = 0;    ///< |Q - (m - h)|^2.
  Point turned;         ///< R(S - F).

  SideShape() = default;
  SideShape(Point f_, Point s, Point q_) : f(f_), q(q_), s_f(s - f_), q_f(q_ - f_), s_q(s - q_) {
    const Point middle = (f_ + s) * 0.5;
    const Point half = Turn(f_ - s) * 0.5;
    square_p = middle + half;
    q_miss = Norm2(q_ - (middle - half));
    turned = Turn(s - f_);
  }

  /// Whether P folds the cell: past the diagonal F to S or, unless the pretests passed, past the edges from F and S
  /// to Q.
  bool Folds(Point p, bool shortcut) const {
    const Point p_f = p - f;
    if (!(Cross(s_f, p_f) > kFoldTolerance)) return true;
    return !shortcut && (!(Cross(q_f, p_f) > kFoldTolerance) || !(Cross(s_q, p - q) > kFoldTolerance));
  }

  /// How far the cell F, P, S, Q is from a square on the diagonal F to S with the grid's handedness: 0 for a square of
  /// any size and rotation, growing without bound as the diagonal Q to P turns over.
  double Term(Point p) const {
    const double num = Norm2(p - square_p) + q_miss;
    const double den = 2 * Norm2(turned - (p - q));
    return 8 * num / den;
  }
};

/// The candidate offsets in grid units: the centre and its eight neighbours, then the square rings of radius 2 to
/// R + 1, all in steps of 1 / N.
struct Candidates {
  Point offsets[kMaxCandidates];
  int inner = 0;  ///< Searched when the centre matches well.
  int wide = 0;   ///< Searched when it does not.

  Candidates(int radius, int subdivisions) {
    const int first[9][2] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    int count = 0;
    for (const auto& offset : first)
      offsets[count++] = {double(offset[0]) / subdivisions, double(offset[1]) / subdivisions};
    for (int m = 2; m <= radius + 1; ++m) {
      for (int a = -m; a <= m; ++a) {
        for (int b = -m; b <= m; ++b) {
          if (a == m || a == -m || b == m || b == -m)
            offsets[count++] = {double(a) / subdivisions, double(b) / subdivisions};
        }
      }
    }
    wide = count;
    inner = radius == 0 ? 5 : radius == 1 ? 9 : (2 * radius + 1) * (2 * radius + 1);
  }
};

/// A node's two points and whether both are inside.
struct NodeState {
  NodePoints points;
  bool inside = false;
  bool exists = false;
};

/// The eight neighbours of a node, in the order that the pretests and cells name them.
enum Neighbour { kLeft, kAboveLeft, kAbove, kAboveRight, kRight, kBelowRight, kBelow, kBelowLeft, kNeighbours };

/// A cell around a node: its edge neighbours F and S, clockwise, and its diagonal corner Q.
struct CellShape {
  Neighbour f, s, q;
  int first_i, first_j;
};
constexpr CellShape kTopLeft{kLeft, kAbove, kAboveLeft, 1, 1};
constexpr CellShape kTopRight{kAbove, kRight, kAboveRight, 0, 1};
constexpr CellShape kBottomLeft{kBelow, kLeft, kBelowLeft, 1, 0};
constexpr CellShape kBottomRight{kRight, kBelow, kBelowRight, 0, 0};

Point Side(const NodePoints& points, int side) { return side == 0 ? points.first : points.second; }

/// Every edge of the octagon of neighbours has a chosen neighbour on its inner side, on both sides.
bool PretestsPass(const NodeState* n) {
  constexpr Neighbour kEdges[8][3] = {
      {kLeft, kAboveLeft, kBelow},   {kAboveLeft, kAbove, kRight}, {kAbove, kAboveRight, kLeft},
      {kAboveRight, kRight, kBelow}, {kBelow, kBelowLeft, kRight}, {kBelowLeft, kLeft, kAbove},
      {kRight, kBelowRight, kAbove}, {kBelowRight, kBelow, kLeft},
  };
  for (int side = 0; side < 2; ++side) {
    for (const auto& edge : kEdges) {
      const Point a = Side(n[edge[0]].points, side), b = Side(n[edge[1]].points, side);
      if (!(Cross(b - a, Side(n[edge[2]].points, side) - a) > kFoldTolerance)) return false;
    }
  }
  return true;
}

/// Waits until row r - 1 of a wavefront has finished `needed` nodes, and keeps in `finished` how many it has; false
/// when it failed instead.
bool AwaitRowAbove(const Wavefront& wavefront, int needed, int* finished) {
  for (int spins = 0;; ++spins) {
    *finished = wavefront.above->load(std::memory_order_acquire);
    if (*finished < 0) return false;
    if (*finished >= needed) return true;
    if (spins < 64) {
      _mm_pause();
    } else {
      std::this_thread::yield();
    }
  }
}

}  // namespace

int ImproveRowFast(const RowSearch& search) {
  const Wavefront& wavefront = search.wavefront;
  const auto fail = [&] {
    if (wavefront.done) wavefront.done->store(-1, std::memory_order_release);
    return -1;
  };
  const int radius = std::max(search.radius, 0);
  if (radius > 5) return fail();
  const int k = std::max(search.samples_per_side, 1);
  const int cols = search.cols, rows = search.rows, r = search.row;
  AlignedBuffer<int32_t> weights(k + 1);
  AlignedBuffer<NodeState> above(cols), below(cols);
  if (!weights || !above || !below) return fail();
  if (search.poor_nodes) *search.poor_nodes = 0;

  const Candidates candidates(radius, search.subdivisions);
  for (int l = 0; l <= k; ++l) weights[l] = static_cast<int32_t>(0.5 + 256.0 * l / k);
  CostSetup setup;
  for (auto [frame, image] : {std::pair{&setup.frame1, search.image1}, {&setup.frame2, search.image2}}) {
    const koJXImageHelper view(image);
    *frame = {view.m_pPixelBase, view.m_LineJump, view.m_Width, view.m_Height};
  }
  setup.area = search.area;
  setup.samples_per_side = k;
  setup.weights = weights.data();
  while ((1 << setup.shift) < k) ++setup.shift;
  setup.use_sse2 = search.use_sse2;

  double* grid = search.grid;
  const auto position = [&](double j, double row) {
    return Point{search.grid_start + j * search.spacing, search.grid_start + row * search.spacing};
  };
  const auto state_of = [&](int j, int row) {
    NodeState state;
    if (j < 0 || j >= cols || row < 0 || row >= rows) return state;
    const double* g = grid + 2 * (static_cast<long>(row) * cols + j);
    const Point p = position(j, row);
    state.points = {{p.x - g[0], p.y - g[1]}, {p.x + g[0], p.y + g[1]}};
    state.inside = search.area.Contains(state.points);
    state.exists = true;
    return state;
  };
  // In a wavefront the row above is read as its nodes become final; the row below has not begun.
  int above_known = wavefront.above ? 0 : cols;
  int above_finished = 0;
  // A row tells how far it has got every few nodes of a wide grid, so that the row below reads the count, which this
  // row's thread keeps changing, once for those nodes, not at each.
  const int tell_every = std::clamp(cols / 64, 1, 8);
  for (int j = 0; j < cols; ++j) {
    if (!wavefront.above) above[j] = state_of(j, r - 1);
    below[j] = state_of(j, r + 1);
  }
  const NodeState missing;
  // What each node fills in afresh, made once for the row rather than once for each node.
  NodeState n[kNeighbours];
  Cell cells[4];
  SideShape sides[4][2];
  FastCells fast_cells;

  for (int j = 0; j < cols; ++j) {
    if (above_known < cols) {
      const int needed = std::min(j + 3, cols);
      if (needed > above_finished && !AwaitRowAbove(wavefront, needed, &above_finished)) return fail();
      for (; above_known < std::min(j + 2, cols); ++above_known) above[above_known] = state_of(above_known, r - 1);
    }
    n[kLeft] = state_of(j - 1, r);
    n[kRight] = state_of(j + 1, r);
    n[kAbove] = above[j];
    n[kBelow] = below[j];
    n[kAboveLeft] = j > 0 ? above[j - 1] : missing;
    n[kAboveRight] = j + 1 < cols ? above[j + 1] : missing;
    n[kBelowLeft] = j > 0 ? below[j - 1] : missing;
    n[kBelowRight] = j + 1 < cols ? below[j + 1] : missing;
    bool all_inside = true;
    for (const NodeState& neighbour : n) all_inside = all_inside && (!neighbour.exists || neighbour.inside);
    const bool interior = j > 0 && j < cols - 1 && r > 0 && r < rows - 1;
    const bool full = all_inside && interior;
    const bool shortcut = interior && PretestsPass(n);

    CellShape shapes[4];
    int cell_count = 0;
    if (j > 0 && r > 0) shapes[cell_count++] = kTopLeft;
    if (j < cols - 1 && r > 0) shapes[cell_count++] = kTopRight;
    if (j > 0 && r < rows - 1) shapes[cell_count++] = kBottomLeft;
    if (j < cols - 1 && r < rows - 1) shapes[cell_count++] = kBottomRight;

    for (int i = 0; i < cell_count; ++i) {
      const CellShape& shape = shapes[i];
      for (int side = 0; side < 2; ++side) {
        sides[i][side] =
            SideShape(Side(n[shape.f].points, side), Side(n[shape.s].points, side), Side(n[shape.q].points, side));
      }
    }
    // The cells with their neighbours' corners, made when a cost first reads them: each candidate fills in the node's
    // corner, the one opposite Q: top-left cell (q, s; f, node), top-right (f, q; node, s), bottom-left (s, node; q,
    // f), bottom-right (node, f; s, q).
    NodePoints Cell::*node_corner[4];
    int node_corner_index[4];
    bool cells_made = false;
    const auto make_cells = [&] {
      if (cells_made) return;
      cells_made = true;
      for (int i = 0; i < cell_count; ++i) {
        const CellShape& shape = shapes[i];
        const NodePoints& f = n[shape.f].points;
        const NodePoints& s = n[shape.s].points;
        const NodePoints& q = n[shape.q].points;
        const NodePoints none{};
        if (shape.q == kAboveLeft) {
          cells[i] = {q, s, f, none, 1, 1};
          node_corner[i] = &Cell::bottom_right;
          node_corner_index[i] = 3;
        } else if (shape.q == kAboveRight) {
          cells[i] = {f, q, none, s, 0, 1};
          node_corner[i] = &Cell::bottom_left;
          node_corner_index[i] = 2;
        } else if (shape.q == kBelowLeft) {
          cells[i] = {s, none, q, f, 1, 0};
          node_corner[i] = &Cell::top_right;
          node_corner_index[i] = 1;
        } else {
          cells[i] = {none, f, s, q, 0, 0};
          node_corner[i] = &Cell::top_left;
          node_corner_index[i] = 0;
        }
      }
    };
    // The fast variant is only taken with every neighbour inside, and reads the cells only for K of 2 or more.
    if (all_inside && k > 1) {
      make_cells();
      PrepareFastCells(cells, node_corner_index, cell_count, &fast_cells);
    }

    const Point p = position(j, r);
    const auto candidate_points = [&](int c) {
      const Point offset = candidates.offsets[c];
      const Vector2 f = InterpolateVector(cols, rows, grid, j + offset.x, r + offset.y);
      const Point second = position(j + offset.x, r + offset.y) + Point{f.u, f.v};
      return NodePoints{p * 2 - second, second};
    };

    double best = DBL_MAX, min_reg = DBL_MAX, min_reg_total = DBL_MAX;
    int best_index = 0, min_reg_index = 0;
    int count = candidates.wide;
    for (int c = 0; c < count; ++c) {
      const NodePoints candidate = candidate_points(c);
      if (c > 0) {
        bool folds = false;
        for (int i = 0; i < cell_count && !folds; ++i) {
          folds = sides[i][0].Folds(candidate.first, shortcut) || sides[i][1].Folds(candidate.second, shortcut);
        }
        if (folds) continue;
      }

      const bool fast = all_inside && search.area.Contains(candidate);
      CellCost cost;
      if (fast && k == 1 && setup.use_sse2) {
        cost = NodeCostSse2(setup, candidate);
      } else if (fast) {
        cost = FastCellCost(setup, fast_cells, candidate, best, full);
      } else {
        make_cells();
        for (int i = 0; i < cell_count; ++i) cells[i].*node_corner[i] = candidate;
        cost = GuardedCellCost(setup, cells, cell_count, candidate);
      }
      if (c == 0) {
        if (cost.sum < 250.0 * (2 * k - 1) * (2 * k - 1)) {
          count = candidates.inner;
        } else if (search.poor_nodes) {
          ++*search.poor_nodes;
        }
      }
      if (full && fast && cost.sum > best) continue;

      // The cell terms are not negative, so a full node can drop a candidate as soon as its partial total passes
      // the best: the complete total could only be larger.
      const bool may_drop = full && fast && search.lambda >= 0;
      double reg = 0;
      bool dropped = false;
      for (int i = 0; i < cell_count && !dropped; ++i) {
        reg += sides[i][0].Term(candidate.first);
        reg += sides[i][1].Term(candidate.second);
        dropped = may_drop && cost.sum + search.lambda * reg > best;
      }
      if (dropped) continue;
      const double total = cost.sum + search.lambda * reg;
      if (full && fast) {
        if (total < best) {
          best = total;
          best_index = c;
        }
        continue;
      }
      if (!full && search.lambda * reg < min_reg) {
        min_reg = search.lambda * reg;
        min_reg_total = total;
        min_reg_index = c;
      }
      const double pen = total + kSampleCostLimit * cost.outside;
      if (pen < best) {
        best = pen;
        best_index = c;
      }
    }
    if (!full && best > min_reg_total) best_index = min_reg_index;
    const NodePoints chosen = candidate_points(best_index);
    double* g = grid + 2 * (static_cast<long>(r) * cols + j);
    g[0] = chosen.second.x - p.x;
    g[1] = chosen.second.y - p.y;
    if (wavefront.done && ((j + 1) % tell_every == 0 || j + 1 == cols)) {
      wavefront.done->store(j + 1, std::memory_order_release);
    }
  }
  return 1;
}

}  // namespace kojx::flow
