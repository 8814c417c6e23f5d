/*
 * Reads and writes a colour in other colour spaces, while the object itself holds RGB and alpha.
 * The getters convert the whole colour and store the components whose pointers are not null. In
 * the setters, except the float HLS one, a null pointer means that the component is kept: Merge
 * converts the current colour, puts in the given components, and the result is converted back.
 * Alpha takes no part in the conversions.
 */
#include "jx/color/color.h"

#include <cstddef>

#include "color/color_spaces.h"

using namespace kojx::color;

namespace {

/// Stores each component whose pointer is not null.
template <class Real, size_t kCount>
void Get(const koJXColor& color, const Space<std::array<double, kCount>>& space, Real* const (&wanted)[kCount],
         Real* alpha) {
  // The conversion runs in double even if alpha alone is wanted, and narrowing to float comes
  // last.
  const std::array<double, kCount> components = space.from_rgb(RgbOf(color));
  for (size_t i = 0; i < kCount; ++i) {
    if (wanted[i]) *wanted[i] = static_cast<Real>(components[i]);
  }
  if (alpha) *alpha = static_cast<Real>(color.m_dfAlpha);
}

template <class Real>
double GivenOr(const Real* given, double otherwise) {
  return given ? *given : otherwise;
}

/// The colour's components in `space`, with the given ones replaced.
template <class Real, size_t kCount>
std::array<double, kCount> Merge(const koJXColor& color, const Space<std::array<double, kCount>>& space,
                                 const Real* const (&given)[kCount]) {
  std::array<double, kCount> components = space.from_rgb(RgbOf(color));
  for (size_t i = 0; i < kCount; ++i) components[i] = GivenOr(given[i], components[i]);
  return components;
}

template <class Real, size_t kCount>
void Set(koJXColor& color, const Space<std::array<double, kCount>>& space, const Real* const (&given)[kCount],
         const Real* alpha) {
  // The right side is worked out from the old colour before the assignment. With no component
  // given, RGB still makes the round trip and may change in its last digits.
  color = ColorOf(space.to_rgb(Merge(color, space, given)), GivenOr(alpha, color.m_dfAlpha));
}

/// For the spaces whose components are independent: one that is not given is spared the rounding of a round trip.
void SetEach(koJXColor& color, const Space<Triple>& space, const double* const (&given)[3], const double* alpha) {
  const Triple converted = space.to_rgb(Merge(color, space, given));
  Triple rgb = RgbOf(color);
  for (size_t i = 0; i < rgb.size(); ++i) {
    // This needs component i to depend on RGB channel i alone. With just cyan given, red changes,
    // and green and blue are taken over unconverted. In HSV, a new value would reach blue alone,
    // so such spaces go through Set.
    if (given[i]) rgb[i] = converted[i];
  }
  color = ColorOf(rgb, GivenOr(alpha, color.m_dfAlpha));
}

}  // namespace

void koJXColor::GetColorAsRGBA_Video(double* red, double* green, double* blue, double* alpha) const {
  // The braced list fixes both the real type and the count, which must match that of the space, so
  // a missing component does not compile.
  Get(*this, kVideoRgb, {red, green, blue}, alpha);
}

void koJXColor::SetColorAsRGBA_Video(const double* red, const double* green, const double* blue, const double* alpha) {
  SetEach(*this, kVideoRgb, {red, green, blue}, alpha);
}

void koJXColor::GetColorAsHLSA(double* hue, double* lightness, double* saturation, double* alpha) const {
  Get(*this, kHls, {hue, lightness, saturation}, alpha);
}

void koJXColor::GetColorAsHLSA(float* hue, float* lightness, float* saturation, float* alpha) const {
  Get(*this, kHls, {hue, lightness, saturation}, alpha);
}

void koJXColor::SetColorAsHLSA(const double* hue, const double* lightness, const double* saturation,
                               const double* alpha) {
  Set(*this, kHls, {hue, lightness, saturation}, alpha);
}

// Unlike in the double overload, null stands for 0 here, alpha included, so nothing of the old
// colour remains.
void koJXColor::SetColorAsHLSA(const float* hue, const float* lightness, const float* saturation, const float* alpha) {
  *this = ColorOf(kHls.to_rgb({GivenOr(hue, 0), GivenOr(lightness, 0), GivenOr(saturation, 0)}), GivenOr(alpha, 0));
}

void koJXColor::SetColorAsHLSANoClamp(const double* hue, const double* lightness, const double* saturation,
                                      const double* alpha) {
  // Both the merge and the conversion after it read the current RGB, so the object must not change
  // before the assignment.
  const Triple hls = Merge(*this, kHls, {hue, lightness, saturation});
  *this = ColorOf(RgbFromUnclampedHls(hls, RgbOf(*this)), GivenOr(alpha, m_dfAlpha));
}

void koJXColor::GetColorAsHSVA(double* hue, double* saturation, double* value, double* alpha) const {
  Get(*this, kHsv, {hue, saturation, value}, alpha);
}

void koJXColor::SetColorAsHSVA(const double* hue, const double* saturation, const double* value, const double* alpha) {
  Set(*this, kHsv, {hue, saturation, value}, alpha);
}

void koJXColor::GetColorAsCMYA(double* cyan, double* magenta, double* yellow, double* alpha) const {
  Get(*this, kCmy, {cyan, magenta, yellow}, alpha);
}

void koJXColor::SetColorAsCMYA(const double* cyan, const double* magenta, const double* yellow, const double* alpha) {
  SetEach(*this, kCmy, {cyan, magenta, yellow}, alpha);
}

void koJXColor::GetColorAsCMYKA(double* cyan, double* magenta, double* yellow, double* key, double* alpha) const {
  Get(*this, kCmyk, {cyan, magenta, yellow, key}, alpha);
}

void koJXColor::SetColorAsCMYKA(const double* cyan, const double* magenta, const double* yellow, const double* key,
                                const double* alpha) {
  // Four components become three, so different CMYK values can give the same colour, and a later
  // read need not return what was set. Setting components in separate calls can therefore differ
  // from setting them together.
  Set(*this, kCmyk, {cyan, magenta, yellow, key}, alpha);
}

void koJXColor::GetColorAsYCCA(double* y, double* cb, double* cr, double* alpha) const {
  Get(*this, kYcc601, {y, cb, cr}, alpha);
}

void koJXColor::GetColorAsYCCA(float* y, float* cb, float* cr, float* alpha) const {
  Get(*this, kYcc601, {y, cb, cr}, alpha);
}

void koJXColor::SetColorAsYCCA(const double* y, const double* cb, const double* cr, const double* alpha) {
  Set(*this, kYcc601, {y, cb, cr}, alpha);
}

void koJXColor::SetColorAsYCCA(const float* y, const float* cb, const float* cr, const float* alpha) {
  // Null keeps a component here, unlike in the float HLS setter, and kept components stay in
  // double throughout.
  Set(*this, kYcc601, {y, cb, cr}, alpha);
}

void koJXColor::GetColorAsYCCA709(double* y, double* cb, double* cr, double* alpha) const {
  Get(*this, kYcc709, {y, cb, cr}, alpha);
}

void koJXColor::GetColorAsYCCA709(float* y, float* cb, float* cr, float* alpha) const {
  Get(*this, kYcc709, {y, cb, cr}, alpha);
}

void koJXColor::SetColorAsYCCA709(const double* y, const double* cb, const double* cr, const double* alpha) {
  // The 601 and 709 spaces weigh RGB differently, so values read in one should not be set in the
  // other.
  Set(*this, kYcc709, {y, cb, cr}, alpha);
}

void koJXColor::SetColorAsYCCA709(const float* y, const float* cb, const float* cr, const float* alpha) {
  Set(*this, kYcc709, {y, cb, cr}, alpha);
}

void koJXColor::GetColorAsYUVA(double* y, double* u, double* v, double* alpha) const {
  Get(*this, kYuv, {y, u, v}, alpha);
}

void koJXColor::GetColorAsYUVA(float* y, float* u, float* v, float* alpha) const { Get(*this, kYuv, {y, u, v}, alpha); }

void koJXColor::SetColorAsYUVA(const double* y, const double* u, const double* v, const double* alpha) {
  Set(*this, kYuv, {y, u, v}, alpha);
}

void koJXColor::GetColorAsYIQA(double* y, double* i, double* q, double* alpha) const {
  Get(*this, kYiq, {y, i, q}, alpha);
}

void koJXColor::SetColorAsYIQA(const double* y, const double* i, const double* q, const double* alpha) {
  // Giving one component rebuilds red, green and blue together, with the other two as the current
  // colour converts to them, so SetEach would not fit.
  Set(*this, kYiq, {y, i, q}, alpha);
}
