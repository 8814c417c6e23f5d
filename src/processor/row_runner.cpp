#include "jx/processor/row_runner.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <new>
#include <optional>

#include "jx/base/error_codes.h"
#include "jx/base/scratch.h"
#include "jx/base/thread_manager.h"
#include "jx/image/image_view.h"
#include "jx/pixel/sse2.h"
#include "jx/processor/processor.h"
#include "processor/held_fills.h"

namespace kojx {

bool IsWatched(const Interrupt& interrupt) {
  const bool has_function = interrupt.function && interrupt.function != koJXProcessor::AlwaysFalse;
  return has_function || interrupt.flag;
}

namespace {

uint8_t* PixelAt(const koJXImageHelper* view, int x, int y) { return view ? view->GetPixelPtr(x, y) : nullptr; }

uint8_t* AlphaPlaneAt(const koJXImageHelper* view, int x, int y) {
  return view && view->HasAlphaPlane() ? view->GetAlphaPtr(x, y) : nullptr;
}

/// Each row is addressed afresh: images differ in row order, and a host may store its fields apart.
void PointAt(int y, const RowImages& images, Row& row) {
  row.y = y;
  row.in = PixelAt(images.in, row.x, y);
  row.in_alpha = AlphaPlaneAt(images.in, row.x, y);
  row.in_b = PixelAt(images.in_b, row.x, y);
  row.in_b_alpha = AlphaPlaneAt(images.in_b, row.x, y);
  row.out = PixelAt(images.out, row.x, y);
  row.out_alpha = AlphaPlaneAt(images.out, row.x, y);
  row.mask.samples = PixelAt(images.mask, row.x, y);
  row.mask.step = row.mask ? images.mask->m_PixelStep : 0;
}

/// The cache lines of each scratch row: `scratch_bytes`, rounded up. Not for 0 bytes.
size_t ScratchCacheLines(const RowOptions& options) {
  return (options.scratch_bytes - 1) / ScratchRows::kAlignment + 1;
}

}  // namespace

ScratchRows NewScratchRows(const RowOptions& options) {
  ScratchRows scratch;
  if (options.scratch_bytes == 0) return scratch;
  if (!scratch.Allocate(ScratchCacheLines(options), ScratchRows::kAlignment, options.scratch_rows)) {
    throw std::bad_alloc();
  }
  return scratch;
}

void PointAtScratchRows(const RowOptions& options, ScratchRows& scratch, Row& row) {
  if (options.scratch_bytes == 0) return;
  row.scratch = scratch.data();
  row.scratch_pitch = ScratchCacheLines(options) * ScratchRows::kAlignment;
}

namespace {

bool CanStopEarly(Poll poll, const Interrupt& interrupt) { return poll != Poll::kNever && IsWatched(interrupt); }

/// The bytes from the first to the last that a plane's rows occupy.
struct Span {
  uintptr_t begin = UINTPTR_MAX;
  uintptr_t end = 0;

  bool Overlaps(const Span& other) const { return begin < other.end && other.begin < end; }
};

/// Rows follow each other by one jump, or by two that alternate where a host stores its fields apart, so the first
/// and last two rows lie at the ends of a plane. `row_at` gives the first byte of a row.
template <class RowAt>
Span PlaneSpan(int height, unsigned line_size, const RowAt& row_at) {
  Span span;
  if (line_size == 0) return span;
  for (const int y : {0, 1, height - 2, height - 1}) {
    if (y < 0 || y >= height) continue;
    const auto first = reinterpret_cast<uintptr_t>(row_at(y));
    if (first == 0) continue;
    span.begin = std::min(span.begin, first);
    span.end = std::max(span.end, first + line_size);
  }
  return span;
}

/// The memory of a view's whole image, each plane apart: a body may read beyond its row.
std::array<Span, 2> ImageSpans(const koJXImageHelper* view) {
  if (!view || !view->HasPixels() || !view->m_pImage) return {};
  koJXImageHelper plain = *view;
  plain.m_OffsetX = plain.m_OffsetY = plain.m_ChannelIndex = 0;
  std::array<Span, 2> spans;
  spans[0] =
      PlaneSpan(plain.m_Height, plain.m_pImage->GetVideoLineSize(), [&](int y) { return plain.GetPixelPtr(0, y); });
  if (plain.HasAlphaPlane()) {
    spans[1] =
        PlaneSpan(plain.m_Height, plain.m_pImage->GetAlphaLineSize(), [&](int y) { return plain.GetAlphaPtr(0, y); });
  }
  return spans;
}

}  // namespace

bool ReadsWhatItWrites(const RowImages& images) {
  const std::array<Span, 2> written = ImageSpans(images.out);
  for (const koJXImageHelper* view : {images.in, images.in_b, images.mask}) {
    for (const Span& read : ImageSpans(view)) {
      for (const Span& write : written) {
        if (read.Overlaps(write)) return true;
      }
    }
  }
  return false;
}

bool SharesMemory(IWGImage* input, IWGImage* output) {
  if (input == output) return true;
  const koJXImageHelper read(input), written(output);
  return ReadsWhatItWrites({.out = &written, .in = &read});
}

namespace {

/// The options by which a run goes: those given, unless rows whose order cannot be seen may go in parallel.
RowOptions Resolve(const RunSettings& settings, const RowImages& images, const RowOptions& options) {
  if (options.parallel || !options.parallel_unless_observed) return options;
  if (IsWatched(settings.interrupt) || settings.concurrency == 1 || ReadsWhatItWrites(images)) return options;
  RowOptions resolved = options;
  resolved.poll = Poll::kNever;
  resolved.order = Order::kAny;
  resolved.parallel = true;
  return resolved;
}

/// Whether most of the bytes of a run lie in images whose rows go down through memory as y goes up.
bool LiesTopDown(const RowImages& images) {
  int64_t jumps = 0;
  for (const koJXImageHelper* view : {images.out, images.in, images.in_b, images.mask}) {
    if (view) jumps += int64_t{view->m_LineJump} + view->m_LineJump2;
  }
  return jumps < 0;
}

// Rows in any order go as they lie in memory: on large top-down frames that was up to twice as fast as ascending.
bool Descends(const RunSettings& settings, const RowImages& images, const RowOptions& options) {
  const bool any_order = options.order == Order::kAny || (options.order == Order::kDefault && options.parallel);
  if (!any_order) return options.order == Order::kDescending;
  return !CanStopEarly(options.poll, settings.interrupt) && LiesTopDown(images);
}

bool StopsBeforeRow(Poll poll, const Interrupt& interrupt) {
  if (poll == Poll::kBeforeEachRow) return interrupt.AsksToStop();
  return poll == Poll::kFunctionBeforeEachRow && interrupt.FunctionAsksToStop();
}

bool StopsAfterRow(Poll poll, const Interrupt& interrupt) {
  if (poll == Poll::kAfterEachRow) return interrupt.AsksToStop();
  return poll == Poll::kFunctionAfterEachRow && interrupt.FunctionAsksToStop();
}

/// Runs one thread's share of a job.
RunStatus RunBand(const koJXBbox2l& band, BandFunction body) {
  const processor::HeldFills::InBand in_band;
  RunStatus status;
  try {
    status = body(band);
  } catch (const std::bad_alloc&) {
    status = {oxelErrOutOfMemory};
  }
  sse2::StreamFence();
  return status;
}

/// The bands of a region, in parallel, once the fills held on this thread are made.
RunStatus RunBands(const RunSettings& settings, const koJXBbox2l& region, BandFunction body) {
  if (const int error = processor::HeldFills::RunHeldFills(); error != oxelErrNone) return {error};
  if (region.IsEmpty()) return {};
  std::atomic<int> error = oxelErrNone;
  RunRows(0, region.size.y, Saturate<int>(settings.concurrency), settings.processor_group, [&](const RowRange& rows) {
    const koJXBbox2l band(region.offset.x, region.offset.y + rows.begin(), region.size.x, rows.end() - rows.begin());
    if (const RunStatus status = RunBand(band, body); status.error) error = status.error;
  });
  return {error};
}

}  // namespace

bool RunsInParallel(const RunSettings& settings, const RowImages& images, const RowOptions& options) {
  return Resolve(settings, images, options).parallel;
}

RunStatus WalkRows(const RunSettings& settings, const RowImages& images, const RowOptions& given, RowFunction body) {
  if (processor::WriteTrial::StopsWriting(images.out)) {
    return {processor::kStoppedForTrial};
  }
  const RowOptions options = Resolve(settings, images, given);
  // The scratch rows of every band that may run at once are had before anything is written.
  const auto new_scratch = [&] { return NewScratchRows(options); };
  std::optional<ScratchReservation<ScratchRows>> scratch_rows;
  if (options.scratch_bytes != 0 && !images.region.IsEmpty()) {
    try {
      scratch_rows.emplace(options.parallel ? BandsAtOnce(settings, images.region) : 1, new_scratch);
    } catch (const std::bad_alloc&) {
      return {oxelErrOutOfMemory};
    }
  }
  if (const int error = processor::HeldFills::RunHeldFills(); error != oxelErrNone) return {error};
  const bool descends = Descends(settings, images, options);
  const unsigned field_bits = options.ignore_field_bits ? 0 : settings.mode & koJXModeSkipAllLines;
  const int y_step = (descends ? -1 : 1) * (field_bits != 0 ? 2 : 1);

  const auto walk_band = [&](const koJXBbox2l& band) -> RunStatus {
    Row row{.x = band.offset.x, .width = band.size.x, .y_step = y_step};
    std::optional<ScratchReservation<ScratchRows>::Lent> scratch;
    if (scratch_rows) PointAtScratchRows(options, *scratch.emplace(scratch_rows->Lend(new_scratch)), row);

    for (int i = 0; i < band.size.y; ++i) {
      const int y = band.offset.y + (descends ? band.size.y - 1 - i : i);
      if (koJXImageHelper::SkipLine(y, field_bits)) continue;
      if (StopsBeforeRow(options.poll, settings.interrupt)) break;
      PointAt(y, images, row);
      if (const RunStatus status = body(row); status.error) return status;
      if (StopsAfterRow(options.poll, settings.interrupt)) break;
    }
    return {};
  };

  if (options.parallel) return RunBands(settings, images.region, walk_band);
  return images.region.IsEmpty() ? RunStatus{} : RunBand(images.region, walk_band);
}

int BandsAtOnce(const RunSettings& settings, const koJXBbox2l& region) {
  int threads = Saturate<int>(settings.concurrency);
  int grain = 1;
  int group = settings.processor_group;
  s_oGlobalTBBManager.deriveConcurrency(std::max(region.size.y, 0), threads, grain, group);
  return std::max(threads, 1);
}

RunStatus WalkBands(const RunSettings& settings, const koJXBbox2l& region, BandFunction body) {
  // Bands may write anything.
  if (processor::WriteTrial::Stops()) return {processor::kStoppedForTrial};
  return RunBands(settings, region, body);
}

}  // namespace kojx
