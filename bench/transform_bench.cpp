#include <cmath>
#include <numbers>

#include "bench.h"
#include "jx/transform/affine/affine_transform.h"
#include "jx/transform/flip_flop.h"
#include "jx/transform/perspective/perspective_transform.h"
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

}  // namespace
}  // namespace jxbench
