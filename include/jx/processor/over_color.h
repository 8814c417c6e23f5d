// An image over a solid colour.
#pragma once

#include "jx/base/api.h"
#include "jx/color/color.h"
#include "jx/processor/monadic_pixel.h"

/// Lays the input, scaled by an opacity, over a solid colour. The result is premultiplied, so a straight input over
/// transparent black comes out as its premultiplied self.
///
/// Formats:
/// - RGBA_RAW_32, RGBA_S2_14, RGBA_FLOAT. Disabled channels are copied, and a mask mixes the result with the input.
/// - The twelve 8-bit studio-range 4:2:2 formats without alpha, split-field ones included.
/// - CbYCrY in S2.14 and float, and CbYCrYA in those and in 8 bits; Rec. 601 and 709.
///
/// Threads: in parallel unless its order could show. It cannot be interrupted.
///
/// In YCbCr the colour is always written, and the alpha plane is copied unless the mode enables alpha. SetDoFiltering
/// weights the chroma of a pair by a low-pass of the alpha instead of by the alpha of its first pixel. Regions should
/// be whole pairs. SetClampAlphaWhenUsedAsOpacity limits S2.14 and float alphas to [0, 1] before they are used.
///
/// Besides the codes of koJXMonadicPixelProcBase:
/// - oxelErrFormatNotSupported: any other format.
/// - oxelErrOpacityOutOfRange (Verify): the opacity is outside [0, 1].
/// - oxelWarnMaskNotSupported: there is a mask image, and the format is YCbCr (Execute: 8-bit YCbCr).
/// Execute records Verify's code, whatever Verify finds first, for a call that it refuses before it writes.
class JX_API koJXImgOverColor : public kojx::Named<"koJXImgOverColor", koJXMonadicPixelProc> {
 public:
  koJXImgOverColor() { Init(); }

  void Init();

  int Verify() override;
  int Execute() override;
  using koJXMonadicPixelProc::DoEffect;
  int DoEffect() override;

  /// Straight, each component in [0, 1]. Init takes the default colour, which starts as transparent black.
  void SetBackgroundColor(const koJXColor& color) { m_oBackgroundColor = color; }
  const koJXColor& GetBackgroundColor() const { return m_oBackgroundColor; }

  /// Whether the input's colour is already multiplied by its alpha. The default is 0.
  void SetInputImgPremultiplied(int premultiplied) { m_nInputPremultiplied = premultiplied; }
  int GetInputImgPremultiplied() const { return m_nInputPremultiplied; }

  /// In [0, 1]. The default is 1.
  void SetForegroundOpacity(double opacity) { m_dForegroundOpacity = opacity; }
  double GetForegroundOpacity() const { return m_dForegroundOpacity; }

  /// During a run, moves the left edge of the processed region to the right. A negative count undoes it.
  void SetStartOffsetX(int columns);

 protected:
  /// Adds the format and the mask, so that a run which cannot be done writes nothing.
  int CheckImages() override;

  koJXColor m_oBackgroundColor;
  int m_nInputPremultiplied;
  double m_dForegroundOpacity;
};
