#include "filter/convolve/routines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "filter/blur/source_rows.h"
#include "filter/convolve/column_runs.h"
#include "filter/convolve/exact_rounding.h"
#include "filter/convolve/taps.h"
#include "filter/convolve/taps_avx2.h"
#include "filter/convolve/taps_sse2.h"
#include "filter/row_writer.h"
#include "jx/base/globals.h"
#include "jx/processor/channels.h"

namespace kojx::filter {
namespace {

// ---- Where the taps lie

template <class T, int kChannels>
TapGrid WholeKernel(const ConvolveJob& job) {
  return {job.kernel, job.radius, kChannels, job.images.in->m_LineJump / ptrdiff_t{sizeof(T)}};
}

TapGrid HorizontalFactor(const ConvolveJob& job, int channels) {
  return {job.horizontal, {job.radius.x, 0}, channels, 0};
}

TapGrid VerticalFactor(const ConvolveJob& job, ptrdiff_t pitch) { return {job.vertical, {0, job.radius.y}, 0, pitch}; }

// ---- Float sums

float AsIs(float value) { return value; }

template <class T>
struct FloatSumToSample {
  float offset;

  T operator()(float sum) const {
    if constexpr (std::is_same_v<T, uint8_t>) {
      return TruncSaturate<T>(sum + (offset + 0.5f));
    } else if constexpr (std::is_same_v<T, uint16_t>) {
      return TruncSaturate<T>(sum + 0.5f + offset);
    } else if constexpr (std::is_same_v<T, int16_t>) {
      const float value = sum + s_fS2_14Unity * offset;
      return value > INT16_MIN ? RoundToSample<T>(value) : T{INT16_MIN};
    } else {
      return sum + offset;
    }
  }
};

// ---- 16.16 sums. They are signed, but held unsigned so that outlandish weights wrap.

constexpr float kFixedOne = 65536;

uint32_t TruncatedWeight(float weight) { return Wrap<uint32_t>(TruncSaturate<int32_t>(weight * kFixedOne)); }
uint32_t RoundedWeight(float weight) { return Wrap<uint32_t>(RoundSaturate<int32_t>(weight * kFixedOne)); }
int32_t RoundFixedSum(uint32_t sum) { return Wrap<int32_t>(sum + 0x8000) >> 16; }

auto FixedSumToByte(float offset) {
  return [bias = TruncatedWeight(offset)](uint32_t sum) { return Saturate<uint8_t>(RoundFixedSum(sum + bias)); };
}

// ---- Passes

template <class T>
T MixScalar(T source, T result, T mask) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    return LerpTable(source, result, mask);
  } else {
    return mask > 0 ? MixLinear(source, result, mask) : source;
  }
}

/// Writes the output, in parallel where no interrupt could see the order of the rows. `new_compute()` makes, for each
/// band of rows, a `compute(row, result)` that gives the samples of one row.
template <class T, int kChannels, class NewCompute>
RunStatus WriteRows(const ConvolveJob& job, NewCompute new_compute) {
  const size_t samples = size_t(job.Width()) * kChannels;
  return job.ForEachRowInAnyOrder([&] {
    return [&, compute = new_compute(), result = Allocate<T>(samples)](const Row& row) mutable {
      if (T* out = PlainOutput<kChannels, T>(row, job.settings.mode)) return compute(row, std::span(out, samples));
      compute(row, result.span());
      MaskAndStoreRow<kChannels, MixScalar<T>>(row, result.data(), job.settings.mode);
    };
  });
}

/// The last pixel of an odd width, summed over the whole kernel as OnePassFloat sums it, for several rows at once: a
/// kernel far taller than the frame is summed in one long chain of additions for each, which left alone waits on each.
/// Rows that follow each other in their walk are summed from runs of each line's samples as floats, one run for each
/// column that the window holds, however often the edges repeat it, and the sums of their centres lie side by side in
/// the lanes of a vector, with one weight for all of them.
class LonePixels {
 public:
  using Reached = ReachedPixels<uint8_t, 4, ConvolveJob>;

  /// From the bordered copy, or without one from what `reached` holds, of whose job `job` is. With `takes_memory`, the
  /// memory that summing the rows of the job's walk takes is had here, before any row is written.
  LonePixels(const ConvolveJob& job, ptrdiff_t first_sample, const Reached* reached = nullptr,
             bool takes_memory = false)
      : job_(job),
        kernel_(WholeKernel<uint8_t, 4>(job)),
        first_sample_(first_sample),
        reached_(reached),
        avx2_(UseAvx2()) {
    if (takes_memory) static_cast<void>(Phases(HasAny(job.settings.mode, koJXModeSkipAllLines) ? 2 : 1));
  }

  /// So many rows go at once.
  static constexpr int kMostCentres = SideBySideRuns::kCenters;

  /// That of `row`, summed with those of the rows that come after it in its walk, as far as the region goes, on the
  /// first row that it lacks.
  const uint8_t* Of(const Row& row) {
    const int index = job_.IndexOf(row);
    if (next_ >= count_ || index != first_ + next_ * step_) {
      const int64_t ahead = row.y_step > 0 ? job_.Height() - index : index + 1;
      const int64_t stride = std::abs(row.y_step);
      first_ = index;
      next_ = 0;
      Sum(row, int(std::clamp<int64_t>((ahead + stride - 1) / stride, 1, kMostCentres)), pixels_.data());
    }
    return pixels_[size_t(next_++)].data();
  }

  /// Those of `count` rows of a walk, from `row` on, `row.y_step` lines apart, into `out`.
  void Sum(const Row& row, int count, std::array<uint8_t, 4>* out) {
    const ptrdiff_t stride = std::abs(row.y_step);
    step_ = row.y_step;
    count_ = count;

    const ptrdiff_t rows = 2 * ptrdiff_t{job_.radius.y} + 1;
    const auto [blocks, block_size] = Phases(stride);
    const ptrdiff_t phase_size = blocks * block_size;
    // Lines count along the walk from the first centre's first kernel row, a radius short of that centre; the runs of
    // a phase hold every stride-th line from the phase's own, and the lines that no centre meets are 0.
    const ptrdiff_t met = rows + stride * (count_ - 1);
    for (ptrdiff_t phase = 0; phase < stride; ++phase) {
      for (ptrdiff_t block = 0; block < blocks; ++block) {
        for (size_t d = 0; d < columns_.size(); ++d) {
          float* runs = runs_.data() + phase * phase_size + block * block_size + ptrdiff_t(4 * d) * Runs::kSpan;
          for (ptrdiff_t i = 0; i < Runs::kSpan; ++i) {
            const ptrdiff_t line = stride * (block * Runs::kBlock + i) + phase;
            if (line >= met) {
              for (int ch = 0; ch < 4; ++ch) runs[ch * Runs::kSpan + i] = 0;
              continue;
            }
            const ptrdiff_t lines_up = step_ > 0 ? line - job_.radius.y : job_.radius.y - line;
            const uint8_t* pixel = PixelAt(row, columns_[d], lines_up);
            for (int ch = 0; ch < 4; ++ch) runs[ch * Runs::kSpan + i] = float(pixel[ch]);
          }
        }
      }
    }
    const Runs runs{runs_.data(), column_starts_.data(), block_size, phase_size, stride, step_ < 0, rows};
    std::array<float, 4 * kMostCentres> sums;
    if (avx2_) {
      SumSideBySideAvx2(kernel_, runs, sums.data());
    } else {
      SumSideBySide(kernel_, runs, count_, sums.data());
    }
    const FloatSumToSample<uint8_t> finish{job_.offset};
    for (int c = 0; c < count_; ++c) {
      for (int ch = 0; ch < 4; ++ch) out[c][size_t(ch)] = finish(sums[size_t(ch * kMostCentres + c)]);
    }
  }

 private:
  using Runs = SideBySideRuns;

  struct PhaseLayout {
    ptrdiff_t blocks;
    ptrdiff_t block_size;
  };

  /// The blocks of the runs of each of `stride` phases, for which it finds the columns and takes the memory.
  PhaseLayout Phases(ptrdiff_t stride) {
    if (column_starts_.empty()) FindColumns();
    const ptrdiff_t rows = 2 * ptrdiff_t{job_.radius.y} + 1;
    const PhaseLayout layout{CeilDiv<ptrdiff_t>((rows - 1) / stride + kMostCentres, Runs::kBlock),
                             ptrdiff_t(columns_.size()) * 4 * Runs::kSpan};
    const ptrdiff_t phase_size = layout.blocks * layout.block_size;
    if (runs_.size() != size_t(stride * phase_size)) runs_ = Allocate<float>(stride, phase_size);
    return layout;
  }

  /// The pixel at column `x` of the window of `row`'s lone pixel, `lines_up` lines above it.
  const uint8_t* PixelAt(const Row& row, int x, ptrdiff_t lines_up) const {
    if (!reached_) return row.in + first_sample_ + 4 * ptrdiff_t{x - job_.radius.x} + lines_up * kernel_.row_step;
    const int y = int(job_.IndexOf(row) + job_.radius.y + lines_up);
    return reached_->Rows().rows[y] + 4 * ptrdiff_t{reached_->CopiedColumnAt(job_.Width() - 1 + x)};
  }

  /// Which columns of the window hold the same pixels, as the edges repeat them: each distinct one gets the first of
  /// its columns in the window.
  void FindColumns() {
    const int width = job_.input.m_Width;
    const ptrdiff_t window = 2 * ptrdiff_t{job_.radius.x} + 1;
    // The input's column, or the edge colour's after them all, at the window's first column.
    const int64_t corner = int64_t{job_.input_origin.x} + job_.Width() - 1 - job_.radius.x;
    std::vector<int> distinct_of(size_t(width) + 1, -1);
    column_starts_.resize(size_t(window));
    for (ptrdiff_t x = 0; x < window; ++x) {
      const int folded = FoldIndex(job_.edge_mode, corner + x, width);
      int& distinct = distinct_of[folded == kBeyondEdge ? size_t(width) : size_t(folded)];
      if (distinct < 0) {
        distinct = int(columns_.size());
        columns_.push_back(int(x));
      }
      column_starts_[size_t(x)] = 4 * Runs::kSpan * distinct;
    }
  }

  const ConvolveJob& job_;
  TapGrid kernel_;
  ptrdiff_t first_sample_;
  const Reached* reached_;
  bool avx2_;
  std::vector<int> columns_;              ///< The window's first column of each distinct one.
  std::vector<ptrdiff_t> column_starts_;  ///< Where the runs of the distinct column at each of the window start.
  AlignedBuffer<float> runs_;
  std::array<std::array<uint8_t, 4>, kMostCentres> pixels_{};
  int first_ = 0;
  int step_ = 1;
  int count_ = 0;
  int next_ = 0;
};

/// Past this many weights, a group of lone pixels costs more than a pass in parallel of its own.
constexpr double kMostWeightsForBands = 0x1p16;

/// The lone pixels of every row that the job's walk visits, by their index in the region, for a run whose rows go in
/// parallel. The rows go together as they follow each other in the walk, in groups that go in parallel, whatever bands
/// those rows would go in: a band of a few rows would sum as many as a group holds.
std::vector<std::array<uint8_t, 4>> SumLonePixels(const ConvolveJob& job, ptrdiff_t first_sample,
                                                  const LonePixels::Reached* reached) {
  std::vector<Row> rows;
  static_cast<void>(WalkRows(job.settings, job.images, {}, [&](const Row& row) { rows.push_back(row); }));
  struct Group {
    size_t first;
    int count;
  };
  std::vector<Group> groups;
  for (size_t i = 0; i < rows.size(); ++i) {
    Group* last = groups.empty() ? nullptr : &groups.back();
    const bool follows = last && last->count < LonePixels::kMostCentres && rows[i].y_step == rows[last->first].y_step &&
                         rows[i].y == rows[last->first].y + last->count * rows[i].y_step;
    if (follows) {
      ++last->count;
    } else {
      groups.push_back({i, 1});
    }
  }
  std::vector<std::array<uint8_t, 4>> pixels(size_t(job.Height()));
  std::vector<std::array<uint8_t, 4>> sums(groups.size() * LonePixels::kMostCentres);
  const auto new_lone = [&] { return LonePixels(job, first_sample, reached, /*takes_memory=*/true); };
  job.ForEachPart(groups.size(), new_lone, [&](LonePixels& lone, size_t first, size_t end) {
    for (size_t g = first; g < end; ++g)
      lone.Sum(rows[groups[g].first], groups[g].count, &sums[g * LonePixels::kMostCentres]);
    return true;
  });
  for (size_t g = 0; g < groups.size(); ++g) {
    for (int c = 0; c < groups[g].count; ++c) {
      pixels[size_t(job.IndexOf(rows[groups[g].first + size_t(c)]))] = sums[g * LonePixels::kMostCentres + size_t(c)];
    }
  }
  return pixels;
}

/// The same for the SSE2 routines, where `compute` gives the whole pairs of pixels. The last pixel of an odd width is
/// that of OnePassFloat.
template <class NewCompute>
RunStatus WritePixelPairs(const ConvolveJob& job, NewCompute new_compute,
                          const LonePixels::Reached* reached = nullptr) {
  const int paired = job.Width() / 2 * 2;
  const ptrdiff_t paired_samples = ptrdiff_t{paired} * 4;
  const bool has_lone_pixel = paired < job.Width();

  // Where a group costs little next to another pass in parallel, each band sums those of its own rows.
  const double kernel_weights = (2.0 * job.radius.x + 1) * (2.0 * job.radius.y + 1);
  const bool sums_first = has_lone_pixel && job.RunsInParallel() && kernel_weights > kMostWeightsForBands;
  const std::vector<std::array<uint8_t, 4>> summed =
      sums_first ? SumLonePixels(job, paired_samples, reached) : std::vector<std::array<uint8_t, 4>>();
  return job.ForEachRowInAnyOrder([&] {
    return [&, compute = new_compute(), scratch = Allocate<uint8_t>(job.Width(), 4),
            lone = LonePixels(job, paired_samples, reached, has_lone_pixel && !sums_first)](const Row& row) mutable {
      const uint8_t* lone_pixel = nullptr;
      if (has_lone_pixel) lone_pixel = sums_first ? summed[size_t(job.IndexOf(row))].data() : lone.Of(row);
      uint8_t* const out = PlainOutput<4, uint8_t>(row, job.settings.mode);
      uint8_t* const result = out ? out : scratch.data();
      compute(row, std::span(result, paired_samples));
      MaskPixels<4, LerpMinMax>(row, 0, paired, result);
      if (has_lone_pixel) {
        std::copy_n(lone_pixel, 4, result + paired_samples);
        MaskPixels<4, LerpTable>(row, paired, row.width, result);
      }
      if (!out) StoreRow<4>(row, result, job.settings.mode);
    };
  });
}

/// The horizontal sums of every row of the bordered copy, formed before any output row, for a serial run.
template <class Sum>
class RowSums {
 public:
  RowSums(const ConvolveJob& job, ptrdiff_t samples_per_row)
      : job_(job), rows_(job.Height() + 2 * job.radius.y), sums_(samples_per_row, rows_) {}

  /// Calls `sum_row(centers, count, sums)` for each row. False if the run was interrupted.
  template <class T, class SumRow>
  bool Compute(SumRow sum_row) {
    for (int i = 0; i < rows_; ++i) {
      sum_row(BorderedRow<T>(job_, i), sums_.Pitch(), sums_[i]);
      if (job_.IsInterrupted()) return false;
    }
    return true;
  }

  /// The same, with the rows in parts that go in parallel where the rows of the output would, each part with the
  /// `sum_row` that `new_summer()` makes.
  template <class T, class NewSummer>
  bool ComputeInParts(NewSummer new_summer) {
    return job_.ForEachPart(size_t(rows_), new_summer, [&](auto& sum_row, size_t first, size_t end) {
      for (size_t i = first; i < end; ++i) {
        sum_row(BorderedRow<T>(job_, int(i)), sums_.Pitch(), sums_[int64_t(i)]);
        if (job_.IsInterrupted()) return false;
      }
      return true;
    });
  }

  const Sum* CentersOf(const Row& row) { return sums_[job_.IndexOf(row) + job_.radius.y]; }

 private:
  const ConvolveJob& job_;
  int rows_;
  Plane<Sum> sums_;
};

/// The same sums for one band of a parallel run, formed as its rows ask for them: the 2r + 1 rows under an output row,
/// each held twice in a ring, so that those under any row lie one after the other with the pitch of RowSums.
template <class Sum>
class RollingSums {
 public:
  RollingSums(const ConvolveJob& job, ptrdiff_t samples_per_row)
      : job_(job), window_(2 * job.radius.y + 1), sums_(samples_per_row, 2 * ptrdiff_t{window_}) {}

  /// Rows come in rising order within a band; a band that this one passes to another may start anywhere, and keeps
  /// the sums that it holds of the rows it reads. `sum_row` is as for RowSums::Compute.
  template <class T, class SumRow>
  const Sum* CentersOf(const Row& row, SumRow& sum_row) {
    const int first = job_.IndexOf(row);
    if (first < next_ - window_) next_ = first;
    for (next_ = std::max(next_, first); next_ < first + window_; ++next_) {
      Sum* sums = sums_[next_ % window_];
      sum_row(BorderedRow<T>(job_, next_), sums_.Pitch(), sums);
      std::copy_n(sums, sums_.Pitch(), sums_[next_ % window_ + window_]);
    }
    return sums_[first % window_ + job_.radius.y];
  }

 private:
  const ConvolveJob& job_;
  int window_;
  int next_ = 0;
  Plane<Sum> sums_;
};

/// Both passes: `new_summer()` makes a `sum_row(centers, count, sums)` for the horizontal pass, and `sum_along(sums,
/// result)` is the vertical one. Serially, the horizontal pass sums every row first, as ever; in parallel, each band
/// sums the rows it reads as it goes, unless the window is taller than the region, and then the rows are summed first,
/// in parallel.
template <class Sum, class T, class NewSummer, class Write, class SumAlong>
RunStatus SumBothWays(const ConvolveJob& job, ptrdiff_t samples_per_row, NewSummer new_summer, Write write,
                      SumAlong sum_along) {
  // Where the window is taller than the region, each band would sum nearly every row of the copy again, and a radius
  // far past the frame made that the square of the radius for each band: every row is summed once, first.
  if (job.RunsInParallel() && 2 * int64_t{job.radius.y} + 1 <= job.Height()) {
    return write([&] {
      return [&, sums = RollingSums<Sum>(job, samples_per_row), sum_row = new_summer()](
                 const Row& row, auto result) mutable { sum_along(sums.template CentersOf<T>(row, sum_row), result); };
    });
  }
  RowSums<Sum> row_sums(job, samples_per_row);
  const bool summed = job.RunsInParallel() ? row_sums.template ComputeInParts<T>(new_summer)
                                           : row_sums.template Compute<T>(new_summer());
  if (!summed) return {};
  return write([&] { return [&](const Row& row, auto result) { sum_along(row_sums.CentersOf(row), result); }; });
}

/// The rows of the bordered copy that hold the same samples along its whole width, as the edges repeat the input's
/// rows beyond it, told by their bytes: each row gets the index of a distinct one, and the first row that holds it
/// stands for it.
class DistinctRows {
 public:
  template <class T, int kChannels>
  static DistinctRows Of(const ConvolveJob& job) {
    DistinctRows distinct;
    const int rows = job.Height() + 2 * job.radius.y;
    const size_t bytes = (size_t(job.Width()) + 2 * size_t(job.radius.x)) * kChannels * sizeof(T);
    const auto start = [&](int row) {
      return reinterpret_cast<const char*>(BorderedRow<T>(job, row) - ptrdiff_t{job.radius.x} * kChannels);
    };
    std::unordered_multimap<size_t, int> by_hash;
    distinct.of_row_.resize(size_t(rows));
    for (int row = 0; row < rows; ++row) {
      const char* samples = start(row);
      const size_t hash = std::hash<std::string_view>()({samples, bytes});
      int found = -1;
      for (auto [at, end] = by_hash.equal_range(hash); at != end && found < 0; ++at) {
        if (std::memcmp(start(distinct.first_rows_[size_t(at->second)]), samples, bytes) == 0) found = at->second;
      }
      if (found < 0) {
        found = int(distinct.first_rows_.size());
        distinct.first_rows_.push_back(row);
        by_hash.emplace(hash, found);
      }
      distinct.of_row_[size_t(row)] = found;
    }
    return distinct;
  }

  int Count() const { return int(first_rows_.size()); }
  /// Of bordered row `row`, which counts as BorderedRow counts.
  int Of(int row) const { return of_row_[size_t(row)]; }
  int FirstRow(int distinct) const { return first_rows_[size_t(distinct)]; }

 private:
  std::vector<int> of_row_;
  std::vector<int> first_rows_;
};

/// The bordered copy's distinct rows as floats, each once, for one pass of float sums of a kernel far taller than the
/// frame: its taps read the same few rows again and again, from all over the copy, which left the sums waiting on the
/// memory; from these lines in the cache they add the same products in the same order. Empty where the rows are not
/// few enough for that.
template <class T, int kChannels>
class FloatLines {
 public:
  /// Telling the distinct rows reads the whole copy, more than the sums do where few of the kernel's rows hold taps:
  /// `tapped_rows` of them do.
  FloatLines(const ConvolveJob& job, ptrdiff_t tapped_rows) : job_(job) {
    if (!ReadsRowsAgainAndAgain(tapped_rows, job.input.m_Height)) return;
    // Without the memory, the taps read the bordered copy as they always did.
    try {
      distinct_ = DistinctRows::Of<T, kChannels>(job);
      if (!ReadsRowsAgainAndAgain(tapped_rows, distinct_.Count() - 1)) return;
      const ptrdiff_t samples = (ptrdiff_t{job.Width()} + 2 * ptrdiff_t{job.radius.x}) * kChannels;
      lines_.emplace(samples + TapRunSummer::kCenters, distinct_.Count());
      for (int d = 0; d < distinct_.Count(); ++d) {
        const T* row = BorderedRow<T>(job, distinct_.FirstRow(d)) - ptrdiff_t{job.radius.x} * kChannels;
        float* line = (*lines_)[d];
        for (ptrdiff_t i = 0; i < samples; ++i) line[i] = float(row[i]);
        std::fill_n(line + samples, TapRunSummer::kCenters, 0.0f);
      }
    } catch (const std::bad_alloc&) {
      lines_.reset();
    }
  }

  bool IsEmpty() const { return !lines_; }

  /// Where each kernel row of `row`'s centres starts, under the first, into `kernel_rows`.
  void KernelRowsOf(const Row& row, const float** kernel_rows) {
    const int first = job_.IndexOf(row);
    const ptrdiff_t margin = ptrdiff_t{job_.radius.x} * kChannels;
    for (int k = 0; k <= 2 * job_.radius.y; ++k) kernel_rows[k] = (*lines_)[distinct_.Of(first + k)] + margin;
  }

 private:
  const ConvolveJob& job_;
  DistinctRows distinct_;
  std::optional<Plane<float>> lines_;
};

/// The one pass of float sums of a kernel of one row over what it reaches of the input: each band spreads out a row
/// of the copy along the row's line, which then holds the samples of the bordered copy's row, and sums it as it would.
template <class T, int kChannels, class ToWeight, class ToSample>
RunStatus OneRowOverWhatItReaches(const ConvolveJob& given, ToWeight to_weight, ToSample to_sample) {
  const ReachedPixels<T, kChannels, ConvolveJob> reached(given, 1);
  const ConvolveJob& job = reached.Job();
  const auto taps = ListTapRuns(WholeKernel<T, kChannels>(job), to_weight);
  const ptrdiff_t margin = ptrdiff_t{job.radius.x} * kChannels;
  return WriteRows<T, kChannels>(job, [&] {
    return [&, summer = TapRunSummer(taps), line = reached.template NewLine<T>()](const Row& row,
                                                                                  std::span<T> result) mutable {
      const T* samples = reached.Spread(reached.CopiedRow(reached.CopiedRowAt(job.IndexOf(row))), line.data());
      summer.Sum(samples + margin, std::ssize(result), result.data(), to_sample);
    };
  });
}

/// The same for a kernel of one column, whose taps read a column of rows of what it reaches: each row of the copy is
/// made floats once, and the taps of an output row read those of the widened region's rows under them, as the bordered
/// copy's distinct rows made floats were read. The copy holds each row of the input once, whatever the radius, and the
/// rows under every output row lie one after the other in one list of them, so that no band lists its own. The weights
/// of the float sums are the kernel's own.
template <class T, int kChannels, class ToSample>
RunStatus OneColumnOverWhatItReaches(const ConvolveJob& given, ToSample to_sample) {
  // The copy's lines are its region's own columns, which it never folds.
  const ReachedPixels<T, kChannels, ConvolveJob> reached(given, 1, /*folds=*/true);
  const ConvolveJob& job = reached.Job();
  const ptrdiff_t samples = ptrdiff_t{job.Width()} * kChannels;
  Plane<float> lines(samples + ColumnTapSummer::kCenters, reached.CopiedRows());
  for (int i = 0; i < reached.CopiedRows(); ++i) {
    const T* row = reached.CopiedRow(i);
    float* line = lines[i];
    for (ptrdiff_t s = 0; s < samples; ++s) line[s] = float(row[s]);
    std::fill_n(line + samples, ColumnTapSummer::kCenters, 0.0f);
  }
  const int64_t widened_rows = job.Height() + 2 * int64_t{job.radius.y};
  auto rows = Allocate<const float*>(widened_rows);
  for (int64_t y = 0; y < widened_rows; ++y) rows[y] = lines[reached.CopiedRowAt(y)];
  const ptrdiff_t kernel_rows = 2 * ptrdiff_t{job.radius.y} + 1;
  return WriteRows<T, kChannels>(job, [&] {
    return [&, summer = ColumnTapSummer(job.kernel, kernel_rows)](const Row& row, std::span<T> result) mutable {
      summer.SumMadeFloats(rows.data() + job.IndexOf(row), std::ssize(result), result.data(), to_sample);
    };
  });
}

template <class T, int kChannels, class ToWeight, class ToSample>
RunStatus OnePass(const ConvolveJob& job, ToWeight to_weight, ToSample to_sample) {
  if constexpr (std::is_same_v<decltype(to_weight(0.0f)), float>) {
    if (job.reaches && job.radius.x == 0) return OneColumnOverWhatItReaches<T, kChannels>(job, to_sample);
    if (job.reaches) return OneRowOverWhatItReaches<T, kChannels>(job, to_weight, to_sample);
    const auto taps = ListTapRuns(WholeKernel<T, kChannels>(job), to_weight);
    ptrdiff_t tapped_rows = 0;
    for (size_t run = 0; run < taps.runs.size(); ++run) {
      tapped_rows += run == 0 || taps.runs[run].kernel_row != taps.runs[run - 1].kernel_row;
    }
    FloatLines<T, kChannels> lines(job, tapped_rows);
    if (!lines.IsEmpty()) {
      return WriteRows<T, kChannels>(job, [&] {
        return [&, summer = TapRunSummer(taps), kernel_rows = Allocate<const float*>(2 * job.radius.y + 1)](
                   const Row& row, std::span<T> result) mutable {
          lines.KernelRowsOf(row, kernel_rows.data());
          summer.SumMadeFloats(kernel_rows.data(), std::ssize(result), result.data(), to_sample);
        };
      });
    }
    return WriteRows<T, kChannels>(job, [&] {
      return [&, summer = TapRunSummer(taps)](const Row& row, std::span<T> result) mutable {
        summer.Sum(row.In<T>(), std::ssize(result), result.data(), to_sample);
      };
    });
  } else {
    const auto taps = ListTaps(WholeKernel<T, kChannels>(job), to_weight);
    return WriteRows<T, kChannels>(job, [&] {
      return [&](const Row& row, std::span<T> result) {
        SumTaps(taps, row.In<T>(), std::ssize(result), result.data(), to_sample);
      };
    });
  }
}

/// `kCarry` turns a horizontal sum into what the vertical pass reads.
template <class T, int kChannels, auto kCarry, class ToWeight, class ToSample>
RunStatus TwoPasses(const ConvolveJob& job, ToWeight to_weight, ToSample to_sample) {
  using Carried = decltype(kCarry(0));
  const ptrdiff_t pitch = ptrdiff_t{job.Width()} * kChannels;
  const auto across = ListTaps(HorizontalFactor(job, kChannels), to_weight);
  const auto along = ListTaps(VerticalFactor(job, pitch), to_weight);

  const auto new_summer = [&] {
    return [&](const T* centers, ptrdiff_t count, Carried* sums) {
      SumTaps(across, centers, count, sums, [](auto sum) { return kCarry(sum); });
    };
  };
  const auto write = [&](auto new_compute) { return WriteRows<T, kChannels>(job, new_compute); };
  return SumBothWays<Carried, T>(job, pitch, new_summer, write, [&](const Carried* centers, std::span<T> result) {
    SumTaps(along, centers, std::ssize(result), result.data(), to_sample);
  });
}

/// The horizontal pass over the bordered copy polled the interrupt after each of its rows, and one over the `copied`
/// rows of a copy of what the job reaches has polled it after each of those: the rest of the polls follow, so that a
/// host that counts them sees the run stop where it did. False if the run was interrupted.
bool PollsTheRestOfTheBorderedRows(const ConvolveJob& job, int copied) {
  if (!IsWatched(job.settings.interrupt)) return true;
  for (int i = copied; i < job.Height() + 2 * job.radius.y; ++i) {
    if (job.IsInterrupted()) return false;
  }
  return true;
}

/// TwoPasses over a copy of what the job reaches of the input, which the edges repeat beyond it, in place of the
/// bordered copy: the horizontal pass sums each row of the copy once, and the vertical pass finds the sums of each row
/// of the widened region among them. A radius far past the frame cost the square of the radius in the bordered copy
/// and in the horizontal pass over its rows.
template <class T, int kChannels, auto kCarry, class ToWeight, class ToSample>
RunStatus TwoPassesOverWhatTheyReach(const ConvolveJob& given, ToWeight to_weight, ToSample to_sample) {
  using Carried = decltype(kCarry(0));
  const ReachedPixels<T, kChannels, ConvolveJob> reached(given, 1);
  const ConvolveJob& job = reached.Job();
  const ptrdiff_t pitch = ptrdiff_t{job.Width()} * kChannels;
  const auto across = ListTaps(HorizontalFactor(job, kChannels), to_weight);
  // Each tap's offset counts rows.
  const auto along = ListTaps(VerticalFactor(job, 1), to_weight);

  Plane<Carried> sums(pitch, reached.CopiedRows());
  const ptrdiff_t margin = ptrdiff_t{job.radius.x} * kChannels;
  const auto new_line = [&] { return reached.template NewLine<T>(); };
  const bool summed =
      job.ForEachPart(size_t(reached.CopiedRows()), new_line, [&](auto& line, size_t first, size_t end) {
        for (size_t i = first; i < end; ++i) {
          const T* samples = reached.Spread(reached.CopiedRow(int(i)), line.data());
          SumTaps(across, samples + margin, pitch, sums[int64_t(i)], [](auto sum) { return kCarry(sum); });
          if (job.IsInterrupted()) return false;
        }
        return true;
      });
  if (!summed || !PollsTheRestOfTheBorderedRows(job, reached.CopiedRows())) return {};
  const int widened_rows = job.Height() + 2 * job.radius.y;

  auto rows = Allocate<const Carried*>(widened_rows);
  for (int y = 0; y < widened_rows; ++y) rows[y] = sums[reached.CopiedRowAt(y)];
  return WriteRows<T, kChannels>(job, [&] {
    return [&](const Row& row, std::span<T> result) {
      const Carried* const* centers = rows.data() + job.IndexOf(row) + job.radius.y;
      SumTapsAt(
          along, [centers](ptrdiff_t offset) { return centers[offset]; }, std::ssize(result), result.data(), to_sample);
    };
  });
}

/// The same for the passes in Q15 of 8-bit RGBA, whose vertical pass reads the sums of every row of the widened region
/// one after the other: those of the rows of the copy are laid out so. Where a factor has many more taps than the
/// lines of the copy that they read, its sums go as FoldedQ15Taps folds them, with the same results.
RunStatus TwoPassesSse2OverWhatTheyReach(const ConvolveJob& given) {
  const LonePixels::Reached reached(given, 1);
  const ConvolveJob& job = reached.Job();
  const int pairs = job.Width() / 2;
  const ptrdiff_t pitch = ptrdiff_t{pairs} * 8;
  const Q15Taps across(HorizontalFactor(job, 4), UINT8_MAX);
  const Q15Taps along(VerticalFactor(job, pitch), across.LargestResult());
  const ptrdiff_t taps_across = 2 * ptrdiff_t{job.radius.x} + 1;
  const ptrdiff_t taps_along = 2 * ptrdiff_t{job.radius.y} + 1;

  // The weights of the copy's columns for each paired pixel, where the horizontal pass folds its taps.
  const int columns = reached.CopiedColumns();
  std::vector<uint32_t> column_weights;
  if (taps_across > kTapsPerFoldedLine * columns && 2.0 * pairs * columns <= kMostFoldedWeights) {
    const FoldedQ15Taps folded({job.horizontal, size_t(taps_across)});
    column_weights.resize(2 * size_t(pairs) * size_t(columns));
    auto turns = Allocate<uint32_t>(FoldedQ15Taps::kTurns, columns);
    for (int x = 0; x < 2 * pairs; ++x) {
      folded.WeightsOf([&](ptrdiff_t tap) { return reached.CopiedColumnAt(x + tap); }, columns, turns.data(),
                       &column_weights[size_t(x) * size_t(columns)]);
    }
  }

  Plane<int16_t> sums(pitch, reached.CopiedRows());
  const ptrdiff_t margin = 4 * ptrdiff_t{job.radius.x};
  const bool folds = !column_weights.empty();
  const auto new_lines = [&] {
    // A row is widened once, rather than for every tap.
    return std::pair(folds ? AlignedBuffer<uint8_t>() : reached.NewLine<uint8_t>(),
                     folds ? AlignedBuffer<int16_t>() : Allocate<int16_t>(reached.LineLength(), 4));
  };
  const bool summed =
      job.ForEachPart(size_t(reached.CopiedRows()), new_lines, [&](auto& lines, size_t first, size_t end) {
        auto& [line, words] = lines;
        for (size_t i = first; i < end; ++i) {
          if (folds) {
            const uint8_t* row = reached.CopiedRow(int(i));
            for (int x = 0; x < 2 * pairs; ++x) {
              FoldedQ15Taps::SumPixel(&column_weights[size_t(x) * size_t(columns)], columns, row, 4,
                                      sums[int64_t(i)] + 4 * ptrdiff_t{x});
            }
          } else {
            const uint8_t* samples = reached.Spread(reached.CopiedRow(int(i)), line.data());
            std::copy_n(samples, words.size(), words.data());
            across.Sum(words.data() + margin, pitch, sums[int64_t(i)]);
          }
          if (job.IsInterrupted()) return false;
        }
        return true;
      });
  if (!summed || !PollsTheRestOfTheBorderedRows(job, reached.CopiedRows())) return {};
  const int widened_rows = job.Height() + 2 * job.radius.y;

  // Each row of the region weighs the copy's rows as it goes, where the vertical pass folds its taps.
  if (taps_along > kTapsPerFoldedLine * reached.CopiedRows()) {
    const FoldedQ15Taps folded({job.vertical, size_t(taps_along)});
    std::vector<int> copied_rows(static_cast<size_t>(widened_rows));
    for (int y = 0; y < widened_rows; ++y) copied_rows[size_t(y)] = reached.CopiedRowAt(y);
    auto lines = Allocate<const int16_t*>(reached.CopiedRows());
    for (int i = 0; i < reached.CopiedRows(); ++i) lines[i] = sums[i];
    return WritePixelPairs(
        job,
        [&] {
          // Each band's scratch memory is had before its first row is written.
          return [&, row_weights = Allocate<uint32_t>(reached.CopiedRows()),
                  turns = Allocate<uint32_t>(FoldedQ15Taps::kTurns, reached.CopiedRows())](
                     const Row& row, std::span<uint8_t> result) mutable {
            const size_t first = size_t(job.IndexOf(row));
            folded.WeightsOf([&](ptrdiff_t tap) { return copied_rows[first + size_t(tap)]; }, reached.CopiedRows(),
                             turns.data(), row_weights.data());
            FoldedQ15Taps::SumLines(row_weights.data(), reached.CopiedRows(), lines.data(), std::ssize(result),
                                    result.data());
          };
        },
        &reached);
  }
  Plane<int16_t> rows(pitch, widened_rows);
  for (int y = 0; y < widened_rows; ++y) std::copy_n(sums[reached.CopiedRowAt(y)], pitch, rows[y]);
  return WritePixelPairs(
      job,
      [&] {
        return [&](const Row& row, std::span<uint8_t> result) {
          along.Sum(rows[job.IndexOf(row) + job.radius.y], std::ssize(result), result.data());
        };
      },
      &reached);
}

/// OnePassSse2 for a kernel far taller than the frame, whose taps read the same few rows of the bordered copy again and
/// again: for each row of the output, the weights of each column of the kernel that read one distinct row are added
/// first, as FoldedQ15Taps adds them, and each column of each distinct row is multiplied once. The sums wrap at 32
/// bits, so in any order they come to the same, and so do the results.
RunStatus OnePassSse2OverDistinctRows(const ConvolveJob& job, const DistinctRows& distinct) {
  const int width = 2 * job.radius.x + 1;
  const FoldedQ15Taps folded({job.kernel, size_t(width) * (2 * size_t(job.radius.y) + 1)});
  const int lines = distinct.Count() * width;
  // The samples under the first centre for each column of each distinct row.
  auto samples = Allocate<const uint8_t*>(lines);
  for (int d = 0; d < distinct.Count(); ++d) {
    const uint8_t* row = BorderedRow<uint8_t>(job, distinct.FirstRow(d));
    for (int x = 0; x < width; ++x) samples[ptrdiff_t{d} * width + x] = row + 4 * ptrdiff_t{x - job.radius.x};
  }
  return WritePixelPairs(job, [&] {
    return [&, line_weights = Allocate<uint32_t>(lines)](const Row& row, std::span<uint8_t> result) mutable {
      const int first = job.IndexOf(row);
      folded.WeightsOfRows([&](ptrdiff_t k) { return distinct.Of(first + int(k)); }, distinct.Count(), width,
                           line_weights.data());
      FoldedQ15Taps::SumLines(line_weights.data(), lines, samples.data(), std::ssize(result), result.data());
    };
  });
}

}  // namespace

template <class T, int kChannels>
RunStatus OnePassFloat(const ConvolveJob& job) {
  return OnePass<T, kChannels>(job, AsIs, FloatSumToSample<T>{job.offset});
}

template <class T, int kChannels>
RunStatus TwoPassesFloat(const ConvolveJob& job) {
  if (job.reaches) return TwoPassesOverWhatTheyReach<T, kChannels, AsIs>(job, AsIs, FloatSumToSample<T>{job.offset});
  return TwoPasses<T, kChannels, AsIs>(job, AsIs, FloatSumToSample<T>{job.offset});
}

bool CopiesWhatItReaches(RunStatus (*routine)(const ConvolveJob&)) {
  return routine == TwoPassesFloat<uint8_t, 1> || routine == TwoPassesFloat<uint8_t, 4> ||
         routine == TwoPassesFloat<uint16_t, 1> || routine == TwoPassesFloat<uint16_t, 4> || routine == TwoPassesSse2 ||
         routine == OnePassFloat<uint8_t, 1> || routine == OnePassFloat<uint8_t, 4> ||
         routine == OnePassFloat<uint16_t, 1> || routine == OnePassFloat<uint16_t, 4> ||
         routine == OnePassFloat<int16_t, 4> || routine == OnePassFloat<float, 4>;
}

template <int kChannels>
RunStatus OnePassFixed(const ConvolveJob& job) {
  return OnePass<uint8_t, kChannels>(job, TruncatedWeight, FixedSumToByte(job.offset));
}

RunStatus TwoPassesFixed(const ConvolveJob& job) {
  return TwoPasses<uint8_t, 4, RoundFixedSum>(job, RoundedWeight, FixedSumToByte(job.offset));
}

RunStatus OnePassSse2(const ConvolveJob& job) {
  const int kernel_rows = 2 * job.radius.y + 1;
  if (ReadsRowsAgainAndAgain(kernel_rows, job.input.m_Height, kQ15TapsPerFoldedRow)) {
    const DistinctRows distinct = DistinctRows::Of<uint8_t, 4>(job);
    if (ReadsRowsAgainAndAgain(kernel_rows, distinct.Count() - 1, kQ15TapsPerFoldedRow)) {
      return OnePassSse2OverDistinctRows(job, distinct);
    }
  }
  // A kernel of one weight but at its centre, in one run down each column, costs its columns, with the same sums.
  const auto runs = FindColumnRuns(job.kernel, job.radius, ToQ15);
  if (runs && RunsCostLessThanTaps(*runs) && ColumnRunSums::FitBesideTheCopy(job)) {
    return WritePixelPairs(job, [&] {
      return [&, sums = ColumnRunSums(job, runs->runs)](const Row& row, std::span<uint8_t> result) mutable {
        FinishQ15Sums(sums.Of(job.IndexOf(row)), row.in, runs->weight, runs->center, std::ssize(result), result.data());
      };
    });
  }
  const Q15Taps taps(WholeKernel<uint8_t, 4>(job), UINT8_MAX);
  return WritePixelPairs(job, [&] {
    return [&](const Row& row, std::span<uint8_t> result) { taps.Sum(row.in, std::ssize(result), result.data()); };
  });
}

RunStatus OnePassDiscExactly(const ConvolveJob& job) {
  const auto runs = FindColumnRuns(job.kernel, job.radius, AsIs);
  // The sums of the samples are exact below 2^32.
  const double largest = runs ? double(runs->others) * UINT8_MAX : 0;
  if (job.reaches || !runs || largest > UINT32_MAX || !std::isfinite(runs->weight) || !std::isfinite(runs->center)) {
    return OnePassFloat<uint8_t, 4>(job);
  }
  const ExactDiscRounding rounding(runs->weight, runs->center, uint64_t(largest));
  // Every sample is exact, even where the sums of the bands take more memory than the copy, which holds a few rows of
  // a disc far wider than it is tall.
  return WriteRows<uint8_t, 4>(job, [&] {
    return [&, sums = ColumnRunSums(job, runs->runs)](const Row& row, std::span<uint8_t> result) mutable {
      const uint32_t* const row_sums = sums.Of(job.IndexOf(row));
      constexpr ptrdiff_t kBlock = 256;
      uint32_t others[kBlock];
      for (ptrdiff_t first = 0; first < std::ssize(result); first += kBlock) {
        const ptrdiff_t count = std::min(kBlock, std::ssize(result) - first);
        for (ptrdiff_t i = 0; i < count; ++i) others[i] = row_sums[first + i] - row.in[first + i];
        rounding.RoundRow(others, row.in + first, count, result.data() + first);
      }
    };
  });
}

RunStatus TwoPassesSse2(const ConvolveJob& job) {
  if (job.reaches) return TwoPassesSse2OverWhatTheyReach(job);
  const ptrdiff_t pitch = ptrdiff_t{job.Width() / 2} * 8;
  const Q15Taps across(HorizontalFactor(job, 4), UINT8_MAX);
  const Q15Taps along(VerticalFactor(job, pitch), across.LargestResult());

  // A row is widened once, rather than for every tap.
  const ptrdiff_t margin = 4 * ptrdiff_t{job.radius.x};
  const auto new_summer = [&] {
    return [&, words = Allocate<int16_t>(job.images.in->m_Width, 4)](const uint8_t* centers, ptrdiff_t count,
                                                                     int16_t* sums) mutable {
      std::copy_n(centers - margin, words.size(), words.data());
      across.Sum(words.data() + margin, count, sums);
    };
  };
  const auto write = [&](auto new_compute) { return WritePixelPairs(job, new_compute); };
  return SumBothWays<int16_t, uint8_t>(job, pitch, new_summer, write,
                                       [&](const int16_t* centers, std::span<uint8_t> result) {
                                         along.Sum(centers, std::ssize(result), result.data());
                                       });
}

template RunStatus OnePassFloat<uint8_t, 1>(const ConvolveJob&);
template RunStatus OnePassFloat<uint8_t, 4>(const ConvolveJob&);
template RunStatus OnePassFloat<uint16_t, 1>(const ConvolveJob&);
template RunStatus OnePassFloat<uint16_t, 4>(const ConvolveJob&);
template RunStatus OnePassFloat<int16_t, 4>(const ConvolveJob&);
template RunStatus OnePassFloat<float, 4>(const ConvolveJob&);
template RunStatus TwoPassesFloat<uint8_t, 1>(const ConvolveJob&);
template RunStatus TwoPassesFloat<uint8_t, 4>(const ConvolveJob&);
template RunStatus TwoPassesFloat<uint16_t, 1>(const ConvolveJob&);
template RunStatus TwoPassesFloat<uint16_t, 4>(const ConvolveJob&);
template RunStatus OnePassFixed<1>(const ConvolveJob&);
template RunStatus OnePassFixed<4>(const ConvolveJob&);

}  // namespace kojx::filter
