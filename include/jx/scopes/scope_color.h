// The colours of the video scopes: a drawing colour that holds an RGB and a YCbCr triple, and the converter between
// RGB and component video that it works through.
#pragma once

#include <cstdint>

#include "jx/base/api.h"

/// Which triple of a tqvColor is the stored one.
enum tqvColorspace : int32_t {
  tqvColorspaceRGB = 0,    ///< R, G and B.
  tqvColorspaceYCbCr = 1,  ///< Y, Cb and Cr, full range, with neutral chroma at half the unit.
};

/// The matrix between RGB and YCbCr. Any other value selects none, and the conversions give zero.
enum tqvComponentType : int32_t {
  tqvComponentRec709 = 0,
  tqvComponentRec601 = 1,
};

/// A converter between RGB and component video. It holds luma in 0 to 1 and chroma in -0.5 to 0.5, and reads and
/// writes outside values on a unit. For T = unsigned char and T = float.
///
/// The 8-bit instance converts RGB with integer weights in thousandths (Rec. 709: 213, 715, 72 for luma and chroma
/// weights that end in 511), and truncates what it writes; the float one uses koJXColor's single-precision matrices.
/// Values are clamped when they are stored, never when they are written.
template <class T>
class JX_API tqvComponent {
 public:
  float m_fY = 0;                                          ///< Luma, 0 to 1.
  float m_fCb = 0;                                         ///< Chroma, -0.5 to 0.5.
  float m_fCr = 0;                                         ///< Chroma, -0.5 to 0.5.
  float m_fUnit = 255;                                     ///< Full scale of the outside values. Never 0.
  tqvComponentType m_eComponentType = tqvComponentRec709;  ///< The matrix.
  bool m_bDither = false;      ///< Carry each written value's truncation into the next one of its kind.
  bool m_bVideoLevels = true;  ///< Outside Y from 16 to 235 and chroma from 16 to 240, of 255 of the unit.
  float m_fErrR = 0, m_fErrG = 0, m_fErrB = 0;    ///< The remainders that GetRGB carries.
  float m_fErrY = 0, m_fErrCb = 0, m_fErrCr = 0;  ///< The remainders that GetYCbCr carries.

  tqvComponent() = default;
  ~tqvComponent() = default;

  /// The unit, as it is: it is not checked.
  void SetUnit(T unit);
  /// Stores outside component values; chroma is centred on half the unit. With m_bVideoLevels they are read as video
  /// levels. The results are clamped to their ranges.
  void SetYCbCr(T y, T cb, T cr);
  /// Writes the stored value as outside component values, at video levels with m_bVideoLevels. The 8-bit instance
  /// truncates; with m_bDither each output first takes the remainder that its kind carried from the last call.
  void GetYCbCr(T* y, T* cb, T* cr);
  /// Stores outside RGB values. They are not clamped before the matrix, only the results after it.
  void SetRGB(T r, T g, T b);
  /// Writes the stored value as RGB on the unit, each clamped to 0 to 1 of it first; truncation and remainders as in
  /// GetYCbCr.
  void GetRGB(T* r, T* g, T* b);
  /// The chroma amplitude of the stored value, as the NTSC (I, Q) or PAL (U, V) signal has it. The unit plays no part.
  float GetNTSCAmplitude();
  float GetPALAmplitude();
};

/// A drawing colour of the scopes, over one unit. It stores one triple, RGB or YCbCr, as its colour space says, and
/// computes the other on demand through a full-range tqvComponent of its own matrix; a setter only ever updates the
/// stored triple. For T = unsigned char and T = float.
///
/// A colour that is default-constructed is all zero; give it a unit, a colour space and a matrix, or copy a whole
/// colour into it, before use.
template <class T>
class JX_API tqvColor {
 public:
  T m_R, m_G, m_B;                    ///< The RGB triple, 0 to m_Unit.
  T m_Spare;                          ///< Carried along; nothing reads it.
  T m_Unit;                           ///< Full scale of every component.
  T m_Min, m_Max;                     ///< A range within 0 to m_Unit, kept for users.
  T m_Y, m_Cb, m_Cr;                  ///< The YCbCr triple, full range; neutral chroma is half the unit.
  tqvColorspace m_eColorspace;        ///< Which triple is stored.
  tqvComponentType m_eComponentType;  ///< The matrix of the conversions.

  tqvColor();
  explicit tqvColor(T unused);
  /// An RGB colour (colour space RGB, Rec. 601). A unit that is not above 0 stands for 255. r, g and b are clamped to
  /// the unit; Y is 0 and the chroma neutral.
  tqvColor(T r, T g, T b, T unit);
  ~tqvColor() = default;

  /// A unit above 0 becomes the unit, with the range 0 to unit; any other is ignored. Either way Cb and Cr become half
  /// the unit (127 of 255). Nothing else is rescaled.
  void SetUnit(T unit);
  /// The same with a range, which is taken only when 0 <= low < high <= unit and high > 0.
  void SetUnit(T unit, T low, T high);
  /// In colour space RGB, stores the values clamped to the unit; otherwise stores their full-range YCbCr.
  void SetRGB(T r, T g, T b);
  /// In colour space RGB, the stored triple; otherwise the stored YCbCr converted to RGB.
  void GetRGB(T* r, T* g, T* b);
  /// In colour space YCbCr, stores the values clamped to the unit; otherwise stores their RGB.
  void SetComponent(T y, T cb, T cr);
  /// In colour space YCbCr, the stored triple; otherwise the stored RGB converted to full-range YCbCr.
  void GetComponent(T* y, T* cb, T* cr);
  /// Copies every field of `color`.
  void SetColor(tqvColor<T> color) { *this = color; }
};

extern template class JX_API tqvComponent<unsigned char>;
extern template class JX_API tqvComponent<float>;
extern template class JX_API tqvColor<unsigned char>;
extern template class JX_API tqvColor<float>;
