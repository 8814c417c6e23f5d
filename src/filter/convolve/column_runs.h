// Kernels whose taps all share one weight but the centre's, and lie in one run down each column: a box, a disc. Each
// sample is then that weight times the sum of the samples under the runs but the centre, and the centre's weight times
// the centre, and the sums of one row follow from those of the row before it by the samples at the two ends of each
// run. So a row costs the kernel's columns, not its taps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "filter/convolve/routines.h"

namespace kojx::filter {

/// The taps of one column of a kernel, from kernel row `top` to `bottom`, both counted from the kernel's first row.
struct ColumnRun {
  int column;  ///< Counted from the kernel's first.
  int top;
  int bottom;
};

template <class Weight>
struct ColumnRuns {
  std::vector<ColumnRun> runs;  ///< Of the columns that hold a tap, left to right.
  Weight weight{};              ///< Of every tap but the centre; 0 where there is none.
  Weight center{};              ///< Which may be 0.
  int64_t others = 0;           ///< The taps but the centre.
};

/// The runs of a kernel whose weights, as `convert` makes them, are the same for each tap (a weight that is not 0, as
/// ListTaps lists them) but the centre, and whose taps in each column lie in one run. The centre counts as a tap of its
/// column, whatever its weight. Nothing for any other kernel.
template <class Convert>
auto FindColumnRuns(const float* kernel, koJXVector2l radius, Convert convert)
    -> std::optional<ColumnRuns<decltype(convert(0.0f))>> {
  const ptrdiff_t width = 2 * ptrdiff_t{radius.x} + 1;
  const ptrdiff_t height = 2 * ptrdiff_t{radius.y} + 1;
  ColumnRuns<decltype(convert(0.0f))> found;
  found.center = kernel[ptrdiff_t{radius.y} * width + radius.x] != 0
                     ? convert(kernel[ptrdiff_t{radius.y} * width + radius.x])
                     : decltype(convert(0.0f)){};
  bool has_weight = false;
  for (ptrdiff_t column = 0; column < width; ++column) {
    ptrdiff_t top = -1;
    ptrdiff_t bottom = -1;
    for (ptrdiff_t row = 0; row < height; ++row) {
      const float weight = kernel[row * width + column];
      const bool is_center = column == radius.x && row == radius.y;
      if (weight == 0 && !is_center) continue;
      if (bottom >= 0 && bottom != row - 1) return std::nullopt;
      if (top < 0) top = row;
      bottom = row;
      if (is_center) continue;
      const auto converted = convert(weight);
      if (has_weight && !(converted == found.weight)) return std::nullopt;
      found.weight = converted;
      has_weight = true;
      ++found.others;
    }
    if (top >= 0) found.runs.push_back({int(column), int(top), int(bottom)});
  }
  return found;
}

/// The sums of the samples of 8-bit RGBA under a kernel's column runs, centre included, for the rows of one band of a
/// run over the bordered copy: each row's from the row's before it, up or down, by the two ends of each run, or afresh
/// where the band starts or jumps. They wrap at 32 bits. It holds a row of sums and a row of the bordered copy's.
class ColumnRunSums {
 public:
  ColumnRunSums(const ConvolveJob& job, const std::vector<ColumnRun>& runs);

  /// Whether those of every band of the job that may run at once take no more memory than its bordered copy. They do
  /// but where the copy holds a few rows: a kernel of a few rows far wider than it is tall, on a frame of a few rows.
  static bool FitBesideTheCopy(const ConvolveJob& job);

  /// Those of output row `index`, counted as IndexOf counts, one for each sample of the row.
  const uint32_t* Of(int index);

 private:
  /// From the rows under `index`: a sum down the kernel's rows of each column of the copy, which each run adds where it
  /// ends and takes off a row before it starts.
  void Start(int index);
  /// From those of `index` to those of the row after it, or before it where `down` does not hold.
  void Step(int index, bool down);

  const ConvolveJob& job_;
  const std::vector<ColumnRun>& runs_;
  ptrdiff_t samples_;  ///< Of an output row.
  struct Event {
    int row;  ///< Of the kernel.
    int column;
  };
  std::vector<Event> ends_;    ///< Each run's last row, by row.
  std::vector<Event> starts_;  ///< The row before each run's first, where it has one, by row.
  AlignedBuffer<uint32_t> sums_;
  AlignedBuffer<uint32_t> columns_;  ///< The sums down the kernel's rows, across the copy's width.
  std::vector<const uint8_t*> added_;
  std::vector<const uint8_t*> taken_;
  std::optional<int> index_;
  bool avx2_;
};

/// Whether the sums of `runs` in Q15 cost less than those of each of their taps, as Q15Taps makes them: a step of the
/// sums costs about 4/3 of a tap for each run, and FinishQ15Sums about 12 taps.
bool RunsCostLessThanTaps(const ColumnRuns<int16_t>& runs);

/// q (S - c) + qc c + 2^14, as a wrapping sum of 32 bits, shifted by 15 and saturated to 16 bits and then to a byte,
/// for `count` samples (a multiple of 8), S being `sums` and c `centers`: what Q15Taps gives for a kernel of weight q
/// but at its centre, qc.
void FinishQ15Sums(const uint32_t* sums, const uint8_t* centers, int16_t weight, int16_t center_weight, ptrdiff_t count,
                   uint8_t* out);

}  // namespace kojx::filter
