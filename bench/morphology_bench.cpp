#include "bench.h"
#include "jx/morphology/distance.h"
#include "jx/morphology/morphology.h"

namespace jxbench {
namespace {

auto TimeErosion(koJXStructuralType shape, float radius, const _hmwUID& format) {
  return [=](Timer& timer) {
    koJXErodeImg erode;
    erode.SetStructuringElement(shape, 1, radius, radius, nullptr, 0);
    erode.SetMode(koJXMorphologyBinary);
    erode.SetEdgeMode(koJXEdgeModeRepeat);
    timer.TimeEffect(erode, format);
  };
}

const Job kRectangle("erode_rect_r3", Threads::kParallel, TimeErosion(koJXStructuralRectangle, 3, OXELUID_RGBA_RAW_32));
const Job kEllipse("erode_ellipse_r2_mono", Threads::kParallel,
                   TimeErosion(koJXStructuralEllipse, 2, OXELUID_MONO_RAW_8));

const Job kDistance("distance_transform", Threads::kSerial, [](Timer& timer) {
  const Frame input = NoiseFrame(OXELUID_MONO_RAW_8);
  const Frame distance = BlankFrame(OXELUID_MONO_FLOAT);
  koJXDistanceTransform transform;
  transform.SetInputImg(input);
  transform.SetOutputDistanceTransform(distance);
  transform.SetObjectRange(0, 0, 0.5);
  timer.Time([&] { return transform.Verify() == oxelSuccess && transform.Execute() == oxelSuccess; });
});

}  // namespace
}  // namespace jxbench
