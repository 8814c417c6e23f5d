/*
 * Turns a description of a plane rotated in space into a 3 by 3 projective matrix and runs a
 * perspective effect with it. The presence of input A decides between the two-input and the
 * one-input effect, which share one configuring lambda.
 */
#include "jx/toolbox/perspective_entry.h"

#include <cmath>
#include <memory>

#include "jx/transform/perspective/perspective_transform.h"
#include "toolbox/one_call.h"

using namespace kojx;
using namespace kojx::toolbox;

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

}  // namespace

void kojx::PerspectiveCoefficients(const koJXPerspectiveTransformInfo& info, double coefficients[9]) {
  const double a = info.rotationX * kRadiansPerDegree;
  const double b = info.rotationY * kRadiansPerDegree;
  const double c = info.rotationZ * kRadiansPerDegree;
  const double sa = std::sin(a), ca = std::cos(a);
  const double sb = std::sin(b), cb = std::cos(b);
  const double sc = std::sin(c), cc = std::cos(c);
  // Rz(c) * Ry(b) * Rx(a).
  const double r00 = cc * cb, r01 = cc * sb * sa - sc * ca, r02 = cc * sb * ca + sc * sa;
  const double r10 = sc * cb, r11 = sc * sb * sa + cc * ca, r12 = sc * sb * ca - cc * sa;
  const double r20 = -sb, r21 = cb * sa, r22 = cb * ca;

  const double sx = info.scaleX, sy = info.scaleY;
  const double px = info.centerX, py = info.centerY, pz = info.pivotDepth;
  const double f = info.focalLength;
  const double m20 = sx * r20;
  const double m21 = sy * r21;
  // The row 6 to 8 is the depth w = m20 x + m21 y + m22, and x' and y' are the other rows divided
  // by it. With no rotation, scale 1, no translation, and f = distance = 1000, w is 1000; for
  // centerX = 50, coefficient 2 is 1000 * -50 + 50 * 1000 = 0, and the matrix is the identity
  // times 1000.
  const double m22 = pz + info.distance - r20 * sx * px - r21 * sy * py - r22 * pz;
  coefficients[0] = f * sx * r00 + px * m20;
  coefficients[1] = f * sy * r01 + px * m21;
  coefficients[2] = f * (info.translateX - r00 * sx * px - r01 * sy * py - r02 * pz) + px * m22;
  coefficients[3] = f * sx * r10 + py * m20;
  coefficients[4] = f * sy * r11 + py * m21;
  coefficients[5] = f * (info.translateY - r10 * sx * px - r11 * sy * py - r12 * pz) + py * m22;
  coefficients[6] = m20;
  coefficients[7] = m21;
  coefficients[8] = m22;
}

int koJXPerspectiveTransformImage(IHMWUnknown* input_b, IHMWUnknown* input_a, IHMWUnknown* output,
                                  koJXPerspectiveTransformInfo& info, koJXInterpolationType interpolation,
                                  koJXClipMode clip_mode, IHMWUnknown* mask, koJXImageChannel mask_channel,
                                  const koJXBbox2l* roi, const koJXVector2l* output_offset, unsigned mode) {
  // Input A is left out of the required images, since null is a valid way to ask for one input.
  const OneCall call = Requiring(input_b, output).Region(output, roi, output_offset, mode).Mask(mask, mask_channel);
  double coefficients[9];
  PerspectiveCoefficients(info, coefficients);
  const auto configure = [&](auto& transform) {
    // Chosen at compile time for each effect type, so the one-input class never has to compile
    // BindTwoInputs.
    if constexpr (requires { transform.SetInputImgA(input_a); }) {
      BindTwoInputs(transform, input_b, input_a, output);
    } else {
      BindOneInput(transform, input_b, output);
    }
    transform.SetInterpolationType(interpolation);
    transform.SetClipMode(clip_mode);
    transform.SetImgBPremultiplied(1);
    transform.SetCreatePremultipliedOutput(1);
    transform.SetCoefficients(coefficients);
  };
  const auto two_inputs = [] { return std::make_unique<koJXDyaPerspectiveTransform>(); };
  const auto one_input = [] { return std::make_unique<koJXPerspectiveTransform>(); };
  return input_a ? RunOnce(call, two_inputs, configure) : RunOnce(call, one_input, configure);
}
