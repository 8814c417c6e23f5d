// The code with which a call that Execute refuses is told to the host.
#pragma once

#include <functional>

#include "jx/base/uid.h"
#include "jx/processor/processor.h"

namespace kojx::processor {

/// Gives what `run`, the Execute of `effect`, gives; but where that refuses the call, outside a trial, for any cause
/// but a want of memory, where `verify_tells` then holds, and where Verify refuses the call with a code, the call
/// records Verify's code, whatever Verify finds first. A run of `effect` that `run` makes for a part of its images
/// keeps its own result and code: the call is the whole.
int WithCodeOfVerify(koJXProcessor& effect, const std::function<int()>& run, const std::function<bool()>& verify_tells);

/// For a call that the Execute of `effect` refuses with `result`, having recorded its own code: outside a trial, where
/// Verify refuses the call with a code, oxelFailure with Verify's code, that of the first cause that it finds; else
/// (in a trial, or where Verify takes the call or refuses it without a code) `result`, with the effect's own code.
int RefuseAsVerifyDoes(koJXProcessor& effect, int result);

/// YCbCr with alpha in each pixel (4:4:4:4), which the Verify of every effect that runs its images whole refuses.
bool HasAlphaInEachPixel(const _hmwUID& format);

}  // namespace kojx::processor
