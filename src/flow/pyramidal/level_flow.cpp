// The solve, the upsampling and the measures of one level of the gradient flow.
#include <algorithm>
#include <array>
#include <cmath>

#include "flow/pyramidal/array_rows.h"
#include "flow/pyramidal/planes.h"
#include "flow/pyramidal/solve.h"
#include "flow/pyramidal/window_sums.h"
#include "jx/flow/optical_flow.h"
#include "jx/transform/transform_helper.h"

using namespace kojx;

namespace {

/// The products of the derivatives of one level, smoothed in place, from which the solve reads.
struct TensorArrays {
  AlignedBuffer<double> a, b, c, d, e;

  bool Allocate(long width, long height) {
    return a.Allocate(width, height) && b.Allocate(width, height) && c.Allocate(width, height) &&
           d.Allocate(width, height) && e.Allocate(width, height);
  }
  double* operator[](int i) { return std::array{a.data(), b.data(), c.data(), d.data(), e.data()}[i]; }
};

/// Twice the source line interpolated at (X - 0.5) / 2: the weights of destination index X on source indices.
struct UpsampleTap {
  long first;
  long second;
  double first_weight;
  double second_weight;
};

/// Which source samples destination index X of a line of `destination` reads, for a source of `source` samples.
UpsampleTap TapOf(long X, long destination, long source) {
  const long last = source - 1;
  if (X == 0) return {0, 0, 1.0, 0.0};
  if (destination % 2 == 0 && X == destination - 1) return {last, last, 1.0, 0.0};
  const long k = std::min((X - 1) / 2, last);
  const long next = std::min(k + 1, last);
  return X % 2 == 1 ? UpsampleTap{k, next, 0.75, 0.25} : UpsampleTap{k, next, 0.25, 0.75};
}

/// The five factors of the products that the solve smooths: dx dx, dx dy, dy dy, dx dt and dy dt.
using Factors = std::array<std::pair<const double*, const double*>, 5>;

/// How many rows a band of the banded solve takes: as many as keep the row sums that it holds, five products over
/// the band and the window's reach either side, within about 2 MB.
long BandRows(long width, long radius) {
  constexpr long kBytes = long{2} << 20;
  const long rows = kBytes / (5 * long{sizeof(double)} * std::max(width, 1L)) - 2 * radius - 1;
  return std::max(rows, 8L);
}

/// The uniform window of the five products, and the solve at each pixel, band of rows by band, for 0 < radius <
/// height / 2 and where RowsGoInGroups holds. A band sums the products along the rows that it newly reaches into a
/// ring of rows, then goes down its rows in column blocks, carrying each column's sums from the row above, and
/// solves each row as its sums are done: the same sums in the same order as the window over the whole level, and
/// only the derivatives and the flow pass through memory. `solve(y, x0, x1, sums)` solves columns x0 to x1 - 1 of
/// row y from the five rows of sums. False where the ring cannot be allocated.
template <class Solve>
bool SolveInBands(const RunSettings& settings, const Factors& factors, long width, long height, long radius,
                  const Solve& solve) {
  const long band = std::min(BandRows(width, radius), height);
  const long capacity = band + 2 * radius + 1;  // the rows that a band reads
  AlignedBuffer<double> ring, carried;
  if (!ring.Allocate(5 * capacity, width) || !carried.Allocate(5, width)) return false;
  const auto sums_along = [&](int i, long y) { return ring.data() + (i * capacity + y % capacity) * width; };
  long summed = 0;  // the rows whose sums along them are in the ring end here
  for (long top = 0; top < height; top += band) {
    const long bottom = std::min(top + band, height);
    const long reach = std::min(bottom + radius, height);
    flow::ForEachRowGroup(settings, reach - summed, 4, flow::Polls::kNever, [&](long begin, long end) {
      for (int i = 0; i < 5; ++i) {
        const double* a = factors[i].first;
        const double* b = factors[i].second;
        flow::BoxSumRows([a, b](long k) { return a[k] * b[k]; }, [&](long y) { return sums_along(i, y); }, width,
                         radius, summed + begin, summed + end);
      }
    });
    summed = reach;
    flow::ForEachColumnBlock(settings, width, [&](long x0, long x1) {
      std::array<double*, 5> sums;
      for (int i = 0; i < 5; ++i) sums[i] = carried.data() + i * width;
      for (long y = top; y < bottom; ++y) {
        for (int i = 0; i < 5; ++i) {
          flow::ColumnSumRow(sums[i], sums[i], x0, x1, y, height, radius, [&](long j) { return sums_along(i, j); });
        }
        solve(y, x0, x1, sums);
      }
    });
  }
  return true;
}

}  // namespace

int koJXOpticalFlow::ComputeFlowAtLevel(long level, double, double* flow_x, double* flow_y) {
  FlowLevelArrays& arrays = m_levelArrays[static_cast<size_t>(level)];
  if (!flow_x) {
    flow_x = arrays.flow_x;
    flow_y = arrays.flow_y;
  }
  const long width = arrays.width, height = arrays.height;
  arrays.solve_interrupted = false;
  const auto interrupted_before_solve = [&] { return arrays.solve_interrupted = IsInterrupted(); };

  const double* dx = arrays.dx.data();
  const double* dy = arrays.dy.data();
  const double* dt = arrays.dt.data();
  const Factors factors = {{{dx, dx}, {dx, dy}, {dy, dy}, {dx, dt}, {dy, dt}}};
  const RunSettings settings = GetRunSettings();
  const bool relative = m_useRelativeEig != 0;
  const bool sse2 = m_bUseSSE2 != 0;
  const bool uniform = m_smoothingMethod == koJXOFSmoothUniform;
  const long radius = uniform ? flow::UniformRadius(m_smoothingStdDev) : 0;
  if (uniform && flow::RowsGoInGroups(settings) && radius > 0 && radius < height / 2) {
    // No interrupt could see the order of the passes: the window and the solve go band by band in the cache.
    const bool solved = SolveInBands(settings, factors, width, height, radius,
                                     [&](long y, long x0, long x1, const std::array<double*, 5>& sums) {
                                       flow::SolveRow(sums[0], sums[1], sums[2], sums[3], sums[4], m_eigTao, relative,
                                                      sse2, x0, x1, flow_x + y * width, flow_y + y * width);
                                     });
    if (!solved) return Fail(oxelErrOutOfMemory);
  } else {
    TensorArrays tensor;
    if (!tensor.Allocate(width, height)) return Fail(oxelErrOutOfMemory);
    if (uniform && flow::RowsGoInGroups(settings)) {
      // The window sums are taken straight from the derivatives.
      AlignedBuffer<double> scratch(width, height);
      if (!scratch) return Fail(oxelErrOutOfMemory);
      for (int i = 0; i < 5; ++i) {
        flow::UniformBlurOfProducts(settings, factors[i].first, factors[i].second, tensor[i], width, height, radius,
                                    scratch.data());
      }
    } else {
      for (int i = 0; i < 5; ++i) {
        MultiplyArrays(factors[i].first, factors[i].second, tensor[i], width, height);
        if (interrupted_before_solve()) return oxelSuccess;
      }
      if (m_smoothingMethod == koJXOFSmoothUniform || m_smoothingMethod == koJXOFSmoothIIR) {
        for (int i = 0; i < 5; ++i) {
          const int result = m_smoothingMethod == koJXOFSmoothUniform
                                 ? UniformBlur(tensor[i], width, height, m_smoothingStdDev)
                                 : IIRBlur(tensor[i], width, height, m_smoothingStdDev);
          if (interrupted_before_solve()) return oxelSuccess;
          if (result != oxelSuccess) return result == oxelFailure ? Fail(oxelErrOutOfMemory) : result;
        }
      } else if (m_smoothingMethod == koJXOFSmoothGaussianSq) {
        for (int i = 0; i < 5; ++i) GaussianBlurSq(tensor[i], width, height);
      }
    }
    flow::ForEachRow(settings, height, flow::Polls::kNever, [&](long y) {
      const long k = y * width;
      flow::SolveRow(tensor.a.data() + k, tensor.b.data() + k, tensor.c.data() + k, tensor.d.data() + k,
                     tensor.e.data() + k, m_eigTao, relative, sse2, 0, width, flow_x + k, flow_y + k);
    });
  }

  if (m_postMedianFilter) {
    for (double* component : {flow_x, flow_y}) {
      const int result = MedianFilter(component, width, height);
      if (IsInterrupted()) return oxelSuccess;
      if (result != oxelSuccess) return result == oxelFailure ? Fail(oxelErrOutOfMemory) : result;
    }
  }
  return oxelSuccess;
}

void koJXOpticalFlow::UpsampleFlow(long level) {
  const FlowLevelArrays& source = m_levelArrays[static_cast<size_t>(level)];
  const FlowLevelArrays& destination = m_levelArrays[static_cast<size_t>(level + 1)];
  UpsampleVectors(source.flow_x, destination.flow_x, destination.width, destination.height, source.width,
                  source.height);
  UpsampleVectors(source.flow_y, destination.flow_y, destination.width, destination.height, source.width,
                  source.height);
}

void koJXOpticalFlow::UpsampleVectors(const double* source, double* destination, long destination_width,
                                      long destination_height, long source_width, long source_height) {
  if (source_width < 1 || source_height < 1) return;
  // The taps of the columns are the same on every row.
  AlignedBuffer<UpsampleTap> taps(destination_width);
  if (taps) {
    for (long X = 0; X < destination_width; ++X) taps[X] = TapOf(X, destination_width, source_width);
  }
  const auto column_tap = [&](long X) { return taps ? taps[X] : TapOf(X, destination_width, source_width); };
  const auto doubled = [&](const double* line, long X) {
    const UpsampleTap column = column_tap(X);
    return column.second_weight == 0.0
               ? 2 * line[column.first]
               : 2 * (column.first_weight * line[column.first] + column.second_weight * line[column.second]);
  };
  const auto row_of = [&](long s) { return source + s * source_width; };
  // Between the first column and the last one or two, the pairs of columns 2k + 1 and 2k + 2 read source columns k
  // and k + 1 with the weights 0.75 and 0.25 and the other way round: those go as pairs, the others by their taps.
  const long inner_end = destination_width % 2 == 0 ? destination_width - 1 : destination_width;
  const long pairs = inner_end < 3 ? 0 : std::min((inner_end - 3) / 2 + 1, source_width - 1);
  const auto across_row = [&](const double* row, double* line) {
    line[0] = doubled(row, 0);
    for (long k = 0; k < pairs; ++k) {
      line[2 * k + 1] = 2 * (0.75 * row[k] + 0.25 * row[k + 1]);
      line[2 * k + 2] = 2 * (0.25 * row[k] + 0.75 * row[k + 1]);
    }
    for (long X = std::max(2 * pairs + 1, 1L); X < destination_width; ++X) line[X] = doubled(row, X);
  };
  // A group of destination rows interpolates each source row that it reads across once, into one of two lines: the
  // rows that it reads rise with the destination row, and the two that one reads are neighbours.
  flow::ForEachRowGroup(
      GetRunSettings(), destination_height, 16, flow::Polls::kAfterEachRow, [&](long begin, long end) {
        AlignedBuffer<double> lines(2, destination_width);
        long held[2] = {-1, -1};
        const auto across = [&](long s) {
          double* line = lines.data() + (s % 2) * destination_width;
          if (held[s % 2] != s) {
            across_row(row_of(s), line);
            held[s % 2] = s;
          }
          return line;
        };
        for (long Y = begin; Y < end; ++Y) {
          const UpsampleTap row = TapOf(Y, destination_height, source_height);
          double* out = destination + Y * destination_width;
          if (!lines) {
            for (long X = 0; X < destination_width; ++X) {
              out[X] = row.second_weight == 0.0 ? doubled(row_of(row.first), X)
                                                : row.first_weight * doubled(row_of(row.first), X) +
                                                      row.second_weight * doubled(row_of(row.second), X);
            }
            continue;
          }
          const double* upper = across(row.first);
          if (row.second_weight == 0.0) {
            std::copy_n(upper, destination_width, out);
            continue;
          }
          const double* lower = across(row.second);
          for (long X = 0; X < destination_width; ++X)
            out[X] = row.first_weight * upper[X] + row.second_weight * lower[X];
        }
      });
}

int64_t koJXOpticalFlow::SSDLevel(long level) { return SSDImages(m_pyramid1[level], m_pyramid2[level]); }

int64_t koJXOpticalFlow::SSDImages(IWGImage* first, IWGImage* second) {
  const flow::BytePlane a = flow::PlaneOf<uint8_t>(first);
  const flow::BytePlane b = flow::PlaneOf<uint8_t>(second);
  if (!a || !b || b.width < a.width || b.height < a.height) return 0;
  int64_t sum = 0;
  int64_t since_poll = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const int64_t difference = int64_t{a.At(x, y)} - b.At(x, y);
      sum += difference * difference;
      if (++since_poll == a.height) {
        since_poll = 0;
        if (IsInterrupted()) return sum;
      }
    }
  }
  return sum;
}

double koJXOpticalFlow::EvaluateMatch(double t, double density) {
  if (!m_image1 || !m_image2 || !m_flowX || !m_flowY) {
    Fail(oxelErrOutOfMemory);
    return 0.0;
  }
  const flow::BytePlane first = flow::PlaneOf<uint8_t>(m_image1);
  const flow::BytePlane second = flow::PlaneOf<uint8_t>(m_image2);
  if (!first || !second) {
    Fail(oxelErrOutOfMemory);
    return 0.0;
  }
  // The frames are read as four bytes a pixel.
  if (kojx::Query<IWGImage2>(m_image1)->GetPixelSize() != 4 || kojx::Query<IWGImage2>(m_image2)->GetPixelSize() != 4) {
    Fail(oxelErrFormatRefused);
    return 0.0;
  }
  const long width = first.width, height = first.height;
  const koJXBbox2l bounds1(0, 0, width, height);
  const koJXBbox2l bounds2(0, 0, second.width, second.height);
  const auto corner = [](double position, long size, long* index, double* fraction) {
    long i = static_cast<long>(position);
    if (i == size - 1) --i;
    *index = i;
    *fraction = position - static_cast<double>(i);
  };
  const auto flow_at = [&](const double* flow, double x, double y) {
    long ix = 0, iy = 0;
    double fx = 0, fy = 0;
    corner(x, width, &ix, &fx);
    corner(y, height, &iy, &fy);
    const auto at = [&](long column, long row) {
      return flow[std::clamp(row, 0L, height - 1) * width + std::clamp(column, 0L, width - 1)];
    };
    const double f00 = at(ix, iy), f01 = at(ix + 1, iy), f10 = at(ix, iy + 1), f11 = at(ix + 1, iy + 1);
    return f00 + fx * (f01 - f00) + fy * ((f10 - f00) + fx * (f11 - f10 - f01 + f00));
  };
  using Helper = koJXTransformHelper<koJXFormat4Channel<koJXTransFormatUByte>>;
  const uint8_t fill[4] = {0, 0, 0, 0};
  const auto sample = [&](const flow::BytePlane& frame, const koJXBbox2l& bounds, double x, double y, int* out) {
    long ix = 0, iy = 0;
    double fraction_x = 0, fraction_y = 0;
    corner(x, frame.width, &ix, &fraction_x);
    corner(y, frame.height, &iy, &fraction_y);
    uint8_t block[16];
    Helper::GetNeighbor2x2PixelValues(frame.base, static_cast<int>(frame.pitch), bounds, fill, ix, iy, block);
    const int fx = TruncSaturate<int>(fraction_x * 16384 + 0.5);
    const int fy = TruncSaturate<int>(fraction_y * 16384 + 0.5);
    const auto mix = [](int a, int b, int f) { return a + (((b - a) * f + 8192) >> 14); };
    for (int c = 0; c < 3; ++c) {
      const int top = mix(block[c], block[4 + c], fx);
      const int bottom = mix(block[8 + c], block[12 + c], fx);
      out[c] = mix(top, bottom, fy);
    }
  };

  const double step = 1.0 / std::max(density, 0.01);
  double total = 0.0;
  int64_t count = 0;
  for (double y = 0; y <= static_cast<double>(height - 1); y += step) {
    for (double x = 0; x <= static_cast<double>(width - 1); x += step) {
      const double du = t * flow_at(m_flowX, x, y);
      const double dv = t * flow_at(m_flowY, x, y);
      const double x1 = x - du, y1 = y - dv, x2 = x + du, y2 = y + dv;
      const auto inside = [&](double px, double py) {
        return px >= 0 && px <= static_cast<double>(width - 1) && py >= 0 && py <= static_cast<double>(height - 1);
      };
      if (!inside(x1, y1) || !inside(x2, y2)) continue;
      int c1[3], c2[3];
      sample(first, bounds1, x1, y1, c1);
      sample(second, bounds2, x2, y2, c2);
      for (int c = 0; c < 3; ++c) total += static_cast<double>((c1[c] - c2[c]) * (c1[c] - c2[c]));
      ++count;
    }
  }
  return std::sqrt(total / (3.0 * static_cast<double>(count))) / 255.0;
}
