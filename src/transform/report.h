#pragma once

#include "jx/base/error_codes.h"

namespace kojx::transform {

/// Ends an operation of a transform: stores `code`, and returns the result that goes with it.
inline oxelStatus Report(int code, int* error) {
  *error = code;
  return code == oxelErrNone ? oxelSuccess : oxelFailure;
}

}  // namespace kojx::transform
