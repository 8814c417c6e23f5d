// The two-pass blurs of 8-bit images in fixed point.
//
// Lines are filtered two at a time, in Q15 with SSE2, and those left over in Q16. The two round differently, so which
// lines go together is part of the result.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "filter/blur/routines.h"
#include "filter/blur/two_pass.h"
#include "filter/blur/window_pass.h"
#include "filter/blur/window_q15_sse2.h"
#include "filter/blur/ycc422_lines.h"
#include "filter/row_writer.h"
#include "jx/pixel/sample_mix.h"

namespace kojx::filter {
namespace {

constexpr int kFractionBits = 6;
/// This many lines of four channels run much faster together than one pair after another.
constexpr int kLinesAtOnce = kColumnsPerBlock / 4;
constexpr int kPairsAtOnce = kLinesAtOnce / 2;

int16_t ToFixed(uint8_t sample) { return int16_t(sample << kFractionBits); }
uint8_t TruncateToByte(int16_t value) { return uint8_t(std::clamp<int16_t>(int16_t(value >> kFractionBits), 0, 255)); }
uint8_t RoundToByte(int16_t value) { return Saturate<uint8_t>(ShiftHalfUp<int>(value, kFractionBits)); }

/// Blurs lines of one length. All but the margins of a line are replaced.
class FixedFilter {
 public:
  FixedFilter(Window window, int length)
      : window_(window), length_(length), scratch_(4 * ptrdiff_t{length}, kLinesAtOnce) {}

  /// One channel, in Q16.
  void BlurMono(int16_t* line) {
    window_.RunBothWays(1, length_, line, scratch_[0],
                        [&](unsigned count, int16_t* in, int16_t* out) { window_->Execute1PassMONO8(count, in, out); });
  }

  /// Four channels, in Q16.
  void BlurAlone(int16_t* line) { window_->ExecuteRGBA(length_, line, scratch_[0]); }

  /// Pairs of such lines: in Q15 with SSE2, else in Q16.
  void BlurPairs(std::span<int16_t* const> lines) {
    if (lines.size() == kLinesAtOnce && RunsInQ15()) return BlurAtOnce(lines);
    for (size_t i = 0; i < lines.size(); i += 2) {
      window_->ExecuteRGBA2Rows(length_, lines[i], lines[i + 1], scratch_[0], scratch_[1]);
    }
  }

  bool RunsInQ15() { return window_->m_bSSE2 && window_->Blurs(); }

  /// Blurs kPairsAtOnce lines of vectors in Q15. `load(line, index)` gives a vector, and `store(line, index, vector)`
  /// takes a result, whose index does not count the margin. Every load comes before the first store.
  template <class Load, class Store>
  void BlurVectors(Load load, Store store) {
    const auto place = [scratch = scratch_[0]](int line, ptrdiff_t i) {
      return scratch + 8 * (i * kPairsAtOnce + line);
    };
    const auto put = [=](int line, ptrdiff_t i, __m128i vector) { sse2::Store(place(line, i), vector); };
    const auto get = [=](int line, ptrdiff_t i) { return sse2::Load(place(line, i)); };
    window_.Visit([&](const auto& filter) {
      RunPass(kWaysOf<kPairsAtOnce>, DelaysOf(filter), length_, load, put, Q15Recursion(filter));
      RunPass(kWaysOf<kPairsAtOnce>, DelaysOf(filter), length_ - filter.m_uRadius, get, store, Q15Recursion(filter));
    });
  }

 private:
  void BlurAtOnce(std::span<int16_t* const> lines) {
    // The loop reads its own copy of the pointers, which no store can change.
    std::array<int16_t*, kLinesAtOnce> own;
    std::ranges::copy(lines, own.begin());
    const ptrdiff_t margin = window_->m_uRadius;
    BlurVectors([=](int pair, ptrdiff_t i) { return LoadPixelPair(own[2 * pair] + 4 * i, own[2 * pair + 1] + 4 * i); },
                [=](int pair, ptrdiff_t i, __m128i pixels) {
                  StorePixelPair(own[2 * pair] + 4 * (margin + i), own[2 * pair + 1] + 4 * (margin + i), pixels);
                });
  }

  Window window_;
  int length_;
  Plane<int16_t> scratch_;
};

/// Blurs a whole block of columns in Q15, straight from their rows to those of the result.
void BlurColumnBlock(FixedFilter& filter, const SourceRows<uint8_t>& source, ptrdiff_t first, Plane<int16_t>& result) {
  const auto load = [rows = source.rows.data(), first](int line, ptrdiff_t y) {
    const uint8_t* block = rows[y] + first;
    if (line == 0) PrefetchNextBlock(block);
    return _mm_slli_epi16(sse2::LoadBytesAsWords(block + 8 * line), kFractionBits);
  };
  const auto store = [corner = result[0] + first, pitch = result.Pitch()](int line, ptrdiff_t y, __m128i samples) {
    int16_t* block = corner + y * pitch;
    if (line == 0) PrefetchNextBlock(block);
    sse2::Store(block + 8 * line, samples);
  };
  filter.BlurVectors(load, store);
}

/// The columns of a group of samples that go in Q15 together: the whole blocks from the start of a row, after which
/// lines go in pairs or alone.
int ColumnGroup(const BlurJob& job) {
  return FixedFilter(Window::AlongColumns(job), 1).RunsInQ15() ? kColumnsPerBlock : 1;
}

/// There is no result if the run was interrupted.
std::optional<Plane<int16_t>> BlurColumns(const BlurJob& job, const SourceRows<uint8_t>& source) {
  Plane<int16_t> result = PlaneFor<int16_t>(job, source);

  // The whole blocks in Q15, each band of them with a filter of its own.
  const bool q15 = FixedFilter(Window::AlongColumns(job), source.Count()).RunsInQ15();
  const ptrdiff_t first = q15 ? source.samples / kColumnsPerBlock * kColumnsPerBlock : 0;
  const auto new_filter_of_blocks = [&] { return FixedFilter(Window::AlongColumns(job), source.Count()); };
  const auto blur_blocks = [&](FixedFilter& filter, size_t first_block, size_t end_block) {
    for (size_t block = first_block; block < end_block; ++block) {
      BlurColumnBlock(filter, source, ptrdiff_t(block) * kColumnsPerBlock, result);
      if (job.IsInterrupted()) return false;
    }
    return true;
  };
  if (!job.ForEachPart(size_t(first / kColumnsPerBlock), new_filter_of_blocks, blur_blocks)) return std::nullopt;
  const auto new_filter = [&] {
    return [own = FixedFilter(Window::AlongColumns(job), source.Count())](Plane<int16_t>& lines, int columns) mutable {
      int line = 0;
      for (; 4 * (line + 2) <= columns; line += 2) own.BlurPairs(std::array{lines[line], lines[line + 1]});
      for (; 4 * line < columns; ++line) own.BlurAlone(lines[line]);
    };
  };
  if (!FilterColumns<ToFixed>(job, source, first, result, new_filter)) return std::nullopt;
  return result;
}

bool IsOneField(const BlurJob& job) { return HasAny(job.settings.mode, koJXModeSkipAllLines); }

/// The rows that the mode does not skip.
std::vector<Row> ListRows(const BlurJob& job) {
  std::vector<Row> rows;
  rows.reserve(job.Height());
  static_cast<void>(WalkRows(job.settings, job.images, {}, [&](const Row& row) { rows.push_back(row); }));
  return rows;
}

/// The row pass over lines of `length` entries of four samples. `new_lines()` makes, for each band of rows, the pair
/// `line_of(row, slot)`, which gives a row's line, where `slot` tells apart those that are blurred at once, and
/// `write(row, line)`, which stores it once it is blurred. The groups of lines are counted from the first row, as in a
/// serial run, and a band takes whole groups.
template <class NewLines>
void BlurRowPairs(const BlurJob& job, int length, NewLines new_lines) {
  const std::vector<Row> rows = ListRows(job);
  // In one field, a region of fewer than four rows has no pair.
  const size_t paired = IsOneField(job) && job.Height() < 4 ? 0 : rows.size() / 2 * 2;
  // The rows left over take their memory before any pair is written, so that a run short of it writes nothing.
  FixedFilter lone_filter(Window::AlongRows(job), length);
  auto [lone_line_of, lone_write] = new_lines();

  const auto new_band = [&] { return std::pair(FixedFilter(Window::AlongRows(job), length), new_lines()); };
  const auto blur_groups = [&](auto& band, size_t first_group, size_t end_group) {
    FixedFilter& filter = band.first;
    auto& [line_of, write] = band.second;
    for (size_t first = first_group * kLinesAtOnce; first < std::min(paired, end_group * kLinesAtOnce);
         first += kLinesAtOnce) {
      const int count = int(std::min<size_t>(kLinesAtOnce, paired - first));
      std::array<int16_t*, kLinesAtOnce> lines;
      for (int i = 0; i < count; ++i) lines[i] = line_of(rows[first + i], i);
      filter.BlurPairs(std::span(lines).first(count));
      for (int i = 0; i < count; i += 2) {
        write(rows[first + i], lines[i]);
        write(rows[first + i + 1], lines[i + 1]);
        if (job.IsInterrupted()) return false;
      }
    }
    return true;
  };
  if (!job.ForEachPart((paired + kLinesAtOnce - 1) / kLinesAtOnce, new_band, blur_groups)) return;

  for (const Row& row : std::span(rows).subspan(paired)) {
    int16_t* line = lone_line_of(row, 0);
    lone_filter.BlurAlone(line);
    lone_write(row, line);
  }
}

/// The row pass of a mono image. Eight rows at a time make two lines of four lanes.
class MonoRowPass {
 public:
  static constexpr int kGroup = 8;

  MonoRowPass(const BlurJob& job, const ReachedPixels<uint8_t, 1>& reached, Plane<int16_t>& plane)
      : job_(job),
        reached_(reached),
        plane_(plane),
        length_(reached.LineLength()),
        filter_(Window::AlongRows(job), length_),
        lines_(4 * ptrdiff_t{length_}, 2),
        spread_(reached.NewLine<int16_t>()),
        result_(Allocate<uint8_t>(job.Width())) {}

  /// How many of the rows go in groups: none under a mask, and in one field only whole runs of 16 frame rows.
  static size_t CountGrouped(const BlurJob& job, const std::vector<Row>& rows) {
    if (rows.empty() || rows.front().mask) return 0;
    const int rows_per_group = IsOneField(job) ? 2 * kGroup : kGroup;
    return size_t(job.Height() - job.IndexOf(rows.front())) / rows_per_group * kGroup;
  }

  void BlurGroup(const Row* rows) {
    for (int i = 0; i < kGroup; ++i) {
      const int16_t* samples = reached_.Spread(plane_[job_.IndexOf(rows[i])], spread_.data());
      int16_t* lane = Lane(i);
      for (ptrdiff_t x = 0; x < length_; ++x) lane[4 * x] = samples[x];
    }
    filter_.BlurPairs(std::array{lines_[0], lines_[1]});
    for (int i = 0; i < kGroup; ++i) {
      const Row row = rows[i];
      const int16_t* lane = Lane(i) + 4 * ptrdiff_t{job_.radius.x};
      for (ptrdiff_t x = 0; x < row.width; ++x) row.out[x] = RoundToByte(lane[4 * x]);
    }
  }

  void BlurRow(const Row& row) {
    int16_t* line = reached_.Spread(plane_[job_.IndexOf(row)], spread_.data());
    filter_.BlurMono(line);
    ConvertSamples<RoundToByte>(line + job_.radius.x, row.width, result_.data());

    const int vector_pixels = job_.sse2 && row.mask.step == 1 ? row.width / 16 * 16 : 0;
    MaskPixels<1, LerpMinMax>(row, 0, vector_pixels, result_.data());
    MaskPixels<1, LerpTable>(row, vector_pixels, row.width, result_.data());
    StoreRow<1>(row, result_.data(), job_.settings.mode);
  }

 private:
  int16_t* Lane(int row_in_group) { return lines_[row_in_group / 4] + row_in_group % 4; }

  const BlurJob& job_;
  const ReachedPixels<uint8_t, 1>& reached_;
  Plane<int16_t>& plane_;
  int length_;
  FixedFilter filter_;
  Plane<int16_t> lines_;
  AlignedBuffer<int16_t> spread_;
  AlignedBuffer<uint8_t> result_;
};

}  // namespace

RunStatus FixedWindowsRgba(const BlurJob& given) {
  const ReachedPixels<uint8_t, 4> reached(given, ColumnGroup(given));
  const BlurJob& job = reached.Job();
  auto plane = BlurColumns(job, reached.Rows());
  if (!plane || !PollForTheWholeLine(job, reached)) return {};

  const auto new_lines = [&] {
    // A line is the plane's where the columns of the plane are those of the line.
    auto line_of =
        [&, lines = Plane<int16_t>(reached.Spreads() ? 4 * ptrdiff_t{reached.LineLength()} : 1, kLinesAtOnce)](
            const Row& row, int slot) mutable { return reached.Spread((*plane)[job.IndexOf(row)], lines[slot]); };
    auto write = [&, result = Allocate<uint8_t>(job.Width(), 4)](const Row& row, const int16_t* line) mutable {
      ConvertSamples<TruncateToByte>(line + 4 * ptrdiff_t{job.radius.x}, std::ssize(result), result.data());
      MaskAndStoreRow<4, LerpTable>(row, result.data(), job.settings.mode);
    };
    return std::pair(std::move(line_of), std::move(write));
  };
  BlurRowPairs(job, reached.LineLength(), new_lines);
  return {};
}

RunStatus FixedWindowsMono(const BlurJob& given) {
  const ReachedPixels<uint8_t, 1> reached(given, ColumnGroup(given));
  const BlurJob& job = reached.Job();
  auto plane = BlurColumns(job, reached.Rows());
  if (!plane || !PollForTheWholeLine(job, reached)) return {};

  const std::vector<Row> rows = ListRows(job);
  // The groups are counted from the first row, as in a serial run, and the rows after them go one by one: each is a
  // part, and the parts of a band share its pass.
  const size_t grouped = MonoRowPass::CountGrouped(job, rows);
  const size_t groups = grouped / MonoRowPass::kGroup;
  const auto blur_parts = [&](MonoRowPass& pass, size_t first, size_t end) {
    for (size_t part = first; part < end; ++part) {
      if (part < groups) {
        pass.BlurGroup(&rows[part * MonoRowPass::kGroup]);
      } else {
        pass.BlurRow(rows[grouped + (part - groups)]);
      }
      if (job.IsInterrupted()) return false;
    }
    return true;
  };
  job.ForEachPart(
      groups + (rows.size() - grouped), [&] { return MonoRowPass(job, reached, *plane); }, blur_parts);
  return {};
}

RunStatus FixedWindows422(const BlurJob& job) {
  const LoadedSpan<uint8_t> span(job);
  auto plane = BlurColumns(job, span.Rows());
  if (!plane) return {};

  const Entry<int16_t> edge = span.EdgeEntry(ToFixed);
  const auto write = [&](const Row& row, const int16_t* line) {
    ConvertYCbCr444ToYCbCr422<TruncateToByte>(line + 4 * ptrdiff_t{span.FirstOutput()}, row);
  };
  const auto new_lines = [&] {
    auto line_of = [&, lines = Plane<int16_t>(4 * ptrdiff_t{span.LineLength()}, kLinesAtOnce)](const Row& row,
                                                                                               int slot) mutable {
      span.BuildLine<AverageOfTwo<int16_t>>((*plane)[job.IndexOf(row)], edge, lines[slot]);
      return lines[slot];
    };
    return std::pair(std::move(line_of), write);
  };
  BlurRowPairs(job, span.LineLength(), new_lines);
  return {};
}

}  // namespace kojx::filter
