// The arithmetic of tqvComponent's conversion from RGB, one output at a time, for the kernels that need only luma.
#pragma once

#include <type_traits>

#include "jx/color/color.h"
#include "jx/scopes/scope_color.h"

namespace kojx::scopes {

inline float ClampLuma(float value) { return value < 0 ? 0 : (value < 1 ? value : 1); }
inline float ClampChroma(float value) { return value < -0.5f ? -0.5f : (value < 0.5f ? value : 0.5f); }

/// The inverse matrix of a component type, or null.
inline const float (*RgbMatrixOf(tqvComponentType type))[4] {
  if (type == tqvComponentRec709) return koJXColor::s_fArrayYCCA709toRGBA;
  if (type == tqvComponentRec601) return koJXColor::s_fArrayYCCAtoRGBA;
  return nullptr;
}

/// Full-range shares of the unit, luma and centred chroma, as tqvComponent stores them: clamped to their ranges.
inline void StoreShares(float luma, float blue, float red, float& y, float& cb, float& cr) {
  y = ClampLuma(luma);
  cb = ClampChroma(blue);
  cr = ClampChroma(red);
}

/// R, G and B of stored luma and chroma, each as a share of the unit within 0 to 1; 0 for a type without a matrix.
inline void RgbShares(tqvComponentType type, float y, float cb, float cr, float (&rgb)[3]) {
  float red = 0, green = 0, blue = 0;
  if (const auto m = RgbMatrixOf(type)) {
    red = y * m[0][0] + cb * m[1][0] + cr * m[2][0];
    green = y * m[0][1] + cb * m[1][1] + cr * m[2][1];
    blue = y * m[0][2] + cb * m[1][2] + cr * m[2][2];
  }
  rgb[0] = ClampLuma(red);
  rgb[1] = ClampLuma(green);
  rgb[2] = ClampLuma(blue);
}

/// sum / unit / 1000 in single precision, as two divisions give it. On the unit 255 each quotient is the product by
/// the reciprocal in double, rounded to single: for every integer within +-300000, which holds every weighted sum of
/// 8-bit values, those are the same floats (the check ran over all of them), and a product is cheaper than a division.
inline float Thousandths(int sum, float unit) {
  if (unit == 255.0f) return float(double(float(double(sum) * (1.0 / 255))) * (1.0 / 1000));
  return float(sum) / unit / 1000.0f;
}

/// The integer weights in thousandths of R, G and B in luma (row 0), Cb and Cr, or null for a type without a matrix.
inline const int (*ThousandthsOf(tqvComponentType type))[3] {
  // The Rec. 709 chroma weights end in 511, so that a full primary reaches 0.511 before the clamp.
  static constexpr int kRec709[3][3] = {{213, 715, 72}, {-117, -394, 511}, {511, -464, -47}};
  static constexpr int kRec601[3][3] = {{299, 587, 114}, {-169, -331, 500}, {500, -419, -81}};
  return type == tqvComponentRec709 ? kRec709 : type == tqvComponentRec601 ? kRec601 : nullptr;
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
    const auto* w = ThousandthsOf(type);
    if (!w) return 0;
    return Thousandths(w[k][0] * r + w[k][1] * g + w[k][2] * b, unit);
  }
}

}  // namespace kojx::scopes
