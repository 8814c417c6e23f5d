// A chroma key of 8-bit RGBA images by the host's hue, lightness and saturation tables.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/monadic_pixel.h"

/// Keeps the colour of each pixel and gives it an alpha from its hue, lightness and saturation bytes (kojx::HlsBytes:
/// hue 0 is red, 85 green, 170 blue). The key is 255 where LightnessMapLUT[L], HueMapLUT[H] or SaturationMapLUT[S] is
/// 255, else HueMapLUT[H]: the hue table gives the alpha, and the other two exclude what they mark with 255. The alpha
/// is MatteMapLUT of the key if the host gave one, else the key. Where the mask is 0 the pixel is copied. With
/// KeepOriginalAlphaFlag the alpha is at most the pixel's own, and a pixel of alpha 0 is copied.
///
/// Formats: RGBA_RAW_32. The tables, of 256 bytes each, are the host's: they are read, never copied, and must outlive
/// the run. One set may serve several keyers at once.
///
/// Threads: in parallel unless its order could show, and then the interrupt is polled after each row.
///
/// Clears the output's premultiplied and filled-alpha attributes.
///
/// Where Execute refuses a call for one of the codes below, or a call on a 4:4:4:4 output with alpha for any cause but
/// a want of memory, it records the code that Verify gives the call, whatever Verify finds first; where Verify gives
/// none, its own. Besides the codes of koJXMonadicPixelProcBase:
/// - oxelErrFormatNotSupported: another format.
/// - oxelErrInvalidLUT: no hue, lightness or saturation table.
class JX_API koJXChromaKeyImg : public kojx::Named<"koJXChromaKeyImg", koJXMonadicPixelProc> {
 public:
  /// Clears the four tables and the flag.
  void Init() {
    MatteMapLUT = HueMapLUT = LightnessMapLUT = SaturationMapLUT = nullptr;
    KeepOriginalAlphaFlag = 0;
  }
  void Trash() {}

  /// Optional. The default is null.
  void SetMatteMapLUT(const void* table) { MatteMapLUT = static_cast<const unsigned char*>(table); }
  const void* GetMatteMapLUT() const { return MatteMapLUT; }
  /// Required: the alpha of each hue, 255 for a hue that is not keyed. The default is null.
  void SetHueMapLUT(const void* table) { HueMapLUT = static_cast<const unsigned char*>(table); }
  const void* GetHueMapLUT() const { return HueMapLUT; }
  /// Required: 255 excludes a lightness, any other value admits it. The default is null.
  void SetLightnessMapLUT(const void* table) { LightnessMapLUT = static_cast<const unsigned char*>(table); }
  const void* GetLightnessMapLUT() const { return LightnessMapLUT; }
  /// Required: 255 excludes a saturation, any other value admits it. The default is null.
  void SetSaturationMapLUT(const void* table) { SaturationMapLUT = static_cast<const unsigned char*>(table); }
  const void* GetSaturationMapLUT() const { return SaturationMapLUT; }
  /// The default is 0.
  void KeepOriginalAlpha(int on) { KeepOriginalAlphaFlag = on; }
  /// These do nothing: the key keeps no conversion factors, and the getter leaves its outputs as they are.
  void SetConversionFactors(double, double, double) {}
  void GetConversionFactors(double*, double*, double*) const {}

  int Execute() override;
  int Verify() override;
  int DoEffect() override;

  /// The 8-bit pass alone, without the format test and the attributes, for a run whose PrepareData has been called.
  void Process8();
  /// There is no 16-bit pass: this does nothing.
  void Process16() {}
  /// The 16-bit complement.
  static unsigned short ChromaKey16(unsigned short value) { return static_cast<unsigned short>(~value); }

  // The eight forms of the pass, one for each combination of a matte map, a mask and KeepOriginalAlphaFlag.
  void ProcessMatteMapMaskKeepAlpha8();
  void ProcessMatteMapMaskNoKeepAlpha8();
  void ProcessMatteMapNoMaskKeepAlpha8();
  void ProcessMatteMapNoMaskNoKeepAlpha8();
  void ProcessNoMatteMapMaskKeepAlpha8();
  void ProcessNoMatteMapMaskNoKeepAlpha8();
  void ProcessNoMatteMapNoMaskKeepAlpha8();
  void ProcessNoMatteMapNoMaskNoKeepAlpha8();

  const unsigned char* MatteMapLUT = nullptr;
  const unsigned char* HueMapLUT = nullptr;
  const unsigned char* LightnessMapLUT = nullptr;
  const unsigned char* SaturationMapLUT = nullptr;
  int KeepOriginalAlphaFlag = 0;

 protected:
  /// Adds what DoEffect refuses, so that a refused run writes nothing.
  int CheckImages() override;

 private:
  JX_LOCAL int Refusal() const;
  template <bool kMatteMap, bool kMask, bool kKeepAlpha>
  JX_LOCAL void Pass();
};
