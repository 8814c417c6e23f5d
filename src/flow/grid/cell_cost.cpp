#include "flow/grid/cell_cost.h"

#include <algorithm>
#include <cmath>

#include "flow/grid/cell_cost_sse2.h"
#include "jx/base/rounding.h"
#include "jx/flow/optical_flow_grid.h"

using namespace kojx;
using namespace kojx::flow;

namespace {

/// One column (or row) position of interpolateImage: the left pixel and the weight of the right one, 0 to 256.
void Tap(double position, int size, int* first, int* weight) {
  if (!(position >= 0)) {
    *first = 0;
    *weight = 0;
  } else if (position >= size - 1) {
    *first = size - 2;
    *weight = 256;
  } else {
    *first = static_cast<int>(position);
    *weight = TruncSaturate<int>((position - *first) * 256 + 0.5);
  }
}

/// The cost of one sample from the values of its two points.
int SampleCost(const int* first, const int* second) {
  int cost = 0;
  for (int c = 0; c < 3; ++c) cost += std::min((first[c] - second[c]) * (first[c] - second[c]), 65025);
  return cost;
}

/// The first three bytes of the pixel at the 16.16 position (x, y), blended down the columns first.
void ReadFixed(const Frame4& frame, int64_t x, int64_t y, int* out) {
  const int x0 = static_cast<int>(x >> 16), y0 = static_cast<int>(y >> 16);
  const int x1 = x0 + 1 < frame.width ? x0 + 1 : x0, y1 = y0 + 1 < frame.height ? y0 + 1 : y0;
  const int fx = static_cast<int>((x >> 8) & 255), fy = static_cast<int>((y >> 8) & 255);
  const uint8_t* row0 = frame.base + frame.pitch * y0;
  const uint8_t* row1 = frame.base + frame.pitch * y1;
  for (int c = 0; c < 3; ++c) {
    const int a = row0[4 * x0 + c], b = row0[4 * x1 + c], below_a = row1[4 * x0 + c], below_b = row1[4 * x1 + c];
    const int left = ((a << 8) + (below_a - a) * fy + 0x80) >> 8;
    const int right = ((b << 8) + (below_b - b) * fy + 0x80) >> 8;
    out[c] = ((left << 8) + (right - left) * fx + 0x80) >> 8;
  }
}

int64_t ToFixed16(double coordinate) { return TruncSaturate<int64_t>(65536.0 * static_cast<float>(coordinate) + 0.5); }
int64_t ToFixed8(double coordinate) { return TruncSaturate<int64_t>(256.0 * coordinate + 0.5); }

/// The whole number that a sum must pass to pass `limit`, or none when no sum of sample costs can.
int64_t WholeLimit(double limit, bool may_stop) {
  constexpr double kNever = 0x1p62;
  if (!may_stop || !(limit < kNever)) return INT64_MAX;
  return limit > -kNever ? static_cast<int64_t>(std::floor(limit)) : -INT64_MAX;
}

/// The cost of one sample at the 16.16 points.
template <bool kSse2>
int SampleCostAt(const CostSetup& setup, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  if constexpr (kSse2) {
    return SampleCostSse2(setup.frame1, x1, y1, setup.frame2, x2, y2);
  } else {
    int first[3], second[3];
    ReadFixed(setup.frame1, x1, y1, first);
    ReadFixed(setup.frame2, x2, y2, second);
    return SampleCost(first, second);
  }
}

template <bool kSse2>
CellCost FastCellCostOf(const CostSetup& setup, FastCells& cells, const NodePoints& node, double limit, bool may_stop) {
  const int64_t whole_limit = WholeLimit(limit, may_stop);
  CellCost result;
  int64_t sum = 0;
  const int k = setup.samples_per_side;
  if (k <= 1) {
    const auto fixed = [](double v) { return kSse2 ? ToFixed16Nearest(v) : ToFixed16(v); };
    sum = SampleCostAt<kSse2>(setup, fixed(node.first.x), fixed(node.first.y), fixed(node.second.x),
                              fixed(node.second.y));
    result.stopped = sum > whole_limit;
    result.sum = static_cast<double>(sum);
    return result;
  }
  const int64_t node_fixed[2][2] = {{ToFixed8(node.first.x), ToFixed8(node.first.y)},
                                    {ToFixed8(node.second.x), ToFixed8(node.second.y)}};
  const int64_t half = int64_t{1} << (setup.shift - 1);
  for (int c = 0; c < cells.count; ++c) {
    // Per frame and axis, the corners in 8.8: top left, top right, bottom left, bottom right.
    int64_t(&corner)[2][2][4] = cells.corners[c];
    for (int frame = 0; frame < 2; ++frame) {
      for (int axis = 0; axis < 2; ++axis) corner[frame][axis][cells.node_corner[c]] = node_fixed[frame][axis];
    }
    for (int j = cells.first_j[c]; j < k; ++j) {
      const int64_t w = setup.weights[j];
      int64_t start[2][2], step[2][2];
      for (int frame = 0; frame < 2; ++frame) {
        for (int axis = 0; axis < 2; ++axis) {
          const int64_t* corners = corner[frame][axis];
          const int64_t left = corners[0] * 256 + (corners[2] - corners[0]) * w;
          const int64_t right = corners[1] * 256 + (corners[3] - corners[1]) * w;
          start[frame][axis] = left;
          step[frame][axis] = (right - left + half) >> setup.shift;
        }
      }
      for (int i = cells.first_i[c]; i < k; ++i) {
        sum += SampleCostAt<kSse2>(setup, start[0][0] + i * step[0][0], start[0][1] + i * step[0][1],
                                   start[1][0] + i * step[1][0], start[1][1] + i * step[1][1]);
        if (sum > whole_limit) {
          result.stopped = true;
          result.sum = static_cast<double>(sum);
          return result;
        }
      }
    }
  }
  result.sum = static_cast<double>(sum);
  return result;
}

/// from + (to - from) step / steps. Where steps is a power of two the division is a product with its inverse, which
/// is exact, and so the same quotient.
template <bool kPowerOfTwo>
Point Mix(const Point& from, const Point& to, int step, int steps, double inverse) {
  if constexpr (kPowerOfTwo) {
    return {from.x + (to.x - from.x) * step * inverse, from.y + (to.y - from.y) * step * inverse};
  } else {
    return {from.x + (to.x - from.x) * step / steps, from.y + (to.y - from.y) * step / steps};
  }
}

/// What interpolateImage does, for the guarded cost to have in line.
inline void ReadBilinear(const unsigned char* base, int width, int height, int pitch, double x, double y, int* out) {
  int x0, wx, y0, wy;
  Tap(x, width, &x0, &wx);
  Tap(y, height, &y0, &wy);
  const unsigned char* top = base + int64_t{pitch} * y0 + 4 * x0;
  const unsigned char* bottom = top + pitch;
  for (int c = 0; c < 3; ++c) {
    const int upper = top[c] * 256 + (top[4 + c] - top[c]) * wx;
    const int lower = bottom[c] * 256 + (bottom[4 + c] - bottom[c]) * wx;
    out[c] = (upper * 256 + (lower - upper) * wy + 0x8000) >> 16;
  }
}

}  // namespace

void interpolateImage(unsigned char* base, int width, int height, int pitch, double x, double y, int* out) {
  ReadBilinear(base, width, height, pitch, x, y, out);
}

namespace kojx::flow {

template <bool kPowerOfTwo>
void AddGuardedCells(const CostSetup& setup, const Cell* cells, int cell_count, const auto& add) {
  const int k = setup.samples_per_side;
  const double inverse = 1.0 / k;
  const auto mix = [&](const Point& from, const Point& to, int step) {
    return Mix<kPowerOfTwo>(from, to, step, k, inverse);
  };
  for (int c = 0; c < cell_count; ++c) {
    const Cell& cell = cells[c];
    for (int j = cell.first_j; j < k; ++j) {
      const NodePoints left{mix(cell.top_left.first, cell.bottom_left.first, j),
                            mix(cell.top_left.second, cell.bottom_left.second, j)};
      const NodePoints right{mix(cell.top_right.first, cell.bottom_right.first, j),
                             mix(cell.top_right.second, cell.bottom_right.second, j)};
      for (int i = cell.first_i; i < k; ++i) add({mix(left.first, right.first, i), mix(left.second, right.second, i)});
    }
  }
}

CellCost GuardedCellCost(const CostSetup& setup, const Cell* cells, int cell_count, const NodePoints& node) {
  CellCost result;
  const auto add = [&](const NodePoints& sample) {
    if (!setup.area.Contains(sample)) {
      ++result.outside;
      return;
    }
    int first[3], second[3];
    ReadBilinear(setup.frame1.base, setup.frame1.width, setup.frame1.height, static_cast<int>(setup.frame1.pitch),
                 sample.first.x, sample.first.y, first);
    ReadBilinear(setup.frame2.base, setup.frame2.width, setup.frame2.height, static_cast<int>(setup.frame2.pitch),
                 sample.second.x, sample.second.y, second);
    result.sum += SampleCost(first, second);
  };
  const int k = setup.samples_per_side;
  if (k <= 1) {
    add(node);
  } else if ((k & (k - 1)) == 0) {
    AddGuardedCells<true>(setup, cells, cell_count, add);
  } else {
    AddGuardedCells<false>(setup, cells, cell_count, add);
  }
  return result;
}

void PrepareFastCells(const Cell* cells, const int* node_corners, int cell_count, FastCells* out) {
  FastCells& prepared = *out;
  prepared.count = cell_count;
  for (int c = 0; c < cell_count; ++c) {
    const Cell& cell = cells[c];
    const NodePoints* points[4] = {&cell.top_left, &cell.top_right, &cell.bottom_left, &cell.bottom_right};
    for (int q = 0; q < 4; ++q) {
      const bool node = q == node_corners[c];
      prepared.corners[c][0][0][q] = node ? 0 : ToFixed8(points[q]->first.x);
      prepared.corners[c][0][1][q] = node ? 0 : ToFixed8(points[q]->first.y);
      prepared.corners[c][1][0][q] = node ? 0 : ToFixed8(points[q]->second.x);
      prepared.corners[c][1][1][q] = node ? 0 : ToFixed8(points[q]->second.y);
    }
    prepared.node_corner[c] = node_corners[c];
    prepared.first_i[c] = cell.first_i;
    prepared.first_j[c] = cell.first_j;
  }
}

CellCost FastCellCost(const CostSetup& setup, FastCells& cells, const NodePoints& node, double limit, bool may_stop) {
  return setup.use_sse2 ? FastCellCostOf<true>(setup, cells, node, limit, may_stop)
                        : FastCellCostOf<false>(setup, cells, node, limit, may_stop);
}

}  // namespace kojx::flow
