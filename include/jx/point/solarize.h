// Solarisation: each component pushed toward its complement.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/monadic_pixel.h"

/// Turns each changed component v into (1 - strength) * v + strength * (full scale - v), truncated: strength 0 leaves
/// the image, 0.5 makes it mid-grey and 1 inverts it. In the HLS mode it turns the hue toward the opposite one, and
/// pushes lightness and saturation toward their complements, by the same strength (a grey keeps its hue and
/// saturation).
///
/// A component changes when both the processing mode and the processed channels have its bit; mono always changes. In
/// the HLS mode, the processed channels' first three bits choose hue, lightness and saturation, the mode's choose the
/// RGB components written, and alpha changes when both have 0x8.
///
/// A mask sample of 0 keeps the whole input pixel, full scale takes the result, and a value between mixes the two by
/// two look-ups in oxelNormMult (8-bit) or rounded once (16-bit). Strength 0 copies the input, and strength 1 outside
/// the HLS mode is koJXInvertImg, each with the default colour outside the input.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8, MONO_RAW_16. The mask has the image's sample size.
///
/// Threads: in parallel unless its order could show.
///
/// Besides the codes of koJXMonadicPixelProc:
/// - oxelErrFormatNotSupported: any other format.
/// - oxelErrMixOutOfRange (Verify): the strength lies outside [0, 1].
/// - oxelErrSettingOutOfRange: the mode is neither 0 nor 1, or (Verify) the HLS mode is asked of a mono image.
/// - oxelWarnPartialChannelMask (Verify): the processed channels are not 0 and have none of the four bits.
/// Where the copy or the invert that stands for strength 0 or 1 refuses a call that Verify refuses, the call records
/// the code that Verify gives it, whatever Verify finds first, but for a want of memory.
class JX_API koJXSolarizeImg : public kojx::Named<"koJXSolarizeImg", koJXMonadicPixelProc> {
 public:
  /// The RGBA components, or hue, lightness and saturation.
  enum Mode : unsigned { kComponents = 0, kHueLightnessSaturation = 1 };

  void Init();
  void Trash() {}

  int Verify() override;
  int Execute() override;
  using koJXMonadicPixelProc::DoEffect;
  int DoEffect() override;

  /// The strength, 0 to 1. The default is 0.75.
  void SetAlpha(double alpha) { m_dfAlpha = alpha; }
  double GetAlpha() const { return m_dfAlpha; }

  /// kComponents or kHueLightnessSaturation; the second on RGBA only. The default is kComponents.
  void SetMode(unsigned mode) { m_nMode = mode; }
  unsigned GetMode() const { return m_nMode; }

  /// 0x1, 0x2, 0x4, 0x8 for the four components (or hue, lightness, saturation and alpha). The default is 0xF.
  void SetProcessedChannels(unsigned channels) { m_nProcessedChannels = channels; }
  unsigned GetProcessedChannels() const { return m_nProcessedChannels; }

  /// The kernels of DoEffect: of the components, for mono too, and of hue, lightness and saturation. They can be called
  /// only during a run, and do nothing on formats not their own.
  void ProcessRGBA8();
  void ProcessRGBA16();
  void ProcessHLSA8();
  void ProcessHLSA16();

 protected:
  double m_dfAlpha = 0.75;
  unsigned m_nMode = kComponents;
  unsigned m_nProcessedChannels = 0xF;

 private:
  template <class Sample>
  JX_LOCAL void Components();
  template <class Sample>
  JX_LOCAL void HueLightnessSaturation();
};
