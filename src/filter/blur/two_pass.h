// What the two-pass blurs share: the choice of a window, and the column pass.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <variant>

#include "filter/blur/routines.h"
#include "filter/blur/source_rows.h"
#include "jx/filter/window_filters.h"
#include "jx/processor/row_runner.h"

namespace kojx::filter {

/// The filter of a job for one direction.
class Window {
 public:
  static Window AlongColumns(const BlurJob& job) { return {job, job.real_radius.y, job.radius.y}; }
  static Window AlongRows(const BlurJob& job) { return {job, job.real_radius.x, job.radius.x}; }

  /// Calls `visitor` with the filter as its own class.
  template <class Visitor>
  decltype(auto) Visit(Visitor visitor) {
    return std::visit(visitor, filter_);
  }

  koJXBlur2Pass1D* operator->() {
    return Visit([](koJXBlur2Pass1D& filter) { return &filter; });
  }

  /// Blurs a line in place with two calls of `pass(count, in, out)`. The scratch is as long as the line.
  template <class Sample, class Pass>
  void RunBothWays(int channels, int count, Sample* line, Sample* scratch, Pass pass) {
    if (!(*this)->Blurs()) return;
    const unsigned radius = (*this)->m_uRadius;
    pass(count, line, scratch);
    pass(count - radius, scratch, line + ptrdiff_t{radius} * channels);
  }

 private:
  Window(const BlurJob& job, float real_radius, int radius) {
    if (job.method == BlurMethod::kFixedFlat || job.method == BlurMethod::kFloatFlat) filter_ = koJXBlurUniformIIR1D();
    Visit([&](koJXBlur2Pass1D& filter) {
      filter.m_dfSigma = double{real_radius} * job.degree;
      filter.m_uRadius = unsigned(radius);
      filter.m_bSSE2 = job.sse2;
      filter.ParametersHaveChanged();
    });
  }

  std::variant<koJXBlurIIR1D, koJXBlurUniformIIR1D> filter_;
};

/// Columns are copied out this many at a time, so that a visit to a row uses whole cache lines.
inline constexpr int kColumnsPerBlock = 32;

/// The processor does not foresee a walk down the columns, so a visit to a row asks for what the next visit needs.
template <class T>
void PrefetchNextBlock(const T* block) {
  constexpr size_t kCacheLine = 64;
  constexpr size_t kBytes = std::max(kCacheLine, kColumnsPerBlock * sizeof(T));
  const uintptr_t next = reinterpret_cast<uintptr_t>(block) + kBytes;
  for (size_t i = 0; i < kBytes; i += kCacheLine) __builtin_prefetch(reinterpret_cast<const void*>(next + i));
}

/// Copies `columns` columns, from `first` on, into lines of four columns each. Spare lanes get zeros.
template <auto kConvert, class T, class Sample>
void GatherColumns(const SourceRows<T>& source, ptrdiff_t first, int columns, Plane<Sample>& lines) {
  std::array<T, kColumnsPerBlock> stored = {};
  std::array<Sample, kColumnsPerBlock> converted;
  for (ptrdiff_t y = 0; y < source.Count(); ++y) {
    const T* samples = source.rows[y] + first;
    PrefetchNextBlock(samples);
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

/// Room for the result of a column pass: the rows of the processed region.
template <class Sample, class T>
Plane<Sample> PlaneFor(const BlurJob& job, const SourceRows<T>& source) {
  return {CeilDiv<ptrdiff_t>(source.samples, 4) * 4, job.Height()};
}

/// Filters the columns of `source` from `first` on, whose samples `kConvert` turns into those of a line.
/// `new_filter()` makes a `filter(lines, columns)` that blurs the first `columns` columns of a block in place. The
/// blocks are independent: where the rows of the output would go in parallel, so do they, each part of them with a
/// filter of its own. False if the run was interrupted, which is seen after each block.
template <auto kConvert, class T, class Sample, class NewFilter>
bool FilterColumns(const BlurJob& job, const SourceRows<T>& source, ptrdiff_t first, Plane<Sample>& result,
                   NewFilter new_filter) {
  const ptrdiff_t blocks = first < source.samples ? CeilDiv<ptrdiff_t>(source.samples - first, kColumnsPerBlock) : 0;
  const auto new_band = [&] {
    return std::pair(Plane<Sample>(4 * ptrdiff_t{source.Count()}, kColumnsPerBlock / 4), new_filter());
  };
  return job.ForEachPart(size_t(blocks), new_band, [&](auto& band, size_t first_block, size_t end_block) {
    auto& [lines, filter] = band;
    for (size_t i = first_block; i < end_block; ++i) {
      const ptrdiff_t block = first + ptrdiff_t(i) * kColumnsPerBlock;
      const int columns = int(std::min<ptrdiff_t>(kColumnsPerBlock, source.samples - block));
      GatherColumns<kConvert>(source, block, columns, lines);
      filter(lines, columns);
      for (ptrdiff_t y = 0; y < job.Height(); ++y) {
        Sample* samples = result[y] + block;
        PrefetchNextBlock(samples);
        for (int line = 0; 4 * line < columns; ++line) {
          std::memcpy(samples + 4 * line, lines[line] + 4 * (y + job.radius.y), 4 * sizeof(Sample));
        }
      }
      if (job.IsInterrupted()) return false;
    }
    return true;
  });
}

/// A column pass over the whole line polled the interrupt after each of its blocks, and one over the copy, which may
/// hold each column that the edges repeat only once, polls after each of its own: the rest of the line's polls follow,
/// so that a host that counts them sees the run stop where it did. False if the run was interrupted.
template <class T, int kChannels>
bool PollForTheWholeLine(const BlurJob& job, const ReachedPixels<T, kChannels>& reached) {
  if (!IsWatched(job.settings.interrupt)) return true;
  const ptrdiff_t line_blocks = CeilDiv<ptrdiff_t>(ptrdiff_t{reached.LineLength()} * kChannels, kColumnsPerBlock);
  for (ptrdiff_t block = CeilDiv<ptrdiff_t>(reached.Rows().samples, kColumnsPerBlock); block < line_blocks; ++block) {
    if (job.IsInterrupted()) return false;
  }
  return true;
}

}  // namespace kojx::filter
