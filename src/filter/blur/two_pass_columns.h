// The column pass that every two-pass blur shares.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>

#include "filter/blur/source_rows.h"
#include "filter/blur/window_filters.h"

namespace kojx::filter {

inline std::unique_ptr<koJXBlur2Pass1D> ColumnFilter(const BlurJob& job) {
  return koJXBlur2Pass1D::Make(job.window, double{job.real_radius.y} * job.degree, job.radius.y, job.sse2);
}

inline std::unique_ptr<koJXBlur2Pass1D> RowFilter(const BlurJob& job) {
  return koJXBlur2Pass1D::Make(job.window, double{job.real_radius.x} * job.degree, job.radius.x, job.sse2);
}

/// Columns are copied out this many at a time, so that a visit to a row uses whole cache lines.
inline constexpr int kColumnsPerBlock = 32;

/// Copies `columns` columns, from `first` on, into lines of four columns each. Spare lanes get zeros.
template <auto kConvert, class T, class Sample>
void GatherColumns(const SourceRows<T>& source, ptrdiff_t first, int columns, Plane<Sample>& lines) {
  std::array<T, kColumnsPerBlock> stored = {};
  std::array<Sample, kColumnsPerBlock> converted;
  for (ptrdiff_t y = 0; y < source.Count(); ++y) {
    const T* samples = source.rows[y] + first;
    if (columns < kColumnsPerBlock) {
      std::copy_n(samples, columns, stored.data());
      samples = stored.data();
    }
    for (int i = 0; i < kColumnsPerBlock; ++i) converted[i] = kConvert(samples[i]);
    for (int line = 0; line < kColumnsPerBlock / 4; ++line) {
      std::memcpy(lines[line] + 4 * y, &converted[4 * line], 4 * sizeof(Sample));
    }
  }
}

/// Filters every column of `source`, whose samples `kConvert` turns into those of a line. `filter(lines, columns)`
/// blurs the first `columns` columns of a block in place.
///
/// The result has the rows of the processed region. There is none if the run was interrupted.
template <auto kConvert, class T, class Filter>
auto FilterColumns(const BlurJob& job, const SourceRows<T>& source, Filter filter) {
  using Sample = decltype(kConvert(T{}));
  std::optional<Plane<Sample>> result(std::in_place, CeilDiv<ptrdiff_t>(source.samples, 4) * 4, job.Height());
  Plane<Sample> lines(4 * ptrdiff_t{source.Count()}, kColumnsPerBlock / 4);

  for (ptrdiff_t first = 0; first < source.samples; first += kColumnsPerBlock) {
    const int columns = int(std::min<ptrdiff_t>(kColumnsPerBlock, source.samples - first));
    GatherColumns<kConvert>(source, first, columns, lines);
    filter(lines, columns);
    for (ptrdiff_t y = 0; y < job.Height(); ++y) {
      for (int line = 0; 4 * line < columns; ++line) {
        std::memcpy((*result)[y] + first + 4 * line, lines[line] + 4 * (y + job.radius.y), 4 * sizeof(Sample));
      }
    }
    if (job.IsInterrupted()) return std::optional<Plane<Sample>>();
  }
  return result;
}

}  // namespace kojx::filter
