// The windows that smooth the products of the derivatives, and the median filter of the flow.
#include <algorithm>
#include <cmath>

#include "flow/pyramidal/array_rows.h"
#include "flow/pyramidal/window_sums.h"
#include "jx/base/rounding.h"
#include "jx/flow/optical_flow.h"

using namespace kojx;

namespace {

/// The smaller and the larger of two values, as std::min and std::max give them, NaNs included.
double Min(double a, double b) { return b < a ? b : a; }
double Max(double a, double b) { return a < b ? b : a; }

/// The middle one of three values.
double Middle(double a, double b, double c) { return Max(Min(a, b), Min(Max(a, b), c)); }

/// The median of nine values held as three sorted columns a, b and c: the middle of the largest low, the middle middle
/// and the smallest high, which is what merging the columns from their smallest ends and dropping four leaves at the
/// head. Which of two equal values it gives, such as 0 and -0, follows the order of the columns.
double MedianOfColumns(const double* low, const double* middle, const double* high, long a, long b, long c) {
  return Middle(Max(Max(low[a], low[b]), low[c]), Middle(middle[a], middle[b], middle[c]),
                Min(Min(high[a], high[b]), high[c]));
}

/// The medians of the 3 x 3 windows about elements x0 to x1 - 1 of the row below `top`, for 1 <= x0 <= x1 <= width - 1.
///
/// Each three-value column is sorted once, by the swaps of a sort of three, as it enters the window, and held in a
/// ring of three where column x takes place x % 3: the median takes the columns in the order of their places. The
/// columns of a block are sorted into arrays first, and the medians taken from them, so that the sorts go element by
/// element.
void MediansOfRow(const double* top, long pitch, long x0, long x1, double* out) {
  constexpr long kBlock = 256;
  double low[kBlock + 2], middle[kBlock + 2], high[kBlock + 2];
  for (long begin = x0; begin < x1; begin += kBlock) {
    const long end = std::min(begin + kBlock, x1);
    const double* column = top + begin - 1;  // the columns begin - 1 to end, at i = 0 to end - begin + 1
    for (long i = 0; i < end - begin + 2; ++i) {
      const double a = column[i], b = column[pitch + i], c = column[2 * pitch + i];
      const double a0 = Min(a, b), a1 = Max(b, a);  // if (b < a) swap(a, b), and so on
      const double b1 = Min(a1, c);
      high[i] = Max(c, a1);
      low[i] = Min(a0, b1);
      middle[i] = Max(b1, a0);
    }
    long place = begin % 3;  // of column x, at i + 1
    for (long i = 0; i < end - begin; ++i) {
      // The columns x - 1, x and x + 1 by their places 0, 1 and 2.
      out[begin + i] = place == 0   ? MedianOfColumns(low, middle, high, i + 1, i + 2, i)
                       : place == 1 ? MedianOfColumns(low, middle, high, i, i + 1, i + 2)
                                    : MedianOfColumns(low, middle, high, i + 2, i, i + 1);
      place = place == 2 ? 0 : place + 1;
    }
  }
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
    MediansOfRow(top, width, 1, width - 1, out);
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
  // The kernel at one element from its five samples: the same sum, in the same order, wherever they come from.
  const auto kernel = [&](const double* const* taps, long x) {
    double sum = 0;
    for (int k = 0; k < 5; ++k) sum += kTaps[k] * taps[k][x];
    return sum;
  };
  const bool across = flow::ForEachRow(settings, height, flow::Polls::kAfterEachRow, [&](long y) {
    const double* in = array + y * width;
    double* out = scratch.data() + y * width;
    const auto wrapped = [&](long x) {
      double sum = 0;
      for (int k = 0; k < 5; ++k) sum += kTaps[k] * in[wrap(x + k - 2, width)];
      return sum;
    };
    // Only the first two and the last two elements reach round the row.
    const double* const from[5] = {in, in + 1, in + 2, in + 3, in + 4};
    for (long x : {0L, 1L}) out[x] = wrapped(x);
    for (long x = 2; x < width - 2; ++x) out[x] = kernel(from, x - 2);
    for (long x : {width - 2, width - 1}) out[x] = wrapped(x);
  });
  if (!across) return oxelSuccess;
  const double* rows = scratch.data();
  const auto vertical = [&](long x, long y) {
    double sum = 0;
    for (int k = 0; k < 5; ++k) sum += kTaps[k] * rows[wrap(y + k - 2, height) * width + x];
    array[y * width + x] = sum;
  };
  const bool down = flow::ForEachRow(settings, height - 4, flow::Polls::kAfterEachRow, [&](long inner) {
    const double* const taps[5] = {rows + inner * width, rows + (inner + 1) * width, rows + (inner + 2) * width,
                                   rows + (inner + 3) * width, rows + (inner + 4) * width};
    double* out = array + (inner + 2) * width;
    for (long x = 0; x < width; ++x) out[x] = kernel(taps, x);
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
