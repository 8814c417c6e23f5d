// What came of a call on an effect.
#pragma once

#include <gtest/gtest.h>

#include "jx/processor/processor.h"

namespace jxtest {

/// Stands for a failure that recorded no error code. It equals none of them.
inline constexpr int kNoCode = -1;

/// The code with which a call on `effect` failed, or oxelErrNone if its `result` was success:
///
///     EXPECT_EQ(ErrorOf(effect, effect.PrepareData()), oxelErrNoInputImage);
inline int ErrorOf(const koJXProcessor& effect, int result) {
  if (result == oxelSuccess) return oxelErrNone;
  EXPECT_EQ(result, oxelFailure);
  return effect.GetLastError().IsNoError() ? kNoCode : int(effect.GetLastError().GetErrorCode());
}

/// ErrorOf the two usual calls. `effect` may be a temporary.
template <class Effect>
int VerifyError(Effect&& effect) {
  return ErrorOf(effect, effect.Verify());
}

template <class Effect>
int ExecuteError(Effect&& effect) {
  return ErrorOf(effect, effect.Execute());
}

/// Success when Verify succeeds, and then Execute.
inline testing::AssertionResult VerifiesAndExecutes(koJXProcessor& effect) {
  const auto failure = [](const char* call, int code) {
    return testing::AssertionFailure() << (testing::Message() << call << " failed with 0x" << std::hex << code);
  };
  if (const int code = VerifyError(effect); code != oxelErrNone) return failure("Verify", code);
  if (const int code = ExecuteError(effect); code != oxelErrNone) return failure("Execute", code);
  return testing::AssertionSuccess();
}

}  // namespace jxtest
