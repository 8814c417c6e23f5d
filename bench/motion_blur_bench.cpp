/*
 * Times two blurs on 8-bit RGBA through TimeEffect: one set to a translation of 16 in x and 16
 * steps, the other a smear along (8, 3) at alpha 0.5.
 */
#include "bench.h"
#include "jx/motion_blur/image_motion_blur.h"
#include "jx/motion_blur/smear.h"

namespace jxbench {
namespace {

const Job kTransform("motion_blur_transform_rgba8", Threads::kParallel, [](Timer& timer) {
  koJXImageMotionBlur blur;
  blur.m_nBlurType = 1;
  blur.m_vTranslation = CXNVector3<float>(16, 0, 0);
  blur.m_nSteps = 16;
  timer.TimeEffect(blur, OXELUID_RGBA_RAW_32);
});

const Job kSmear("smear_rgba8", Threads::kParallel, [](Timer& timer) {
  koJXSmear smear;
  smear.SetDirection({8, 3});
  smear.SetAlpha(0.5);
  timer.TimeEffect(smear, OXELUID_RGBA_RAW_32);
});

}  // namespace
}  // namespace jxbench
