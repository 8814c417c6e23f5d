#pragma once

#include "jx/processor/processor.h"

namespace jxtest {

/// The code with which a call on `processor` failed, or oxelErrNone if its `result` was success:
///
///     EXPECT_EQ(ErrorOf(effect, effect.Verify()), oxelErrFormatNotSupported);
///
/// A failure that recorded no code gives -1, which matches none.
inline int ErrorOf(const koJXProcessor& processor, int result) {
  if (result == oxelSuccess) return oxelErrNone;
  return processor.GetLastError().IsNoError() ? -1 : int(processor.GetLastError().GetErrorCode());
}

}  // namespace jxtest
