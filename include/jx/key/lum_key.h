// A luminance key of 8-bit RGBA images, by the host's tables.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/monadic_pixel.h"

/// Keeps the colour of each pixel and gives it the alpha LuminanceMap[L], then MatteMap of that if the host gave one,
/// with L the HLS lightness (max + min) / 2 of red, green and blue. Where the mask is 0 the pixel is copied. With
/// KeepOriginalAlpha the alpha is at most the pixel's own, and a pixel of alpha 0 is copied.
///
/// Formats: RGBA_RAW_32. The tables, of 256 bytes each, are the host's and must outlive the run.
///
/// Threads: in parallel unless its order could show, and then the interrupt is polled after each row.
///
/// Clears the output's premultiplied and filled-alpha attributes.
///
/// Besides the codes of koJXMonadicPixelProcBase:
/// - oxelErrFormatNotSupported: another format.
/// - oxelErrInvalidLUT: no luminance map.
///
/// Where Execute refuses a call for one of these two, or a call on a 4:4:4:4 output with alpha for any cause but a want
/// of memory, it records the code that Verify gives the call, whatever Verify finds first (a mask, a region or a mode,
/// say); where Verify gives none, its own.
class JX_API koJXLumKeyImg : public kojx::Named<"koJXLumKeyImg", koJXMonadicPixelProc> {
 public:
  void Init() {
    m_MatteMapLUT = m_LuminanceMapLUT = nullptr;
    m_KeepOriginalAlpha = 0;
  }
  void Trash() {}

  /// Required. The default is null.
  void SetLuminanceMapLUT(const void* table) { m_LuminanceMapLUT = static_cast<const unsigned char*>(table); }
  const void* GetLuminanceMapLUT() const { return m_LuminanceMapLUT; }
  /// Optional. The default is null.
  void SetMatteMapLUT(const void* table) { m_MatteMapLUT = static_cast<const unsigned char*>(table); }
  const void* GetMatteMapLUT() const { return m_MatteMapLUT; }
  /// The default is 0.
  void KeepOriginalAlpha(int on) { m_KeepOriginalAlpha = on; }
  /// These do nothing: the key keeps no conversion factors.
  void SetConversionFactors(double, double, double) {}
  void GetConversionFactors(double*, double*, double*) const {}

  int Execute() override;
  int Verify() override;
  int DoEffect() override;

  /// The 8-bit pass alone, without the format test, for a run whose PrepareData has been called.
  void Process8();
  /// There is no 16-bit pass: this does nothing.
  void Process16() {}
  /// The 16-bit complement.
  static unsigned short LumKey16(unsigned short value) { return static_cast<unsigned short>(65535 - value); }

  // The eight forms of the pass, one for each combination of a matte map, a mask and KeepOriginalAlpha.
  void ProcessMatteMapMaskKeepAlpha8();
  void ProcessMatteMapMaskNoKeepAlpha8();
  void ProcessMatteMapNoMaskKeepAlpha8();
  void ProcessMatteMapNoMaskNoKeepAlpha8();
  void ProcessNoMatteMapMaskKeepAlpha8();
  void ProcessNoMatteMapMaskNoKeepAlpha8();
  void ProcessNoMatteMapNoMaskKeepAlpha8();
  void ProcessNoMatteMapNoMaskNoKeepAlpha8();

  const unsigned char* m_MatteMapLUT = nullptr;
  const unsigned char* m_LuminanceMapLUT = nullptr;
  int m_KeepOriginalAlpha = 0;

 protected:
  /// Adds what DoEffect refuses, so that a refused run writes nothing.
  int CheckImages() override;

 private:
  template <bool kMatteMap, bool kMask, bool kKeepAlpha>
  JX_LOCAL void Pass();
};
