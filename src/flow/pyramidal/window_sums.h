// The box sums of the uniform window of the gradient flow: along rows, each with its own running sum, and down
// columns, each row's sums carried from the row above. The whole-array filter and the banded solve share them.
#pragma once

#include <algorithm>

#include "jx/processor/row_runner.h"

namespace kojx::flow {

/// The radius of the square window of UniformBlur for the deviation `sigma`: that of a box of variance sigma^2.
long UniformRadius(double sigma);

/// The box sums along rows begin to begin + kRows - 1 of `in` (`in(k)` is element k of a width x height array: a
/// plain array, or the products of two) into `out_row(y)`, kRows rows side by side: each row keeps its own running
/// sum, in its own order, and the rows only share the loop. The radius is below half the width.
template <long kRows, class Samples, class OutRow>
void BoxSumRows(const Samples& in, const OutRow& out_row, long width, long radius, long begin) {
  double sum[kRows] = {};
  double* rows_out[kRows];
  for (long r = 0; r < kRows; ++r) rows_out[r] = out_row(begin + r);
  const auto at = [&](long r, long x) { return in((begin + r) * width + x); };
  for (long x = 0; x < radius; ++x) {
    for (long r = 0; r < kRows; ++r) sum[r] += at(r, x);
  }
  for (long x = 0; x <= radius; ++x) {
    for (long r = 0; r < kRows; ++r) rows_out[r][x] = sum[r] += at(r, x + radius);
  }
  for (long x = radius + 1; x < width - radius; ++x) {
    for (long r = 0; r < kRows; ++r) {
      sum[r] += at(r, x + radius);
      sum[r] -= at(r, x - radius - 1);
      rows_out[r][x] = sum[r];
    }
  }
  for (long x = width - radius; x < width; ++x) {
    for (long r = 0; r < kRows; ++r) rows_out[r][x] = sum[r] -= at(r, x - radius - 1);
  }
}

/// The box sums of rows begin to end - 1 of a uniform blur into `out_row(y)`, four rows at a time. A radius of half
/// the width or more sums the whole row.
template <class Samples, class OutRow>
void BoxSumRows(const Samples& in, const OutRow& out_row, long width, long radius, long begin, long end) {
  if (radius >= width / 2) {
    for (long y = begin; y < end; ++y) {
      double sum = 0;
      for (long x = 0; x < width; ++x) sum += in(y * width + x);
      std::fill_n(out_row(y), width, sum);
    }
    return;
  }
  long y = begin;
  for (; y + 4 <= end; y += 4) BoxSumRows<4>(in, out_row, width, radius, y);
  for (; y < end; ++y) BoxSumRows<1>(in, out_row, width, radius, y);
}

/// Row y of the box sums down columns x0 to x1 - 1, for a radius below half the height, into `out` from the row
/// above's sums `above` (not read for row 0; it may be `out` itself) and the sums along rows, `rows(j)` for row j:
/// the first row sums rows 0 to radius, the next ones add the row that enters, the middle ones add it and take off
/// the row that leaves, and the last ones take it off.
template <class RowsAt>
void ColumnSumRow(const double* above, double* out, long x0, long x1, long y, long height, long radius,
                  const RowsAt& rows) {
  if (y == 0) {
    std::fill(out + x0, out + x1, 0.0);
    for (long j = 0; j <= radius; ++j) {
      const double* entering = rows(j);
      for (long x = x0; x < x1; ++x) out[x] += entering[x];
    }
  } else if (y <= radius) {
    const double* entering = rows(y + radius);
    for (long x = x0; x < x1; ++x) out[x] = above[x] + entering[x];
  } else if (y < height - radius) {
    const double* entering = rows(y + radius);
    const double* leaving = rows(y - radius - 1);
    for (long x = x0; x < x1; ++x) {
      double sum = above[x];
      sum += entering[x];
      sum -= leaving[x];
      out[x] = sum;
    }
  } else {
    const double* leaving = rows(y - radius - 1);
    for (long x = x0; x < x1; ++x) out[x] = above[x] - leaving[x];
  }
}

/// `out` = UniformBlur of the products a[k] b[k] of two width x height arrays, without the products being stored:
/// the same sums in the same order. `scratch` holds width x height doubles. For passes that RowsGoInGroups lets go in
/// groups; it does not poll.
void UniformBlurOfProducts(const RunSettings& settings, const double* a, const double* b, double* out, long width,
                           long height, long radius, double* scratch);

}  // namespace kojx::flow
