// What every two-input blending mode has in common: its parameters, their checks, and the formats that it takes.
#pragma once

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/format/format_enums.h"
#include "jx/processor/dyadic_pixel.h"

namespace kojx::composite {
struct BlendKernels;
}

/// The images, region and parameters of one run of a composite. It owns nothing, and is good until the run ends.
struct koJXCompImgProcContext {
  const koJXImageHelper* backImage = nullptr;  ///< All four views take output coordinates.
  const koJXImageHelper* frontImage = nullptr;
  const koJXImageHelper* outputImage = nullptr;
  bool backIsDominant = true;
  const koJXImageHelper* maskImage = nullptr;  ///< An empty view when there is no mask.
  unsigned processingMode = 0;
  koJXBbox2l region;  ///< The processed region, with the rows that the field bits skip.
  bool useSSE2 = false;
  int (*interruptFct)() = nullptr;

  double mix = 1;
  bool mixAppliesToBack = false;
  double opacity = 1;
  int alphaMode = koJXAlphaModeComputed;
  bool frontUnpremultiplied = false;
  bool clampToUnitRange = false;
  bool premultiplyForArithmetic = false;
  bool backPremultiplied = false;
  bool frontPremultiplied = false;
  int lumaColorModel = oxelColorModelYCC;
  bool clampAlpha = false;
  bool doFiltering = false;

  // The first and last columns at which each input has pixels, counted from the region's left edge.
  int backFirstColumn = 0;
  int backLastColumn = 0;
  int frontFirstColumn = 0;
  int frontLastColumn = 0;
};

/// The base of the blending modes. Input A is the back image and, by default, the dominant one. Input B is the front.
///
/// A pixel goes through these steps:
/// 1. Each input is premultiplied, if it is straight and the mode wants that. The mix scales the front.
/// 2. The mode combines the two, and the alpha mode has its say on the alpha.
/// 3. The opacity blends the result with the back as step 1 left it.
/// 4. The mask blends that with the dominant input as it is stored, which also supplies the disabled channels.
///
/// Formats: RGBA_RAW_32, RGBA_S2_14, RGBA_FLOAT.
///
/// With SetClampAlphaWhenUsedAsOpacity, which is on by default, an alpha outside [0, 1] is first brought into that
/// range. A run leaves the output's koJXImageAttrPremultiplied saying what it wrote.
///
/// Besides the codes of koJXDyadicPixelProcBase, Verify fails with:
/// - oxelErrFormatNotSupported: the mode does not take the format, or an option for RGB only is set on YCbCr.
/// - oxelErrMixOutOfRange: the mix is outside [0, 1].
/// - oxelErrInvalidAlphaMode: the alpha mode is unknown.
class JX_API koJXCompImg : public koJXDyadicPixelProc {
 public:
  koJXCompImg() { koJXCompImg::Init(); }

  /// Unlike other two-input effects, a composite takes the colour and the alpha plane of a YCbCrA image in one run. A
  /// run that would write a 4:4:4:4 output with alpha, which no mode takes, or another format that the mode's rows do
  /// not take, is refused with the code that Verify gives the call, whatever Verify finds first; one that only fills
  /// the output around inputs that it does not reach succeeds, as on any format.
  int Execute() override;
  int Verify() override;
  int DoEffect() override = 0;

  virtual bool IsFormatSupported(_hmwUID format) const;

  const char* GetActualClassName() const override { return GetJxClassName(); }
  /// The name of the mode's class.
  virtual const char* GetJxClassName() const = 0;

  /// Restores the defaults of the parameters below, and turns filtering and the clamping of alpha on. Returns
  /// oxelSuccess.
  virtual int Init();
  virtual void Trash() {}

  /// Each of the three also reads the image's koJXImageAttrPremultiplied into the matching flag below. A host that
  /// knows better sets the flag afterwards.
  void SetInputImgA(IHMWUnknown* back);
  void SetInputImgB(IHMWUnknown* front);
  void SetOutputImg(IHMWUnknown* output);

  /// Scales all four components of the front before the mode sees it. In [0, 1]. The default is 1.
  void SetMix(double mix) { m_dfMix = mix; }
  double GetMix() const { return m_dfMix; }

  /// Makes the mix scale the back instead. The default is 0.
  void SetMixAppliesToBack(int on) { m_bMixAppliesToBack = on; }
  int GetMixAppliesToBack() const { return m_bMixAppliesToBack; }

  /// How much of the result replaces the back. Meant to lie in [0, 1], but not checked. The default is 1.
  void SetOpacity(double opacity) { m_dfOpacity = opacity; }
  double GetOpacity() const { return m_dfOpacity; }

  /// A koJXAlphaMode: what is written to the alpha, if the processing mode enables it. The default is
  /// koJXAlphaModeComputed, the mode's own.
  void SetAlphaMode(int mode) { m_nAlphaMode = mode; }
  int GetAlphaMode() const { return m_nAlphaMode; }

  /// Whether each input holds premultiplied colour. Off until an image says otherwise.
  void SetBackPremultiplied(int on) { m_bBackPremultiplied = on; }
  int GetBackPremultiplied() const { return m_bBackPremultiplied; }
  void SetFrontPremultiplied(int on) { m_bFrontPremultiplied = on; }
  int GetFrontPremultiplied() const { return m_bFrontPremultiplied; }

  /// Whether the output holds premultiplied colour. Every run rewrites it; it does not steer one.
  void SetOutputPremultiplied(int on) { m_bOutputPremultiplied = on; }
  int GetOutputPremultiplied() const { return m_bOutputPremultiplied; }

  /// For Over and fade over: a straight back is used as it is stored, and the output takes its state. The default is 0.
  void SetOutputPremultFromBack(int on) { m_bOutputPremultFromBack = on; }
  int GetOutputPremultFromBack() const { return m_bOutputPremultFromBack; }

  /// Hands the front to the mode as straight colour, dividing it by its alpha if need be. RGB only. The default is 0.
  void SetFrontUnpremultiplied(int on) { m_bFrontUnpremultiplied = on; }
  int GetFrontUnpremultiplied() const { return m_bFrontUnpremultiplied; }

  /// Limits both inputs and the mode's result to [0, 1]. RGB only. The default is 0.
  void SetClampToUnitRange(int on) { m_bClampToUnitRange = on; }
  int GetClampToUnitRange() const { return m_bClampToUnitRange; }

  /// Premultiplies straight inputs for the modes that otherwise take them as they are stored: all but Over, In, Out,
  /// Atop and Xor. The default is 0.
  void SetPremultiplyForArithmetic(int on) { m_bPremultiplyForArithmetic = on; }
  int GetPremultiplyForArithmetic() const { return m_bPremultiplyForArithmetic; }

  /// The luma by which the non-additive mixes compare pixels: Rec. 601 for oxelColorModelYCC, which is the default, and
  /// Rec. 709 for any other value.
  void SetLumaColorModel(int model) { m_nLumaColorModel = model; }
  int GetLumaColorModel() const { return m_nLumaColorModel; }

  /// Describes the current run. For DoEffect to call.
  void FillProcContext(koJXCompImgProcContext& context) const;

 protected:
  /// The whole DoEffect of a mode that runs on the row engines.
  JX_LOCAL int RunBlend(const kojx::composite::BlendKernels& kernels);
  /// Whether a refused run takes the code that Verify gives the call: on a 4:4:4:4 output with alpha, and where the
  /// run recorded no code or refused the format with oxelErrFormatNotSupported.
  JX_LOCAL bool TellsCodeOfVerify() const;
  /// Sets the output's koJXImageAttrPremultiplied and, if the image accepts it, m_bOutputPremultiplied.
  void MarkOutputPremultiplied(bool premultiplied);

  double m_dfMix;
  int m_nAlphaMode;
  int m_bBackPremultiplied;
  int m_bFrontPremultiplied;
  int m_bOutputPremultiplied;
  int m_bOutputPremultFromBack;
  int m_bMixAppliesToBack;
  int m_bFrontUnpremultiplied;
  int m_bClampToUnitRange;
  int m_bPremultiplyForArithmetic;
  double m_dfOpacity;
  int m_nLumaColorModel;
};

/// The base of the modes that also take YCbCr 4:2:2 with an alpha plane: CbYCrYA_24, CbYCrYA_S2_14, CbYCrYA_FLOAT and
/// their Rec. 709 twins.
///
/// There the three colour channels are enabled together or not at all, and Verify refuses a mask. Chroma takes the
/// alpha filtered to its position or, after SetDoFiltering(0), that of its pair's first pixel.
class JX_API koJXCompImgSupportingYuva422 : public koJXCompImg {
 public:
  bool IsFormatSupported(_hmwUID format) const override;
};

/// The base of the modes that work on whole RGB colours, not channel by channel.
class JX_API koJXCompImageColorOperation : public koJXCompImg {};
