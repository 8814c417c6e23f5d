// The fills that a base makes of its output around an effect's region, held back until the effect walks its rows.
#pragma once

#include "jx/base/geometry.h"
#include "jx/base/uid.h"
#include "jx/image/image_view.h"
#include "jx/image/region_fill.h"
#include "jx/processor/image_processor.h"
#include "jx/processor/processor.h"

namespace kojx::processor {

/// For its lifetime on the calling thread, holds a base's fills of its output (the default colour where the output
/// region has no input, the input where it passes through) until the first walk of rows on this thread: an effect
/// looks for its kernel and checks its parameters before it walks, so one that refuses leaves its output as it was,
/// while one that runs gets the fills before its rows, as it always did. Fills that no walk has called for by the
/// end of a successful effect are made then, by Finish.
///
/// Walks call RunHeldFills, which makes every fill held on the thread at the depth of bands that it runs in, the
/// outermost scope's first, and so do a scope that begins inside another and the start of a processor's Execute: a
/// processor that an effect runs writes for that effect, and may read an input under its output before it walks. A band
/// of another run that this thread takes up while it waits makes none of them. An effect that writes its output other
/// than through a walk or such a processor calls MakeHeldFills before it writes.
///
/// Only the bands of WalkBands count in that depth, not those of a job that an effect hands to RunRows itself, and
/// none need to: the thread manager lends each job an arena of its own, and a thread that waits for a job takes up only
/// tasks of the arena that it waits in, which are bands of that same job, never another host thread's. No band of a job
/// that an effect hands out itself walks rows or runs a processor; one that did would make the effect's fills on the
/// thread that holds them, and on any other thread would not.
class HeldFills {
 public:
  /// `fills` returns oxelSuccess, or records its failure on `processor` and returns oxelFailure.
  template <class Fills>
  HeldFills(koJXProcessor& processor, const Fills& fills)
      : processor_(&processor),
        fills_(&fills),
        call_([](const void* erased) { return (*static_cast<const Fills*>(erased))(); }) {
    Hold();
  }
  ~HeldFills();
  HeldFills(const HeldFills&) = delete;
  HeldFills& operator=(const HeldFills&) = delete;

  /// What the run gives for an effect that returned `effect_result`: that result if the fills are still held (the
  /// effect refused before it wrote, or succeeded without a walk, and then the fills are made now), or a failure of
  /// the fills, which stands before the effect's.
  int Finish(int effect_result);

  /// Makes the fills held on this thread. oxelErrNone, or the code of the first that failed.
  static int RunHeldFills();

  /// For its lifetime, the calling thread runs a band of a walk.
  class InBand {
   public:
    InBand();
    ~InBand();
    InBand(const InBand&) = delete;
    InBand& operator=(const InBand&) = delete;
  };

 private:
  void Hold();
  /// Makes this scope's fills, and those of the scopes outside it, once.
  int Run();

  koJXProcessor* processor_;
  const void* fills_;
  int (*call_)(const void*);
  HeldFills* outer_ = nullptr;
  int depth_ = 0;  ///< The bands that the thread ran in when the scope began.
  bool held_ = true;
  int error_ = oxelErrNone;  ///< What the fills recorded, if they failed.
};

/// For its lifetime on the calling thread, a trial of a run that stops where the run would first write what it keeps:
/// the run's output and, in a trial until any output, the outputs of the processors that it runs. The run stops, with
/// kStoppedForTrial, at a walk of rows into such an image, or of bands, at a fill or copy into one, which its held
/// fills make too, and at MakeHeldFills; it reads its inputs and writes its own buffers as it would, and the processors
/// that it runs check what they check before they write. A run that an effect whose fills are held runs stops at any
/// write, where the run would make those fills. A run that fails before it stops has refused what it refuses when it
/// runs, having written nothing. A run in two parts tries its alpha part so before its colour part writes. A trial
/// calls no interrupt.
class WriteTrial {
 public:
  /// How far a trial goes: to the first write of any output, the run's or that of a processor that it runs, or through
  /// the processors that write only their own outputs, to the first write of the run's output.
  enum class Until { kAnyOutput, kRunsOutput };

  explicit WriteTrial(IWGImage* output, Until until = Until::kAnyOutput);
  ~WriteTrial();
  WriteTrial(const WriteTrial&) = delete;
  WriteTrial& operator=(const WriteTrial&) = delete;

  bool ReachedWrite() const { return reached_; }

  /// Whether the calling thread runs inside a trial.
  static bool Active();

  /// Inside a trial on this thread: notes that the run would write here, and returns true. Outside one, false.
  static bool Stops();
  /// The same for a write into `image`, which goes on where the trial keeps nothing over its memory.
  static bool StopsWriting(IWGImage* image);
  static bool StopsWriting(const koJXImageHelper* image);
  /// At the start of a processor's Execute, which writes `output`: a trial until any output keeps it.
  static void Starts(IWGImage* output);

  /// For its lifetime, the calling thread runs outside any trial: for the write of an image that none keeps.
  class Aside {
   public:
    Aside();
    ~Aside();
    Aside(const Aside&) = delete;
    Aside& operator=(const Aside&) = delete;

   private:
    WriteTrial* trial_;
  };

 private:
  friend class HeldFills;

  static constexpr int kMostKept = 8;

  /// Whether the memory of `image` lies under what the trial keeps, or may: it is missing, or the list is full.
  bool Keeps(const koJXImageHelper* image) const;
  void Keep(IWGImage* image);

  WriteTrial* outer_;
  Until until_;
  bool under_held_fills_;  ///< The run is one that an effect whose fills are held runs: any write stops it.
  IWGImage* kept_[kMostKept] = {};
  int kept_count_ = 0;
  bool full_ = false;
  bool reached_ = false;
};

/// The code of a run that a trial stopped where it would write. No host sees it.
inline constexpr int kStoppedForTrial = 0x7F0A11FF;

/// Makes the fills held on this thread now: for an effect that writes its output before any walk of rows, right after
/// its last check. oxelSuccess, or oxelFailure with the code that the failed fill recorded.
inline int MakeHeldFills(koJXProcessor& processor) {
  if (WriteTrial::Stops()) {
    processor.SetLastError(oxelError(unsigned(kStoppedForTrial)));
    return oxelFailure;
  }
  const int error = HeldFills::RunHeldFills();
  if (error == oxelErrNone) return oxelSuccess;
  processor.SetLastError(oxelError(unsigned(error)));
  return oxelFailure;
}

/// At the start of a processor's Execute: makes the fills of the effects that run it, which it may read before it
/// walks, where an input of its lies under their output. A fill that failed is the effect's to report.
inline void MakeEnclosingFills() { static_cast<void>(HeldFills::RunHeldFills()); }

/// Whether filling `outer` but not `inner` with a colour must fail for the format, as it does for one that takes no
/// colour: that refusal comes before the effect, where the fill came.
inline bool ColorFillFails(const koJXBbox2l& inner, const koJXBbox2l& outer, const _hmwUID& format) {
  return !outer.IsEmpty() && (inner & outer) != outer && !CanFillWithColor(format);
}

/// Records why a fill of an output of `format` with a colour failed: the format takes no colour, or memory ran out.
/// oxelFailure.
int FailColorFill(koJXProcessor& processor, const _hmwUID& format);

/// The regions of a base's fills of its output, in output coordinates.
/// They are read when the fills are made, which may be in the middle of the effect.
struct BaseFills {
  const koJXBbox2l& covered;  ///< What the input covers of the output region; the default colour goes around it.
  const koJXBbox2l& output;   ///< The output region.
  const koJXBbox2l& effect;   ///< What the effect writes. Where it is empty, the fills are made at once and no effect
                              ///< runs.
  _hmwUID format;             ///< The output's.
};

/// The pass region of a base that copies its input there: `outer` but not `inner`, from `source`. A copy that fails
/// leaves those pixels as they were and the run goes on; a base whose copy can fail in a way that the host must hear of
/// (the dyadic transform's, laid over a colour) gives its own copy instead.
struct PassCopy {
  koJXImgProc& processor;
  const koJXBbox2l& inner;
  const koJXBbox2l& outer;
  const koJXImageHelper& source;

  int operator()() const {
    static_cast<void>(processor.FillOutput(inner, outer, source));
    return oxelSuccess;
  }
};

/// For a base that copies nothing to a pass region.
inline int NoPassCopy() { return oxelSuccess; }

/// A base's fills: the default colour around the covered region, and then `pass`, which returns oxelSuccess or records
/// its failure and returns oxelFailure.
template <class Pass>
int MakeBaseFills(koJXImgProc& processor, const BaseFills& fills, const Pass& pass) {
  if (processor.FillOutput(fills.covered, fills.output, processor.GetDefaultColor()) != oxelSuccess) {
    return FailColorFill(processor, fills.format);
  }
  return pass();
}

/// The result of a refusal as it stands.
inline int KeepRefusal(int result) { return result; }

/// The run of a base's ProcessData: its fills and then its effect, in that order, with the fills held until the
/// effect's first walk. A format that takes no colour, where the output region needs the default colour, is refused
/// before anything, where the fill failed before; `refused` gives what such a refusal gives, from oxelFailure and the
/// code recorded (a base's own mapping to the code that Verify gives the call, say).
template <class Pass, class Effect, class Refused = int (*)(int)>
int FillAndRun(koJXImgProc& processor, const BaseFills& fills, const Pass& pass, const Effect& effect,
               const Refused& refused = KeepRefusal) {
  if (ColorFillFails(fills.covered, fills.output, fills.format)) {
    processor.SetLastError(oxelError(oxelErrFormatNotSupported));
    return refused(oxelFailure);
  }
  const auto make_fills = [&] { return MakeBaseFills(processor, fills, pass); };
  if (fills.effect.IsEmpty()) return make_fills();
  HeldFills held(processor, make_fills);
  return held.Finish(effect());
}

}  // namespace kojx::processor
