// Over, with a front that fades to a colour.
#pragma once

#include "jx/base/api.h"
#include "jx/color/color.h"
#include "jx/composite/composite_base.h"

/// Fades the front (input B) towards a colour, scales it by the mix, and lays it over the back (input A).
///
/// Formats:
/// - RGBA_RAW_32, RGBA_RAW_64, RGBA_S2_14, RGBA_FLOAT.
/// - CbYCrYA in 8 bits, S2.14 and float, Rec. 601 and 709. The three colour channels are enabled together or not at
///   all, and the last pixel of an odd row is not written.
/// - The twelve 8-bit studio-range 4:2:2 formats without alpha, and CbYCrY in S2.14 and float. There the front counts
///   as opaque before it fades, and every sample is written whatever the channel bits say.
///
/// Threads: in parallel unless its order could show; then the interrupt function is called after each row.
///
/// Of the base's parameters it follows the mix, the alpha mode, the premultiplied flags and SetOutputPremultFromBack,
/// as koJXOverImage does. It ignores the others, and the mask image.
///
/// Before the codes of koJXCompImg, Verify fails with:
/// - oxelErrParameterOutOfRange: the fade amount is outside [0, 1]. Execute runs such an amount, at the default of -1
///   too, and refuses a call at one for any other cause but a want of memory with this code.
/// - oxelWarnPartialChannelMask: the format is YCbCr, and only some of the colour channels fade.
/// - oxelErrMixOnBackNotSupported: SetMixAppliesToBack is on; Execute runs it, and records this code where it refuses
///   such a call for where its images or its region lie.
class JX_API koJXFadeOverImage : public kojx::Named<"koJXFadeOverImage", koJXCompImg> {
 public:
  koJXFadeOverImage() { koJXFadeOverImage::Init(); }

  /// Restores the three parameters below, and leaves those of the base. Returns oxelSuccess.
  int Init() override;

  /// Does not look at the interrupt before the first row.
  int Execute() override;
  int Verify() override;
  int DoEffect() override;

  bool IsFormatSupported(_hmwUID format) const override;

  /// Each component in [0, 1]. Init takes the default colour, which starts as transparent black.
  void SetFadeColor(const koJXColor& color) { m_oFadeColor = color; }
  const koJXColor& GetFadeColor() const { return m_oFadeColor; }

  /// From 0, which keeps the front, to 1, which replaces it by the colour. It starts at -1, so it has to be set.
  void SetFadeAmount(double amount) { m_dfFadeAmount = amount; }
  double GetFadeAmount() const { return m_dfFadeAmount; }

  /// The channels that fade, as the bits of a processing mode; by default all four. If only the alpha does, the front
  /// counts as straight whatever its flag says.
  void SetFadeChannels(int channels) { m_nFadeChannels = channels; }
  int GetFadeChannels() const { return m_nFadeChannels; }

 protected:
  koJXColor m_oFadeColor;
  double m_dfFadeAmount;
  int m_nFadeChannels;
};
