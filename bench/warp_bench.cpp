/*
 * Times warping by a vector field and the making of a blend mask. TimeWarp builds a Swirl, hands
 * its vectors to the warp and times it with the given source and target factors; the two warp jobs
 * differ in those factors alone.
 */
#include <cmath>
#include <memory>
#include <vector>

#include "bench.h"
#include "jx/warp/vector_warp.h"
#include "jx/warp/warp_blend_mask.h"

namespace jxbench {
namespace {

/// One vector per pixel: a smooth swirl about the centre, at most 8 pixels long.
struct Swirl {
  Swirl() : x(size_t(kWidth) * kHeight), y(size_t(kWidth) * kHeight) {
    const double radius = std::hypot(kWidth, kHeight) / 2;
    for (int row = 0; row < kHeight; ++row) {
      for (int column = 0; column < kWidth; ++column) {
        const double dx = column - kWidth / 2.0, dy = row - kHeight / 2.0;
        // The vector (-dy, dx) * strength is at right angles to the offset from the centre.
        // Halfway to the corner the sine is 1, so its length is 8 * 1 / 2 = 4 pixels; it fades to
        // nothing at the centre and the corners.
        const double strength = 8 * std::sin(std::hypot(dx, dy) / radius * 3.14159265358979) / radius;
        x[size_t(row) * kWidth + column] = -dy * strength;
        y[size_t(row) * kWidth + column] = dx * strength;
      }
    }
  }
  std::vector<double> x, y;
};

auto TimeWarp(double source, double target) {
  return [=](Timer& timer) {
    // Built when the job runs, before the timing, and kept until it ends, since the warp is given
    // pointers into it.
    const auto swirl = std::make_unique<Swirl>();
    koJXVectorWarp warp;
    const int natural = koJXVectorWarp::kNaturalSize;
    warp.SetVectors(swirl->x.data(), swirl->y.data(), natural, natural, 1, natural, 1, natural, 0, 0, 1, 1);
    warp.SetWarpFactors(source, target);
    timer.TimeEffect(warp, OXELUID_RGBA_RAW_32);
  };
}

const Job kFast("vector_warp_fast_rgba8", Threads::kParallel, TimeWarp(1, 0));
const Job kComplete("vector_warp_complete_rgba8", Threads::kParallel, TimeWarp(0, 1));

const Job kBlendMask("warp_blend_mask_mono8", Threads::kParallel, [](Timer& timer) {
  koJXCreateWarpBlendMaskImg mask;
  mask.m_dfBlendFactor = 0.5;
  timer.TimeEffect(mask, OXELUID_MONO_RAW_8);
});

}  // namespace
}  // namespace jxbench
