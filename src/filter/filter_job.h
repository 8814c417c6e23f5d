// What the routines of the convolution and the blur work with. They get their scratch memory from Allocate, and so may
// throw std::bad_alloc before they write; RunRoutine turns that into an error code.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <new>

#include "jx/base/error_codes.h"
#include "jx/base/geometry.h"
#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/color/color.h"
#include "jx/image/image_view.h"
#include "jx/processor/edge_mode.h"
#include "jx/processor/row_runner.h"

namespace kojx::filter {

/// One run of a neighbourhood filter over its processed region.
struct FilterJob {
  RowImages images;
  RunSettings settings;
  koJXVector2l radius;  ///< Without its fraction.
  bool sse2;

  int Width() const { return images.region.size.x; }
  int Height() const { return images.region.size.y; }
  /// Counted from the first row of the region.
  int IndexOf(const Row& row) const { return row.y - images.region.offset.y; }

  bool IsInterrupted() const { return settings.interrupt.AsksToStop(); }
  RunStatus ForEachRow(RowFunction body) const {
    return WalkRows(settings, images, {.poll = Poll::kAfterEachRow}, body);
  }

  /// The same for rows that depend only on what the run read before them. They run in parallel, each band with its own
  /// scratch row of `scratch_bytes`, unless an interrupt could see their order; then they run as ForEachRow does.
  RunStatus ForEachRowInAnyOrder(size_t scratch_bytes, RowFunction body) const {
    return WalkRows(settings, images, RowsInAnyOrder(scratch_bytes), body);
  }
  /// The same for a body with scratch memory of its own: `new_rows()` makes one for each band that may run at once,
  /// before any row is written, or one for the run. In parallel one of them goes on from band to band with nothing to
  /// start it afresh, and is asked for the rows of a band after those of another: what it gives a row may not depend on
  /// which rows it was asked for before, as the convolution's rolling sums of rows do not. A body that must start at
  /// the first row of each band goes through ForEachBand.
  template <class NewRows>
  RunStatus ForEachRowInAnyOrder(NewRows new_rows) const {
    if (RunsInParallel()) return ForEachBand(new_rows, [](auto&, int) {});
    auto rows = new_rows();
    return ForEachRow([&](const Row& row) { rows(row); });
  }

  /// Whether those rows run in parallel. A pass that keeps state from row to row then gives each band its own.
  bool RunsInParallel() const { return kojx::RunsInParallel(settings, images, RowsInAnyOrder(0)); }

  /// Calls `part(begin, end)` for parts of [0, count) that go in parallel, one band each, where the rows of the output
  /// would; otherwise once for the whole of it. `part(begin, end)` gives false if the run was interrupted, and so does
  /// this. The parts are columns or blocks of them, or groups of rows, that depend on nothing but what the run read.
  template <class Part>
  bool ForEachPart(size_t count, Part part) const {
    if (!RunsInParallel()) return part(size_t{0}, count);
    const RunStatus status = WalkBands(settings, {0, 0, 1, Saturate<int>(count)}, [&](const koJXBbox2l& band) {
      part(size_t(band.offset.y), size_t(band.EndY()));
    });
    // Nothing but an allocation fails.
    if (status.error) throw std::bad_alloc();
    return true;
  }
  /// The same for parts whose work needs memory of its own: `new_state()` makes it, for each band that may run at
  /// once before any part runs, or once for the whole, and `part(state, begin, end)` runs the parts with one that no
  /// other band holds meanwhile.
  template <class NewState, class Part>
  bool ForEachPart(size_t count, NewState new_state, Part part) const {
    if (!RunsInParallel()) {
      auto state = new_state();
      return part(state, size_t{0}, count);
    }
    const RunStatus status = WalkBandsWithState(
        settings, {0, 0, 1, Saturate<int>(count)}, new_state,
        [&](auto& state, const koJXBbox2l& band) { part(state, size_t(band.offset.y), size_t(band.EndY())); });
    if (status.error) throw std::bad_alloc();
    return true;
  }

  /// Cuts the region into bands that run in parallel, and calls `rows(row)` for the rows of each in rising order, where
  /// `rows` is one of `new_rows()`, made for each band that may run at once before any band runs, that no other band
  /// holds meanwhile, and `start(rows, first)` readies it for the band whose first row is `first`, counted as IndexOf
  /// counts. For where RunsInParallel holds.
  template <class NewRows, class Start>
  RunStatus ForEachBand(NewRows new_rows, Start start) const {
    return WalkBandsWithState(settings, images.region, new_rows, [&](auto& rows, const koJXBbox2l& band) {
      start(rows, band.offset.y - images.region.offset.y);
      RowImages band_images = images;
      band_images.region = band;
      return WalkRows(settings, band_images, {}, [&](const Row& row) { rows(row); });
    });
  }

 private:
  static RowOptions RowsInAnyOrder(size_t scratch_bytes) {
    return {.poll = Poll::kAfterEachRow, .parallel_unless_observed = true, .scratch_bytes = scratch_bytes};
  }
};

/// Where the input lies around the region of a job whose routine copies what it reaches of it, in place of the
/// spatial base's bordered copy.
struct InputReach {
  koJXImageHelper input;      ///< In its own coordinates.
  koJXVector2l input_origin;  ///< Where the processed region starts in the input.
  koJXEdgeMode edge_mode;
  koJXColor edge_color;
};

/// The error code of `routine(job)`, or 0.
template <class Job>
int RunRoutine(RunStatus (*routine)(const Job&), const Job& job) {
  try {
    return routine(job).error;
  } catch (const std::bad_alloc&) {
    return oxelErrOutOfMemory;
  }
}

/// An uninitialised array of the product of `counts` elements.
template <class T>
AlignedBuffer<T> Allocate(std::integral auto... counts) {
  AlignedBuffer<T> buffer(counts...);
  if (!buffer) throw std::bad_alloc();
  return buffer;
}

/// Uninitialised rows of samples, one after the other.
template <class Sample>
class Plane {
 public:
  Plane(int64_t samples_per_row, int64_t rows)
      : samples_(Allocate<Sample>(samples_per_row, rows)), pitch_(samples_per_row) {}

  Sample* operator[](int64_t row) { return samples_.data() + row * pitch_; }
  /// In samples.
  ptrdiff_t Pitch() const { return pitch_; }

 private:
  AlignedBuffer<Sample> samples_;
  ptrdiff_t pitch_;
};

}  // namespace kojx::filter
