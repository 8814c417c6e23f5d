// Choosing between the SSE2 and the scalar path.
#pragma once

#include <gtest/gtest.h>

#include "jx/base/globals.h"

namespace jxtest {

/// Effects constructed while one of these lives take their scalar paths.
class ScalarPathGuard {
 public:
  /// With `scalar` false it changes nothing.
  explicit ScalarPathGuard(bool scalar = true) {
    if (scalar) s_oGlobalInitializer.m_bSSE2Enabled = 0;
  }
  ~ScalarPathGuard() { s_oGlobalInitializer.m_bSSE2Enabled = was_enabled_; }
  ScalarPathGuard(const ScalarPathGuard&) = delete;
  ScalarPathGuard& operator=(const ScalarPathGuard&) = delete;

 private:
  int was_enabled_ = s_oGlobalInitializer.m_bSSE2Enabled;
};

/// One turn of a loop over both paths. Effects constructed in the loop take the path, and a failure names it:
///
///     for (const Path path : kBothPaths) {
///       koJXInvertImg invert;
///       ...
///     }
class Path {
 public:
  enum Kind { kSse2, kScalar };

  Path(Kind kind)
      : scalar(kind == kScalar), guard_(scalar), trace_(__FILE__, __LINE__, scalar ? "scalar path" : "SSE2 path") {}

  const bool scalar;

 private:
  ScalarPathGuard guard_;
  testing::ScopedTrace trace_;
};

inline constexpr Path::Kind kBothPaths[] = {Path::kSse2, Path::kScalar};

}  // namespace jxtest
