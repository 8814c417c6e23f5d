#include "processor/held_fills.h"

#include <algorithm>
#include <utility>

#include "jx/processor/row_runner.h"

namespace kojx::processor {
namespace {
/// The innermost scope held on this thread.
thread_local HeldFills* innermost_held_fills = nullptr;
/// How many bands of walks this thread runs in, one inside another.
thread_local int band_depth = 0;
/// The innermost trial on this thread.
thread_local WriteTrial* innermost_trial = nullptr;
}  // namespace

WriteTrial::WriteTrial(IWGImage* output, Until until)
    : outer_(innermost_trial), until_(until), under_held_fills_(innermost_held_fills != nullptr) {
  kept_[kept_count_++] = output;
  innermost_trial = this;
}

WriteTrial::~WriteTrial() { innermost_trial = outer_; }

bool WriteTrial::Keeps(const koJXImageHelper* image) const {
  if (!image || !image->m_pImage || full_) return true;
  return std::any_of(kept_, kept_ + kept_count_, [&](IWGImage* kept) {
    const koJXImageHelper view(kept);
    return kept && ReadsWhatItWrites({.out = image, .in = &view});
  });
}

bool WriteTrial::Active() { return innermost_trial != nullptr; }

bool WriteTrial::Stops() {
  if (!innermost_trial) return false;
  innermost_trial->reached_ = true;
  return true;
}

bool WriteTrial::StopsWriting(const koJXImageHelper* image) {
  const WriteTrial* const trial = innermost_trial;
  if (!trial) return false;
  return (trial->under_held_fills_ || trial->Keeps(image)) && Stops();
}

bool WriteTrial::StopsWriting(IWGImage* image) {
  if (!innermost_trial) return false;
  const koJXImageHelper view(image);
  return StopsWriting(&view);
}

void WriteTrial::Starts(IWGImage* output) {
  if (innermost_trial && innermost_trial->until_ == Until::kAnyOutput) innermost_trial->Keep(output);
}

void WriteTrial::Keep(IWGImage* image) {
  if (kept_count_ < kMostKept) {
    kept_[kept_count_++] = image;
  } else {
    full_ = true;
  }
}

WriteTrial::Aside::Aside() : trial_(std::exchange(innermost_trial, nullptr)) {}

WriteTrial::Aside::~Aside() { innermost_trial = trial_; }

HeldFills::InBand::InBand() { ++band_depth; }

HeldFills::InBand::~InBand() { --band_depth; }

void HeldFills::Hold() {
  // A processor that runs inside an effect writes for it.
  static_cast<void>(RunHeldFills());
  outer_ = innermost_held_fills;
  depth_ = band_depth;
  innermost_held_fills = this;
}

HeldFills::~HeldFills() { innermost_held_fills = outer_; }

int HeldFills::Run() {
  const int outer_error = outer_ ? outer_->Run() : oxelErrNone;
  if (held_ && depth_ == band_depth) {
    // Not held while they run: the copies and fills that make them walk rows too.
    held_ = false;
    if (call_(fills_) != oxelSuccess) error_ = int(processor_->GetLastError().GetErrorCode());
  }
  return outer_error != oxelErrNone ? outer_error : error_;
}

int HeldFills::RunHeldFills() {
  if (!innermost_held_fills) return oxelErrNone;
  // The fills of a trial's own run make their copies and fills as any write, and stop at what it keeps; those of an
  // effect that runs it would write here.
  if (innermost_trial && innermost_trial->under_held_fills_)
    return WriteTrial::Stops() ? kStoppedForTrial : oxelErrNone;
  return innermost_held_fills->Run();
}

int FailColorFill(koJXProcessor& processor, const _hmwUID& format) {
  const bool takes_color = CanFillWithColor(format);
  processor.SetLastError(oxelError(takes_color ? oxelErrOutOfMemory : oxelErrFormatNotSupported));
  return oxelFailure;
}

int HeldFills::Finish(int effect_result) {
  if (held_) {
    held_ = false;
    return effect_result == oxelSuccess ? call_(fills_) : effect_result;
  }
  if (error_ == oxelErrNone) return effect_result;
  processor_->SetLastError(oxelError(unsigned(error_)));
  return oxelFailure;
}

}  // namespace kojx::processor
