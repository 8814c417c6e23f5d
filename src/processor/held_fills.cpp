#include "processor/held_fills.h"

namespace kojx::processor {
namespace {
/// The innermost scope held on this thread.
thread_local HeldFills* innermost_held_fills = nullptr;
/// How many bands of walks this thread runs in, one inside another.
thread_local int band_depth = 0;
}  // namespace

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

int HeldFills::RunHeldFills() { return innermost_held_fills ? innermost_held_fills->Run() : oxelErrNone; }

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
