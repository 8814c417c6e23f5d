// The two-pass blurs of 8-bit images in fixed point.
//
// Lines are filtered two at a time, in Q15 with SSE2, and those left over in Q16. The two round differently, so which
// lines go together is part of the result.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "filter/blur/routines.h"
#include "filter/blur/two_pass_columns.h"
#include "filter/blur/ycc422_lines.h"
#include "filter/row_writer.h"

namespace kojx::filter {
namespace {

constexpr int kFractionBits = 6;
constexpr int kLinesAtOnce = koJXBlur2Pass1D::kLinesAtOnce;
static_assert(kColumnsPerBlock == 4 * kLinesAtOnce);

int16_t ToFixed(uint8_t sample) { return int16_t(sample << kFractionBits); }
uint8_t TruncateToByte(int16_t value) { return uint8_t(std::clamp<int16_t>(int16_t(value >> kFractionBits), 0, 255)); }
uint8_t RoundToByte(int16_t value) { return Saturate<uint8_t>(ShiftHalfUp<int>(value, kFractionBits)); }

std::optional<Plane<int16_t>> BlurColumns(const BlurJob& job, const SourceRows<uint8_t>& source) {
  const auto filter = ColumnFilter(job);
  Plane<int16_t> scratch(4 * ptrdiff_t{source.Count()}, kLinesAtOnce);
  return FilterColumns<ToFixed>(job, source, [&](Plane<int16_t>& block, int columns) {
    std::array<int16_t*, kLinesAtOnce> lines;
    for (int i = 0; i < kLinesAtOnce; ++i) lines[i] = block[i];
    const int paired = columns / 8 * 2;
    filter->ExecuteRGBA2Rows(source.Count(), std::span(lines).first(paired), scratch);
    for (int i = paired; 4 * i < columns; ++i) filter->ExecuteRGBA(source.Count(), lines[i], scratch[0]);
  });
}

bool IsOneField(const BlurJob& job) { return HasAny(job.settings.mode, koJXModeSkipAllLines); }

/// The rows that the mode does not skip.
std::vector<Row> ListRows(const BlurJob& job) {
  std::vector<Row> rows;
  rows.reserve(job.Height());
  static_cast<void>(WalkRows(job.settings, job.images, {}, [&](const Row& row) { rows.push_back(row); }));
  return rows;
}

/// The row pass over lines of `length` entries of four samples. `line_of(row, slot)` gives a row's line, where `slot`
/// tells apart those that are blurred at once, and `write(row, line)` stores it once it is blurred.
template <class LineOf, class Write>
void BlurRowPairs(const BlurJob& job, int length, LineOf line_of, Write write) {
  const auto filter = RowFilter(job);
  Plane<int16_t> scratch(4 * ptrdiff_t{length}, kLinesAtOnce);
  const std::vector<Row> rows = ListRows(job);
  const size_t paired = IsOneField(job) && job.Height() < 4 ? 0 : rows.size() / 2 * 2;

  for (size_t first = 0; first < paired; first += kLinesAtOnce) {
    const int count = int(std::min<size_t>(kLinesAtOnce, paired - first));
    std::array<int16_t*, kLinesAtOnce> lines;
    for (int i = 0; i < count; ++i) lines[i] = line_of(rows[first + i], i);
    filter->ExecuteRGBA2Rows(length, std::span(lines).first(count), scratch);
    for (int i = 0; i < count; i += 2) {
      write(rows[first + i], lines[i]);
      write(rows[first + i + 1], lines[i + 1]);
      if (job.IsInterrupted()) return;
    }
  }
  for (const Row& row : std::span(rows).subspan(paired)) {
    int16_t* line = line_of(row, 0);
    filter->ExecuteRGBA(length, line, scratch[0]);
    write(row, line);
  }
}

/// The row pass of a mono image. Eight rows at a time make two lines of four lanes.
class MonoRowPass {
 public:
  static constexpr int kGroup = 8;

  MonoRowPass(const BlurJob& job, Plane<int16_t>& plane)
      : job_(job),
        plane_(plane),
        filter_(RowFilter(job)),
        length_(job.images.in->m_Width),
        lines_(4 * ptrdiff_t{length_}, 2),
        scratch_(4 * ptrdiff_t{length_}, 2),
        result_(Allocate<uint8_t>(job.Width())) {}

  /// How many of the rows go in groups: none under a mask, and in one field only whole runs of 16 frame rows.
  size_t CountGrouped(const std::vector<Row>& rows) const {
    if (rows.empty() || rows.front().mask) return 0;
    const int rows_per_group = IsOneField(job_) ? 2 * kGroup : kGroup;
    return size_t(job_.Height() - job_.IndexOf(rows.front())) / rows_per_group * kGroup;
  }

  void BlurGroup(const Row* rows) {
    for (int i = 0; i < kGroup; ++i) {
      const int16_t* samples = plane_[job_.IndexOf(rows[i])];
      int16_t* lane = Lane(i);
      for (ptrdiff_t x = 0; x < length_; ++x) lane[4 * x] = samples[x];
    }
    filter_->ExecuteRGBA2Rows(length_, std::array{lines_[0], lines_[1]}, scratch_);
    for (int i = 0; i < kGroup; ++i) {
      const Row row = rows[i];
      const int16_t* lane = Lane(i) + 4 * ptrdiff_t{job_.radius.x};
      for (ptrdiff_t x = 0; x < row.width; ++x) row.out[x] = RoundToByte(lane[4 * x]);
    }
  }

  void BlurRow(const Row& row) {
    int16_t* line = plane_[job_.IndexOf(row)];
    filter_->ExecuteMONO8(length_, line, scratch_[0]);
    ConvertSamples<RoundToByte>(line + job_.radius.x, row.width, result_.data());

    const int vector_pixels = job_.sse2 && row.mask.step == 1 ? row.width / 16 * 16 : 0;
    MaskPixels<1, LerpMinMax>(row, 0, vector_pixels, result_.data());
    MaskPixels<1, LerpTable>(row, vector_pixels, row.width, result_.data());
    StoreRow<1>(row, result_.data(), job_.settings.mode);
  }

 private:
  int16_t* Lane(int row_in_group) { return lines_[row_in_group / 4] + row_in_group % 4; }

  const BlurJob& job_;
  Plane<int16_t>& plane_;
  std::unique_ptr<koJXBlur2Pass1D> filter_;
  int length_;
  Plane<int16_t> lines_;
  Plane<int16_t> scratch_;
  AlignedBuffer<uint8_t> result_;
};

}  // namespace

RunStatus Convolve2PassRGBA(const BlurJob& job) {
  auto plane = BlurColumns(job, BorderedRows<uint8_t, 4>(job));
  if (!plane) return {};

  auto result = Allocate<uint8_t>(job.Width(), 4);
  const auto line_of = [&](const Row& row, int) { return (*plane)[job.IndexOf(row)]; };
  const auto write = [&](const Row& row, const int16_t* line) {
    ConvertSamples<TruncateToByte>(line + 4 * ptrdiff_t{job.radius.x}, std::ssize(result), result.data());
    MaskAndStoreRow<4, LerpTable>(row, result.data(), job.settings.mode);
  };
  BlurRowPairs(job, job.images.in->m_Width, line_of, write);
  return {};
}

RunStatus Convolve2PassMONO8(const BlurJob& job) {
  auto plane = BlurColumns(job, BorderedRows<uint8_t, 1>(job));
  if (!plane) return {};

  MonoRowPass pass(job, *plane);
  const std::vector<Row> rows = ListRows(job);
  const size_t grouped = pass.CountGrouped(rows);
  for (size_t i = 0; i < grouped; i += MonoRowPass::kGroup) {
    pass.BlurGroup(&rows[i]);
    if (job.IsInterrupted()) return {};
  }
  for (const Row& row : std::span(rows).subspan(grouped)) {
    pass.BlurRow(row);
    if (job.IsInterrupted()) break;
  }
  return {};
}

RunStatus Convolve2PassYCbCr422(const BlurJob& job) {
  const LoadedSpan<uint8_t> span(job);
  auto plane = BlurColumns(job, span.Rows());
  if (!plane) return {};

  const Entry<int16_t> edge = span.EdgeEntry(ToFixed);
  Plane<int16_t> lines(4 * ptrdiff_t{span.LineLength()}, kLinesAtOnce);
  const auto line_of = [&](const Row& row, int slot) {
    span.BuildLine<RoundedMeanOf>((*plane)[job.IndexOf(row)], edge, lines[slot]);
    return lines[slot];
  };
  const auto write = [&](const Row& row, const int16_t* line) {
    ConvertYCbCr444ToYCbCr422<TruncateToByte>(line + 4 * ptrdiff_t{span.FirstOutput()}, row);
  };
  BlurRowPairs(job, span.LineLength(), line_of, write);
  return {};
}

}  // namespace kojx::filter
