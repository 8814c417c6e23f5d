// The row kernels of erosion and dilation. A binary kernel finds the extreme of the members of the element into a row
// of results, then mixes that with the source by the mask and the channel bits; a grey-scale kernel takes every entry
// and its value. Each reads only the bordered copy, through byte offsets from the sample under the output pixel.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "jx/pixel/sample_mix.h"
#include "jx/pixel/sample_traits.h"
#include "jx/processor/row.h"
#include "morphology/kernels_sse2.h"
#include "processor/window_lines.h"

namespace kojx::morphology {

/// Erosion (the minimum) or dilation (the maximum).
template <bool kErodes>
struct Extreme {
  /// Where the binary kernels start, and so what an element without members gives.
  template <class T>
  static constexpr T Start() {
    if constexpr (std::is_same_v<T, float>) {
      return kErodes ? 1000000.0f : -1000000.0f;
    } else {
      return kErodes ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
    }
  }
  /// The sample where it beats the current value.
  template <class T>
  static T Pick(T current, T sample) {
    if constexpr (kErodes) {
      return sample < current ? sample : current;
    } else {
      return sample > current ? sample : current;
    }
  }
  template <class T>
  static typename Lanes<T>::Vector Pick(typename Lanes<T>::Vector current, typename Lanes<T>::Vector sample) {
    return Lanes<T>::template Pick<kErodes>(current, sample);
  }

  /// The grey-scale kernels start from full scale or 0, and take the sample minus or plus the entry.
  template <class T>
  static constexpr int64_t GrayStart() {
    return kErodes ? int64_t{koJXFormat<T>::kUnity} : 0;
  }
  static constexpr int64_t Gray(int64_t sample, int64_t entry) { return kErodes ? sample - entry : sample + entry; }
};

/// What a row kernel needs of its run.
struct KernelRun {
  unsigned mode = 0;
  const ptrdiff_t* offsets = nullptr;  ///< Bytes from the centre to each entry that takes part, in element order.
  const int* entries = nullptr;        ///< The value of each, for the grey-scale kernels.
  int count = 0;
  ptrdiff_t line_jump = 0;  ///< Bytes from a line of the bordered copy to the one above.
  koJXVector2l radius;      ///< Without its fractions.
  bool sse2 = false;
  /// For the stacked kernel: for each column of the element from the left, how many lines its members reach above and
  /// below the centre line, or -1 where it has none.
  const int* reaches = nullptr;
  /// For BinaryRectangleLinesRow: the window's lines, which begin with those of the row `first_row`.
  const processor::WindowLines* window = nullptr;
  int first_row = 0;
  /// The rows of the band, [begin, end): their lines are all in the bordered copy or the window.
  int band_begin = 0;
  int band_end = 0;
};

/// What a row kernel hands on to the next row of its band, which runs on the same thread.
struct RowCarry {
  /// The rectangle works out the extremes of a neighbouring row's columns with its own: the row whose extremes
  /// scratch row 2 holds, or INT_MIN.
  int columns_of = INT_MIN;
};

/// The most lines that the stacked kernel's runs reach above and below the centre.
constexpr int kLongestReach = 63;

template <class T>
const T* At(const T* centre, ptrdiff_t bytes) {
  return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(centre) + bytes);
}

/// Writes `result` over the row: mixed with the source by the mask, the source wherever the mask is 0, and in RGBA the
/// source in the channels that the mode leaves out.
template <class T, int kChannels>
void Compose(const Row& row, const T* result, unsigned mode) {
  const T* in = row.In<T>();
  T* out = row.Out<T>();
  const bool all_channels = kChannels == 1 || (mode & 0xF) == 0xF;
  if (!row.mask && all_channels) {
    std::memcpy(out, result, size_t(row.width) * kChannels * sizeof(T));
    return;
  }
  if constexpr (kChannels == 4) {
    if (!row.mask) {
      // Whole pixels, a vector at a time.
      const ptrdiff_t samples = ptrdiff_t{row.width} * kChannels;
      const __m128i enabled = sse2::ChannelMask<T>(mode);
      ptrdiff_t i = 0;
      for (; i + Lanes<T>::kCount <= samples; i += Lanes<T>::kCount) {
        sse2::Store(out + i, sse2::Select(enabled, sse2::Load(result + i), sse2::Load(in + i)));
      }
      for (; i < samples; i += kChannels) SelectChannels(mode, in + i, result + i, out + i);
      return;
    }
  }
  for (int x = 0; x < row.width; ++x, in += kChannels, out += kChannels, result += kChannels) {
    const T mask = row.mask.AtOr(x, koJXFormat<T>::kUnity);
    if constexpr (kChannels == 4) {
      StoreMasked(out, in, result, mask, mode);
    } else {
      out[0] = ApplyMask(in[0], result[0], mask);
    }
  }
}

/// The extreme over the members, sample by sample. `result` holds the row.
template <class T, int kChannels, class Op>
void BinaryExtremes(const Row& row, const KernelRun& run, T* result) {
  const T* in = row.In<T>();
  const ptrdiff_t samples = ptrdiff_t{row.width} * kChannels;
  ptrdiff_t i = 0;
  if (run.sse2) {
    using L = Lanes<T>;
    for (; i + L::kCount <= samples; i += L::kCount) {
      typename L::Vector extreme = L::Splat(Op::template Start<T>());
      for (int k = 0; k < run.count; ++k) extreme = Op::template Pick<T>(extreme, L::Load(At(in + i, run.offsets[k])));
      L::Store(result + i, extreme);
    }
  }
  for (; i < samples; ++i) {
    T extreme = Op::template Start<T>();
    for (int k = 0; k < run.count; ++k) extreme = Op::Pick(extreme, *At(in + i, run.offsets[k]));
    result[i] = extreme;
  }
}

/// Binary mode over any element. Scratch row 0 holds the results.
template <class T, int kChannels, class Op>
void BinaryRow(const Row& row, const KernelRun& run, RowCarry&) {
  T* result = row.Scratch<T>(0);
  BinaryExtremes<T, kChannels, Op>(row, run, result);
  Compose<T, kChannels>(row, result, run.mode);
}

/// The extreme of `taps` lines of `count` samples, line j at `line_at(j)`, into `out`. It takes up to eight lines in
/// each sweep along them, so that `out` is read and written once for every eight; a group of fewer repeats its first
/// line, which changes no extreme.
template <class T, class Op, class LineAt>
void LineExtremes(const LineAt& line_at, ptrdiff_t count, int taps, bool sse2, T* out) {
  using L = Lanes<T>;
  constexpr int kGroup = 8;
  for (int k = 0; k < taps; k += kGroup) {
    const T* lines[kGroup];
    for (int j = 0; j < kGroup; ++j) lines[j] = line_at(k + (k + j < taps ? j : 0));
    ptrdiff_t i = 0;
    if (sse2) {
      const typename L::Vector start = L::Splat(Op::template Start<T>());
      for (; i + L::kCount <= count; i += L::kCount) {
        typename L::Vector extreme = k == 0 ? start : L::Load(out + i);
        for (const T* line : lines) extreme = Op::template Pick<T>(extreme, L::Load(line + i));
        L::Store(out + i, extreme);
      }
    }
    for (; i < count; ++i) {
      T extreme = k == 0 ? Op::template Start<T>() : out[i];
      for (const T* line : lines) extreme = Op::Pick(extreme, line[i]);
      out[i] = extreme;
    }
  }
}

/// LineExtremes a sample at a time, of taps that lie `stride` bytes apart along a line: `kTaps` of them, or else
/// `taps`. `kStream` stores the vectors past the cache.
template <class T, class Op, int kTaps = 0, bool kStream = false>
void RowExtremes(const T* first, ptrdiff_t count, int taps, ptrdiff_t stride, bool sse2, T* out) {
  using L = Lanes<T>;
  if constexpr (kTaps > 0) taps = kTaps;
  ptrdiff_t i = 0;
  if (sse2) {
    for (; i + L::kCount <= count; i += L::kCount) {
      typename L::Vector extreme = L::Splat(Op::template Start<T>());
      for (int k = 0; k < taps; ++k) extreme = Op::template Pick<T>(extreme, L::Load(At(first + i, k * stride)));
      if constexpr (kStream) {
        sse2::Stream(out + i, extreme);
      } else {
        L::Store(out + i, extreme);
      }
    }
  }
  for (; i < count; ++i) {
    T extreme = Op::template Start<T>();
    for (int k = 0; k < taps; ++k) extreme = Op::Pick(extreme, *At(first + i, k * stride));
    out[i] = extreme;
  }
}

/// RowExtremes in one sweep for the few taps that take fewer loads and stores so than in spans, and with `kStream` past
/// the cache, into an output that nothing reads soon. False for other numbers of taps.
template <class T, class Op, bool kStream = false>
bool FewRowExtremes(const T* first, ptrdiff_t count, int taps, ptrdiff_t stride, bool sse2, T* out) {
  switch (taps) {
    case 3:
      RowExtremes<T, Op, 3, kStream>(first, count, taps, stride, sse2, out);
      return true;
    case 5:
      RowExtremes<T, Op, 5, kStream>(first, count, taps, stride, sse2, out);
      return true;
    case 7:
      RowExtremes<T, Op, 7, kStream>(first, count, taps, stride, sse2, out);
      return true;
    default:
      return false;
  }
}

/// out[i] = the extreme of a[i] and b[i]. `out` may be `a`, and `b` may lie ahead in it.
template <class T, class Op>
void PairExtremes(const T* a, const T* b, ptrdiff_t count, bool sse2, T* out) {
  using L = Lanes<T>;
  ptrdiff_t i = 0;
  if (sse2) {
    for (; i + L::kCount <= count; i += L::kCount)
      L::Store(out + i, Op::template Pick<T>(L::Load(a + i), L::Load(b + i)));
  }
  for (; i < count; ++i) out[i] = Op::Pick(a[i], b[i]);
}

/// out[i] = the extreme of a[i], b[i] and c[i], in that order.
template <class T, class Op>
void TripleExtremes(const T* a, const T* b, const T* c, ptrdiff_t count, bool sse2, T* out) {
  using L = Lanes<T>;
  ptrdiff_t i = 0;
  if (sse2) {
    for (; i + L::kCount <= count; i += L::kCount) {
      L::Store(out + i, Op::template Pick<T>(Op::template Pick<T>(L::Load(a + i), L::Load(b + i)), L::Load(c + i)));
    }
  }
  for (; i < count; ++i) out[i] = Op::Pick(Op::Pick(a[i], b[i]), c[i]);
}

/// RowExtremes of whole numbers, whose extremes may be taken in any order: spans of 2, 4, 8 ... pixels in place, then
/// the two spans that cover the window. `line` holds count + (taps - 1) * channels samples, and is overwritten.
template <class T, class Op>
void SpanExtremes(T* line, ptrdiff_t count, int taps, int channels, bool sse2, T* out) {
  ptrdiff_t span = 1;
  ptrdiff_t length = count + ptrdiff_t{taps - 1} * channels;
  while (span * 2 <= taps) {
    length -= span * channels;
    PairExtremes<T, Op>(line, line + span * channels, length, sse2, line);
    span *= 2;
  }
  PairExtremes<T, Op>(line, line + (taps - span) * channels, count, sse2, out);
}

/// The extremes of `taps` shared lines, line j at `line_at(j)`, with `own[i]` into `out` and with `partner[i]` into
/// `carried`, in one sweep.
template <class T, class Op, int kTaps, class LineAt>
void SweepSharedLines(const LineAt& line_at, const T* own, const T* partner, ptrdiff_t count, bool sse2, T* out,
                      T* carried) {
  using L = Lanes<T>;
  const T* lines[kTaps];
  for (int j = 0; j < kTaps; ++j) lines[j] = line_at(j);
  ptrdiff_t i = 0;
  if (sse2) {
    for (; i + L::kCount <= count; i += L::kCount) {
      typename L::Vector extreme = L::Load(lines[0] + i);
      for (int j = 1; j < kTaps; ++j) extreme = Op::template Pick<T>(extreme, L::Load(lines[j] + i));
      L::Store(out + i, Op::template Pick<T>(extreme, L::Load(own + i)));
      L::Store(carried + i, Op::template Pick<T>(extreme, L::Load(partner + i)));
    }
  }
  for (; i < count; ++i) {
    T extreme = lines[0][i];
    for (int j = 1; j < kTaps; ++j) extreme = Op::Pick(extreme, lines[j][i]);
    out[i] = Op::Pick(extreme, own[i]);
    carried[i] = Op::Pick(extreme, partner[i]);
  }
}

/// The columns of two neighbouring rows, whose windows share all their lines but one each: the extremes of the
/// `taps` shared lines with the `own` line into `out`, and with the `partner` line into `carried`. Whole numbers
/// only, whose extremes may be taken in any order.
template <class T, class Op, class LineAt>
void SharedLineExtremes(const LineAt& line_at, int taps, const T* own, const T* partner, ptrdiff_t count, bool sse2,
                        T* out, T* carried) {
  static_assert(!std::is_floating_point_v<T>, "with NaN and signed zeros the order of the comparisons counts");
  switch (taps) {
    case 2:
      return SweepSharedLines<T, Op, 2>(line_at, own, partner, count, sse2, out, carried);
    case 4:
      return SweepSharedLines<T, Op, 4>(line_at, own, partner, count, sse2, out, carried);
    case 6:
      return SweepSharedLines<T, Op, 6>(line_at, own, partner, count, sse2, out, carried);
    case 8:
      return SweepSharedLines<T, Op, 8>(line_at, own, partner, count, sse2, out, carried);
    default:
      LineExtremes<T, Op>(line_at, count, taps, sse2, out);
      SweepSharedLines<T, Op, 1>([&](int) { return out; }, own, partner, count, sse2, out, carried);
  }
}

/// The extremes of the columns of the window of `row`, each of its 2b + 1 lines: in scratch row 0, or in scratch row
/// 2 where the row before worked them out with its own. `stretches(visit)` calls `visit(first, count, line_at)` for
/// each stretch of `count` samples from sample `first`, `line_at(j)` giving the stretch on the line j above the row's.
/// A row of whole numbers whose next row in the band is its neighbour works out both from the lines that they share:
/// 2b + 2 lines read for two rows instead of 4b + 2.
template <class T, class Op, class Stretches>
T* WindowColumns(const Row& row, const KernelRun& run, RowCarry& carry, const Stretches& stretches) {
  const int reach = run.radius.y;
  T* columns = row.Scratch<T>(0);
  if constexpr (!std::is_floating_point_v<T>) {
    if (carry.columns_of == row.y) {
      carry.columns_of = INT_MIN;
      return row.Scratch<T>(2);
    }
    const int64_t next = int64_t{row.y} + row.y_step;
    if (reach > 0 && (row.y_step == 1 || row.y_step == -1) && next >= run.band_begin && next < run.band_end) {
      const int step = row.y_step;
      // From the lowest line of the upper window to the highest of the lower.
      const int shared_first = step > 0 ? 1 - reach : -reach;
      T* carried = row.Scratch<T>(2);
      stretches([&](ptrdiff_t first, ptrdiff_t count, const auto& line_at) {
        SharedLineExtremes<T, Op>([&](int j) { return line_at(shared_first + j); }, 2 * reach, line_at(-step * reach),
                                  line_at(step * (reach + 1)), count, run.sse2, columns + first, carried + first);
      });
      carry.columns_of = int(next);
      return columns;
    }
  }
  stretches([&](ptrdiff_t first, ptrdiff_t count, const auto& line_at) {
    LineExtremes<T, Op>([&](int j) { return line_at(j - reach); }, count, 2 * reach + 1, run.sse2, columns + first);
  });
  return columns;
}

/// The extremes of each row of the window from those of its `columns`, which it overwrites, then the mask and the
/// channels. Scratch row 1 holds the results, unless they are the output.
template <class T, int kChannels, class Op>
void RectangleFromColumns(const Row& row, const KernelRun& run, T* columns) {
  // With every channel taken and no mask the results are the output.
  const bool direct = !row.mask && (kChannels == 1 || (run.mode & 0xF) == 0xF);
  T* result = direct ? row.Out<T>() : row.Scratch<T>(1);
  const ptrdiff_t pixel_bytes = kChannels * ptrdiff_t{sizeof(T)};
  const ptrdiff_t samples = ptrdiff_t{row.width} * kChannels;
  const int taps = 2 * run.radius.x + 1;
  if (direct ? FewRowExtremes<T, Op, true>(columns, samples, taps, pixel_bytes, run.sse2, result)
             : FewRowExtremes<T, Op>(columns, samples, taps, pixel_bytes, run.sse2, result)) {
    // Done in one sweep, in the order of the taps.
  } else if constexpr (std::is_floating_point_v<T>) {
    // With NaN the order of the comparisons counts.
    RowExtremes<T, Op>(columns, samples, taps, pixel_bytes, run.sse2, result);
  } else {
    SpanExtremes<T, Op>(columns, samples, taps, kChannels, run.sse2, result);
  }
  if (!direct) Compose<T, kChannels>(row, result, run.mode);
}

/// Binary mode over the whole rectangle, whatever the element holds: the extreme of each column of the window, then of
/// each row of those.
template <class T, int kChannels, class Op>
void BinaryRectangleRow(const Row& row, const KernelRun& run, RowCarry& carry) {
  const ptrdiff_t pixel_bytes = kChannels * ptrdiff_t{sizeof(T)};
  const T* left = At(row.In<T>(), -run.radius.x * pixel_bytes);
  const ptrdiff_t samples = (ptrdiff_t{row.width} + 2 * run.radius.x) * kChannels;
  T* columns = WindowColumns<T, Op>(row, run, carry, [&](const auto& visit) {
    visit(ptrdiff_t{0}, samples, [&](int j) { return At(left, j * run.line_jump); });
  });
  RectangleFromColumns<T, kChannels, Op>(row, run, columns);
}

/// Calls `stretch(first, count, source)` for the columns of a window `width` pixels wide in order: each run of input
/// columns, `source` being its first, and each stretch of the edge colour beside them, with `source` -1.
template <class Stretch>
void ForEachStretch(const processor::WindowLines& window, ptrdiff_t width, const Stretch& stretch) {
  ptrdiff_t covered = 0;
  for (const processor::ColumnRun& run : window.Runs()) {
    if (run.first > covered) stretch(covered, run.first - covered, -1);
    stretch(ptrdiff_t{run.first}, ptrdiff_t{run.count}, run.source);
    covered = ptrdiff_t{run.first} + run.count;
  }
  if (width > covered) stretch(covered, width - covered, -1);
}

/// Line `y` of the window from column `source` on, or the edge colour where `source` is -1.
template <class T, int kChannels>
const T* WindowLine(const processor::WindowLines& window, int64_t y, int source) {
  if (source < 0) return reinterpret_cast<const T*>(window.ColorLine());
  return reinterpret_cast<const T*>(window.Line(y)) + ptrdiff_t{source} * kChannels;
}

/// BinaryRectangleRow where the window's lines are read where they lie, in the input or a line of the edge colour,
/// with no bordered copy: each run of input columns, and each stretch of the edge colour beside them, is a column of
/// lines of its own. It takes the lines in the order of the copy's, which counts for NaN.
template <class T, int kChannels, class Op>
void BinaryRectangleLinesRow(const Row& row, const KernelRun& run, RowCarry& carry) {
  const int64_t centre = int64_t{row.y} - run.first_row + run.radius.y;
  const ptrdiff_t width = ptrdiff_t{row.width} + 2 * run.radius.x;
  T* columns = WindowColumns<T, Op>(row, run, carry, [&](const auto& visit) {
    ForEachStretch(*run.window, width, [&](ptrdiff_t first, ptrdiff_t count, int source) {
      visit(first * kChannels, count * kChannels,
            [&](int j) { return WindowLine<T, kChannels>(*run.window, centre + j, source); });
    });
  });
  RectangleFromColumns<T, kChannels, Op>(row, run, columns);
}

/// Binary mode of whole numbers over an element whose every column is a run of members centred on the centre line,
/// such as an ellipse: a stack of rectangles. Columns of one height share the extremes of that many lines, which are
/// worked out once for each line of the window's width, and each pixel then takes the extreme of one sample of each
/// column. Whole numbers give the same extreme in any order. Scratch row 0 holds the results and row h the extremes
/// of the 2h + 1 lines around the centre, for h from 1 to the longest reach; where the lines are read where they lie,
/// row h + 1 does, from h = 0.
template <class T, int kChannels, class Op>
void StackedRow(const Row& row, const KernelRun& run, RowCarry&) {
  static_assert(!std::is_floating_point_v<T>, "with NaN the order of the comparisons counts");
  using L = Lanes<T>;
  const ptrdiff_t pixel_bytes = kChannels * ptrdiff_t{sizeof(T)};
  const ptrdiff_t samples = (ptrdiff_t{row.width} + 2 * run.radius.x) * kChannels;
  int longest = 0;
  for (int k = 0; k <= 2 * run.radius.x; ++k) longest = std::max(longest, run.reaches[k]);

  const T* lines[kLongestReach + 1] = {};
  if (run.window) {
    // From the shortest height that a column has, taken from its lines (the centre line alone is copied), each
    // height beyond joins the extremes of the one before it to its two lines, in one sweep.
    const int64_t centre = int64_t{row.y} - run.first_row + run.radius.y;
    int shortest = longest;
    for (int k = 0; k <= 2 * run.radius.x; ++k) {
      if (run.reaches[k] >= 0) shortest = std::min(shortest, run.reaches[k]);
    }
    for (int h = shortest; h <= longest; ++h) {
      T* extremes = row.Scratch<T>(h + 1);
      ForEachStretch(*run.window, samples / kChannels, [&](ptrdiff_t first, ptrdiff_t count, int source) {
        const auto line = [&](int64_t y) { return WindowLine<T, kChannels>(*run.window, y, source); };
        T* out = extremes + first * kChannels;
        if (h == 0) {
          std::copy_n(line(centre), count * kChannels, out);
        } else if (h == 1 && shortest == 1) {
          // LineExtremes would sweep eight lines for these three.
          TripleExtremes<T, Op>(line(centre - 1), line(centre), line(centre + 1), count * kChannels, run.sse2, out);
        } else if (h == shortest) {
          const auto line_at = [&](int j) { return line(centre - h + j); };
          LineExtremes<T, Op>(line_at, count * kChannels, 2 * h + 1, run.sse2, out);
        } else {
          TripleExtremes<T, Op>(lines[h - 1] + first * kChannels, line(centre - h), line(centre + h), count * kChannels,
                                run.sse2, out);
        }
      });
      lines[h] = extremes;
    }
  } else {
    const T* left = At(row.In<T>(), -run.radius.x * pixel_bytes);
    lines[0] = left;
    for (int h = 1; h <= longest; ++h) {
      T* extremes = row.Scratch<T>(h);
      PairExtremes<T, Op>(lines[h - 1], At(left, -h * run.line_jump), samples, run.sse2, extremes);
      PairExtremes<T, Op>(extremes, At(left, h * run.line_jump), samples, run.sse2, extremes);
      lines[h] = extremes;
    }
  }

  const T* taps[2 * kLongestReach + 1];
  int count = 0;
  for (int k = 0; k <= 2 * run.radius.x; ++k) {
    if (run.reaches[k] >= 0) taps[count++] = lines[run.reaches[k]] + ptrdiff_t{k} * kChannels;
  }
  // With every channel taken and no mask the results are the output.
  const bool direct = !row.mask && (kChannels == 1 || (run.mode & 0xF) == 0xF);
  T* result = direct ? row.Out<T>() : row.Scratch<T>(0);
  const ptrdiff_t width = ptrdiff_t{row.width} * kChannels;
  ptrdiff_t i = 0;
  if (run.sse2) {
    for (; i + L::kCount <= width; i += L::kCount) {
      typename L::Vector extreme = L::Load(taps[0] + i);
      for (int t = 1; t < count; ++t) extreme = Op::template Pick<T>(extreme, L::Load(taps[t] + i));
      L::Store(result + i, extreme);
    }
  }
  for (; i < width; ++i) {
    T extreme = taps[0][i];
    for (int t = 1; t < count; ++t) extreme = Op::Pick(extreme, taps[t][i]);
    result[i] = extreme;
  }
  if (!direct) Compose<T, kChannels>(row, result, run.mode);
}

/// Grey-scale mode: every entry takes part with its value, in 64 bits, and the result saturates. The mask is only
/// looked at for 0, which keeps the source.
template <class T, int kChannels, class Op>
void GrayScaleRow(const Row& row, const KernelRun& run, RowCarry&) {
  const T* in = row.In<T>();
  T* out = row.Out<T>();
  for (int x = 0; x < row.width; ++x, in += kChannels, out += kChannels) {
    if (row.mask && row.mask.At<T>(x) == 0) {
      std::copy_n(in, kChannels, out);
      continue;
    }
    T result[kChannels];
    for (int c = 0; c < kChannels; ++c) {
      int64_t extreme = Op::template GrayStart<T>();
      for (int k = 0; k < run.count; ++k) {
        extreme = Op::Pick(extreme, Op::Gray(At(in, run.offsets[k])[c], run.entries[k]));
      }
      result[c] = Saturate<T>(extreme);
    }
    if constexpr (kChannels == 4) {
      SelectChannels(run.mode, in, result, out);
    } else {
      out[0] = result[0];
    }
  }
}

}  // namespace kojx::morphology
