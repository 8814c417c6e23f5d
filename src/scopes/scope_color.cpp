/*
 * Converts colours between RGB and YCbCr on a chosen unit. A tqvComponent holds one colour as
 * clamped luma and centred chroma shares, so its unit is set first, then a colour, and only then
 * is one read. A tqvColor has a triple for each space, treats the one that m_eColorspace selects
 * as current, and converts through a temporary tqvComponent for the other. With m_bDither on,
 * remainders pass between reads, so the order of reads affects 8-bit results.
 */
#include "jx/scopes/scope_color.h"

#include <cmath>
#include <cstdint>

#include "jx/color/color.h"
#include "scopes/scope_component.h"
#include "scopes/scope_sample.h"

namespace {

using kojx::scopes::ScopeSample;

using kojx::scopes::ClampChroma;
using kojx::scopes::ClampLuma;

/// Writes `value` as T, carrying the remainder when asked to.
template <class T>
T Emit(float value, bool carry, float& remainder) {
  // For 8 bits, 100.6 twice from a zero remainder stores 100 and keeps 0.6, then makes 101.2 and
  // stores 101. A finite float leaves no remainder.
  if (carry) value += remainder;
  const T written = ScopeSample<T>::Store(value);
  if (carry) remainder = value - float(written);
  return written;
}

/// The same within 0 to unit: for 8 bits the smaller of the two, for floats also 0 below 0.
template <class T>
T ClampToUnit(T value, T unit) {
  if constexpr (std::is_floating_point_v<T>) {
    if (value < 0) return 0;
  }
  return value > unit ? unit : value;
}

// Neutral chroma: 127 for the 8-bit unit 255, as truncating 127.5 gives.
template <class T>
T HalfUnit(T unit) {
  if constexpr (std::is_floating_point_v<T>) {
    return unit * 0.5f;
  } else {
    return T(unit >> 1);
  }
}

}  // namespace

// ---- tqvComponent

template <class T>
void tqvComponent<T>::SetUnit(T unit) {
  m_fUnit = float(unit);
}

template <class T>
void tqvComponent<T>::SetYCbCr(T y, T cb, T cr) {
  const float unit = m_fUnit;
  float luma = float(y) / unit;
  float blue = float(cb) / unit - 0.5f;
  float red = float(cr) / unit - 0.5f;
  // On unit 255, luma 235 becomes (0.921569 - 0.062745) * 255 / 219, about 1, and 16 becomes 0.
  // StoreShares cuts off what lies beyond.
  if (m_bVideoLevels) {
    blue *= 1.1383928f;
    red *= 1.1383928f;
    luma = (luma - 0.0627451f) * 255.0f / 219.0f;
  }
  kojx::scopes::StoreShares(luma, blue, red, m_fY, m_fCb, m_fCr);
}

template <class T>
void tqvComponent<T>::GetYCbCr(T* y, T* cb, T* cr) {
  const float unit = m_fUnit;
  float luma, blue, red;
  // Undoes the scaling in SetYCbCr: luma share 1 comes to about 235 on unit 255.
  if (m_bVideoLevels) {
    luma = (0.85882354f * m_fY + 0.0627451f) * unit;
    blue = (m_fCb * 0.87843138f + 0.5f) * unit;
    red = (0.5f + m_fCr * 0.87843138f) * unit;
  } else {
    luma = m_fY * unit;
    blue = (m_fCb + 0.5f) * unit;
    red = (m_fCr + 0.5f) * unit;
  }
  *y = Emit<T>(luma, m_bDither, m_fErrY);
  *cb = Emit<T>(blue, m_bDither, m_fErrCb);
  *cr = Emit<T>(red, m_bDither, m_fErrCr);
}

template <class T>
void tqvComponent<T>::SetRGB(T r, T g, T b) {
  using kojx::scopes::ComponentOfRgb;
  m_fY = ClampLuma(ComponentOfRgb(m_eComponentType, m_fUnit, 0, r, g, b));
  m_fCb = ClampChroma(ComponentOfRgb(m_eComponentType, m_fUnit, 1, r, g, b));
  m_fCr = ClampChroma(ComponentOfRgb(m_eComponentType, m_fUnit, 2, r, g, b));
}

template <class T>
void tqvComponent<T>::GetRGB(T* r, T* g, T* b) {
  float rgb[3];
  // The stored shares are full range, so m_bVideoLevels plays no part here.
  kojx::scopes::RgbShares(m_eComponentType, m_fY, m_fCb, m_fCr, rgb);
  *r = Emit<T>(rgb[0] * m_fUnit, m_bDither, m_fErrR);
  *g = Emit<T>(rgb[1] * m_fUnit, m_bDither, m_fErrG);
  *b = Emit<T>(rgb[2] * m_fUnit, m_bDither, m_fErrB);
}

// Luma is not used, so a grey, with both chroma shares 0, has amplitude 0.
template <class T>
float tqvComponent<T>::GetNTSCAmplitude() {
  const float u = 1.773f * m_fCb, v = 1.403f * m_fCr;
  const float i = -0.27f * u + 0.74f * v, q = 0.41f * u + 0.48f * v;
  return std::sqrt(i * i + q * q);
}

template <class T>
float tqvComponent<T>::GetPALAmplitude() {
  const float u = 0.874089f * m_fCb, v = 1.230431f * m_fCr;
  return std::sqrt(u * u + v * v);
}

// ---- tqvColor

template <class T>
tqvColor<T>::tqvColor()
    : m_R(0),
      m_G(0),
      m_B(0),
      m_Spare(0),
      m_Unit(0),
      m_Min(0),
      m_Max(0),
      m_Y(0),
      m_Cb(0),
      m_Cr(0),
      m_eColorspace(tqvColorspaceRGB),
      m_eComponentType(tqvComponentRec709) {}

template <class T>
tqvColor<T>::tqvColor(T) : tqvColor() {}

template <class T>
tqvColor<T>::tqvColor(T r, T g, T b, T unit) : tqvColor() {
  // A unit of 0 or less becomes 255, for floats too. This comes before the clamps, which need the
  // final unit.
  m_Unit = unit > 0 ? unit : T(255);
  m_Max = m_Unit;
  m_R = ClampToUnit(r, m_Unit);
  m_G = ClampToUnit(g, m_Unit);
  m_B = ClampToUnit(b, m_Unit);
  m_Cb = m_Cr = HalfUnit(m_Unit);
  m_eComponentType = tqvComponentRec601;
}

// A unit of 0 or less leaves the unit and range alone, but chroma is recentred either way. R, G, B
// and luma are not rescaled.
template <class T>
void tqvColor<T>::SetUnit(T unit) {
  if (unit > 0) {
    m_Unit = unit;
    m_Min = 0;
    m_Max = unit;
  }
  m_Cb = m_Cr = HalfUnit(m_Unit);
}

template <class T>
void tqvColor<T>::SetUnit(T unit, T low, T high) {
  if (unit > 0) m_Unit = unit;
  // The range is checked against the unit just set: 16 to 235 passes on 255. One that fails leaves
  // the previous m_Min and m_Max.
  if (low >= 0 && low < m_Unit && high > 0 && high <= m_Unit && high > low) {
    m_Min = low;
    m_Max = high;
  }
  m_Cb = m_Cr = HalfUnit(m_Unit);
}

namespace {

/// The full-range converter that a colour works through.
template <class T>
tqvComponent<T> ConverterOf(const tqvColor<T>& color) {
  tqvComponent<T> converter;
  converter.SetUnit(color.m_Unit);
  converter.m_eComponentType = color.m_eComponentType;
  converter.m_bVideoLevels = false;
  return converter;
}

}  // namespace

// The RGB pair and the YCbCr pair mirror each other: a colour held in the pair's own space stores its triple clamped
// to the unit, or gives it back as stored, and one held in the other space goes through the converter. They differ in
// the members that they take and in the direction of the conversion, so each space keeps its own two.
template <class T>
void tqvColor<T>::SetRGB(T r, T g, T b) {
  if (m_eColorspace == tqvColorspaceRGB) {
    m_R = ClampToUnit(r, m_Unit);
    m_G = ClampToUnit(g, m_Unit);
    m_B = ClampToUnit(b, m_Unit);
    return;
  }
  // Only the YCbCr triple is written; m_R, m_G and m_B keep their old values.
  tqvComponent<T> converter = ConverterOf(*this);
  converter.SetRGB(r, g, b);
  converter.GetYCbCr(&m_Y, &m_Cb, &m_Cr);
}

template <class T>
void tqvColor<T>::GetRGB(T* r, T* g, T* b) {
  if (m_eColorspace == tqvColorspaceRGB) {
    *r = m_R;
    *g = m_G;
    *b = m_B;
    return;
  }
  tqvComponent<T> converter = ConverterOf(*this);
  converter.SetYCbCr(m_Y, m_Cb, m_Cr);
  converter.GetRGB(r, g, b);
}

template <class T>
void tqvColor<T>::SetComponent(T y, T cb, T cr) {
  if (m_eColorspace == tqvColorspaceYCbCr) {
    m_Y = ClampToUnit(y, m_Unit);
    m_Cb = ClampToUnit(cb, m_Unit);
    m_Cr = ClampToUnit(cr, m_Unit);
    return;
  }
  tqvComponent<T> converter = ConverterOf(*this);
  converter.SetYCbCr(y, cb, cr);
  converter.GetRGB(&m_R, &m_G, &m_B);
}

template <class T>
void tqvColor<T>::GetComponent(T* y, T* cb, T* cr) {
  if (m_eColorspace == tqvColorspaceYCbCr) {
    *y = m_Y;
    *cb = m_Cb;
    *cr = m_Cr;
    return;
  }
  // Converts afresh on each call, since writes in RGB space do not update m_Y, m_Cb and m_Cr.
  tqvComponent<T> converter = ConverterOf(*this);
  converter.SetRGB(m_R, m_G, m_B);
  converter.GetYCbCr(y, cb, cr);
}

// The member bodies are defined in this source file, so another T needs its own instantiation here
// to link.
template class tqvComponent<unsigned char>;
template class tqvComponent<float>;
template class tqvColor<unsigned char>;
template class tqvColor<float>;
