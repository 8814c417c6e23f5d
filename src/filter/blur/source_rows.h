#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "filter/blur/routines.h"
#include "filter/filter_job.h"
#include "jx/image/image_tools.h"
#include "jx/image/processing_mode.h"
#include "jx/processor/fill.h"

namespace kojx::filter {

/// What a column pass reads: the rows of the processed region, with as many as the vertical radius below and above.
/// Every sample of a row starts a column of its own, so the pass need not know what a pixel is.
template <class T>
struct SourceRows {
  AlignedBuffer<const T*> rows;
  ptrdiff_t samples;  ///< In each row.

  int Count() const { return int(rows.size()); }
};

/// How often each of `count` columns or rows of the input, and after them the edge colour, stands at `length`
/// indices from `first` on once the edge mode folds them. On either side of the input the fold of every mode repeats
/// every 2 `count` indices, so the cost goes with the input rather than with `length`.
inline void FoldedCounts(koJXEdgeMode mode, int64_t first, int64_t length, int count, std::vector<int64_t>& counts) {
  counts.assign(size_t(count) + 1, 0);
  const auto add = [&](int64_t index, int64_t times) {
    const int folded = FoldIndex(mode, index, count);
    counts[folded == kBeyondEdge ? size_t(count) : size_t(folded)] += times;
  };
  const int64_t period = 2 * int64_t{count};
  const auto add_beside = [&](int64_t begin, int64_t end) {
    if (begin >= end) return;
    const int64_t periods = (end - begin) / period;
    if (periods > 0) {
      for (int64_t i = 0; i < period; ++i) add(begin + i, periods);
    }
    for (int64_t i = begin + periods * period; i < end; ++i) add(i, 1);
  };
  const int64_t end = first + length;
  add_beside(first, std::min<int64_t>(end, 0));
  for (int64_t i = std::max<int64_t>(first, 0); i < std::min<int64_t>(end, count); ++i) add(i, 1);
  add_beside(std::max<int64_t>(first, count), end);
}
inline std::vector<int64_t> FoldedCounts(koJXEdgeMode mode, int64_t first, int64_t length, int count) {
  std::vector<int64_t> counts;
  FoldedCounts(mode, first, length, count, counts);
  return counts;
}

/// The pixels that a blur of an image other than 4:2:2 reaches: the processed region widened by the radius on every
/// side, with the edges that the edge mode gives it. Beyond the image the edges repeat rows and columns of the input,
/// so each row is copied once, and the passes read a row of the copy as often as the widened region holds it. Where
/// the radius passes the frame, so that the widened region holds a column many times, the copy has each column once
/// and the column pass sums each once: a line of the row pass is then spread out from a row of its results.
///
/// A column pass may treat the samples of whole groups of `group` from the start of a row one way, and the rest
/// another way; the copy then keeps the columns of that rest apart, after its groups, as the widened region has them.
///
/// The rows of Job() take their input, the pixel under each output pixel that a mask and the channels that the mode
/// leaves out mix in, from the copy too, which holds the processed region's pixels side by side as the input does. So
/// a run whose output lies over its input reads nothing that its rows have written.
///
/// A pass whose sums come out the same in any order may take a copy that `folds`: where the copy would spread its
/// columns out, it keeps no column for each pixel of the line, and the pass asks where each pixel of the line stands in
/// the copy, and how often each column of the copy stands in a stretch of the line, instead; and where the widened
/// region holds its rows more than twice over on average, so it does with them, and Rows() has none.
///
/// A RunJob is a FilterJob and an InputReach.
template <class T, int kChannels, class RunJob = BlurJob>
class ReachedPixels {
 public:
  ReachedPixels(const RunJob& job, int group, bool folds = false)
      : line_length_(job.Width() + 2 * job.radius.x),
        edge_mode_(job.edge_mode),
        line_corner_(int64_t{job.input_origin.x} - job.radius.x),
        input_width_(job.input.m_Width),
        row_corner_(int64_t{job.input_origin.y} - job.radius.y),
        input_height_(job.input.m_Height),
        job_(job) {
    const koJXImageHelper& input = job.input;
    const koJXVector2l corner = job.input_origin - job.radius;
    const auto fold = [&](int64_t index, int count) { return FoldIndex(job.edge_mode, index, count); };

    // The rows, each once.
    const int height = job.Height() + 2 * job.radius.y;
    std::vector<int> line_rows;
    std::vector<int> copied_rows;
    if (folds) {
      const std::vector<int64_t> counts = FoldedCounts(job.edge_mode, row_corner_, height, input.m_Height);
      for (int i = 0; i <= input.m_Height; ++i) {
        if (counts[size_t(i)] > 0) copied_rows.push_back(i < input.m_Height ? i : kBeyondEdge);
      }
      folds_rows_ = 2 * int64_t(copied_rows.size()) <= height;
    }
    if (!folds_rows_) {
      line_rows.resize(static_cast<size_t>(height));
      for (int y = 0; y < height; ++y) line_rows[size_t(y)] = fold(int64_t{corner.y} + y, input.m_Height);
      copied_rows = Distinct(line_rows, input.m_Height);
    }

    // The columns: those of the widened region, or where it repeats them much, each once.
    std::vector<int> columns;
    int region_column = job.radius.x;
    if (folds && group == 1) {
      const std::vector<int64_t> counts = FoldedCounts(job.edge_mode, line_corner_, line_length_, input.m_Width);
      for (int i = 0; i <= input.m_Width; ++i) {
        if (counts[size_t(i)] > 0) columns.push_back(i < input.m_Width ? i : kBeyondEdge);
      }
      // Where it would spread them out, as below with groups of one.
      folds_ = 2 * int64_t(columns.size()) <= line_length_;
      if (folds_) {
        column_of_input_.assign(size_t(input.m_Width) + 1, -1);
        for (size_t i = 0; i < columns.size(); ++i) {
          column_of_input_[columns[i] == kBeyondEdge ? size_t(input.m_Width) : size_t(columns[i])] = int(i);
        }
        region_column = column_of_input_[size_t(job.input_origin.x)];
      }
    }
    if (!folds_) SpreadColumns(job, group, columns, region_column);

    // The copy, in parallel where the rows of the output would go so.
    const Pixel edge = EdgePixel(job);
    const std::vector<Run> runs = FindRuns(columns);
    // An image of the input's format, as the bordered copy was, takes its memory from the images' pool.
    pixels_ = MakeImage(int(columns.size()), int(copied_rows.size()), input.m_Format);
    if (!pixels_) throw std::bad_alloc();
    const koJXImageHelper copy(pixels_);
    const RunStatus copied = WalkBands(job.settings, {0, 0, 1, int(copied_rows.size())}, [&](const koJXBbox2l& band) {
      for (int i = band.offset.y; i < band.offset.y + band.size.y; ++i) {
        const int y = copied_rows[size_t(i)];
        CopyRow(y == kBeyondEdge ? nullptr : input.PixelAs<const T>(0, y), runs, edge, copy.PixelAs<T>(0, i));
      }
    });
    // Nothing but an allocation fails.
    if (copied.error) throw std::bad_alloc();
    copied_rows_ = int(copied_rows.size());
    if (folds_rows_) {
      source_ = {AlignedBuffer<const T*>(), ptrdiff_t(columns.size()) * kChannels};
      row_of_input_.assign(size_t(input.m_Height) + 1, -1);
      for (size_t i = 0; i < copied_rows.size(); ++i) {
        row_of_input_[copied_rows[i] == kBeyondEdge ? size_t(input.m_Height) : size_t(copied_rows[i])] = int(i);
      }
    } else {
      source_ = {Allocate<const T*>(height), ptrdiff_t(columns.size()) * kChannels};
      copy_rows_.resize(static_cast<size_t>(height));
      for (int y = 0; y < height; ++y) {
        copy_rows_[size_t(y)] =
            int(std::ranges::lower_bound(copied_rows, line_rows[size_t(y)], Before) - copied_rows.begin());
        source_.rows[y] = copy.PixelAs<const T>(0, copy_rows_[size_t(y)]);
      }
    }
    const koJXVector2l region_in_copy(region_column, CopiedRowAt(job.radius.y));
    under_output_ = koJXImageHelper(pixels_, region_in_copy - job.images.region.offset);
    job_.images.in = &under_output_;
  }
  ReachedPixels(const ReachedPixels&) = delete;
  ReachedPixels& operator=(const ReachedPixels&) = delete;

  /// The job, whose rows read their input from the copy.
  const RunJob& Job() const { return job_; }

  /// For the column pass.
  const SourceRows<T>& Rows() const { return source_; }

  /// The rows of the copy, each a distinct row of the widened region, from the bottom up.
  int CopiedRows() const { return copied_rows_; }
  const T* CopiedRow(int index) const { return koJXImageHelper(pixels_).PixelAs<const T>(0, index); }
  /// The row of the copy at row `y` of the widened region, counted from its first.
  int CopiedRowAt(int64_t y) const {
    if (!folds_rows_) return copy_rows_[size_t(y)];
    const int row = FoldIndex(edge_mode_, row_corner_ + y, input_height_);
    return row_of_input_[row == kBeyondEdge ? size_t(input_height_) : size_t(row)];
  }
  /// Whether the copy folds the widened region's rows, as it may fold a line's columns: Rows() then has none.
  bool FoldsRows() const { return folds_rows_; }
  /// Where it folds them: how often each row of the copy stands at the `count` rows of the widened region from `first`
  /// on, into `counts`, with `of_input` for scratch: once they have held such counts, they take no memory.
  void RowCounts(int64_t first, int64_t count, std::vector<int64_t>& counts, std::vector<int64_t>& of_input) const {
    FoldedCounts(edge_mode_, row_corner_ + first, count, input_height_, of_input);
    counts.assign(static_cast<size_t>(copied_rows_), 0);
    for (size_t i = 0; i < of_input.size(); ++i) {
      if (of_input[i] > 0) counts[size_t(row_of_input_[i])] += of_input[i];
    }
  }
  /// The column of the copy at pixel `x` of a line.
  int CopiedColumnAt(int64_t x) const {
    if (folds_) {
      const int column = FoldIndex(edge_mode_, line_corner_ + x, input_width_);
      return column_of_input_[column == kBeyondEdge ? size_t(input_width_) : size_t(column)];
    }
    return Spreads() ? line_columns_[size_t(x)] : int(x);
  }

  /// Whether the copy folds the line, which Spread then leaves as its results.
  bool Folds() const { return folds_; }
  /// Where it folds: how often each column of the copy stands at the `count` pixels of a line from `first` on.
  std::vector<int64_t> ColumnCounts(int64_t first, int64_t count) const {
    const std::vector<int64_t> of_input = FoldedCounts(edge_mode_, line_corner_ + first, count, input_width_);
    std::vector<int64_t> counts(static_cast<size_t>(CopiedColumns()));
    for (size_t i = 0; i < of_input.size(); ++i) {
      if (of_input[i] > 0) counts[size_t(column_of_input_[i])] += of_input[i];
    }
    return counts;
  }
  /// The columns of the copy.
  int CopiedColumns() const { return int(source_.samples / kChannels); }

  /// The pixels of a line of the row pass: the width of the region and the radius on either side.
  int LineLength() const { return line_length_; }

  /// A line of the row pass, from a row of results of the column pass with `kChannels` samples to a pixel: `results`
  /// itself where the copy has the columns of the widened region, and otherwise `line`, of LineLength() pixels, which
  /// it fills.
  template <class Result, class Sample>
  Result* Spread(Result* results, Sample* line) const {
    if (!Spreads()) return results;
    Sample* pixel = line;
    for (const int column : line_columns_)
      pixel = std::copy_n(results + ptrdiff_t{column} * kChannels, kChannels, pixel);
    return line;
  }

  /// Whether Spread fills its line.
  bool Spreads() const { return !line_columns_.empty(); }
  /// Scratch for Spread, of `samples_per_pixel` to a pixel: none where it gives its results.
  template <class Sample>
  AlignedBuffer<Sample> NewLine(int samples_per_pixel = kChannels) const {
    return Spreads() ? Allocate<Sample>(line_length_, samples_per_pixel) : AlignedBuffer<Sample>();
  }

 private:
  using Pixel = std::array<T, kChannels>;

  /// The edge colour stands after every column and row of the input.
  static bool Before(int a, int b) { return unsigned(a) < unsigned(b); }

  /// The columns of the copy, with a column for each pixel of a line where it spreads them out.
  void SpreadColumns(const RunJob& job, int group, std::vector<int>& columns, int& region_column) {
    const koJXVector2l corner = job.input_origin - job.radius;
    const int width = job.input.m_Width;
    std::vector<int> line_columns(static_cast<size_t>(line_length_));
    for (int x = 0; x < line_length_; ++x)
      line_columns[size_t(x)] = FoldIndex(job.edge_mode, int64_t{corner.x} + x, width);
    columns = Distinct(line_columns, width);
    // The processed region's columns lie within the input, and side by side in the copy whichever columns it holds.
    region_column = job.radius.x;
    const int64_t rest = int64_t{line_length_} * kChannels % group / kChannels;
    const int64_t spread_width =
        CeilDiv<int64_t>(int64_t(columns.size()) * kChannels, group) * group / kChannels + rest;
    if (2 * spread_width <= line_length_) {
      const size_t grouped = columns.size();
      columns.resize(size_t(spread_width - rest), columns.front());
      columns.insert(columns.end(), line_columns.end() - rest, line_columns.end());
      line_columns_.resize(size_t(line_length_));
      for (int x = 0; x < line_length_ - rest; ++x) {
        line_columns_[size_t(x)] = int(std::ranges::lower_bound(columns.begin(), columns.begin() + ptrdiff_t(grouped),
                                                                line_columns[size_t(x)], Before) -
                                       columns.begin());
      }
      for (int64_t x = line_length_ - rest; x < line_length_; ++x) {
        line_columns_[size_t(x)] = int(spread_width - line_length_ + x);
      }
      region_column = int(
          std::ranges::lower_bound(columns.begin(), columns.begin() + ptrdiff_t(grouped), job.input_origin.x, Before) -
          columns.begin());
    } else {
      columns = std::move(line_columns);
    }
  }

  /// The indices of `count` columns or rows, and the edge colour's, that `indices` holds, in the order of Before.
  static std::vector<int> Distinct(const std::vector<int>& indices, int count) {
    std::vector<bool> held(size_t(count) + 1);
    for (const int index : indices) held[index == kBeyondEdge ? size_t(count) : size_t(index)] = true;
    std::vector<int> distinct;
    for (int i = 0; i < count; ++i) {
      if (held[size_t(i)]) distinct.push_back(i);
    }
    if (held[size_t(count)]) distinct.push_back(kBeyondEdge);
    return distinct;
  }

  /// The edge colour, as the spatial base fills its bordered copy with it.
  static Pixel EdgePixel(const RunJob& job) {
    Pixel pixel{};
    if (job.edge_mode != koJXEdgeModeColor) return pixel;
    const iptr<IWGImage> image = MakeImage(1, 1, job.input.m_Format);
    if (!image || koJXFillImageWithColor(image, job.edge_color, koJXModeAllChannels, nullptr, nullptr, 1) < 0) {
      throw std::bad_alloc();
    }
    std::copy_n(koJXImageHelper(image).PixelAs<const T>(0, 0), kChannels, pixel.begin());
    return pixel;
  }

  /// A run of columns of the copy that are neighbours in the input, or that are all the edge colour.
  struct Run {
    ptrdiff_t first;
    int source;  ///< The input's column, or kBeyondEdge.
    ptrdiff_t count;
  };

  static std::vector<Run> FindRuns(const std::vector<int>& columns) {
    std::vector<Run> runs;
    for (size_t x = 0; x < columns.size(); ++x) {
      Run* last = runs.empty() ? nullptr : &runs.back();
      const bool continues =
          last && (last->source == kBeyondEdge ? columns[x] == kBeyondEdge : columns[x] == last->source + last->count);
      if (continues) {
        ++last->count;
      } else {
        runs.push_back({ptrdiff_t(x), columns[x], 1});
      }
    }
    return runs;
  }

  /// Copies the runs of a row of the input, or of the edge colour where there is no row.
  static void CopyRow(const T* input_row, const std::vector<Run>& runs, const Pixel& edge, T* row) {
    for (const Run& run : runs) {
      T* out = row + run.first * kChannels;
      if (input_row && run.source != kBeyondEdge) {
        std::copy_n(input_row + ptrdiff_t{run.source} * kChannels, run.count * kChannels, out);
      } else {
        for (ptrdiff_t i = 0; i < run.count; ++i) out = std::ranges::copy(edge, out).out;
      }
    }
  }

  int line_length_;
  koJXEdgeMode edge_mode_;
  int64_t line_corner_;  ///< The input's column at the first pixel of a line, before the fold.
  int input_width_;
  bool folds_ = false;
  std::vector<int>
      column_of_input_;  ///< Where it folds: the copy's column of each column of the input, and the edge's.
  int64_t row_corner_;   ///< The input's row at the first row of the widened region, before the fold.
  int input_height_;
  bool folds_rows_ = false;
  std::vector<int> row_of_input_;  ///< Where it folds rows: the copy's row of each row of the input, and the edge's.
  iptr<IWGImage> pixels_;
  SourceRows<T> source_;
  std::vector<int> copy_rows_;
  int copied_rows_ = 0;
  std::vector<int> line_columns_;  ///< The column of the copy at each pixel of a line, where they differ.
  koJXImageHelper under_output_;   ///< The processed region in the copy, in output coordinates.
  RunJob job_;
};

}  // namespace kojx::filter
