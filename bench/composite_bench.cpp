#include "bench.h"
#include "jx/composite/blend_modes.h"
#include "jx/composite/color_composite.h"
#include "jx/composite/copy_over.h"
#include "jx/composite/over.h"
#include "support/frame.h"

namespace jxbench {
namespace {

using jxtest::Frame;

/// Two frames of noise and an output.
struct Layers {
  explicit Layers(const _hmwUID& format)
      : back(Frame::Noise(format, kWidth, kHeight, 1)),
        front(Frame::Noise(format, kWidth, kHeight, 2)),
        output(back.Blank()) {}

  template <class Effect>
  void GiveTo(Effect& effect) const {
    effect.SetInputImgA(back);
    effect.SetInputImgB(front);
    effect.SetOutputImg(output);
  }

  Frame back;
  Frame front;
  Frame output;
};

template <class Composite, bool kPremultiplied = false, const _hmwUID& kFormat = OXELUID_RGBA_RAW_32>
void TimeBlend(Timer& timer) {
  const Layers layers(kFormat);
  Composite composite;
  layers.GiveTo(composite);
  composite.SetBackPremultiplied(kPremultiplied);
  composite.SetFrontPremultiplied(kPremultiplied);
  timer.TimeEffect(composite);
}

const Job kOver("over_rgba8", Threads::kParallel, TimeBlend<koJXOverImage, true>);
const Job kOverFloat("over_float", Threads::kParallel, TimeBlend<koJXOverImage, true, OXELUID_RGBA_FLOAT>);
const Job kOverYcca("over_ycca8", Threads::kParallel, TimeBlend<koJXOverImage, false, OXELUID_CbYCrY709A_24>);
const Job kAtop("atop_rgba8", Threads::kSerial, TimeBlend<koJXAtopImage, true>);
const Job kMultiply("multiply_rgba8", Threads::kSerial, TimeBlend<koJXMultImage>);
const Job kSoftLight("softlight_rgba8", Threads::kSerial, TimeBlend<koJXCompSoftlightImage>);
const Job kHue("hue_rgba8", Threads::kSerial, TimeBlend<koJXCompHueImage>);

const Job kColorMultiply("color_multiply_rgba8", Threads::kSerial, [](Timer& timer) {
  const Frame input = Frame::Noise(OXELUID_RGBA_RAW_32, kWidth, kHeight);
  const Frame output = input.Blank();
  koJXColorCompImg composite;
  composite.SetInputImg(input);
  composite.SetOutputImg(output);
  composite.SetColor({0.9, 0.6, 0.3, 0.8});
  composite.SetBlendingMode(koJXBlendingModeMultiply);
  timer.TimeEffect(composite);
});

const Job kCopyOver("copy_over_rgba8", Threads::kParallel, [](Timer& timer) {
  const Layers layers(OXELUID_RGBA_RAW_32);
  const Frame mask = Frame::Noise(OXELUID_MONO_RAW_8, kWidth, kHeight, 3);
  koJXCopyOverImg copy;
  layers.GiveTo(copy);
  copy.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
  timer.TimeEffect(copy);
});

}  // namespace
}  // namespace jxbench
