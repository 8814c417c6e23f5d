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

/// Runs started while one of these lives take the SSE2 kernels, not their AVX2 twins.
class Avx2OffGuard {
 public:
  /// With `off` false it changes nothing.
  explicit Avx2OffGuard(bool off = true) {
    if (off) s_oGlobalInitializer.m_bAVX2Enabled = 0;
  }
  ~Avx2OffGuard() { s_oGlobalInitializer.m_bAVX2Enabled = was_enabled_; }
  Avx2OffGuard(const Avx2OffGuard&) = delete;
  Avx2OffGuard& operator=(const Avx2OffGuard&) = delete;

 private:
  int was_enabled_ = s_oGlobalInitializer.m_bAVX2Enabled;
};

/// One turn of a loop over both paths. The vector path takes the AVX2 twins where UseAvx2() holds; the test run with
/// JX_AVX2=0 covers the SSE2 kernels themselves. Effects constructed in the loop take the path, and a failure names it:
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
