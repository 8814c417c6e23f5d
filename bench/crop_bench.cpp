/*
 * Times a crop of 10.25 on each side, a fractional amount, together with a soft white border 8
 * wide, on 8-bit RGBA.
 */
#include "bench.h"
#include "jx/crop/crop_border.h"

namespace jxbench {
namespace {

const Job kCropBorder("crop_border_rgba8", Threads::kParallel, [](Timer& timer) {
  koJXCropBorderImg effect;
  effect.SetCropping(10.25, 10.25, 10.25, 10.25);
  effect.SetBorderColor({1, 1, 1, 1});
  effect.SetBorderSize(8, 8, 8, 8);
  effect.SetBorderSoftness(4, 4, 4, 4);
  timer.TimeEffect(effect, OXELUID_RGBA_RAW_32);
});

}  // namespace
}  // namespace jxbench
