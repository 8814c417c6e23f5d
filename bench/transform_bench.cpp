/*
 * Times geometric transforms: a flop, a rotation, a perspective tilt and a resize to 720p.
 * TimeTransform turns coefficients, an interpolation type, a format and an output size into a
 * job's closure, and TimeRotation and TimeResize fix some of those arguments. The flop and the raw
 * resize call functions directly, so they prepare their own buffers and check the result code
 * themselves.
 */
#include <cmath>
#include <numbers>
#include <vector>

#include "bench.h"
#include "jx/transform/affine/affine_transform.h"
#include "jx/transform/flip_flop.h"
#include "jx/transform/pan_zoom/pan_zoom_transform.h"
#include "jx/transform/perspective/perspective_transform.h"
#include "jx/transform/resize/fast_resize.h"

namespace jxbench {
namespace {

const Job kFlop("flop_rgba8", Threads::kParallel, [](Timer& timer) {
  const Frame in = NoiseFrame(OXELUID_RGBA_RAW_32);
  const Frame out = in.Blank();
  timer.Time([&] {
    return koJXFlipFlopImage(in, out, koJXFlipFlopModeFlop, nullptr, nullptr, koJXModeAllChannels) == oxelResultOk;
  });
});

using Coefficients = std::vector<double>;

constexpr koJXVector2l k720p(1280, 720);
/// From the whole frame to the whole of one of 720p.
const Coefficients kTwoThirds = {2 / 3.0, -1 / 6.0, 2 / 3.0, -1 / 6.0};
/// Leans the top of the frame away, so that it covers about four fifths of the output.
const Coefficients kTilt = {1, 0.1422, 0, 0, 1.12, 10, 0, 0.000148, 1};

// Two rows of a 2 by 3 matrix. The third entry of each row is the shift that keeps the centre in
// place: for the first, c * x - s * y + (x - c * x + s * y) = x. Pixel centres lie on whole
// numbers, hence (kWidth - 1) / 2.
Coefficients TenDegreesAboutTheCenter() {
  const double angle = 10 * std::numbers::pi / 180;
  const double c = std::cos(angle), s = std::sin(angle);
  const double x = (kWidth - 1) / 2.0, y = (kHeight - 1) / 2.0;
  return {c, -s, x - c * x + s * y, s, c, y - s * x - c * y};
}

template <class Effect>
auto TimeTransform(const Coefficients& coefficients, koJXInterpolationType type,
                   const _hmwUID& format = OXELUID_RGBA_RAW_32, koJXVector2l size = {kWidth, kHeight}) {
  // The closure keeps its own copy of the coefficients, so the pointer from data() is good for the
  // whole run, even when the caller passed a temporary.
  return [=](Timer& timer) {
    Effect effect;
    effect.SetCoefficients(coefficients.data());
    effect.SetInterpolationType(type);
    // The output frame is passed explicitly because its size may differ from that of the input, as
    // it does for the resizes.
    timer.TimeEffect(effect, format, Frame(format, size.x, size.y));
  };
}

auto TimeRotation(koJXInterpolationType type) {
  return TimeTransform<koJXAffineTransform>(TenDegreesAboutTheCenter(), type);
}

// The shift of -1/6 in kTwoThirds lines up the edges of the pixels rather than their centres: (x +
// 0.5) * 2/3 - 0.5 = 2x/3 - 1/6. So x = 1, the middle of input pixels 0 to 2, lands on 0.5, the
// middle of output pixels 0 and 1.
auto TimeResize(const _hmwUID& format) {
  return TimeTransform<koJXPanZoomTransform>(kTwoThirds, koJXInterpolationTwoPassCatmullRom, format, k720p);
}

const Job kRotateBilinear("rotate_bilinear", Threads::kParallel, TimeRotation(koJXInterpolationBilinear));
const Job kRotateBicubic("rotate_bicubic", Threads::kParallel, TimeRotation(koJXInterpolationBicubic));
const Job kPerspective("perspective_bilinear", Threads::kParallel,
                       TimeTransform<koJXPerspectiveTransform>(kTilt, koJXInterpolationBilinear));
const Job kPerspectiveOver("perspective_over_ycc422", Threads::kParallel,
                           TimeTransform<koJXDyaPerspectiveTransform>(kTilt, koJXInterpolationTwoPassLinear,
                                                                      OXELUID_CbYCrY709_16));
const Job kResize("resize_720p_cubic", Threads::kParallel, TimeResize(OXELUID_RGBA_RAW_32));
const Job kResizeYcc("resize_720p_ycc422", Threads::kParallel, TimeResize(OXELUID_CbYCrY709_16));

const Job kResizeRaw("resize_raw", Threads::kParallel, [](Timer& timer) {
  const Frame in = NoiseFrame(OXELUID_DIB_RAW_32);
  // The 4:2:2 output takes two bytes per pixel, 2560 for a row of 1280, and must agree with
  // m_lDstRowBytes below.
  std::vector<unsigned char> out(2 * k720p.x * k720p.y);
  // The block holds bare pointers into `in` and `out`, so both must outlive the timing. The
  // rectangles run from 0.5 to the size less 0.5, that is, between the centres of the outermost
  // pixels.
  ZarnPanZoom::ResizeParameterBlock block = {.m_pSrcBuffer = in.At<unsigned char>(),
                                             .m_lSrcWidth = kWidth,
                                             .m_lSrcHeight = kHeight,
                                             .m_lSrcRowBytes = 4 * kWidth,
                                             .m_fSrcTop = 0.5f,
                                             .m_fSrcLeft = 0.5f,
                                             .m_fSrcBottom = kHeight - 0.5f,
                                             .m_fSrcRight = kWidth - 0.5f,
                                             .m_eSrcFieldMode = koJXResizeFieldModeFrame,
                                             .m_pDstBuffer = out.data(),
                                             .m_lDstWidth = k720p.x,
                                             .m_lDstHeight = k720p.y,
                                             .m_lDstRowBytes = 2 * k720p.x,
                                             .m_fDstTop = 0.5f,
                                             .m_fDstLeft = 0.5f,
                                             .m_fDstBottom = k720p.y - 0.5f,
                                             .m_fDstRight = k720p.x - 0.5f,
                                             .m_eDstFieldMode = koJXResizeFieldModeFrame,
                                             .m_eFilterType = koJXResizeFilterCatmullRom};
  timer.Time([&] { return ZarnPanZoom::FastResize444YCbCrTo422YCbCr8(&block) == oxelResultOk; });
});

}  // namespace
}  // namespace jxbench
