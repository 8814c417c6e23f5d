// The windows that smooth the products of the derivatives, and the median filter of the flow.
#include <algorithm>
#include <array>
#include <cmath>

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

}  // namespace

int koJXOpticalFlow::MedianFilter(double* array, long width, long height) {
  if (width < 3 || height < 3) return oxelSuccess;
  AlignedBuffer<double> scratch(width, height);
  if (!scratch) return Fail(oxelErrOutOfMemory);
  std::copy_n(array, width, scratch.data());
  std::copy_n(array + (height - 1) * width, width, scratch.data() + (height - 1) * width);
  if (IsInterrupted()) return oxelSuccess;
  for (long y = 1; y < height - 1; ++y) {
    const double* top = array + (y - 1) * width;
    double* out = scratch.data() + y * width;
    out[0] = array[y * width];
    out[width - 1] = array[y * width + width - 1];
    std::array<std::array<double, 3>, 3> ring = {SortedColumn(top, width), SortedColumn(top + 1, width), {}};
    for (long x = 1; x < width - 1; ++x) {
      ring[(x + 1) % 3] = SortedColumn(top + x + 1, width);
      out[x] = MedianOfColumns(ring[0], ring[1], ring[2]);
    }
    if (IsInterrupted()) return oxelSuccess;
  }
  std::copy_n(scratch.data(), width * height, array);
  return oxelSuccess;
}

int koJXOpticalFlow::UniformBlur(double* array, long width, long height, double sigma) {
  const long radius = RoundSaturate<long>((std::sqrt(12 * sigma * sigma + 1) - 1) / 2);
  if (radius <= 0 || width < 1 || height < 1) return oxelSuccess;
  AlignedBuffer<double> scratch(width, height);
  if (!scratch) return Fail(oxelErrOutOfMemory);

  for (long y = 0; y < height; ++y) {
    const double* in = array + y * width;
    double* out = scratch.data() + y * width;
    if (radius >= width / 2) {
      double sum = 0;
      for (long x = 0; x < width; ++x) sum += in[x];
      std::fill_n(out, width, sum);
      continue;
    }
    double sum = 0;
    for (long x = 0; x < radius; ++x) sum += in[x];
    for (long x = 0; x <= radius; ++x) out[x] = sum += in[x + radius];
    for (long x = radius + 1; x < width - radius; ++x) {
      sum += in[x + radius];
      sum -= in[x - radius - 1];
      out[x] = sum;
    }
    for (long x = width - radius; x < width; ++x) out[x] = sum -= in[x - radius - 1];
    if (IsInterrupted()) return oxelSuccess;
  }

  const double* rows = scratch.data();
  if (radius >= height / 2) {
    for (long x = 0; x < width; ++x) {
      double sum = 0;
      for (long y = 0; y < height; ++y) sum += rows[y * width + x];
      for (long y = 0; y < height; ++y) array[y * width + x] = sum;
    }
    return oxelSuccess;
  }
  const auto row = [&](long y) { return rows + y * width; };
  double* out = array;
  std::fill_n(out, width, 0.0);
  for (long y = 0; y <= radius; ++y) {
    for (long x = 0; x < width; ++x) out[x] += row(y)[x];
  }
  for (long y = 1; y <= radius; ++y) {
    double* line = array + y * width;
    for (long x = 0; x < width; ++x) line[x] = line[x - width] + row(y + radius)[x];
  }
  for (long y = radius + 1; y < height - radius; ++y) {
    double* line = array + y * width;
    for (long x = 0; x < width; ++x) {
      double sum = line[x - width];
      sum += row(y + radius)[x];
      sum -= row(y - radius - 1)[x];
      line[x] = sum;
    }
    if (IsInterrupted()) return oxelSuccess;
  }
  for (long y = std::max(height - radius, radius + 1); y < height; ++y) {
    double* line = array + y * width;
    for (long x = 0; x < width; ++x) line[x] = line[x - width] - row(y - radius - 1)[x];
  }
  return oxelSuccess;
}

int koJXOpticalFlow::IIRBlur(double* array, long width, long height, double sigma) {
  if (sigma == 0 || width < 1 || height < 1) return oxelSuccess;
  const double c = (std::sqrt(8 * sigma * sigma + 4) - 2) / (2 * sigma * sigma);
  const double d = 1 - c;
  for (long y = 0; y < height; ++y) {
    double* line = array + y * width;
    line[0] = c * line[0];
    for (long k = 1; k < width; ++k) line[k] = d * line[k - 1] + c * line[k];
    line[width - 1] = c * line[width - 1];
    for (long k = width - 2; k >= 0; --k) line[k] = d * line[k + 1] + c * line[k];
    if (IsInterrupted()) return oxelSuccess;
  }
  for (long x = 0; x < width; ++x) array[x] = c * array[x];
  for (long j = 1; j < height; ++j) {
    for (long x = 0; x < width; ++x) array[j * width + x] = d * array[(j - 1) * width + x] + c * array[j * width + x];
  }
  for (long x = 0; x < width; ++x) array[(height - 1) * width + x] = c * array[(height - 1) * width + x];
  for (long j = height - 2; j >= 0; --j) {
    for (long x = 0; x < width; ++x) array[j * width + x] = d * array[(j + 1) * width + x] + c * array[j * width + x];
  }
  return oxelSuccess;
}

int koJXOpticalFlow::GaussianBlurSq(double* array, long width, long height) const {
  if (width <= 4 || height <= 4) return oxelSuccess;
  AlignedBuffer<double> scratch(width, height);
  if (!scratch) return oxelFailure;
  constexpr double kTaps[5] = {1.0 / 256, 1.0 / 16, 9.0 / 64, 1.0 / 16, 1.0 / 256};
  const auto wrap = [](long i, long size) { return i < 0 ? i + size : i >= size ? i - size : i; };

  for (long y = 0; y < height; ++y) {
    const double* in = array + y * width;
    double* out = scratch.data() + y * width;
    for (long x = 0; x < width; ++x) {
      double sum = 0;
      for (int k = 0; k < 5; ++k) sum += kTaps[k] * in[wrap(x + k - 2, width)];
      out[x] = sum;
    }
    if (IsInterrupted()) return oxelSuccess;
  }
  const double* rows = scratch.data();
  const auto vertical = [&](long x, long y) {
    double sum = 0;
    for (int k = 0; k < 5; ++k) sum += kTaps[k] * rows[wrap(y + k - 2, height) * width + x];
    array[y * width + x] = sum;
  };
  for (long y = 2; y < height - 2; ++y) {
    for (long x = 0; x < width; ++x) vertical(x, y);
    if (IsInterrupted()) return oxelSuccess;
  }
  for (long x = 0; x < width; ++x) {
    for (long y : {0L, 1L, height - 2, height - 1}) vertical(x, y);
    if (IsInterrupted()) return oxelSuccess;
  }
  return oxelSuccess;
}
