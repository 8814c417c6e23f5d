#pragma once

#include <cstring>

#include "jx/base/scratch.h"
#include "jx/format/format_uids.h"
#include "jx/image/image_tools.h"
#include "jx/transform/two_pass/span_helper.h"
#include "transform/two_pass/plan.h"

namespace kojx::transform::two_pass {

/// What lies between the passes: the pixels that the first has written, and the record of which those are.
///
/// Each line of the first pass has a column. The columns are stored moved against each other by the shear, so that the
/// pixels of a line of the second pass lie side by side.
template <class T>
class Intermediate {
 public:
  explicit Intermediate(const Plan& plan)
      : plan_(plan), lines_(plan.input.x), row_stride_(kChannels * PaddedWidth(lines_.Size())) {}

  [[nodiscard]] bool Allocate() {
    const int64_t ints = plan_.second_pass_lines.Size() * koJXTransformSpanHelper::kIntsPerPosition;
    if (!covered_rows_.Allocate(lines_.Size()) || !span_storage_.Allocate(2, ints)) return false;
    const int first = static_cast<int>(plan_.second_pass_lines.first);
    const int last = static_cast<int>(plan_.second_pass_lines.last);
    first_spans_ = {plan_.order.shear, first, last, span_storage_.data()};
    second_spans_ = {plan_.order.shear, first, last, span_storage_.data() + ints};

    image_ =
        MakeImage(Saturate<int>(row_stride_ / kChannels), static_cast<int>(plan_.intermediate_rows.Size()), Format());
    void* pixels = nullptr;
    if (image_) image_->GetPixelArray(&pixels);
    pixels_ = static_cast<T*>(pixels);
    return pixels_ != nullptr;
  }

  // ---- The first pass. Different lines may be written at the same time.

  Track<T> Column(int64_t line, int64_t first_row) { return {Address(line, first_row), {row_stride_, row_stride_}}; }
  void SetCoveredRows(int64_t line, const Coverage& rows) { covered_rows_[line - lines_.first] = rows; }

  /// Ends the first pass.
  void FindSpans() {
    for (int64_t line = lines_.first; line <= lines_.last + 1; ++line) {
      const Coverage rows = line <= lines_.last ? covered_rows_[line - lines_.first] : Coverage{};
      Record(first_spans_, line, rows.first);
      Record(second_spans_, line, rows.second);
    }
  }

  // ---- The second pass. Different lines may be used at the same time.

  /// Its pixels are numbered like the lines of the first pass.
  Track<const T> Row(int64_t line) const { return {Address(0, line), {kChannels, kChannels}}; }

  /// The pixels of that row that may be read. Holes among them, which the first pass did not reach, get `fill`.
  Coverage PrepareRow(int64_t line, const Pixel<T>& fill) {
    return {PrepareSide(first_spans_, line, fill), PrepareSide(second_spans_, line, fill)};
  }

 private:
  // Any format would do that has four samples of the right size.
  static const _hmwUID& Format() {
    if constexpr (std::is_same_v<T, uint8_t>) return OXELUID_RGBA_RAW_32;
    if constexpr (std::is_same_v<T, int16_t>) return OXELUID_RGBA_S2_14;
    return OXELUID_RGBA_FLOAT;
  }

  // An odd number of cache lines, so that the pixels of a column are spread over the whole cache.
  static int64_t PaddedWidth(int64_t width) {
    constexpr int64_t kPerCacheLine = 64 / sizeof(Pixel<T>);
    return (CeilDiv(width, kPerCacheLine) | 1) * kPerCacheLine;
  }

  static void Record(koJXTransformSpanHelper& spans, int64_t line, const Range& rows) {
    spans.RecordSpan(static_cast<int>(line), Saturate<int>(rows.first), Saturate<int>(rows.last));
  }

  T* Address(int64_t column, int64_t row) const {
    const int64_t index = column - lines_.first;
    return pixels_ +
           (index * kChannels + (row - plan_.intermediate_rows.first - plan_.order.shear * index) * row_stride_);
  }

  Range PrepareSide(const koJXTransformSpanHelper& spans, int64_t line, const Pixel<T>& fill) {
    const int64_t position = line - spans.m_nFirstPosition;
    const int runs = spans.m_pCounts[position];
    if (runs == 0) return {1, 0};

    const Range columns{spans.m_pStarts[position * spans.m_nStride],
                        spans.m_pEnds[position * spans.m_nStride + runs - 1]};
    if (runs > 1) FillHoles(line, columns, fill);
    return columns;
  }

  void FillHoles(int64_t line, const Range& columns, const Pixel<T>& fill) {
    for (int64_t column = columns.first; column <= columns.last; ++column) {
      const Coverage& rows = covered_rows_[column - lines_.first];
      const int64_t row = line + plan_.order.shear * column;
      if (!rows.first.Contains(row) && !rows.second.Contains(row))
        std::memcpy(Address(column, row), &fill, sizeof fill);
    }
  }

  const Plan& plan_;
  Range lines_;
  ptrdiff_t row_stride_;
  iptr<IWGImage> image_;
  T* pixels_ = nullptr;
  AlignedBuffer<Coverage> covered_rows_;
  AlignedBuffer<int> span_storage_;
  koJXTransformSpanHelper first_spans_;
  koJXTransformSpanHelper second_spans_;
};

}  // namespace kojx::transform::two_pass
