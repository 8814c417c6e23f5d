// The box blur: running sums down the columns, and then along each row of those. Float sums are never formed afresh, so
// the order of their terms is part of the result.
#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "filter/blur/byte_box_sse2.h"
#include "filter/blur/routines.h"
#include "filter/blur/source_rows.h"
#include "filter/blur/ycc422_lines.h"
#include "filter/row_writer.h"
#include "jx/base/globals.h"
#include "jx/filter/box_formats.h"
#include "jx/pixel/sample_mix.h"

namespace kojx::filter {
namespace {

/// How the first terms of a running sum are added up.
enum class Summing {
  kInTurn,
  kInPairs,  ///< The even terms and the odd terms apart.
};

/// The sum of `term(i)` for i below `count`.
template <class Sum, class Term>
Sum LeadingSum(Summing summing, int count, Term term) {
  Sum even = 0;
  Sum odd = 0;
  for (int i = 0; i < count; ++i) (summing == Summing::kInPairs && i % 2 != 0 ? odd : even) += term(i);
  return even + odd;
}

/// The sum of each column over the height of the box, for one row after another.
template <class Sum, class T>
class ColumnSums {
 public:
  /// The first `vector_columns` columns are summed in the order of the vector routines, which is the faster to start.
  /// Only integer sums come out the same whichever row they start from. `avx2` slides 16-bit sums of bytes with the
  /// twin. The memory is had here, and the sums start at the row that Start names.
  ColumnSums(const SourceRows<T>& source, int box_height, ptrdiff_t vector_columns, bool avx2 = false)
      : samples_(source.samples),
        leaving_(source.rows.data()),
        entering_(source.rows.data() + box_height),
        box_height_(box_height),
        vector_columns_(vector_columns),
        avx2_(avx2),
        sums_(Allocate<Sum>(source.samples)) {}

  /// Integer sums of a copy that folds its rows: the first of each column from how often each row stands in it. Each
  /// comes out as the sum of the rows one by one does.
  template <int kChannels>
  ColumnSums(const ReachedPixels<T, kChannels>& reached, int box_height, int rows) requires std::is_integral_v<Sum>
      : samples_(reached.Rows().samples),
        box_height_(box_height),
        vector_columns_(samples_),
        avx2_(false),
        sums_(Allocate<Sum>(samples_)),
        reached_(&reached) {
    copied_rows_.resize(size_t(reached.CopiedRows()));
    for (int copied = 0; copied < reached.CopiedRows(); ++copied)
      copied_rows_[size_t(copied)] = reached.CopiedRow(copied);
    row_counts_ = [](const void* erased, int64_t first, int64_t count, std::vector<int64_t>& counts,
                     std::vector<int64_t>& scratch) {
      static_cast<const ReachedPixels<T, kChannels>*>(erased)->RowCounts(first, count, counts, scratch);
    };
    // The rows that leave and enter the box as it slides down the region's.
    folded_rows_.resize(2 * size_t(std::max(rows, 0)));
    for (int y = 0; y < rows; ++y) {
      folded_rows_[size_t(y)] = reached.CopiedRow(reached.CopiedRowAt(y));
      folded_rows_[size_t(rows + y)] = reached.CopiedRow(reached.CopiedRowAt(int64_t{y} + box_height));
    }
    leaving_ = folded_rows_.data();
    entering_ = folded_rows_.data() + rows;
    // So the counts of each start take no memory.
    row_counts_(reached_, 0, box_height, counts_, counts_of_input_);
  }

  /// Sums the box at `first_row`, the first that At is asked for.
  void Start(int first_row) {
    row_ = first_row;
    if (reached_) return StartFolded();
    FirstSums(leaving_ + first_row, box_height_, 0, vector_columns_, samples_, sums_.data());
  }

  /// The sums for a row of the processed region. Rows are asked for in rising order.
  const Sum* At(int row) {
    for (; row_ < row; ++row_) Slide(leaving_[row_], entering_[row_]);
    return sums_.data();
  }

  /// The sums of the columns from `first` to `end` of the box whose first row is `rows[0]`, at their places in `sums`;
  /// those before `vector_end` in the order of the vector routines.
  static void FirstSums(const T* const* rows, int box_height, ptrdiff_t first, ptrdiff_t vector_end, ptrdiff_t end,
                        Sum* sums) {
    std::copy_n(rows[0] + first, vector_end - first, sums + first);
    for (int y = 1; y < box_height; ++y) {
      const T* samples = rows[y];
      for (ptrdiff_t i = first; i < vector_end; ++i) sums[i] += samples[i];
    }
    for (ptrdiff_t i = vector_end; i < end; ++i) {
      const auto sample = [&](int y) { return rows[y][i]; };
      sums[i] = LeadingSum<Sum>(Summing::kInPairs, box_height - 1, sample) + sample(box_height - 1);
    }
  }

  /// The same for the box a row below that of `above`, which `leaving` leaves and `entering` enters.
  static void NextSums(const Sum* above, const T* leaving, const T* entering, ptrdiff_t first, ptrdiff_t vector_end,
                       ptrdiff_t end, Sum* sums) {
    for (ptrdiff_t i = first; i < vector_end; ++i) sums[i] = Sum(above[i] + entering[i] - leaving[i]);
    for (ptrdiff_t i = vector_end; i < end; ++i) sums[i] = Sum(above[i] - leaving[i] + entering[i]);
  }

 private:
  void StartFolded() {
    std::fill_n(sums_.data(), samples_, Sum{0});
    row_counts_(reached_, row_, box_height_, counts_, counts_of_input_);
    for (size_t copied = 0; copied < copied_rows_.size(); ++copied) {
      const Sum count = Sum(counts_[copied]);
      if (count == 0) continue;
      const T* samples = copied_rows_[copied];
      for (ptrdiff_t i = 0; i < samples_; ++i) sums_[i] = Sum(sums_[i] + count * samples[i]);
    }
  }

  void Slide(const T* leaving, const T* entering) {
    Sum* sums = sums_.data();
    ptrdiff_t i = 0;
    if constexpr (std::is_same_v<Sum, uint16_t> && std::is_same_v<T, uint8_t>) {
      if (avx2_) i = SlideWordSumsAvx2(sums, entering, leaving, vector_columns_);
    }
    NextSums(sums, leaving, entering, i, vector_columns_, samples_, sums);
  }

  ptrdiff_t samples_;
  std::vector<const T*> folded_rows_;
  const T* const* leaving_;   ///< The row that leaves the box at each row of the region,
  const T* const* entering_;  ///< and the one that enters it.
  int box_height_;
  ptrdiff_t vector_columns_;
  int row_ = 0;
  bool avx2_;
  AlignedBuffer<Sum> sums_;
  /// Where the copy folds its rows: the copy, its rows, what gives how often each stands in a box, and room for that.
  const void* reached_ = nullptr;
  std::vector<const T*> copied_rows_;
  void (*row_counts_)(const void*, int64_t, int64_t, std::vector<int64_t>&, std::vector<int64_t>&) = nullptr;
  std::vector<int64_t> counts_, counts_of_input_;
};

/// A row pass: `width` results from `width + side - 1` entries.
struct RowBox {
  int side;
  int width;
  Summing summing = Summing::kInPairs;
};

/// Writes `normalize(sum)` for each box along a row of column sums.
template <int kChannels, class Sum, class Out, class Normalize>
void SlideBox(const RowBox& box, const Sum* entries, Out* out, Normalize normalize) {
  Sum sums[kChannels];
  for (int c = 0; c < kChannels; ++c) {
    sums[c] = LeadingSum<Sum>(box.summing, box.side - 1, [&](ptrdiff_t x) { return entries[x * kChannels + c]; });
  }
  const Sum* entering = entries + ptrdiff_t{box.side - 1} * kChannels;
  for (ptrdiff_t i = 0; i < ptrdiff_t{box.width} * kChannels; i += kChannels) {
    for (int c = 0; c < kChannels; ++c) {
      const Sum whole = sums[c] + entering[i + c];
      sums[c] = whole - entries[i + c];
      out[i + c] = normalize(whole);
    }
  }
}

/// The row pass of integer sums over a line that the copy folds, which gives what SlideBox gives along the line: the
/// first box is summed from how often each column stands in it, and the rest slide along the columns that enter and
/// leave them.
template <int kChannels, class Normalize>
class FoldedRowBox {
 public:
  template <class T>
  FoldedRowBox(const ReachedPixels<T, kChannels>& reached, const RowBox& box, Normalize normalize)
      : leading_(reached.ColumnCounts(0, box.side - 1)),
        entering_(size_t(box.width)),
        leaving_(size_t(box.width)),
        normalize_(normalize) {
    for (int x = 0; x < box.width; ++x) {
      entering_[size_t(x)] = ptrdiff_t{reached.CopiedColumnAt(int64_t{box.side} - 1 + x)} * kChannels;
      leaving_[size_t(x)] = ptrdiff_t{reached.CopiedColumnAt(x)} * kChannels;
    }
  }

  template <class Out>
  void operator()(const int64_t* sums, Out* out) const {
    int64_t running[kChannels] = {};
    for (size_t column = 0; column < leading_.size(); ++column) {
      for (int c = 0; c < kChannels; ++c) running[c] += leading_[column] * sums[ptrdiff_t(column) * kChannels + c];
    }
    for (size_t x = 0; x < entering_.size(); ++x) {
      for (int c = 0; c < kChannels; ++c) {
        const int64_t whole = running[c] + sums[entering_[x] + c];
        running[c] = whole - sums[leaving_[x] + c];
        out[ptrdiff_t(x) * kChannels + c] = normalize_(whole);
      }
    }
  }

 private:
  std::vector<int64_t> leading_;  ///< How often each column of the copy stands in the first box.
  std::vector<ptrdiff_t> entering_, leaving_;
  Normalize normalize_;
};

int BoxWidth(const BlurJob& job) { return Saturate<int>(2 * int64_t{job.radius.x} + 1); }
int BoxHeight(const BlurJob& job) { return Saturate<int>(2 * int64_t{job.radius.y} + 1); }
double BoxArea(const BlurJob& job) { return double(BoxWidth(job)) * BoxHeight(job); }
/// 2^32 / area.
int64_t BoxReciprocal(const BlurJob& job) { return RoundSaturate<int64_t>(0x1p32 / BoxArea(job)); }

/// Both passes, for the rows from `first_row` on in rising order.
template <class T, int kChannels, class Sum, auto kMix, class RowPass>
class BoxRows {
 public:
  BoxRows(const BlurJob& job, const ReachedPixels<T, kChannels>& reached, ptrdiff_t vector_columns, bool avx2,
          RowPass row_pass)
      : job_(job),
        reached_(reached),
        sums_(NewSums(job, reached, vector_columns, avx2)),
        line_(reached.template NewLine<Sum>()),
        result_(Allocate<T>(job.Width(), kChannels)),
        row_pass_(std::move(row_pass)) {}

  static ColumnSums<Sum, T> NewSums(const BlurJob& job, const ReachedPixels<T, kChannels>& reached,
                                    ptrdiff_t vector_columns, bool avx2) {
    if constexpr (std::is_integral_v<Sum>) {
      if (reached.FoldsRows()) return {reached, BoxHeight(job), job.Height()};
    }
    return {reached.Rows(), BoxHeight(job), vector_columns, avx2};
  }

  /// The first row asked for is `first_row`.
  void Start(int first_row) { sums_.Start(first_row); }

  void operator()(const Row& row) {
    const Sum* sums = reached_.Spread(sums_.At(job_.IndexOf(row)), line_.data());
    if (T* out = PlainOutput<kChannels, T>(row, job_.settings.mode)) return row_pass_(sums, out);
    row_pass_(sums, result_.data());
    MaskAndStoreRow<kChannels, kMix>(row, result_.data(), job_.settings.mode);
  }

 private:
  const BlurJob& job_;
  const ReachedPixels<T, kChannels>& reached_;
  ColumnSums<Sum, T> sums_;
  AlignedBuffer<Sum> line_;
  AlignedBuffer<T> result_;
  RowPass row_pass_;
};

/// The column sums of every row of the region, formed in parts of columns that go in parallel where the rows would,
/// each of which slides down the plane's rows as ColumnSums slides. The first `vector_columns` columns are summed in
/// the order of the vector routines. False if the run was interrupted, which is seen after each row of sums.
template <class Sum, class T>
bool SumColumnsInParts(const BlurJob& job, const SourceRows<T>& source, ptrdiff_t vector_columns, Plane<Sum>& sums) {
  using Sums = ColumnSums<Sum, T>;
  constexpr int kColumnsPerPart = 256;
  const auto parts = size_t(CeilDiv<ptrdiff_t>(source.samples, kColumnsPerPart));
  const int box_height = BoxHeight(job);
  return job.ForEachPart(parts, [&](size_t first_part, size_t end_part) {
    const ptrdiff_t first = ptrdiff_t(first_part) * kColumnsPerPart;
    const ptrdiff_t end = std::min(source.samples, ptrdiff_t(end_part) * kColumnsPerPart);
    const ptrdiff_t vector_end = std::clamp(vector_columns, first, end);
    const T* const* rows = source.rows.data();
    for (int y = 0; y < job.Height(); ++y) {
      if (y == 0) {
        Sums::FirstSums(rows, box_height, first, vector_end, end, sums[0]);
      } else {
        Sums::NextSums(sums[y - 1], rows[y - 1], rows[y - 1 + box_height], first, vector_end, end, sums[y]);
      }
      if (job.IsInterrupted()) return false;
    }
    return true;
  });
}

/// Both passes of a parallel run with float sums: every column is summed down the rows first, and then the rows go in
/// parallel.
template <class T, int kChannels, class Sum, auto kMix, class NewRowPass>
RunStatus BlurColumnsFirst(const BlurJob& job, const ReachedPixels<T, kChannels>& reached, ptrdiff_t vector_columns,
                           NewRowPass new_row_pass) {
  Plane<Sum> sums(reached.Rows().samples, job.Height());
  if (!SumColumnsInParts(job, reached.Rows(), vector_columns, sums)) return {};

  return job.ForEachRowInAnyOrder([&] {
    return [&, line = reached.template NewLine<Sum>(), result = Allocate<T>(job.Width(), kChannels),
            row_pass = new_row_pass()](const Row& row) mutable {
      const Sum* row_sums = reached.Spread(sums[job.IndexOf(row)], line.data());
      if (T* out = PlainOutput<kChannels, T>(row, job.settings.mode)) return row_pass(row_sums, out);
      row_pass(row_sums, result.data());
      MaskAndStoreRow<kChannels, kMix>(row, result.data(), job.settings.mode);
    };
  });
}

/// Runs the two passes over the pixels that the box reaches. `new_row_pass(reached)(sums, result)` turns a line of
/// column sums into samples. With `folds`, integer sums may take a line that the copy folds. Integer sums let each band
/// of rows start its own, which float sums, rounded at each step, do not: in parallel those are summed down the columns
/// first. `avx2` is for ColumnSums.
template <class T, int kChannels, class Sum, auto kMix, class NewRowPass>
RunStatus BlurReachedPixels(const BlurJob& given, NewRowPass new_row_pass, bool avx2 = false, bool folds = false) {
  // Float sums of whole vectors of samples go in the order of the vector routines, and the rest of a row in another.
  const bool float_vectors = !std::is_integral_v<Sum> && given.sse2;
  const ReachedPixels<T, kChannels> reached(given, float_vectors ? 4 : 1, folds);
  using Rows = BoxRows<T, kChannels, Sum, kMix, decltype(new_row_pass(reached))>;
  const BlurJob& job = reached.Job();
  const ptrdiff_t samples = reached.Rows().samples;
  const ptrdiff_t vector_columns = std::is_integral_v<Sum> ? samples : float_vectors ? samples / 4 * 4 : 0;
  if (std::is_integral_v<Sum> && job.RunsInParallel()) {
    return job.ForEachBand([&] { return Rows(job, reached, vector_columns, avx2, new_row_pass(reached)); },
                           [](Rows& rows, int first_row) { rows.Start(first_row); });
  }
  if (!std::is_integral_v<Sum> && job.RunsInParallel()) {
    return BlurColumnsFirst<T, kChannels, Sum, kMix>(job, reached, vector_columns,
                                                     [&] { return new_row_pass(reached); });
  }

  Rows rows(job, reached, vector_columns, avx2, new_row_pass(reached));
  rows.Start(0);
  if (job.IsInterrupted()) return {};
  return job.ForEachRow([&](const Row& row) { rows(row); });
}

template <class T, int kChannels>
RunStatus IntegerBox(const BlurJob& job) {
  // The reciprocal may have been rounded up, which in a large box lifts full scale beyond the range.
  const auto normalize = [reciprocal = BoxReciprocal(job)](int64_t sum) {
    return Saturate<T>(ShiftHalfUp(sum * reciprocal, 32));
  };
  using Folded = FoldedRowBox<kChannels, decltype(normalize)>;
  const RowBox box{BoxWidth(job), job.Width()};
  return BlurReachedPixels<T, kChannels, int64_t, MixLinear<T>>(
      job,
      [&](const ReachedPixels<T, kChannels>& reached) {
        std::optional<Folded> folded;
        if (reached.Folds()) folded.emplace(reached, box, normalize);
        return [&, folded = std::move(folded)](const int64_t* sums, T* result) {
          if (folded) return (*folded)(sums, result);
          SlideBox<kChannels>(box, sums, result, normalize);
        };
      },
      /*avx2=*/false, /*folds=*/true);
}

template <int kChannels, auto kMix>
RunStatus FloatBox(const BlurJob& job, Summing summing) {
  const auto normalize = [scale = float(1 / BoxArea(job))](float sum) { return scale * sum; };
  return BlurReachedPixels<float, kChannels, float, kMix>(job, [&](const auto&) {
    return [&](const float* sums, float* result) {
      SlideBox<kChannels>({BoxWidth(job), job.Width(), summing}, sums, result, normalize);
    };
  });
}

/// The row pass of S2.14 RGBA with SSE2, which averages the means of the columns in floating point.
class MeanOfMeans {
 public:
  MeanOfMeans(int box_width, int box_height, int width)
      : box_{box_width, width, Summing::kInTurn},
        per_row_(1.0f / float(box_height)),
        means_(Allocate<float>(int64_t{width} + box_width - 1, 4)) {}

  template <class Sum>
  void operator()(const Sum* sums, int16_t* result) {
    std::transform(sums, sums + means_.size(), means_.begin(),
                   [scale = per_row_](Sum sum) { return float(sum) * scale; });
    const auto normalize = [scale = 1.0f / float(box_.side)](float sum) { return RoundHalfToEven(scale * sum); };
    SlideBox<4>(box_, means_.data(), result, normalize);
  }

 private:
  RowBox box_;
  float per_row_;
  AlignedBuffer<float> means_;
};

/// The column pass on a host's own memory, for the whole vectors of each row. Gives the samples done in each.
template <class Sum, class T, class Stored>
int SumColumns(const T* in, int rows, int box_height, int in_stride, Stored* out, int out_stride) try {
  constexpr int kLanes = sizeof(__m128) / sizeof(T);
  const int columns = out_stride / kLanes * kLanes;
  if (rows < 1 || box_height < 1 || columns < 1) return 0;
  SourceRows<T> source{Allocate<const T*>(int64_t{rows} + box_height - 1), columns};
  for (ptrdiff_t y = 0; y < std::ssize(source.rows); ++y) source.rows[y] = in + y * in_stride;

  ColumnSums<Sum, T> sums(source, box_height, columns);
  sums.Start(0);
  for (int y = 0; y < rows; ++y) std::copy_n(sums.At(y), columns, out + ptrdiff_t{y} * out_stride);
  return columns;
} catch (const std::bad_alloc&) {
  return 0;
}

/// The row pass on a host's own RGBA pixels, which `row_pass(result)` computes. Gives the pixels done.
template <class T, auto kMix, class RowPass>
int WriteBoxRow(const Row& row, int box_width, unsigned mode, RowPass row_pass) try {
  if (row.width < 1 || box_width < 1) return 0;
  auto result = Allocate<T>(row.width, 4);
  row_pass(result.data());
  MaskAndStoreRow<4, kMix>(row, result.data(), mode);
  return row.width;
} catch (const std::bad_alloc&) {
  return 0;
}

}  // namespace

RunStatus ByteBox(const BlurJob& job) {
  const auto reciprocal = Saturate<uint32_t>(BoxReciprocal(job));
  const bool avx2 = UseAvx2();
  return BlurReachedPixels<uint8_t, 4, uint16_t, LerpMinMax>(
      job,
      [&](const auto&) {
        return [&](const uint16_t* sums, uint8_t* result) {
          SlideByteBox(BoxWidth(job), job.Width(), reciprocal, sums, result, avx2);
        };
      },
      avx2);
}

namespace {

template <class T, int kChannels>
RunStatus BoxOf(const BlurJob& job) {
  const bool vector_rows = job.sse2 && kChannels == 4;
  if constexpr (std::is_same_v<T, float>) {
    return vector_rows ? FloatBox<kChannels, MixClamped>(job, Summing::kInTurn)
                       : FloatBox<kChannels, MixLinear<float>>(job, Summing::kInPairs);
  } else if (vector_rows && std::is_same_v<T, int16_t>) {
    return BlurReachedPixels<int16_t, 4, int64_t, MixLinear<int16_t>>(
        job, [&](const auto&) { return MeanOfMeans(BoxWidth(job), BoxHeight(job), job.Width()); });
  } else {
    return IntegerBox<T, kChannels>(job);
  }
}

template <class T>
RunStatus Box422(const BlurJob& job) {
  const LoadedSpan<T> span(job);
  // The input may be the output, so every column sum is formed before the first row is written.
  Plane<float> sums(span.Rows().samples, job.Height());
  if (!SumColumnsInParts(job, span.Rows(), 0, sums)) return {};

  const Entry<float> edge = span.EdgeEntry([&](T sample) { return float(double(sample) * BoxHeight(job)); });
  const RowBox box{BoxWidth(job), span.LineLength() - 2 * job.radius.x};
  const ptrdiff_t first_result = span.FirstOutput() - job.radius.x;
  const auto normalize = [scale = 1.0f / float(BoxArea(job))](float sum) { return scale * sum; };
  // Each row slides along its own line of column sums.
  return job.ForEachRowInAnyOrder([&] {
    return [&, line = Allocate<float>(span.LineLength(), 4),
            means = Allocate<float>(box.width, 4)](const Row& row) mutable {
      span.template BuildLine<AverageOfTwo<float>>(sums[job.IndexOf(row)], edge, line.data());
      SlideBox<4>(box, line.data(), means.data(), normalize);
      ConvertYCbCr444ToYCbCr422<AddHalfAndTruncate<T>>(means.data() + 4 * first_result, row);
    };
  });
}

}  // namespace

RunStatus Box(const BlurJob& job) {
  return RunForLayout(
      job.layout, [&]<class T, int kChannels> { return BoxOf<T, kChannels>(job); },
      [&]<class T> { return Box422<T>(job); });
}

}  // namespace kojx::filter

using namespace kojx::filter;

int UniformBlurFormatS2_14::UniformConvolvePass1_SSE2(const short* in, int rows, int box_height, int in_stride,
                                                      int* sums, int sums_per_row, int channels) {
  return channels > 0 ? SumColumns<int64_t>(in, rows, box_height, in_stride, sums, sums_per_row) / channels : 0;
}

int UniformBlurFormatFloat::UniformConvolvePass1_SSE2(const float* in, int rows, int box_height, int in_stride,
                                                      float* sums, int sums_per_row, int channels) {
  return channels > 0 ? SumColumns<float>(in, rows, box_height, in_stride, sums, sums_per_row) / channels : 0;
}

int UniformBlurFormatS2_14::UniformConvolveRGBAPass2_SSE2(const int* sums, const short* source, int width,
                                                          int box_width, int box_height, long long /*reciprocal*/,
                                                          unsigned processing_mode, short* out, const short* mask,
                                                          int mask_step) {
  const auto row_pass = [&](short* result) { MeanOfMeans(box_width, box_height, width)(sums, result); };
  return WriteBoxRow<short, MixLinear<short>>(RowFromPointers(width, source, out, mask, mask_step), box_width,
                                              processing_mode, row_pass);
}

int UniformBlurFormatFloat::UniformConvolveRGBAPass2_SSE2(const float* sums, const float* source, int width,
                                                          int box_width, int /*box_height*/, float scale,
                                                          unsigned processing_mode, float* out, const float* mask,
                                                          int mask_step) {
  const auto row_pass = [&](float* result) {
    SlideBox<4>({box_width, width, Summing::kInTurn}, sums, result, [scale](float sum) { return scale * sum; });
  };
  return WriteBoxRow<float, MixClamped>(RowFromPointers(width, source, out, mask, mask_step), box_width,
                                        processing_mode, row_pass);
}
