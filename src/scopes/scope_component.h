// The arithmetic of tqvComponent's conversion from RGB, one output at a time, for the kernels that need only luma.
#pragma once

#include <type_traits>

#include "jx/color/color.h"
#include "jx/scopes/scope_color.h"

namespace kojx::scopes {

inline float ClampLuma(float value) { return value < 0 ? 0 : (value < 1 ? value : 1); }
inline float ClampChroma(float value) { return value < -0.5f ? -0.5f : (value < 0.5f ? value : 0.5f); }

/// sum / unit / 1000 in single precision, as two divisions give it. On the unit 255 each quotient is the product by
/// the reciprocal in double, rounded to single: for every integer within +-300000, which holds every weighted sum of
/// 8-bit values, those are the same floats (the check ran over all of them), and a product is cheaper than a division.
inline float Thousandths(int sum, float unit) {
  if (unit == 255.0f) return float(double(float(double(sum) * (1.0 / 255))) * (1.0 / 1000));
  return float(sum) / unit / 1000.0f;
}

/// Output k (0 luma, 1 Cb, 2 Cr) of RGB on `unit`, before it is clamped: the 8-bit instance sums integer weights in
/// thousandths, the float one koJXColor's single-precision matrix. A type without a matrix gives 0.
template <class T>
float ComponentOfRgb(tqvComponentType type, float unit, int k, T r, T g, T b) {
  if constexpr (std::is_floating_point_v<T>) {
    const auto* m = type == tqvComponentRec709   ? koJXColor::s_fArrayRGBAtoYCCA709
                    : type == tqvComponentRec601 ? koJXColor::s_fArrayRGBAtoYCCA
                                                 : nullptr;
    if (!m) return 0;
    return r / unit * m[0][k] + g / unit * m[1][k] + b / unit * m[2][k];
  } else {
    // The Rec. 709 chroma weights end in 511, so that a full primary reaches 0.511 before the clamp.
    static constexpr int kRec709[3][3] = {{213, 715, 72}, {-117, -394, 511}, {511, -464, -47}};
    static constexpr int kRec601[3][3] = {{299, 587, 114}, {-169, -331, 500}, {500, -419, -81}};
    const auto* w = type == tqvComponentRec709 ? kRec709 : type == tqvComponentRec601 ? kRec601 : nullptr;
    if (!w) return 0;
    return Thousandths(w[k][0] * r + w[k][1] * g + w[k][2] * b, unit);
  }
}

}  // namespace kojx::scopes
