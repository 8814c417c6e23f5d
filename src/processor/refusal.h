// The code with which a call that Execute refuses is told to the host.
#pragma once

#include <functional>

#include "jx/base/uid.h"
#include "jx/processor/processor.h"

namespace kojx::processor {

// Which of Verify's codes a refusal of Execute takes: the first that Verify gives the call, an error (oxelErr...) or a
// warning (oxelWarn...) alike. A warning of this library is a refusal: Verify returns oxelFailure with it, and the
// table of codes says that the call "has failed all the same" (docs/using.md); Execute refuses with warnings of its
// own too (a keyer's parameter out of range, the edge snapper's climb out of its box). So a call that Verify refuses
// first for a mode without channels that the effect cannot leave out, or for a mask that it does not take, and that
// Execute refuses for another cause, records that warning, as Verify would tell it: the host reads one cause, the
// first, whichever it called, and meets the next once that one is mended, as with Verify. Keeping Execute's own code
// there instead would name a cause that Verify gives such a call only once the warning is lifted, and not always
// that one (Execute checks in an order of its own). Only a want of memory, which Verify cannot foresee, keeps its
// code whatever Verify finds.

/// Gives what `run`, the Execute of `effect`, gives; but where that refuses the call, outside a trial, for any cause
/// but a want of memory, where `verify_tells` then holds, and where Verify refuses the call with a code, the call
/// records Verify's code, whatever Verify finds first, a warning included. A run of `effect` that `run` makes for a
/// part of its images keeps its own result and code: the call is the whole.
int WithCodeOfVerify(koJXProcessor& effect, const std::function<int()>& run, const std::function<bool()>& verify_tells);

/// For a call that the Execute of `effect` refuses with `result`, having recorded its own code: outside a trial, where
/// Verify refuses the call with a code, oxelFailure with Verify's code, that of the first cause that it finds, a
/// warning included; else (in a trial, or where Verify takes the call or refuses it without a code) `result`, with the
/// effect's own code.
int RefuseAsVerifyDoes(koJXProcessor& effect, int result);

/// YCbCr with alpha in each pixel (4:4:4:4), which the Verify of every effect that runs its images whole refuses.
bool HasAlphaInEachPixel(const _hmwUID& format);

}  // namespace kojx::processor
