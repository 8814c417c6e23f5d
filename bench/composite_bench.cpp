#include "bench.h"
#include "jx/composite/blend_modes.h"
#include "support/frame.h"

namespace jxbench {
namespace {

using jxtest::Frame;

template <class Composite, bool kPremultiplied = false>
void TimeBlend(Timer& timer) {
  const Frame back = Frame::Noise(OXELUID_RGBA_RAW_32, kWidth, kHeight, 1);
  const Frame front = Frame::Noise(OXELUID_RGBA_RAW_32, kWidth, kHeight, 2);
  const Frame output = back.Blank();
  Composite composite;
  composite.SetInputImgA(back);
  composite.SetInputImgB(front);
  composite.SetOutputImg(output);
  composite.SetBackPremultiplied(kPremultiplied);
  composite.SetFrontPremultiplied(kPremultiplied);
  timer.TimeEffect(composite);
}

const Job kAtop("atop_rgba8", Threads::kSerial, TimeBlend<koJXAtopImage, true>);
const Job kMultiply("multiply_rgba8", Threads::kSerial, TimeBlend<koJXMultImage>);
const Job kSoftLight("softlight_rgba8", Threads::kSerial, TimeBlend<koJXCompSoftlightImage>);
const Job kHue("hue_rgba8", Threads::kSerial, TimeBlend<koJXCompHueImage>);

}  // namespace
}  // namespace jxbench
