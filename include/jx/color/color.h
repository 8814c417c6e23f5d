// The colour value, in every colour space and packing.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/color/color_matrices.h"
#include "jx/format/format_enums.h"

/// A colour: full-range red, green, blue and alpha, nominally 0..1 but never clamped in storage. Opaque black by
/// default.
class JX_API koJXColor : public kojx::ColorMatrices {
 public:
  constexpr koJXColor() = default;
  constexpr koJXColor(double red, double green, double blue, double alpha = 1)
      : m_dfRed(red), m_dfGreen(green), m_dfBlue(blue), m_dfAlpha(alpha) {}

  /// Makes the colour opaque black.
  constexpr void Init() { *this = koJXColor(); }

  constexpr bool operator==(const koJXColor& other) const {
    return m_dfRed == other.m_dfRed && m_dfGreen == other.m_dfGreen && m_dfBlue == other.m_dfBlue &&
           m_dfAlpha == other.m_dfAlpha;
  }

  // ---- Colour spaces. A getter skips each null pointer; a setter keeps the current value, in that space, of each
  // component whose pointer is null. The float overloads compute in double. Hues are in turns, 0..1.

  /// RGB at video levels: black is 16/255 and white 235/255.
  void GetColorAsRGBA_Video(double* red, double* green, double* blue, double* alpha) const;
  void SetColorAsRGBA_Video(const double* red, const double* green, const double* blue, const double* alpha);

  /// Hue, lightness and saturation of the colour clamped to 0..1. Within 1e-4 of grey, hue and saturation are 0.
  void GetColorAsHLSA(double* hue, double* lightness, double* saturation, double* alpha) const;
  void GetColorAsHLSA(float* hue, float* lightness, float* saturation, float* alpha) const;
  /// Clamps hue, lightness and saturation to 0..1.
  void SetColorAsHLSA(const double* hue, const double* lightness, const double* saturation, const double* alpha);
  /// Clamps likewise, but takes every missing component as 0, alpha included.
  void SetColorAsHLSA(const float* hue, const float* lightness, const float* saturation, const float* alpha);
  /// A hue outside [0, 7/6) leaves red, green and blue as they were, unless the result is black at any hue.
  void SetColorAsHLSANoClamp(const double* hue, const double* lightness, const double* saturation, const double* alpha);

  /// Hue, saturation and value of the colour clamped to 0..1. The setter clamps the three to 0..1.
  void GetColorAsHSVA(double* hue, double* saturation, double* value, double* alpha) const;
  void SetColorAsHSVA(const double* hue, const double* saturation, const double* value, const double* alpha);

  void GetColorAsCMYA(double* cyan, double* magenta, double* yellow, double* alpha) const;
  void SetColorAsCMYA(const double* cyan, const double* magenta, const double* yellow, const double* alpha);

  /// Black has a key of 1 and no cyan, magenta or yellow.
  void GetColorAsCMYKA(double* cyan, double* magenta, double* yellow, double* key, double* alpha) const;
  void SetColorAsCMYKA(const double* cyan, const double* magenta, const double* yellow, const double* key,
                       const double* alpha);

  /// Rec. 601 YCbCr at studio levels, in units of full scale: black is 16/255 and neutral chroma 128/255.
  void GetColorAsYCCA(double* y, double* cb, double* cr, double* alpha) const;
  void GetColorAsYCCA(float* y, float* cb, float* cr, float* alpha) const;
  void SetColorAsYCCA(const double* y, const double* cb, const double* cr, const double* alpha);
  void SetColorAsYCCA(const float* y, const float* cb, const float* cr, const float* alpha);

  /// The same with Rec. 709 weights.
  void GetColorAsYCCA709(double* y, double* cb, double* cr, double* alpha) const;
  void GetColorAsYCCA709(float* y, float* cb, float* cr, float* alpha) const;
  void SetColorAsYCCA709(const double* y, const double* cb, const double* cr, const double* alpha);
  void SetColorAsYCCA709(const float* y, const float* cb, const float* cr, const float* alpha);

  /// U and V are shifted and scaled to about 0..1, with grey at 0.5.
  void GetColorAsYUVA(double* y, double* u, double* v, double* alpha) const;
  void GetColorAsYUVA(float* y, float* u, float* v, float* alpha) const;
  void SetColorAsYUVA(const double* y, const double* u, const double* v, const double* alpha);

  /// I and Q are shifted and scaled to about 0..1, with grey at 0.5.
  void GetColorAsYIQA(double* y, double* i, double* q, double* alpha) const;
  void SetColorAsYIQA(const double* y, const double* i, const double* q, const double* alpha);

  // ---- Packing into samples. Each returns 1, or 0 for a null pointer or a model that it does not take. A refusing
  // setter changes nothing; a refusing getter may zero samples. Integer samples round half away from zero and saturate.

  // One sample, oxelColorModelMono only. The mono value is the red component, and the setters change nothing else.
  int GetColorAs8(uint8_t* sample, oxelColorModel model) const;
  int SetColorAs8(const uint8_t* sample, oxelColorModel model);
  int GetColorAs16(uint16_t* sample, oxelColorModel model) const;
  int SetColorAs16(const uint16_t* sample, oxelColorModel model);
  int GetColorAsMonoS2_14(int16_t* sample, oxelColorModel model) const;
  int SetColorAsMonoS2_14(const int16_t* sample, oxelColorModel model);
  int GetColorAsMonoFloat(float* sample, oxelColorModel model) const;
  int SetColorAsMonoFloat(const float* sample, oxelColorModel model);

  // ---- Four samples: the model's three components in its own order, then alpha. Any model but none and mono.

  /// Writes FOUR bytes, the last being 255.
  int GetColorAs24(uint8_t* samples, oxelColorModel model) const;
  /// Reads three bytes and makes the colour opaque.
  int SetColorAs24(const uint8_t* samples, oxelColorModel model);
  /// 0..255, with YCbCr at studio levels.
  int GetColorAs32(uint8_t* samples, oxelColorModel model) const;
  int SetColorAs32(const uint8_t* samples, oxelColorModel model);
  /// 0..65535, with YCbCr at studio levels.
  int GetColorAs64(uint16_t* samples, oxelColorModel model) const;
  int SetColorAs64(const uint16_t* samples, oxelColorModel model);
  /// 16384 is one, and YCbCr is centred: Y in 0..1, Cb and Cr in -0.5..0.5.
  int GetColorAsS2_14(int16_t* samples, oxelColorModel model) const;
  int SetColorAsS2_14(const int16_t* samples, oxelColorModel model);
  /// Unclamped, and YCbCr is centred.
  int GetColorAsFloat(float* samples, oxelColorModel model) const;
  int SetColorAsFloat(const float* samples, oxelColorModel model);
  /// 10-bit video codes times 64, with alpha in 0..65535. The getter takes only video RGB and the two YCbCr models.
  int GetColorAs10_6(uint16_t* samples, oxelColorModel model) const;
  int SetColorAs10_6(const uint16_t* samples, oxelColorModel model);

  double m_dfRed = 0;
  double m_dfGreen = 0;
  double m_dfBlue = 0;
  double m_dfAlpha = 1;
};
