/*
 * Times erosion and dilation with rectangular and elliptical elements, and a distance transform.
 * TimeMorphology returns the closure that the four morphology jobs run. The distance transform
 * makes its own frames, since its output is in another format than its input.
 */
#include "bench.h"
#include "jx/morphology/distance.h"
#include "jx/morphology/morphology.h"

namespace jxbench {
namespace {

/// Erosion or dilation, which share their kernels.
template <class Effect>
auto TimeMorphology(koJXStructuralType shape, float radius, const _hmwUID& format) {
  // Captures by copy, the format behind the reference included, so the closure stays valid after
  // TimeMorphology has returned.
  return [=](Timer& timer) {
    Effect effect;
    effect.SetStructuringElement(shape, 1, radius, radius, nullptr, 0);
    effect.SetMode(koJXMorphologyBinary);
    effect.SetEdgeMode(koJXEdgeModeRepeat);
    timer.TimeEffect(effect, format);
  };
}

const Job kRectangle("erode_rect_r3", Threads::kParallel,
                     TimeMorphology<koJXErodeImg>(koJXStructuralRectangle, 3, OXELUID_RGBA_RAW_32));
const Job kEllipse("erode_ellipse_r2_mono", Threads::kParallel,
                   TimeMorphology<koJXErodeImg>(koJXStructuralEllipse, 2, OXELUID_MONO_RAW_8));
const Job kDilateRectangle("dilate_rect_r3", Threads::kParallel,
                           TimeMorphology<koJXDilateImg>(koJXStructuralRectangle, 3, OXELUID_RGBA_RAW_32));
const Job kDilateEllipse("dilate_ellipse_r2_mono", Threads::kParallel,
                         TimeMorphology<koJXDilateImg>(koJXStructuralEllipse, 2, OXELUID_MONO_RAW_8));

const Job kDistance("distance_transform", Threads::kParallel, [](Timer& timer) {
  const Frame input = NoiseFrame(OXELUID_MONO_RAW_8);
  const Frame distance = BlankFrame(OXELUID_MONO_FLOAT);
  koJXDistanceTransform transform;
  transform.SetInputImg(input);
  transform.SetOutputDistanceTransform(distance);
  transform.SetObjectRange(0, 0, 0.5);
  // Verify is part of the measured time, and Execute is reached only if it succeeds.
  timer.Time([&] { return transform.Verify() == oxelSuccess && transform.Execute() == oxelSuccess; });
});

}  // namespace
}  // namespace jxbench
