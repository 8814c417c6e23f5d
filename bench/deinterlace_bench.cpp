/*
 * Times splitting frames into fields, merging them and building the motion mask. Where an effect
 * has a second output or comparison images, the body sets its images by hand, because TimeEffect
 * supplies only noise inputs and one output. These bodies follow one order: set the images and
 * mode, verify once, then time Execute alone. A failed Verify keeps Execute from being called and
 * fails the job.
 */
#include "bench.h"
#include "jx/deinterlace/deinterlace.h"
#include "jx/deinterlace/deinterlace_image.h"
#include "jx/deinterlace/field_merge.h"
#include "jx/deinterlace/interlace.h"

namespace jxbench {
namespace {

const Job kInterpolate("deinterlace_interpolate_rgba8", Threads::kParallel, [](Timer& timer) {
  const Frame in = NoiseFrame(OXELUID_RGBA_RAW_32), a = BlankFrame(OXELUID_RGBA_RAW_32),
              b = BlankFrame(OXELUID_RGBA_RAW_32);
  // One input frame gives two outputs, A and B, so a timed call covers the writing of both.
  koJXDeinterlace effect;
  effect.SetInputImg(in);
  effect.SetOutputImg(a);
  effect.SetOutputImgB(b);
  effect.SetMode(koJXDeinterlaceModeInterpolate);
  const bool verified = effect.Verify() == oxelSuccess;
  timer.Time([&] { return verified && effect.Execute() == oxelSuccess; });
});

const Job kAdaptive("deinterlace_adaptive_ycc8", Threads::kParallel, [](Timer& timer) {
  // The input and its two comparison images come from three different seeds, so they are unrelated
  // noise and not a scene with still areas. The figure is for that kind of content.
  const Frame in = NoiseFrame(OXELUID_CbYCrY_16, 1), comparison_a = NoiseFrame(OXELUID_CbYCrY_16, 2),
              comparison_b = NoiseFrame(OXELUID_CbYCrY_16, 3), a = BlankFrame(OXELUID_CbYCrY_16),
              b = BlankFrame(OXELUID_CbYCrY_16);
  koJXDeinterlace effect;
  effect.SetInputImg(in);
  effect.SetOutputImg(a);
  effect.SetOutputImgB(b);
  effect.SetCompImgA(comparison_a);
  effect.SetCompImgB(comparison_b);
  effect.SetMode(koJXDeinterlaceModeAdaptive);
  const bool verified = effect.Verify() == oxelSuccess;
  timer.Time([&] { return verified && effect.Execute() == oxelSuccess; });
});

const Job kMotionMask("deinterlace_mask_ycc8", Threads::kParallel, [](Timer& timer) {
  const Frame in = NoiseFrame(OXELUID_CbYCrY_16, 1), comparison_a = NoiseFrame(OXELUID_CbYCrY_16, 2),
              comparison_b = NoiseFrame(OXELUID_CbYCrY_16, 3), a = BlankFrame(OXELUID_CbYCrY_16);
  // Uses the koJXDeinterlaceImage class directly, with a single output, where the two jobs above
  // go through koJXDeinterlace.
  koJXDeinterlaceImage effect;
  effect.SetInputImg(in);
  effect.SetOutputImg(a);
  effect.SetCompImgA(comparison_a);
  effect.SetCompImgB(comparison_b);
  effect.SetMode(koJXDeinterlaceModeAdvancedAdaptive);
  // Turns the table-based interpolation off, so the figure does not cover that path.
  effect.SetLUTBasedInterpolation(0);
  const bool verified = effect.Verify() == oxelSuccess;
  timer.Time([&] { return verified && effect.Execute() == oxelSuccess; });
});

const Job kFieldMerge("field_merge_rgba8", Threads::kParallel, [](Timer& timer) {
  koJXFieldMerge effect;
  timer.TimeEffect(effect, OXELUID_RGBA_RAW_32);
});

const Job kInterlace("interlace_rgba8", Threads::kParallel, [](Timer& timer) {
  const Frame a = NoiseFrame(OXELUID_RGBA_RAW_32, 1), b = NoiseFrame(OXELUID_RGBA_RAW_32, 2),
              out = BlankFrame(OXELUID_RGBA_RAW_32);
  // The reverse shape of the jobs above: two input frames are combined into one output.
  koJXInterlace effect;
  effect.SetInputImg(a);
  effect.SetInputImgB(b);
  effect.SetOutputImg(out);
  const bool verified = effect.Verify() == oxelSuccess;
  timer.Time([&] { return verified && effect.Execute() == oxelSuccess; });
});

}  // namespace
}  // namespace jxbench
