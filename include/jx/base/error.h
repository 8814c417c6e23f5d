// The error object, and tracing.
#pragma once

#include "jx/base/api.h"
#include "jx/base/error_codes.h"

/// The reason for a failure: one of the codes of error_codes.h.
class JX_API oxelError {
 public:
  static constexpr const char* m_ClassName = "oxelError";

  oxelError() = default;
  explicit oxelError(unsigned code) : code_(code) {}
  oxelError(const oxelError&) = default;
  oxelError& operator=(const oxelError&) = default;
  virtual ~oxelError();

  /// Resets the code to "no error".
  void Init() { code_ = oxelErrNone; }
  /// Does nothing: an error owns nothing.
  void Trash() {}

  unsigned GetErrorCode() const { return code_; }
  void SetErrorCode(unsigned code) { code_ = code; }
  operator unsigned() const { return code_; }
  bool operator==(const oxelError& other) const { return code_ == other.code_; }

  int IsNoError() const { return code_ == oxelErrNone; }
  /// 1 for the `oxelErr...` codes, 0x10000 to 0x1FFFF.
  int IsFatalError() const { return code_ >= 0x10000 && code_ <= 0x1FFFF; }
  /// 1 for the `oxelWarn...` codes, 0x20000 to 0x2FFFF.
  int IsWarning() const { return code_ >= 0x20000 && code_ <= 0x2FFFF; }

  const char* GetJxClassName() const { return m_ClassName; }

 private:
  unsigned code_ = oxelErrNone;
};

/// Prints to standard output as `printf` does, but at most 2047 characters.
JX_API void _oxelTRACE(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Traces an empty text. A host calls it to keep a reference to _oxelTRACE.
JX_API void DummyUseOxelTrace();
