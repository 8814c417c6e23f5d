// The blending modes, one class each. Their parameters, formats and error codes are those of their bases.
//
// In the formulas F and B are one channel of the front and of the back, and Fa and Ba their alphas, with 1 as full
// scale. If the processing mode enables alpha, that goes through the formula like any other channel: so the difference
// of two opaque images is transparent, unless SetAlphaMode says otherwise.
//
// All but the Porter-Duff modes take colour as it is stored, unless SetPremultiplyForArithmetic is on. They mark their
// output premultiplied if that is on or if either input is.
//
// On RGBA the SSE2 path takes pairs of pixels in single precision, and divides by estimated reciprocals; the scalar
// path takes the last pixel of an odd row. The two differ slightly. On 4:2:2 the last pixel of an odd row repeats its
// neighbour.
//
// Without Verify, Execute also runs BGRA and video-level RGBA of the same sample types. Any other format it refuses
// with the code that Verify gives the call, whatever Verify finds first.
//
// Threads: in parallel unless its order could show, each effect of this header; then from the highest y down, with
// the interrupt function called after each row.
#pragma once

#include "jx/base/api.h"
#include "jx/composite/composite_base.h"

// ---- Porter-Duff. These always work on premultiplied colour, and mark their output so. Over is in over.h.

/// F * Ba: the front where the back covers.
class JX_API koJXInImage : public kojx::Named<"koJXInImage", koJXCompImgSupportingYuva422> {
 public:
  int DoEffect() override;
};

/// F * (1 - Ba): the front where the back does not cover.
class JX_API koJXOutImage : public kojx::Named<"koJXOutImage", koJXCompImgSupportingYuva422> {
 public:
  int DoEffect() override;
};

/// F * Ba + B * (1 - Fa): the front over the back, within the back's outline.
class JX_API koJXAtopImage : public kojx::Named<"koJXAtopImage", koJXCompImgSupportingYuva422> {
 public:
  int DoEffect() override;
};

/// F * (1 - Ba) + B * (1 - Fa): each where the other does not cover.
class JX_API koJXXorImage : public kojx::Named<"koJXXorImage", koJXCompImgSupportingYuva422> {
 public:
  int DoEffect() override;
};

// ---- Arithmetic. Results outside [0, 1] are kept as far as the format holds them.

/// F + B. YCbCr samples are added as distances from black.
class JX_API koJXAddImage : public kojx::Named<"koJXAddImage", koJXCompImgSupportingYuva422> {
 public:
  int DoEffect() override;
};

/// F + (1 - F) * B, also known as screen: a sum that stays within [0, 1].
class JX_API koJXAddNoClipImage : public kojx::Named<"koJXAddNoClipImage", koJXCompImg> {
 public:
  int DoEffect() override;
};

/// F + B - 2 * F * B: white inverts the other image, and black leaves it.
class JX_API koJXCompExclusionImage : public kojx::Named<"koJXCompExclusionImage", koJXCompImg> {
 public:
  int DoEffect() override;
};

/// F + B - 1: white leaves the other image.
class JX_API koJXCompDarkAddImage : public kojx::Named<"koJXCompDarkAddImage", koJXCompImg> {
 public:
  int DoEffect() override;
};

/// 1 - |1 - F - B|: the sum, folded back at 1.
class JX_API koJXCompNegativeSumImage : public kojx::Named<"koJXCompNegativeSumImage", koJXCompImg> {
 public:
  int DoEffect() override;
};

/// |F - B|.
class JX_API koJXDiffImage : public kojx::Named<"koJXDiffImage", koJXCompImg> {
 public:
  int DoEffect() override;
};

/// F - B.
class JX_API koJXCompSubtractImage : public kojx::Named<"koJXCompSubtractImage", koJXCompImg> {
 public:
  int DoEffect() override;
};

/// B - F.
class JX_API koJXCompInvSubtractImage : public kojx::Named<"koJXCompInvSubtractImage", koJXCompImg> {
 public:
  int DoEffect() override;
};

/// F * B.
class JX_API koJXMultImage : public kojx::Named<"koJXMultImage", koJXCompImg> {
 public:
  int DoEffect() override;
};

/// F / B. Over a zero back, any front but 0 gives a very large value of its own sign.
class JX_API koJXCompDivImage : public kojx::Named<"koJXCompDivImage", koJXCompImg> {
 public:
  int DoEffect() override;
};

/// 2 * B - F: an unsharp mask, when the front is a blurred copy of the back.
class JX_API koJXCompUnsharpImage : public kojx::Named<"koJXCompUnsharpImage", koJXCompImg> {
 public:
  int DoEffect() override;
};

/// The larger of F and B.
class JX_API koJXLighterImage : public kojx::Named<"koJXLighterImage", koJXCompImg> {
 public:
  int DoEffect() override;
};

/// The smaller of F and B.
class JX_API koJXDarkerImage : public kojx::Named<"koJXDarkerImage", koJXCompImg> {
 public:
  int DoEffect() override;
};

/// (F + B) / 2.
class JX_API koJXCompLinearInterpImage : public kojx::Named<"koJXCompLinearInterpImage", koJXCompImg> {
 public:
  int DoEffect() override;
};

/// (S(F) + S(B)) / 2, where S(t) = 3t^2 - 2t^3 on t limited to [0, 1].
class JX_API koJXCompSmoothInterpImage : public kojx::Named<"koJXCompSmoothInterpImage", koJXCompImg> {
 public:
  int DoEffect() override;
};

/// 2 * F + B - 1: a mid-grey front leaves the back.
class JX_API koJXCompSteepInterpImage : public kojx::Named<"koJXCompSteepInterpImage", koJXCompImg> {
 public:
  int DoEffect() override;
};

// ---- Light, dodge and burn. Both inputs and the result are limited to [0, 1].

/// 2 * F * B where F < 1/2, and 1 - 2 * (1 - F) * (1 - B) elsewhere.
class JX_API koJXCompHardlight : public kojx::Named<"koJXCompHardlight", koJXCompImg> {
 public:
  int DoEffect() override;
};

/// Hard light with front and back exchanged.
class JX_API koJXCompOverlay : public kojx::Named<"koJXCompOverlay", koJXCompImg> {
 public:
  int DoEffect() override;
};

/// B^2 + 2 * F * B * (1 - B) where F < 1/2, and B^(1.5 - F) elsewhere. It has no SSE2 path.
class JX_API koJXCompSoftlightImage : public kojx::Named<"koJXCompSoftlightImage", koJXCompImg> {
 public:
  int DoEffect() override;
};

/// B / (1 - F). A black back stays black.
class JX_API koJXCompColorDodgeImage : public kojx::Named<"koJXCompColorDodgeImage", koJXCompImg> {
 public:
  int DoEffect() override;
};

/// 1 - (1 - B) / F. A black front gives black, even over white.
class JX_API koJXCompColorBurnImage : public kojx::Named<"koJXCompColorBurnImage", koJXCompImg> {
 public:
  int DoEffect() override;
};

/// B^2 / (1 - F).
class JX_API koJXCompDarkDodgeImage : public kojx::Named<"koJXCompDarkDodgeImage", koJXCompImg> {
 public:
  int DoEffect() override;
};

/// 1 - (1 - B)^2 / F.
class JX_API koJXCompBrightBurnImage : public kojx::Named<"koJXCompBrightBurnImage", koJXCompImg> {
 public:
  int DoEffect() override;
};

/// B / (2 * (1 - F)) where F + B < 1, and 1 - (1 - F) / (2 * B) elsewhere.
class JX_API koJXCompDodgedInvBurnImage : public kojx::Named<"koJXCompDodgedInvBurnImage", koJXCompImg> {
 public:
  int DoEffect() override;
};

/// koJXCompDodgedInvBurnImage with front and back exchanged.
class JX_API koJXCompBurnInvDodgedImage : public kojx::Named<"koJXCompBurnInvDodgedImage", koJXCompImg> {
 public:
  int DoEffect() override;
};

// ---- Non-additive mixes. One of the two pixels is taken whole, by the luma of SetLumaColorModel. Ties give the back.

/// The brighter pixel.
class JX_API koJXNonAddImage : public kojx::Named<"koJXNonAddImage", koJXCompImageColorOperation> {
 public:
  int DoEffect() override;
};

/// The darker pixel.
class JX_API koJXInvNonAddImage : public kojx::Named<"koJXInvNonAddImage", koJXCompImageColorOperation> {
 public:
  int DoEffect() override;
};

// ---- Components of a colour model. Those named come from the front, as does the alpha, and the rest from the back.

/// The hue, in HLS. That of a grey front is red.
class JX_API koJXCompHueImage : public kojx::Named<"koJXCompHueImage", koJXCompImageColorOperation> {
 public:
  int DoEffect() override;
};

/// The saturation, in HLS.
class JX_API koJXCompSaturationImage : public kojx::Named<"koJXCompSaturationImage", koJXCompImageColorOperation> {
 public:
  int DoEffect() override;
};

/// The lightness, in HLS.
class JX_API koJXCompLightnessImage : public kojx::Named<"koJXCompLightnessImage", koJXCompImageColorOperation> {
 public:
  int DoEffect() override;
};

/// The hue and the saturation, in HLS.
class JX_API koJXColImage : public kojx::Named<"koJXColImage", koJXCompImageColorOperation> {
 public:
  int DoEffect() override;
};

/// The luma, always that of Rec. 601. The result can leave [0, 1].
class JX_API koJXCompLumaImage : public kojx::Named<"koJXCompLumaImage", koJXCompImageColorOperation> {
 public:
  int DoEffect() override;
};

/// Cb and Cr, always those of Rec. 601. The result can leave [0, 1].
class JX_API koJXCompChromaImage : public kojx::Named<"koJXCompChromaImage", koJXCompImageColorOperation> {
 public:
  int DoEffect() override;
};
