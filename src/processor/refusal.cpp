#include "processor/refusal.h"

#include "base/thread_mark.h"
#include "jx/base/error_codes.h"
#include "jx/format/format_predicates.h"
#include "processor/held_fills.h"

namespace kojx::processor {
namespace {
/// The effect whose call the calling thread runs, innermost first.
thread_local const koJXProcessor* running_call = nullptr;
}  // namespace

int WithCodeOfVerify(koJXProcessor& effect, const std::function<int()>& run,
                     const std::function<bool()>& verify_tells) {
  if (running_call == &effect) return run();
  const ThreadMark<koJXProcessor> call(running_call, effect);
  const int result = run();
  if (result == oxelSuccess || effect.GetLastError().GetErrorCode() == oxelErrOutOfMemory) return result;
  return WriteTrial::Active() || !verify_tells() ? result : RefuseAsVerifyDoes(effect, result);
}

int RefuseAsVerifyDoes(koJXProcessor& effect, int result) {
  // A trial, which Verify itself may ask of a run, keeps what it found.
  if (WriteTrial::Active()) return result;
  const oxelError own = effect.GetLastError();
  effect.SetLastError(oxelError());
  if (effect.Verify() != oxelSuccess && !effect.GetLastError().IsNoError()) return oxelFailure;
  effect.SetLastError(own);
  return result;
}

bool HasAlphaInEachPixel(const _hmwUID& format) {
  return oxelIsFormatYCCA(format) && !oxelIsFormatWithSeparateAlpha(format);
}

}  // namespace kojx::processor
