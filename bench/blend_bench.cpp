#include "bench.h"
#include "jx/blend/blend.h"
#include "support/frame.h"

namespace jxbench {
namespace {

using jxtest::Frame;

void TimeDissolve(Timer& timer, const _hmwUID& format) {
  const Frame a = Frame::Noise(format, kWidth, kHeight, 1);
  const Frame b = Frame::Noise(format, kWidth, kHeight, 2);
  const Frame output = a.Blank();
  koJXBlendImg blend;
  blend.SetInputImgA(a);
  blend.SetInputImgB(b);
  blend.SetOutputImg(output);
  blend.SetAlpha(0.3);
  timer.TimeEffect(blend);
}

const Job kRgba("dissolve_rgba8", Threads::kParallel, [](Timer& timer) { TimeDissolve(timer, OXELUID_RGBA_RAW_32); });
const Job kYcc("dissolve_ycc422", Threads::kParallel, [](Timer& timer) { TimeDissolve(timer, OXELUID_CbYCrY709_16); });

}  // namespace
}  // namespace jxbench
