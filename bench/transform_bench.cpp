#include <cmath>
#include <numbers>
#include <vector>

#include "bench.h"
#include "jx/transform/affine/affine_transform.h"
#include "jx/transform/flip_flop.h"
#include "jx/transform/pan_zoom/pan_zoom_transform.h"
#include "jx/transform/perspective/perspective_transform.h"
#include "jx/transform/resize/fast_resize.h"
#include "support/frame.h"

namespace jxbench {
namespace {

using jxtest::Frame;

const Job kFlop("flop_rgba8", Threads::kParallel, [](Timer& timer) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, kWidth, kHeight);
  const Frame out = in.Blank();
  timer.Time([&] {
    return koJXFlipFlopImage(in, out, koJXFlipFlopModeFlop, nullptr, nullptr, koJXModeAllChannels) == oxelResultOk;
  });
});

/// Leans the top of the frame away, so that it covers about four fifths of the output.
constexpr double kTilt[] = {1, 0.1422, 0, 0, 1.12, 10, 0, 0.000148, 1};

template <class Effect>
void TimeTransform(Timer& timer, const double* coefficients, koJXInterpolationType type) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, kWidth, kHeight);
  Frame out = in.Blank();
  Effect effect;
  effect.SetInputImg(in);
  effect.SetOutputImg(out);
  effect.SetROI(out.Bounds());
  effect.SetCoefficients(coefficients);
  effect.SetInterpolationType(type);
  timer.TimeEffect(effect);
}

void TimeRotation(Timer& timer, koJXInterpolationType type) {
  const double angle = 10 * std::numbers::pi / 180;
  const double c = std::cos(angle), s = std::sin(angle);
  const double x = (kWidth - 1) / 2.0, y = (kHeight - 1) / 2.0;
  const double about_center[] = {c, -s, x - c * x + s * y, s, c, y - s * x - c * y};
  TimeTransform<koJXAffineTransform>(timer, about_center, type);
}

const Job kRotateBilinear("rotate_bilinear", Threads::kParallel,
                          [](Timer& timer) { TimeRotation(timer, koJXInterpolationBilinear); });

const Job kRotateBicubic("rotate_bicubic", Threads::kParallel,
                         [](Timer& timer) { TimeRotation(timer, koJXInterpolationBicubic); });

const Job kPerspectiveBilinear("perspective_bilinear", Threads::kParallel, [](Timer& timer) {
  TimeTransform<koJXPerspectiveTransform>(timer, kTilt, koJXInterpolationBilinear);
});

const Job kPerspectiveOver("perspective_over_ycc422", Threads::kParallel, [](Timer& timer) {
  const Frame back = Frame::Noise(OXELUID_CbYCrY709_16, kWidth, kHeight, 1);
  const Frame front = Frame::Noise(OXELUID_CbYCrY709_16, kWidth, kHeight, 2);
  Frame out = back.Blank();
  koJXDyaPerspectiveTransform effect;
  effect.SetInputImgA(back);
  effect.SetInputImgB(front);
  effect.SetOutputImg(out);
  effect.SetROI(out.Bounds());
  effect.SetCoefficients(kTilt);
  effect.SetInterpolationType(koJXInterpolationTwoPassLinear);
  timer.TimeEffect(effect);
});

constexpr koJXVector2l k720p(1280, 720);

void TimeResize(Timer& timer, const _hmwUID& format) {
  constexpr double kTwoThirds[] = {2 / 3.0, -1 / 6.0, 2 / 3.0, -1 / 6.0};
  const Frame in = Frame::Noise(format, kWidth, kHeight);
  const Frame out(format, k720p.x, k720p.y);
  koJXPanZoomTransform effect;
  effect.SetInputImg(in);
  effect.SetOutputImg(out);
  effect.SetROI(out.Bounds());
  effect.SetCoefficients(kTwoThirds);
  effect.SetInterpolationType(koJXInterpolationTwoPassCatmullRom);
  timer.TimeEffect(effect);
}

const Job kResizeCubic("resize_720p_cubic", Threads::kParallel,
                       [](Timer& timer) { TimeResize(timer, OXELUID_RGBA_RAW_32); });

const Job kResizeYcc("resize_720p_ycc422", Threads::kParallel,
                     [](Timer& timer) { TimeResize(timer, OXELUID_CbYCrY709_16); });

const Job kResizeRaw("resize_raw", Threads::kParallel, [](Timer& timer) {
  const Frame in = Frame::Noise(OXELUID_DIB_RAW_32, kWidth, kHeight);
  std::vector<unsigned char> out(2 * k720p.x * k720p.y);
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
