/*
 * Times compositing of two frames of noise into a blank frame of the same format. Composites that
 * need no settings go through TimeComposite, which builds the body from a type, while those with a
 * colour or a mask have a body of their own.
 */
#include "bench.h"
#include "jx/composite/blend_modes.h"
#include "jx/composite/color_composite.h"
#include "jx/composite/copy_over.h"
#include "jx/composite/over.h"

namespace jxbench {
namespace {

// The returned body makes a new Composite for each run, so no state carries over from one run to
// the next. `inputs` decides the premultiplied mark on the noise; the pixels themselves are the
// same either way.
template <class Composite>
auto TimeComposite(Inputs inputs = Inputs::kStraight, const _hmwUID& format = OXELUID_RGBA_RAW_32) {
  return [=](Timer& timer) {
    Composite composite;
    timer.TimeEffect(composite, format, BlankFrame(format), inputs);
  };
}

const Job kOver("over_rgba8", Threads::kParallel, TimeComposite<koJXOverImage>(Inputs::kPremultiplied));
const Job kOverFloat("over_float", Threads::kParallel,
                     TimeComposite<koJXOverImage>(Inputs::kPremultiplied, OXELUID_RGBA_FLOAT));
const Job kOverYcca("over_ycca8", Threads::kParallel,
                    TimeComposite<koJXOverImage>(Inputs::kStraight, OXELUID_CbYCrY709A_24));
const Job kAtop("atop_rgba8", Threads::kParallel, TimeComposite<koJXAtopImage>(Inputs::kPremultiplied));
const Job kMultiply("multiply_rgba8", Threads::kParallel, TimeComposite<koJXMultImage>());
const Job kSoftLight("softlight_rgba8", Threads::kParallel, TimeComposite<koJXCompSoftlightImage>());
const Job kHue("hue_rgba8", Threads::kParallel, TimeComposite<koJXCompHueImage>());

const Job kColorMultiply("color_multiply_rgba8", Threads::kParallel, [](Timer& timer) {
  koJXColorCompImg composite;
  composite.SetColor({0.9, 0.6, 0.3, 0.8});
  composite.SetBlendingMode(koJXBlendingModeMultiply);
  timer.TimeEffect(composite, OXELUID_RGBA_RAW_32);
});

const Job kCopyOver("copy_over_rgba8", Threads::kParallel, [](Timer& timer) {
  // Seed 3 keeps the mask different from the inputs, which TimeEffect makes with seeds 1 and 2.
  // The mask is a local of the body, so it lives until the timing ends.
  const Frame mask = NoiseFrame(OXELUID_MONO_RAW_8, 3);
  koJXCopyOverImg copy;
  copy.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
  timer.TimeEffect(copy, OXELUID_RGBA_RAW_32);
});

}  // namespace
}  // namespace jxbench
