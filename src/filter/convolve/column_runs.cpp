/*
 * Keeps the sums of the samples under a kernel's column runs for one output row of 8-bit RGBA at a
 * time, and turns such sums into bytes in Q15. Of moves the kept sums row by row through Step,
 * which hands the lines at both ends of the runs to AddDifferences, or has Start build them anew.
 * The current row is carried from call to call, so neighbouring rows are the cheap case.
 */
#include "filter/convolve/column_runs.h"

#include <algorithm>

#include "filter/convolve/column_runs_avx2.h"
#include "filter/convolve/column_runs_sse2.h"
#include "jx/base/globals.h"
#include "jx/base/rounding.h"
#include "jx/pixel/sse2.h"

namespace kojx::filter {
namespace {

/// A start afresh costs about as much as a step for each of the kernel's rows per run, and this many more.
constexpr int64_t kStepsPerStart = 4;

void AddDifferences(const uint8_t* const* added, const uint8_t* const* taken, int lines, ptrdiff_t count,
                    uint32_t* sums, bool avx2) {
  // The 16-bit lanes bound a chunk: 128 lines of differences reach at most 128 x 255 = 32,640,
  // while 129 could reach 32,895, beyond int16.
  for (int first = 0; first < lines; first += kMostRunLines) {
    const int chunk = std::min(kMostRunLines, lines - first);
    // Each stage goes on where the one before it stopped: of 216 samples with AVX2, this one takes
    // 192, the SSE2 blocks 16 and the scalar loop the last 8.
    ptrdiff_t i = avx2 ? AddDifferencesAvx2(added + first, taken + first, chunk, count, sums) : 0;
    i = AddDifferenceBlocks<RunDifferences>(added + first, taken + first, chunk, i, count, sums);
    for (; i < count; ++i) {
      uint32_t sum = sums[i];
      for (int line = first; line < first + chunk; ++line) sum += uint32_t(added[line][i]) - uint32_t(taken[line][i]);
      sums[i] = sum;
    }
  }
}

}  // namespace

ColumnRunSums::ColumnRunSums(const ConvolveJob& job, const std::vector<ColumnRun>& runs)
    : job_(job),
      runs_(runs),
      samples_(ptrdiff_t{job.Width()} * 4),
      sums_(Allocate<uint32_t>(samples_)),
      columns_(Allocate<uint32_t>(samples_ + 8 * ptrdiff_t{job.radius.x})),
      added_(runs.size()),
      taken_(runs.size()),
      avx2_(UseAvx2()) {
  // A run from row 2 to 5 is its column's sum through row 5 less that through row 1, so it has an
  // end at 5 and a start at 1. A run from row 0 has nothing to take off.
  for (const ColumnRun& run : runs) {
    ends_.push_back({run.bottom, run.column});
    if (run.top > 0) starts_.push_back({run.top - 1, run.column});
  }
  const auto by_row = [](const Event& a, const Event& b) { return a.row < b.row; };
  std::ranges::stable_sort(ends_, by_row);
  std::ranges::stable_sort(starts_, by_row);
}

bool ColumnRunSums::FitBesideTheCopy(const ConvolveJob& job) {
  const double across = double(job.Width()) + 2.0 * job.radius.x;
  const double copy = 4 * across * (double(job.Height()) + 2.0 * job.radius.y);
  const double band = 4 * sizeof(uint32_t) * (double(job.Width()) + across);
  const int bands = job.RunsInParallel() ? BandsAtOnce(job.settings, job.images.region) : 1;
  // For 100 x 2 pixels and radii of 50 and 1, the copy takes 4 x 200 x 4 = 3,200 bytes and one
  // band 16 x (100 + 200) = 4,800, so this does not hold.
  return bands * band <= copy;
}

const uint32_t* ColumnRunSums::Of(int index) {
  const int64_t steps = index_ ? std::abs(int64_t{index} - *index_) : 0;
  const int64_t rows = 2 * int64_t{job_.radius.y} + 1;
  // With 101 rows and 101 runs, up to 101 / 101 + 4 = 5 steps are walked and a jump of 6 starts
  // afresh; with one run, up to 105 are walked. The max keeps an empty kernel from dividing by
  // zero.
  if (!index_ || steps > rows / int64_t(std::max<size_t>(runs_.size(), 1)) + kStepsPerStart) {
    Start(index);
  } else {
    for (; *index_ < index; ++*index_) Step(*index_, /*down=*/true);
    for (; *index_ > index; --*index_) Step(*index_, /*down=*/false);
  }
  index_ = index;
  return sums_.data();
}

void ColumnRunSums::Start(int index) {
  std::fill_n(sums_.data(), samples_, 0u);
  if (runs_.empty()) return;
  const ptrdiff_t across = samples_ + 8 * ptrdiff_t{job_.radius.x};
  std::fill_n(columns_.data(), across, 0u);
  // Rows above the first run's first add to both ends of every run.
  int first = runs_[0].top;
  for (const ColumnRun& run : runs_) first = std::min(first, run.top);
  size_t end = 0;
  // Starts above the first summed row are passed over: their runs begin at that row, so there is
  // nothing to take off.
  size_t start = std::ranges::lower_bound(starts_, first, {}, &Event::row) - starts_.begin();
  uint32_t* const sums = sums_.data();
  for (int row = first; end < ends_.size(); ++row) {
    const uint8_t* samples = BorderedRow<uint8_t>(job_, index + row) - 4 * ptrdiff_t{job_.radius.x};
    uint32_t* columns = columns_.data();
    for (ptrdiff_t i = 0; i < across; ++i) columns[i] += samples[i];
    for (; end < ends_.size() && ends_[end].row == row; ++end) {
      // Kernel column k over output pixel x is pixel x + k of the copy's row, so one offset lines
      // up the whole row.
      const uint32_t* shifted = columns + 4 * ptrdiff_t{ends_[end].column};
      for (ptrdiff_t i = 0; i < samples_; ++i) sums[i] += shifted[i];
    }
    for (; start < starts_.size() && starts_[start].row == row; ++start) {
      const uint32_t* shifted = columns + 4 * ptrdiff_t{starts_[start].column};
      for (ptrdiff_t i = 0; i < samples_; ++i) sums[i] -= shifted[i];
    }
  }
}

void ColumnRunSums::Step(int index, bool down) {
  const ptrdiff_t radius = job_.radius.x;
  for (size_t r = 0; r < runs_.size(); ++r) {
    const ColumnRun& run = runs_[r];
    const ptrdiff_t across = 4 * (run.column - radius);
    // Down, the row below the run comes in and its first row goes; up, the reverse.
    const int in = down ? index + 1 + run.bottom : index - 1 + run.top;
    // From index 10, a run of rows 1 to 3 covers 11 to 13: down, 14 comes in and 11 goes; up, 10
    // comes in and 13 goes.
    const int out = down ? index + run.top : index + run.bottom;
    added_[r] = BorderedRow<uint8_t>(job_, in) + across;
    taken_[r] = BorderedRow<uint8_t>(job_, out) + across;
  }
  AddDifferences(added_.data(), taken_.data(), int(runs_.size()), samples_, sums_.data(), avx2_);
}

// On one thread on 1920 x 1080, with AVX2 and without, a row of 101 weights took 0.016 s from its runs against
// 0.011 s from its taps (0.028 s against 0.020 s without AVX2), the disc of radius 1 0.0022 s against 0.0014 s, of
// radius 2 0.0025 s against 0.0020 s, of radius 2.5 0.0024 s against 0.0028 s, and a column of 101 0.0019 s
// against 0.012 s.
bool RunsCostLessThanTaps(const ColumnRuns<int16_t>& runs) {
  // 21 taps in 5 runs pass, as 21 > 20 / 3 + 12 = 18.7, and 13 taps in 5 runs do not.
  constexpr double kTapsPerRunStep = 4.0 / 3;
  constexpr double kTapsToFinish = 12;
  const int64_t taps = runs.others + int64_t{runs.center != 0};
  return double(taps) > kTapsPerRunStep * double(runs.runs.size()) + kTapsToFinish;
}

// Nine weights of 3,641 over samples of 90 have S = 810: 3,641 x (810 - 90) + 3,641 x 90 + 16,384
// = 2,965,594, which shifts down to 90.
void FinishQ15Sums(const uint32_t* sums, const uint8_t* centers, int16_t weight, int16_t center_weight, ptrdiff_t count,
                   uint8_t* out) {
  const Q15RunWeights weights(weight, center_weight);
  ptrdiff_t i = UseAvx2() ? FinishQ15SumsAvx2(sums, centers, weights, count, out) : 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i bytes = sse2::Load(centers + i);
    const __m128i low = sse2::WidenLow<uint8_t>(bytes);
    const __m128i high = sse2::WidenHigh<uint8_t>(bytes);
    const __m128i first = _mm_packs_epi32(weights.Finish(sums + i, sse2::WidenLow<uint16_t>(low)),
                                          weights.Finish(sums + i + 4, sse2::WidenHigh<uint16_t>(low)));
    const __m128i second = _mm_packs_epi32(weights.Finish(sums + i + 8, sse2::WidenLow<uint16_t>(high)),
                                           weights.Finish(sums + i + 12, sse2::WidenHigh<uint16_t>(high)));
    sse2::Store(out + i, _mm_packus_epi16(first, second));
  }
  for (; i < count; i += 8) {
    const __m128i low = sse2::LoadBytesAsWords(centers + i);
    sse2::StoreWordsAsBytes(out + i, _mm_packs_epi32(weights.Finish(sums + i, sse2::WidenLow<uint16_t>(low)),
                                                     weights.Finish(sums + i + 4, sse2::WidenHigh<uint16_t>(low))));
  }
}

}  // namespace kojx::filter
