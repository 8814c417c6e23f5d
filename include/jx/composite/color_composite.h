// One colour composited on an image, by any blending mode.
#pragma once

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/color/color.h"
#include "jx/composite/blending_mode.h"
#include "jx/format/format_enums.h"
#include "jx/processor/monadic_pixel.h"

/// The images, region and parameters of one run of a colour composite. It is good until the run ends.
struct koJXColorCompImgProcContext {
  unsigned m_ProcessingMode = 0;
  koJXBbox2l m_Region;  ///< The processed region, with the rows that the field bits skip.
  bool m_UseSSE2 = false;
  const koJXImageHelper* m_OutputImage = nullptr;  ///< All three views take output coordinates.
  const koJXImageHelper* m_InputImage = nullptr;
  const koJXImageHelper* m_MaskImage = nullptr;  ///< An empty view when there is no mask.
  int (*m_InterruptFct)() = nullptr;

  koJXColor m_Color;
  double m_Mix = 1;
  koJXBlendingMode m_BlendingMode = koJXBlendingModeOver;
  int m_ClampToUnitRange = 0;
  double m_Opacity = 1;
  int m_LumaColorModel = oxelColorModelYCC;
  bool m_ClampAlphaWhenUsedAsOpacity = false;
  bool m_DoFiltering = false;

  // The first and last columns at which the input has pixels, counted from the region's left edge.
  int m_InputFirstColumn = 0;
  int m_InputLastColumn = 0;
};

/// Composites a colour, as the front, with the input, as the back. blend_modes.h says what each mode computes.
///
/// The mix scales all four components of the colour; the mode combines it with the back, limited to the range of a
/// sample; the opacity blends that with the back, and the mask blends the result with the input as it is stored, which
/// also supplies the disabled channels. Neither side is multiplied by its own alpha, so Over, In, Out, Atop and Xor
/// want both premultiplied.
///
/// Formats:
/// - RGBA_RAW_32, RGBA_RAW_64, RGBA_S2_14, RGBA_FLOAT: every mode.
/// - MONO_RAW_8, MONO_RAW_8_TD, MONO_RAW_16, MONO_S2_14, MONO_FLOAT: every mode but the non-additive mixes, lightness,
///   colour, luma, chroma, hue and saturation. The front is the colour's red, a sample is its own alpha, and the
///   channel bits are ignored.
/// - CbYCrY and CbYCrYA in 8 bits, S2.14 and float, Rec. 601 and 709, and the split-field forms of CbYCrY_16: Over, In,
///   Out, Atop, Xor and Add, without a mask. An image without alpha is opaque. Chroma takes the alpha of its pair's
///   first pixel or, after SetDoFiltering(1), the alpha filtered to its position. The last pixel of a row of odd width
///   repeats its neighbour, or is transparent black if it has none.
///
/// Threads: in parallel unless its order could show; then last row first, with the interrupt function called after
/// each.
///
/// With SetClampAlphaWhenUsedAsOpacity, which is on by default, an S2.14 or float run first brings the alpha of the
/// colour and of each pixel into [0, 1], and rescales their colour to match. That limits mono samples to [0, 1].
///
/// Besides the codes of koJXMonadicPixelProcBase, Verify fails with:
/// - oxelErrFormatNotSupported: the mode does not take the format, or SetClampToUnitRange is on for YCbCr.
/// - oxelErrMixOutOfRange: the mix is outside [0, 1].
/// - oxelErrInvalidMode: the blending mode is not one.
///
/// Execute fails if the mode cannot walk the input's layout, and records the code that Verify gives the call; without a
/// code where Verify takes it.
class JX_API koJXColorCompImg : public kojx::Named<"koJXColorCompImg", koJXMonadicPixelProcBase> {
 public:
  koJXColorCompImg() { Init(); }

  /// Restores the defaults of the parameters below.
  void Init();

  int Verify() override;
  int Execute() override;
  /// Composites the colour's alpha with an alpha plane.
  int ExecuteAlphaPart(IWGImage* input_alpha, IWGImage* output_alpha) override;
  using koJXMonadicPixelProcBase::DoEffect;
  int DoEffect() override;

  /// Whether the current blending mode takes the format.
  virtual bool IsFormatSupported(_hmwUID format) const;
  /// 1 for In, Out, Atop and Xor, which weigh the colour by the alpha of the image.
  static int IsBlendingModeRequiresBackAlpha(koJXBlendingMode mode);

  /// Each component in [0, 1]. Init takes the default colour, which starts as transparent black.
  void SetColor(const koJXColor& color) { m_oColor = color; }
  const koJXColor& GetColor() const { return m_oColor; }

  /// Scales the colour before the mode sees it. In [0, 1]. The default is 1.
  void SetMix(double mix) { m_dfMix = mix; }
  double GetMix() const { return m_dfMix; }

  /// The default is koJXBlendingModeOver.
  void SetBlendingMode(koJXBlendingMode mode) { m_eBlendingMode = mode; }
  koJXBlendingMode GetBlendingMode() const { return m_eBlendingMode; }

  /// Limits the back and the mode's result to [0, 1]. RGBA and mono only. The default is 0.
  void SetClampToUnitRange(int on) { m_bClampToUnitRange = on; }
  int GetClampToUnitRange() const { return m_bClampToUnitRange; }

  /// How much of the result replaces the back. Values outside [0, 1] act as the nearer end. The default is 1.
  void SetOpacity(double opacity) { m_dfOpacity = opacity; }
  double GetOpacity() const { return m_dfOpacity; }

  /// The luma by which the non-additive mixes compare pixels: Rec. 601 for oxelColorModelYCC, which is the default, and
  /// Rec. 709 for any other value.
  void SetLumaColorModel(int model) { m_nLumaColorModel = model; }
  int GetLumaColorModel() const { return m_nLumaColorModel; }

  /// Describes the current run.
  void FillProcContext(koJXColorCompImgProcContext& context) const;

  /// Each is DoEffect for one mode, whatever the blending mode is set to.
  int DoEffectOverOperation();
  int DoEffectFrontInBackOperation();
  int DoEffectFrontOutBackOperation();
  int DoEffectFrontAtopBackOperation();
  int DoEffectFrontXorBackOperation();
  int DoEffectAddOperation();
  int DoEffectAddNoClipOperation();
  int DoEffectExclusionOperation();
  int DoEffectDarkAddOperation();
  int DoEffectNegativeSumOperation();
  int DoEffectDiffOperation();
  int DoEffectSubtractOperation();
  int DoEffectMultiplyOperation();
  int DoEffectDivOperation();
  int DoEffectLinearInterpOperation();
  int DoEffectSmoothInterpOperation();
  int DoEffectSteepInterpOperation();
  int DoEffectCompositeOverlayOperation();
  int DoEffectHardlightOperation();
  int DoEffectSoftlightOperation();
  int DoEffectColorDodgeOperation();
  int DoEffectColorBurnOperation();
  int DoEffectDodgedInvBurnOperation();
  int DoEffectDarkDodgeOperation();
  int DoEffectBrightBurnOperation();
  int DoEffectMaxOperation();
  int DoEffectDarkOperation();
  int DoEffectNonAddOperation();
  int DoEffectInvNonAddOperation();
  int DoEffectLightnessOperation();
  int DoEffectColOperation();
  int DoEffectLumaOperation();
  int DoEffectChromaOperation();
  int DoEffectBurnInvDodgedOperation();
  int DoEffectInvSubtractOperation();
  int DoEffectUnsharpOperation();
  int DoEffectHueOperation();
  int DoEffectSaturationOperation();

 protected:
  koJXColor m_oColor;
  double m_dfMix;
  koJXBlendingMode m_eBlendingMode;
  int m_bClampToUnitRange;
  double m_dfOpacity;
  int m_nLumaColorModel;

 private:
  JX_LOCAL int RunMode(koJXBlendingMode mode);
};
