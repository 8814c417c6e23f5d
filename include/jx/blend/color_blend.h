// The dissolve from an image to a colour.
#pragma once

#include "jx/base/api.h"
#include "jx/color/color.h"
#include "jx/processor/monadic_pixel.h"

/// Moves every sample of the input towards a colour: input + (colour - input) * alpha, where a mask scales alpha.
/// Nothing is premultiplied, and the colour's own alpha is a channel like any other.
///
/// Formats:
/// - RGBA_RAW_32, BGRA_RAW_32_VIDEO, RGBA_RAW_64, RGBA_S2_14, RGBA_FLOAT. Disabled channels are copied. The channel
///   bits go by position, except that in BGRA they go by colour when SSE2 runs under a mono mask.
/// - MONO_RAW_8, MONO_RAW_8_TD, MONO_RAW_16, MONO_S2_14, MONO_FLOAT, which take the colour's red.
/// - The twelve 8-bit studio-range 4:2:2 formats, CbYCrY in S2.14 and float, and the eight forms of these with an alpha
///   plane. They take no mask.
///
/// Threads: in parallel unless its order could show. It cannot be interrupted.
///
/// SSE2 takes the whole blocks of a row, and can differ by a code from the scalar arithmetic that finishes it.
///
/// Besides the codes of koJXMonadicPixelProcBase, Verify fails with:
/// - oxelErrFormatNotSupported: any other format. Execute runs all 8-bit 4:2:2, and refuses the rest with the code
///   that Verify gives the call: this one, or that of what Verify finds first.
/// - oxelErrMixOutOfRange: alpha is not in [0, 1], or has not been set.
class JX_API koJXColorBlendImg : public kojx::Named<"koJXColorBlendImg", koJXMonadicPixelProc> {
 public:
  koJXColorBlendImg() { Init(); }

  void Init();

  /// Refuses a format that its rows do not take with the code that Verify gives the call.
  int Execute() override;
  int Verify() override;
  using koJXMonadicPixelProc::DoEffect;
  int DoEffect() override;
  /// Moves the alpha plane towards the colour's alpha.
  int ExecuteAlphaPart(IWGImage* input_alpha, IWGImage* output_alpha) override;

  /// Components beyond [0, 1] saturate in integer formats. Init takes the default colour, at first transparent black.
  void SetBlendColor(const koJXColor& color) { m_oBlendColor = color; }
  const koJXColor& GetBlendColor() const { return m_oBlendColor; }

  /// The weight of the colour, in [0, 1]. It starts as -1 and has to be set.
  void SetAlpha(double alpha) { m_dfAlpha = alpha; }
  double GetAlpha() const { return m_dfAlpha; }

  // ---- The kernels among which DoEffect chooses, for a prepared run on the formats that they name.

  void ColorBlend8();   ///< Mono.
  void ColorBlend16();  ///< Mono.
  void ColorBlend32(bool bgr, bool video_levels);
  void ColorBlend32WithMask_SSE2(bool bgr, bool video_levels);
  void ColorBlend64();
  void ColorBlendMonoFloat();
  void ColorBlendMonoS2_14();
  void ColorBlendRGBAFloat();
  void ColorBlendRGBAS2_14();
  /// `alternate` says that a pair starts with its Cb.
  void ColorBlendYCC422(oxelColorModel model, int alternate);
  void ColorBlendYCC422_SSE2(oxelColorModel model, int alternate);
  void ColorBlendYCC422Float();
  void ColorBlendYCC422S2_14();

  /// Moves `width` 8-bit 4:2:2 pixels towards the four bytes of the pair `pattern`. It needs no run.
  void ColorBlendYCC422_Row(unsigned char* input, int width, unsigned char* pattern, unsigned char alpha8,
                            unsigned char* output);

 protected:
  koJXColor m_oBlendColor;
  double m_dfAlpha;

 private:
  JX_LOCAL void BlendBytePixels();
  JX_LOCAL void BlendBytePairs();
  /// Runs `kernel(row, target)` with a target made of `color`, the enabled `channels` and the effect's settings.
  template <class Color, class Kernel>
  JX_LOCAL void Run(Kernel kernel, const Color& color, unsigned channels = koJXModeAllChannels);
};
