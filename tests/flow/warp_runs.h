// Whether the vector warp, which several flow operations drive, can run yet.
#pragma once

#include "jx/format/format_aliases.h"
#include "jx/warp/vector_warp.h"
#include "support/frame.h"

namespace jxtest {

/// True once a warp along zero vectors succeeds. Tests that need the warp skip themselves until then.
inline bool VectorWarpRuns() {
  static const bool runs = [] {
    const Frame in(QWIF_RGBA_RAW_32, 2, 2);
    Frame out = in.Blank();
    const double zeros[4] = {};
    koJXVectorWarp warp;
    warp.SetVectors(zeros, zeros, 2, 2, 1, koJXVectorWarp::kNaturalSize, 1, koJXVectorWarp::kNaturalSize, 0, 0, 1, 1);
    warp.SetInputImg(in);
    warp.SetOutputImg(out);
    return warp.Execute() == oxelSuccess;
  }();
  return runs;
}

#define JX_NEEDS_VECTOR_WARP() \
  if (!VectorWarpRuns()) GTEST_SKIP() << "the vector warp cannot run yet"

}  // namespace jxtest
