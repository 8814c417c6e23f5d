// The row runner: the one loop over the rows of an effect. It owns the field bits, threads and their priority, the
// interrupt, scratch memory, the fence after streaming stores, and failures. A processor reaches it through its
// ForEachRow and ForEachBand; other code calls WalkRows and WalkBands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <type_traits>

#include "jx/base/api.h"
#include "jx/base/error_codes.h"
#include "jx/base/geometry.h"
#include "jx/base/parallel_rows.h"
#include "jx/base/scratch.h"
#include "jx/image/processing_mode.h"
#include "jx/processor/row.h"

class IWGImage;
struct koJXImageHelper;

namespace kojx {

/// When a run looks at the interrupt. An interrupted run stops early and succeeds.
enum class Poll {
  kNever,
  kAfterEachRow,           ///< The flag, then the function.
  kBeforeEachRow,          ///< The flag, then the function.
  kFunctionAfterEachRow,   ///< The function alone.
  kFunctionBeforeEachRow,  ///< The function alone.
};

/// The order of rows, by y. In a parallel run it holds within each band.
enum class Order {
  kDefault,  ///< kAny in a parallel run, kAscending in a serial one.
  kAscending,
  kDescending,
  /// The rows do not depend on each other, so they are taken as they lie in memory. A run that polls an interrupt of
  /// the host's ascends, since where it stops shows.
  kAny,
};

/// What differs between the row loops of two effects.
struct RowOptions {
  Poll poll = Poll::kNever;
  Order order = Order::kDefault;
  bool parallel = false;
  /// For rows that do not depend on each other, whose order shows only to an interrupt or through an input that the
  /// run overwrites. They run in parallel, in any order, unless the order could show: the host has set an interrupt
  /// function (other than koJXProcessor::AlwaysFalse) or flag, the concurrency is 1, or the memory of an input view
  /// (in, in_b or mask) overlaps the output's. Then the run is serial, with `order` and `poll` as without this. Only
  /// those views are checked, so a body that reads an image by other means must not ask for it. `parallel` overrides
  /// it.
  bool parallel_unless_observed = false;
  bool ignore_field_bits = false;  ///< Visits every row, whatever the processing mode says.
  size_t scratch_bytes = 0;        ///< The size of each scratch row. They are 64-byte aligned and not initialised.
  int scratch_rows = 1;            ///< How many scratch rows each band gets.
};

/// The region that a run walks, and the views whose rows it hands to the body. All are in output coordinates. A view
/// that is null or empty gives null row pointers.
struct RowImages {
  koJXBbox2l region = {};
  const koJXImageHelper* out = nullptr;
  const koJXImageHelper* in = nullptr;
  const koJXImageHelper* in_b = nullptr;
  const koJXImageHelper* mask = nullptr;
};

/// The two ways in which a host stops a run. Either may be null.
struct Interrupt {
  int (*function)() = nullptr;
  const volatile int* flag = nullptr;

  bool FunctionAsksToStop() const { return function && function() != 0; }
  /// The function is not called when the flag is set.
  bool AsksToStop() const { return (flag && *flag != 0) || FunctionAsksToStop(); }
};

/// Whether the host has set an interrupt that a run could heed: a flag, or a function other than
/// koJXProcessor::AlwaysFalse. Where none is, nothing can see the order of a run's rows, nor where it would stop.
[[nodiscard]] JX_API bool IsWatched(const Interrupt& interrupt);

/// The host's settings that bear on a row loop.
struct RunSettings {
  unsigned mode = koJXModeAllChannels;  ///< Only the field bits matter.
  unsigned concurrency = 0;             ///< 0 lets the thread manager decide.
  int processor_group = koJXAnyProcessorGroup;
  Interrupt interrupt = {};
};

/// How a body or a run ended. A body that cannot fail returns nothing instead.
struct RunStatus {
  int error = 0;  ///< An error code, or 0 for success.
};

/// A borrowed callable that takes a `Work` and returns nothing or a RunStatus.
template <class Work>
class BodyRef {
 public:
  template <class Body>
  requires std::is_invocable_v<const Body&, const Work&> BodyRef(const Body& body) : body_(&body), call_(&Call<Body>) {}

  RunStatus operator()(const Work& work) const { return call_(body_, work); }

 private:
  template <class Body>
  static RunStatus Call(const void* erased, const Work& work) {
    const Body& body = *static_cast<const Body*>(erased);
    if constexpr (std::is_void_v<decltype(body(work))>) {
      body(work);
      return {};
    } else {
      return body(work);
    }
  }

  const void* body_;
  RunStatus (*call_)(const void*, const Work&);
};

using RowFunction = BodyRef<Row>;
using BandFunction = BodyRef<koJXBbox2l>;

/// Calls `body` for each row of `images.region` that the field bits do not skip.
///
/// A row that fails ends its band, and gives the run its code. A failed allocation, of the scratch rows or as a
/// std::bad_alloc from the body, gives oxelErrOutOfMemory. The scratch rows of every band that may run at once are had
/// before the walk writes anything, the fills that it makes for its effect included, and a band borrows them.
[[nodiscard]] JX_API RunStatus WalkRows(const RunSettings& settings, const RowImages& images, const RowOptions& options,
                                        RowFunction body);

/// Whether WalkRows runs the rows in parallel. Work that keeps state for each band, and so cannot share one body, asks
/// this and runs WalkBands, or a serial WalkRows, itself.
[[nodiscard]] JX_API bool RunsInParallel(const RunSettings& settings, const RowImages& images,
                                         const RowOptions& options);

/// Whether the memory of an input view (in, in_b or mask) overlaps the output's, in either plane: the test by which
/// `parallel_unless_observed` keeps a run serial. A body that reads other views asks it of them too, in as many calls
/// as it takes, and asks for the option only where none overlaps.
[[nodiscard]] JX_API bool ReadsWhatItWrites(const RowImages& images);

/// Whether the memory of `input` overlaps the output's, in either plane, so that rows that the output takes could be
/// read after they are written: the same image, or another image over its memory.
[[nodiscard]] JX_API bool SharesMemory(IWGImage* input, IWGImage* output);

/// Cuts `region` into bands of whole rows and calls `body` for each, in parallel. It is for work that keeps state from
/// row to row, or whose "rows" are columns or tiles: the field bits and the interrupt are left to the body, which may
/// well run its band through a serial WalkRows. Failures are as for WalkRows.
[[nodiscard]] JX_API RunStatus WalkBands(const RunSettings& settings, const koJXBbox2l& region, BandFunction body);

/// The scratch rows that WalkRows gives a band, for work that holds them for its bands itself: none where the options
/// ask for none. Throws std::bad_alloc.
using ScratchRows = AlignedBuffer<uint8_t>;
[[nodiscard]] JX_API ScratchRows NewScratchRows(const RowOptions& options);

/// Points `row` at the scratch rows that NewScratchRows made with the same options, as WalkRows points its rows.
JX_API void PointAtScratchRows(const RowOptions& options, ScratchRows& scratch, Row& row);

/// How many bands of `region` WalkBands may run at once: the threads that the thread manager gives such a run, or 1
/// where it runs on the calling thread alone.
[[nodiscard]] JX_API int BandsAtOnce(const RunSettings& settings, const koJXBbox2l& region);

/// The states of a WalkRowsWithState, made ahead of its walk: for a run whose walk comes after it has written, and
/// which must have every state before its first write. It is made with the walk's settings, views and options, which
/// Walk must be given again as they were, and `make()` as WalkRowsWithState takes it, whose copy it keeps for a band
/// that finds every state lent. Making it throws std::bad_alloc where a state cannot have its memory.
template <class Make>
class RowStates {
 public:
  using State = std::remove_cvref_t<std::invoke_result_t<const Make&>>;

  RowStates(const RunSettings& settings, const RowImages& images, const RowOptions& options, const Make& make)
      : make_(make), options_(options) {
    // A walk of no rows makes no state.
    if (images.region.IsEmpty()) return;
    if (!RunsInParallel(settings, images, options)) {
      serial_.emplace(1, make_);
    } else {
      bands_.emplace(BandsAtOnce(settings, images.region), MakeBand());
    }
  }

  /// The walk of WalkRowsWithState, with these states.
  template <class Body>
  RunStatus Walk(const RunSettings& settings, const RowImages& images, const Body& body) const {
    if (!serial_ && !bands_) return WalkRows(settings, images, options_, [](const Row&) {});
    if (serial_) {
      const auto lent = serial_->Lend(make_);
      return WalkRows(settings, images, options_, [&](const Row& row) { return body(*lent, row); });
    }
    // Each band goes as a band of WalkRows would.
    RowOptions serial = options_;
    if (!options_.parallel) serial.poll = Poll::kNever;
    if (!options_.parallel || options_.order == Order::kDefault) serial.order = Order::kAny;
    serial.parallel = serial.parallel_unless_observed = false;
    serial.scratch_bytes = 0;
    return WalkBands(settings, images.region, [&](const koJXBbox2l& band) {
      const auto lent = bands_->Lend(MakeBand());
      RowImages rows = images;
      rows.region = band;
      return WalkRows(settings, rows, serial, [&](const Row& row) {
        Row with_scratch = row;
        PointAtScratchRows(options_, lent->scratch, with_scratch);
        return body(lent->state, with_scratch);
      });
    });
  }

 private:
  /// A band's scratch rows are held with its state.
  struct Band {
    State state;
    ScratchRows scratch;
    bool HasMemory() const { return HasItsMemory(state); }
  };
  auto MakeBand() const {
    return [this] { return Band{make_(), NewScratchRows(options_)}; };
  }

  Make make_;
  RowOptions options_;
  std::optional<ScratchReservation<State>> serial_;
  std::optional<ScratchReservation<Band>> bands_;
};

/// WalkRows for a body whose state rows may not share, such as its own scratch rows: `make()` gives the state, once for
/// a serial run and once for each band that a parallel one may run at once, and `body(state, row)` runs a row. The
/// states are made on the calling thread before any row is written, the fills that the walk makes for its effect
/// included, so that a run that cannot have them fails with oxelErrOutOfMemory having written nothing: a `make()` that
/// cannot have its memory throws std::bad_alloc, or gives a state that says so (HasItsMemory). A state goes from band
/// to band with its band's scratch rows, so what a row leaves in it may not change a later row's result. A run that
/// writes before the walk makes them ahead, as RowStates.
template <class Make, class Body>
RunStatus WalkRowsWithState(const RunSettings& settings, const RowImages& images, const RowOptions& options,
                            const Make& make, const Body& body) {
  std::optional<RowStates<Make>> states;
  try {
    states.emplace(settings, images, options, make);
  } catch (const std::bad_alloc&) {
    return {oxelErrOutOfMemory};
  }
  return states->Walk(settings, images, body);
}

/// WalkBands for bands that need memory of their own: `make()` gives a band's state, and `body(state, band)` runs the
/// band with a state that no other band holds meanwhile. The states are made before any band runs, as many as run at
/// once, so that a run that cannot have them fails with oxelErrOutOfMemory having written nothing, and a band that
/// starts finds its memory held. A state goes from band to band, so `body` starts it afresh for each.
template <class Make, class Body>
RunStatus WalkBandsWithState(const RunSettings& settings, const koJXBbox2l& region, const Make& make,
                             const Body& body) {
  using State = std::remove_cvref_t<decltype(make())>;
  std::optional<ScratchReservation<State>> states;
  try {
    states.emplace(region.IsEmpty() ? 0 : BandsAtOnce(settings, region), make);
  } catch (const std::bad_alloc&) {
    return {oxelErrOutOfMemory};
  }
  return WalkBands(settings, region, [&](const koJXBbox2l& band) -> RunStatus {
    const auto state = states->Lend(make);
    if constexpr (std::is_void_v<decltype(body(*state, band))>) {
      body(*state, band);
      return {};
    } else {
      return body(*state, band);
    }
  });
}

}  // namespace kojx
