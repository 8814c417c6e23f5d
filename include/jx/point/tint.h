// Tinting toward a colour, in hue, lightness and saturation.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/color/color.h"
#include "jx/processor/monadic_pixel.h"

/// Takes each pixel into hue, lightness and saturation, moves the chosen ones toward the tint colour's by a strength
/// (the hue the shorter way round the circle), and takes it back to RGB.
///
/// Only red, green and blue are written: the fourth sample keeps what the output held. A mask sample of 0 keeps the
/// input's colour, full scale takes the tinted one, and a value between mixes the two by two look-ups in oxelNormMult
/// (8-bit) or rounded once (16-bit). The channel bits are not consulted, but Verify wants all three colour bits. With
/// no HLS channels or a strength of 0 the input is copied, with the default colour outside it and without the mask.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64. The mask has the image's sample size.
///
/// Threads: in parallel unless its order could show, and then a run can be interrupted after each row.
///
/// Besides the codes of koJXMonadicPixelProc:
/// - oxelErrFormatNotSupported: any other format; where Verify refuses the call for a cause that it finds first (a
///   mask, a mode, a region beside the output), Execute records the code that Verify gives instead.
/// - oxelWarnPartialChannelMask (Verify): the mode lacks a colour channel.
/// - oxelErrMixOutOfRange (Verify): the strength lies outside [0, 1], as its default does.
class JX_API koJXTintImg : public kojx::Named<"koJXTintImg", koJXMonadicPixelProc> {
 public:
  void Init();
  void Trash() {}

  int Verify() override;
  int Execute() override;
  using koJXMonadicPixelProc::DoEffect;
  int DoEffect() override;

  /// 0x1 hue, 0x2 lightness, 0x4 saturation: those that move toward the tint colour's. The default is 7.
  void SetHLSChannels(unsigned channels) { m_nHLSChannels = channels; }
  unsigned GetHLSChannels() const { return m_nHLSChannels; }

  /// The colour whose hue, lightness and saturation the pixels move toward; its alpha is not used. The default is the
  /// default colour at the time of Init: transparent black on a new effect.
  void SetTintColor(const koJXColor& color) { m_oTintColor = color; }
  const koJXColor& GetTintColor() const { return m_oTintColor; }

  /// The strength, 0 to 1. The default is -1, which Verify refuses, so that a host must choose one.
  void SetAlpha(double alpha) { m_dfAlpha = alpha; }
  double GetAlpha() const { return m_dfAlpha; }

  /// The kernels of DoEffect. They can be called only during a run, and do nothing on the other's format.
  void Process8();
  void Process16();

 protected:
  unsigned m_nHLSChannels = 7;
  koJXColor m_oTintColor = {0, 0, 0, 0};
  double m_dfAlpha = -1;

 private:
  template <class Arithmetic>
  JX_LOCAL void Tint();
};
