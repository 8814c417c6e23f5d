// The windows that smooth the products of the derivatives, and the median filter of the flow.
#include <algorithm>
#include <array>
#include <cmath>

#include "flow/pyramidal/array_rows.h"
#include "flow/pyramidal/window_sums.h"
#include "jx/base/rounding.h"
#include "jx/flow/optical_flow.h"

using namespace kojx;

namespace {

/// The middle one of three values.
double Middle(double a, double b, double c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

/// The median of nine values held as three sorted columns: the middle of the largest low, the middle middle and the
/// smallest high, which is what merging the columns from their smallest ends and dropping four leaves at the head.
double MedianOfColumns(const std::array<double, 3>& a, const std::array<double, 3>& b, const std::array<double, 3>& c) {
  return Middle(std::max({a[0], b[0], c[0]}), Middle(a[1], b[1], c[1]), std::min({a[2], b[2], c[2]}));
}

std::array<double, 3> SortedColumn(const double* top, long pitch) {
  std::array<double, 3> column = {top[0], top[pitch], top[2 * pitch]};
  if (column[1] < column[0]) std::swap(column[0], column[1]);
  if (column[2] < column[1]) std::swap(column[1], column[2]);
  if (column[1] < column[0]) std::swap(column[0], column[1]);
  return column;
}

/// The box sums down columns x0 to x1 - 1 of the row sums `rows` into `array`, polling after each row of the middle.
template <class Poll>
void BoxSumColumns(const double* rows, double* array, long width, long height, long radius, long x0, long x1,
                   const Poll& interrupted) {
  if (radius >= height / 2) {
    for (long x = x0; x < x1; ++x) {
      double sum = 0;
      for (long y = 0; y < height; ++y) sum += rows[y * width + x];
      for (long y = 0; y < height; ++y) array[y * width + x] = sum;
    }
    return;
  }
  const auto row = [&](long y) { return rows + y * width; };
  for (long y = 0; y < height; ++y) {
    double* line = array + y * width;
    flow::ColumnSumRow(y > 0 ? line - width : line, line, x0, x1, y, height, radius, row);
    if (y > radius && y < height - radius && interrupted()) return;
  }
}

constexpr auto kNoPoll = [] { return false; };

/// The rows of a width x height array, for the box sums along rows.
auto RowsOf(double* array, long width) {
  return [array, width](long y) { return array + y * width; };
}

}  // namespace

int koJXOpticalFlow::MedianFilter(double* array, long width, long height) {
  if (width < 3 || height < 3) return oxelSuccess;
  AlignedBuffer<double> scratch(width, height);
  if (!scratch) return Fail(oxelErrOutOfMemory);
  std::copy_n(array, width, scratch.data());
  std::copy_n(array + (height - 1) * width, width, scratch.data() + (height - 1) * width);
  if (IsInterrupted()) return oxelSuccess;
  const RunSettings settings = GetRunSettings();
  const bool finished = flow::ForEachRow(settings, height - 2, flow::Polls::kAfterEachRow, [&](long inner) {
    const long y = inner + 1;
    const double* top = array + (y - 1) * width;
    double* out = scratch.data() + y * width;
    out[0] = array[y * width];
    out[width - 1] = array[y * width + width - 1];
    std::array<std::array<double, 3>, 3> ring = {SortedColumn(top, width), SortedColumn(top + 1, width), {}};
    for (long x = 1; x < width - 1; ++x) {
      ring[(x + 1) % 3] = SortedColumn(top + x + 1, width);
      out[x] = MedianOfColumns(ring[0], ring[1], ring[2]);
    }
  });
  if (!finished) return oxelSuccess;
  flow::ForEachRow(settings, height, flow::Polls::kNever,
                   [&](long y) { std::copy_n(scratch.data() + y * width, width, array + y * width); });
  return oxelSuccess;
}

long flow::UniformRadius(double sigma) { return RoundSaturate<long>((std::sqrt(12 * sigma * sigma + 1) - 1) / 2); }

void flow::UniformBlurOfProducts(const RunSettings& settings, const double* a, const double* b, double* out, long width,
                                 long height, long radius, double* scratch) {
  const auto product = [a, b](long k) { return a[k] * b[k]; };
  if (radius <= 0 || width < 1 || height < 1) {
    ForEachRow(settings, height, Polls::kNever, [&](long y) {
      for (long k = y * width; k < (y + 1) * width; ++k) out[k] = product(k);
    });
    return;
  }
  ForEachRowGroup(settings, height, 4, Polls::kNever, [&](long begin, long end) {
    flow::BoxSumRows(product, RowsOf(scratch, width), width, radius, begin, end);
  });
  ForEachColumnBlock(settings, width,
                     [&](long x0, long x1) { BoxSumColumns(scratch, out, width, height, radius, x0, x1, kNoPoll); });
}

int koJXOpticalFlow::UniformBlur(double* array, long width, long height, double sigma) {
  const long radius = flow::UniformRadius(sigma);
  if (radius <= 0 || width < 1 || height < 1) return oxelSuccess;
  AlignedBuffer<double> scratch(width, height);
  if (!scratch) return Fail(oxelErrOutOfMemory);
  const RunSettings settings = GetRunSettings();
  const flow::Polls polls = radius >= width / 2 ? flow::Polls::kNever : flow::Polls::kAfterEachRow;
  const auto samples = [array](long k) { return array[k]; };
  if (!flow::ForEachRowGroup(settings, height, 4, polls, [&](long begin, long end) {
        flow::BoxSumRows(samples, RowsOf(scratch.data(), width), width, radius, begin, end);
      })) {
    return oxelSuccess;
  }
  if (flow::RowsGoInGroups(settings)) {
    flow::ForEachColumnBlock(settings, width, [&](long x0, long x1) {
      BoxSumColumns(scratch.data(), array, width, height, radius, x0, x1, kNoPoll);
    });
  } else {
    BoxSumColumns(scratch.data(), array, width, height, radius, 0, width,
                  [&] { return settings.interrupt.AsksToStop(); });
  }
  return oxelSuccess;
}

int koJXOpticalFlow::IIRBlur(double* array, long width, long height, double sigma) {
  if (sigma == 0 || width < 1 || height < 1) return oxelSuccess;
  const double c = (std::sqrt(8 * sigma * sigma + 4) - 2) / (2 * sigma * sigma);
  const double d = 1 - c;
  const RunSettings settings = GetRunSettings();
  const bool finished = flow::ForEachRow(settings, height, flow::Polls::kAfterEachRow, [&](long y) {
    double* line = array + y * width;
    line[0] = c * line[0];
    for (long k = 1; k < width; ++k) line[k] = d * line[k - 1] + c * line[k];
    line[width - 1] = c * line[width - 1];
    for (long k = width - 2; k >= 0; --k) line[k] = d * line[k + 1] + c * line[k];
  });
  if (!finished) return oxelSuccess;
  flow::ForEachColumnBlock(settings, width, [&](long x0, long x1) {
    for (long x = x0; x < x1; ++x) array[x] = c * array[x];
    for (long j = 1; j < height; ++j) {
      for (long x = x0; x < x1; ++x) array[j * width + x] = d * array[(j - 1) * width + x] + c * array[j * width + x];
    }
    for (long x = x0; x < x1; ++x) array[(height - 1) * width + x] = c * array[(height - 1) * width + x];
    for (long j = height - 2; j >= 0; --j) {
      for (long x = x0; x < x1; ++x) array[j * width + x] = d * array[(j + 1) * width + x] + c * array[j * width + x];
    }
  });
  return oxelSuccess;
}

int koJXOpticalFlow::GaussianBlurSq(double* array, long width, long height) const {
  if (width <= 4 || height <= 4) return oxelSuccess;
  AlignedBuffer<double> scratch(width, height);
  if (!scratch) return oxelFailure;
  constexpr double kTaps[5] = {1.0 / 256, 1.0 / 16, 9.0 / 64, 1.0 / 16, 1.0 / 256};
  const auto wrap = [](long i, long size) { return i < 0 ? i + size : i >= size ? i - size : i; };

  const RunSettings settings = GetRunSettings();
  const bool across = flow::ForEachRow(settings, height, flow::Polls::kAfterEachRow, [&](long y) {
    const double* in = array + y * width;
    double* out = scratch.data() + y * width;
    for (long x = 0; x < width; ++x) {
      double sum = 0;
      for (int k = 0; k < 5; ++k) sum += kTaps[k] * in[wrap(x + k - 2, width)];
      out[x] = sum;
    }
  });
  if (!across) return oxelSuccess;
  const double* rows = scratch.data();
  const auto vertical = [&](long x, long y) {
    double sum = 0;
    for (int k = 0; k < 5; ++k) sum += kTaps[k] * rows[wrap(y + k - 2, height) * width + x];
    array[y * width + x] = sum;
  };
  const bool down = flow::ForEachRow(settings, height - 4, flow::Polls::kAfterEachRow, [&](long inner) {
    for (long x = 0; x < width; ++x) vertical(x, inner + 2);
  });
  if (!down) return oxelSuccess;
  // The rows that wrap around, by columns, polling after each.
  if (flow::RowsGoInGroups(settings)) {
    flow::ForEachColumnBlock(settings, width, [&](long x0, long x1) {
      for (long x = x0; x < x1; ++x) {
        for (long y : {0L, 1L, height - 2, height - 1}) vertical(x, y);
      }
    });
    return oxelSuccess;
  }
  for (long x = 0; x < width; ++x) {
    for (long y : {0L, 1L, height - 2, height - 1}) vertical(x, y);
    if (settings.interrupt.AsksToStop()) return oxelSuccess;
  }
  return oxelSuccess;
}
