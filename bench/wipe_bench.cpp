/*
 * Times wipes between images with three patterns, and the building of a plasma pattern. The wipe
 * jobs get their pattern from BuiltPattern before the timing starts, so its cost is left out; the
 * plasma job times Build itself.
 */
#include "bench.h"
#include "jx/wipe/wipe.h"
#include "jx/wipe/wipe_patterns.h"

namespace jxbench {
namespace {

/// A pattern of the frame's size, built once and kept for every iteration.
WipePattern& BuiltPattern(Wipe& shape) {
  // One object serves all callers, and a new call reopens and rebuilds it. A pointer obtained
  // earlier then shows the new shape, so the jobs that use it must run one after another.
  static WipePattern pattern;
  pattern.Open(kWidth, kHeight);
  shape.Build({}, pattern, true);
  return pattern;
}

const Job kCircle("wipe_circle_rgba8", Threads::kParallel, [](Timer& timer) {
  koJXWipeImg2 wipe;
  wipe.SetPattern(&BuiltPattern(SelWipe::m_wipec));
  wipe.SetTime(0.5);
  wipe.SetControl(0.05, 0.05);
  wipe.SetColor(koJXColor(1, 1, 0, 1));
  timer.TimeEffect(wipe, OXELUID_RGBA_RAW_32);
});

const Job kCorner("wipe_corner_ycc422", Threads::kParallel, [](Timer& timer) {
  koJXWipeImg2 wipe;
  wipe.SetPattern(&BuiltPattern(SelWipe::m_wipe003));
  wipe.SetTime(0.5);
  wipe.SetControl(0, 0.2);
  timer.TimeEffect(wipe, OXELUID_CbYCrY_16);
});

const Job kBorder("wipe_border_ycca8", Threads::kParallel, [](Timer& timer) {
  koJXWipeImg wipe;
  wipe.SetPattern(&BuiltPattern(SelWipe::m_wipe021));
  wipe.SetTime(0.5);
  wipe.SetControl(0.1, 0.3);
  wipe.SetDoBorderBlend(1);
  wipe.SetSoftnessGreaterThanBorder(1);
  wipe.SetColor(koJXColor(1, 1, 1, 1));
  wipe.SetBlendColor(koJXColor(0, 0, 1, 1));
  timer.TimeEffect(wipe, OXELUID_CbYCrYA_24);
});

const Job kPlasma("wipe_build_plasma", Threads::kParallel, [](Timer& timer) {
  WipePattern pattern(kWidth, kHeight);
  timer.Time([&] {
    // Rebuilds into the same pattern in each iteration; a bitmap in its raster is the sign of
    // success.
    SelWipe::m_wipe999.Build({}, pattern, true);
    return pattern.m_raster.GetBitmap() != nullptr;
  });
});

}  // namespace
}  // namespace jxbench
