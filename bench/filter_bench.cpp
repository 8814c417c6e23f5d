/*
 * Times blurs, edge detectors and a median on whole frames of noise. TimeBlur builds the body for
 * every blur, so the blur jobs differ only in type, radius and pixel format, and use the same edge
 * mode. Read together, the box jobs at 10 and 100 and the disc jobs from 25 to 200 show how the
 * cost grows with the radius.
 */
#include "bench.h"
#include "jx/filter/blur.h"
#include "jx/filter/edge_detectors.h"
#include "jx/filter/rank_filters.h"

namespace jxbench {
namespace {

auto TimeBlur(koJXBlurType type, float radius, const _hmwUID& format = OXELUID_RGBA_RAW_32) {
  // Captures by value, since the arguments are gone by the time the job runs.
  return [=](Timer& timer) {
    koJXBlurImg blur;
    blur.SetType(type);
    blur.SetRadius(radius);
    blur.SetEdgeMode(koJXEdgeModeRepeat);
    timer.TimeEffect(blur, format);
  };
}

const Job kBox("box_r10", Threads::kParallel, TimeBlur(koJXBlurTypeBox, 10));
const Job kLargeBox("box_r100", Threads::kParallel, TimeBlur(koJXBlurTypeBox, 100));
const Job kGaussian("gaussian_r10", Threads::kParallel, TimeBlur(koJXBlurTypeGaussian, 10));
// This is the exponential type, at the same radius as the box and Gaussian jobs above.
const Job kTwoPass("two_pass_r10", Threads::kParallel, TimeBlur(koJXBlurTypeExponential, 10));
const Job kBoxYcc422("box_r10_ycc422", Threads::kParallel, TimeBlur(koJXBlurTypeBox, 10, OXELUID_CbYCrY709_16));
const Job kDisc25("disc_r25", Threads::kParallel, TimeBlur(koJXBlurTypeDisc, 25));
const Job kDisc50("disc_r50", Threads::kParallel, TimeBlur(koJXBlurTypeDisc, 50));
const Job kDisc100("disc_r100", Threads::kParallel, TimeBlur(koJXBlurTypeDisc, 100));
const Job kDisc200("disc_r200", Threads::kParallel, TimeBlur(koJXBlurTypeDisc, 200));
// Radius 25 again, as in disc_r25, so this job and the next isolate the effect of the pixel
// format.
const Job kDiscMono8("disc_r25_mono8", Threads::kParallel, TimeBlur(koJXBlurTypeDisc, 25, OXELUID_MONO_RAW_8));
const Job kDiscRgba16("disc_r25_rgba16", Threads::kParallel, TimeBlur(koJXBlurTypeDisc, 25, OXELUID_RGBA_RAW_64));

const Job kRoberts("roberts", Threads::kParallel, [](Timer& timer) {
  koJXRobertsImg roberts;
  timer.TimeEffect(roberts, OXELUID_RGBA_RAW_32);
});

const Job kSobel("sobel", Threads::kParallel, [](Timer& timer) {
  koJXSobelImg sobel;
  timer.TimeEffect(sobel, OXELUID_RGBA_RAW_32);
});

const Job kMedian("median_r2", Threads::kParallel, [](Timer& timer) {
  koJXMedianRankImg median;
  median.SetRadius(2);
  timer.TimeEffect(median, OXELUID_RGBA_RAW_32);
});

}  // namespace
}  // namespace jxbench
