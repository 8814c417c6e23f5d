#include "bench.h"
#include "jx/crop/crop_border.h"
#include "support/frame.h"

namespace jxbench {
namespace {

const Job kCropBorder("crop_border_rgba8", Threads::kParallel, [](Timer& timer) {
  const auto input = jxtest::Frame::Noise(OXELUID_RGBA_RAW_32, kWidth, kHeight);
  const jxtest::Frame output = input.Blank();
  koJXCropBorderImg effect;
  effect.SetInputImg(input);
  effect.SetOutputImg(output);
  effect.SetCropping(10.25, 10.25, 10.25, 10.25);
  effect.SetBorderColor({1, 1, 1, 1});
  effect.SetBorderSize(8, 8, 8, 8);
  effect.SetBorderSoftness(4, 4, 4, 4);
  timer.TimeEffect(effect);
});

}  // namespace
}  // namespace jxbench
