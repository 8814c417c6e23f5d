/*
 * Times a radial gradient between two colours, with the frame's middle, (960, 540), as the first
 * point of its vector.
 */
#include "bench.h"
#include "jx/generate/gradient.h"

namespace jxbench {
namespace {

const Job kRadial("radial_gradient_rgba8", Threads::kParallel, [](Timer& timer) {
  const koJXColor colors[] = {{1, 0.5, 0}, {0, 0, 1}};
  const int weights[] = {0, 99};
  koJXColorGradeImg effect;
  effect.SetType(koJXRampRadial);
  // The count of 2 must match the length of both arrays.
  effect.SetColors(colors, weights, 2);
  effect.SetVector(kWidth / 2, kHeight / 2, 900, 0);
  timer.TimeEffect(effect, OXELUID_RGBA_RAW_32);
});

}  // namespace
}  // namespace jxbench
