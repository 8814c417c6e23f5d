/*
 * Times three toolbox functions: compositing one noise frame over another, halving a frame, and
 * panning one frame over another. They are free functions, so the jobs prepare frames outside the
 * lambda and compare the result code inside it.
 */
#include "bench.h"
#include "jx/toolbox/dyadic_pan.h"
#include "jx/toolbox/effect_wrappers.h"
#include "jx/toolbox/scale_render.h"

namespace jxbench {
namespace {

const Job kCompositeOver("toolbox_composite_over", Threads::kParallel, [](Timer& timer) {
  const Frame back = NoiseFrame(OXELUID_RGBA_RAW_32, 1), front = NoiseFrame(OXELUID_RGBA_RAW_32, 2);
  Frame output = BlankFrame(OXELUID_RGBA_RAW_32);
  timer.Time([&] {
    return koJXCompositeImage(front, back, output, koJXBlendingModeOver, 1.0, 1, 1, koJXAlphaModeComputed, nullptr,
                              koJXImageChannelAlpha, nullptr, nullptr, koJXModeAllChannels) == oxelResultOk;
  });
});

const Job kScaleRegionHalf("toolbox_scale_region_half", Threads::kParallel, [](Timer& timer) {
  const Frame source = NoiseFrame(OXELUID_RGBA_RAW_32);
  timer.Time([&] {
    // Declared inside the lambda, so an iteration starts with an empty pointer and receives its
    // own image; obtaining that image is part of the measured time.
    iptr<IWGImage> half;
    return koJXScaleRegion(source, IID_IWGImage, half.Receive(), kWidth / 2, kHeight / 2, source.Bounds(),
                           koJXBbox2l(0, 0, kWidth / 2, kHeight / 2), koJXInterpolationTwoPassLinear, 0, 0, 0, 0.0,
                           0) == oxelResultOk;
  });
});

const Job kDyadicPan("toolbox_dyadic_pan_bilinear", Threads::kSerial, [](Timer& timer) {
  const Frame base = NoiseFrame(OXELUID_CbYCrY_16, 1);
  const Frame panned = NoiseFrame(OXELUID_CbYCrA_8_4444, 2);
  Frame output = BlankFrame(OXELUID_CbYCrY_16);
  // Starts at 12, just past the pan of 10.5, whose half pixel makes the pan fall between pixels.
  const koJXBbox2l roi(12, 12, 1900, 1060);
  timer.Time(
      [&] { return koJXDyadicPan(base, panned, output, 10.5, 10.5, koJXModeAllChannels, &roi) == oxelResultOk; });
});

}  // namespace
}  // namespace jxbench
