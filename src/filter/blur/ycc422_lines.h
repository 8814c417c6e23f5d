// How every blur takes CbYCrY apart and puts it back. Columns are filtered as they are stored, two samples to a pixel.
// For the row pass each pixel gets an entry of four: Cb, Y, Cr and a zero. Of the filtered chroma only the even pixels'
// is kept. The last pixel of an odd width has only Cb and Y.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>

#include "filter/blur/routines.h"
#include "filter/blur/source_rows.h"
#include "jx/color/color_in_format.h"

namespace kojx::filter {

template <class Sample>
using Entry = std::array<Sample, 4>;

/// Makes the entries of `width` stored pixels. An odd pixel gets `kMean` of the chroma on either side, or at the end of
/// the row its own pair's.
template <auto kMean, class Sample>
void WidenChroma(const Sample* stored, int width, Sample* line) {
  const auto put = [&](int x, Sample cb, Sample cr) {
    std::ranges::copy(Entry<Sample>{cb, stored[2 * ptrdiff_t{x} + 1], cr, 0}, line + 4 * ptrdiff_t{x});
  };
  int x = 0;
  for (; x + 1 < width; x += 2) {
    const Sample* pair = stored + 2 * ptrdiff_t{x};
    put(x, pair[0], pair[2]);
    put(x + 1, x + 2 < width ? kMean(pair[0], pair[4]) : pair[0], x + 3 < width ? kMean(pair[2], pair[6]) : pair[2]);
  }
  if (x < width) {
    const Sample* lone = stored + 2 * ptrdiff_t{x};
    put(x, lone[0], x > 0 ? lone[-2] : lone[0]);
  }
}

/// Stores the entries of a line as an output row, each sample through `kConvert`.
template <auto kConvert, class Sample>
void ConvertYCbCr444ToYCbCr422(const Sample* line, const Row& row) {
  auto* out = row.Out<decltype(kConvert(*line))>();
  for (int x = 0; x < row.width; x += 2, line += 8, out += 4) {
    out[0] = kConvert(line[0]);
    out[1] = kConvert(line[1]);
    if (x + 1 == row.width) break;
    out[2] = kConvert(line[2]);
    out[3] = kConvert(line[5]);
  }
}

/// The columns of the input that a blur reaches, widened to whole pairs, and the edges around them.
template <class T>
class LoadedSpan {
 public:
  explicit LoadedSpan(const BlurJob& job) : edge_mode_(job.edge_mode) {
    const int64_t needed_first = int64_t{job.input_origin.x} - job.radius.x;
    const int64_t needed_end = int64_t{job.input_origin.x} + job.Width() + job.radius.x;
    const int64_t first = std::max<int64_t>(needed_first, 0) / 2 * 2;
    const int64_t end = std::min<int64_t>((needed_end + 1) / 2 * 2, job.input.m_Width);
    const int64_t line_first = std::min(needed_first, first);

    width_ = int(end - first);
    left_margin_ = int(first - line_first);
    first_output_ = int(job.input_origin.x - line_first);
    line_length_ = CheckedLength(std::max(needed_end, end) - line_first, 4 * sizeof(double));
    FindRows(job, int(first));
  }

  /// For the column pass. Rows beyond the image follow the edge mode.
  const SourceRows<T>& Rows() const { return source_; }

  /// The entries of a row line: the span and its margins.
  int LineLength() const { return line_length_; }
  /// The entry of the first processed pixel.
  int FirstOutput() const { return first_output_; }

  /// The edge colour, each sample through `convert`.
  template <class Convert>
  auto EdgeEntry(Convert convert) const {
    return Entry<decltype(convert(T{}))>{convert(edge_row_[0]), convert(edge_row_[1]), convert(edge_row_[2]), 0};
  }

  /// Makes a row line from a row that the column pass gave. Wrap and mirror repeat the span, not the image.
  template <auto kMean, class Sample>
  void BuildLine(const Sample* stored, const Entry<Sample>& edge, Sample* line) const {
    Sample* span = line + 4 * ptrdiff_t{left_margin_};
    WidenChroma<kMean>(stored, width_, span);
    const auto fill = [&](ptrdiff_t x) {
      const ptrdiff_t source = FoldIndex(edge_mode_, x, width_);
      std::copy_n(source == kBeyondEdge ? edge.data() : span + 4 * source, 4, span + 4 * x);
    };
    for (int x = -left_margin_; x < 0; ++x) fill(x);
    for (int x = width_; x < line_length_ - left_margin_; ++x) fill(x);
  }

 private:
  /// Like an image, a line or a list of rows stays below 4 GiB: a radius far beyond the frame fails at once instead of
  /// filling margins for ever.
  static int CheckedLength(int64_t length, uint64_t entry_bytes) {
    if (length > INT32_MAX || uint64_t(length) * entry_bytes > UINT32_MAX) throw std::bad_alloc();
    return int(length);
  }

  void FindRows(const BlurJob& job, int first_column) {
    T pair_and_alpha[5] = {};
    oxelGetColorInFormat(job.edge_color, job.input.m_Format, pair_and_alpha);
    edge_row_ = Allocate<T>(width_ / 2 + 1, 4);
    for (size_t i = 0; i < edge_row_.size(); ++i) edge_row_[i] = pair_and_alpha[i % 4];

    source_ = {Allocate<const T*>(CheckedLength(job.Height() + 2 * int64_t{job.radius.y}, sizeof(const T*))),
               2 * ptrdiff_t{width_}};
    for (int i = 0; i < source_.Count(); ++i) {
      const int y = FoldIndex(edge_mode_, int64_t{job.input_origin.y} - job.radius.y + i, job.input.m_Height);
      source_.rows[i] = y == kBeyondEdge ? edge_row_.data() : job.input.PixelAs<const T>(first_column, y);
    }
  }

  koJXEdgeMode edge_mode_;
  int width_;
  int left_margin_;
  int first_output_;
  int line_length_;
  AlignedBuffer<T> edge_row_;
  SourceRows<T> source_;
};

}  // namespace kojx::filter
