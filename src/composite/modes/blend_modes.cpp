/*
 * Gives each two-input composite class its DoEffect by passing RunBlend a kernel set built from
 * one operator struct, and returns RunBlend's int unchanged. The methods hold no arithmetic: a
 * mode's formula, limits and alpha handling come from its operator, so the pairing of class and
 * operator is what must stay right here. The first four modes and AddOperation use
 * kRgbaAndYccaKernels, while the rest use kRgbaKernels.
 */
#include "jx/composite/blend_modes.h"

#include "composite/blend_kernels.h"
#include "composite/modes/arithmetic_ops.h"
#include "composite/modes/color_model_ops.h"
#include "composite/modes/light_ops.h"
#include "composite/modes/luma_select_ops.h"
#include "composite/modes/porter_duff_ops.h"
#include "composite/rgba_engine_avx2.h"

using namespace kojx::composite;

// Weights the front by the back's alpha: a premultiplied front sample of 0.8 with a back alpha of
// 0.5 gives 0.4.
int koJXInImage::DoEffect() { return RunBlend(kRgbaAndYccaKernels<FrontInBackOperation>); }
int koJXOutImage::DoEffect() { return RunBlend(kRgbaAndYccaKernels<FrontOutBackOperation>); }
int koJXAtopImage::DoEffect() { return RunBlend(kRgbaAndYccaKernels<FrontAtopBackOperation>); }
int koJXXorImage::DoEffect() { return RunBlend(kRgbaAndYccaKernels<FrontXorBackOperation>); }

int koJXAddImage::DoEffect() { return RunBlend(kRgbaAndYccaKernels<AddOperation>); }
int koJXAddNoClipImage::DoEffect() { return RunBlend(kRgbaKernels<AddNoClipOperation>); }
int koJXCompExclusionImage::DoEffect() { return RunBlend(kRgbaKernels<ExclusionOperation>); }
int koJXCompDarkAddImage::DoEffect() { return RunBlend(kRgbaKernels<DarkAddOperation>); }
int koJXCompNegativeSumImage::DoEffect() { return RunBlend(kRgbaKernels<NegativeSumOperation>); }
int koJXDiffImage::DoEffect() { return RunBlend(kRgbaKernels<DiffOperation>); }
int koJXCompSubtractImage::DoEffect() { return RunBlend(kRgbaKernels<SubtractOperation>); }
int koJXCompInvSubtractImage::DoEffect() { return RunBlend(kRgbaKernels<InvSubtractOperation>); }
int koJXMultImage::DoEffect() { return RunBlend(kRgbaKernels<MultiplyOperation>); }
int koJXCompDivImage::DoEffect() { return RunBlend(kRgbaKernels<DivOperation>); }
int koJXCompUnsharpImage::DoEffect() { return RunBlend(kRgbaKernels<UnsharpOperation>); }
int koJXLighterImage::DoEffect() { return RunBlend(kRgbaKernels<MaxOperation>); }
int koJXDarkerImage::DoEffect() { return RunBlend(kRgbaKernels<DarkOperation>); }
int koJXCompLinearInterpImage::DoEffect() { return RunBlend(kRgbaKernels<LinearInterpOperation>); }
int koJXCompSmoothInterpImage::DoEffect() { return RunBlend(kRgbaKernels<SmoothInterpOperation>); }
int koJXCompSteepInterpImage::DoEffect() { return RunBlend(kRgbaKernels<SteepInterpOperation>); }

int koJXCompHardlight::DoEffect() { return RunBlend(kRgbaKernels<HardlightOperation>); }
int koJXCompOverlay::DoEffect() { return RunBlend(kRgbaKernels<CompositeOverlayOperation>); }
// The operator has no vector form; its 8-bit samples come from a 256 by 256 table filled on first
// use.
int koJXCompSoftlightImage::DoEffect() { return RunBlend(kRgbaKernels<SoftlightOperation>); }
int koJXCompColorDodgeImage::DoEffect() { return RunBlend(kRgbaKernels<ColorDodgeOperation>); }
int koJXCompColorBurnImage::DoEffect() { return RunBlend(kRgbaKernels<ColorBurnOperation>); }
int koJXCompDarkDodgeImage::DoEffect() { return RunBlend(kRgbaKernels<DarkDodgeOperation>); }
int koJXCompBrightBurnImage::DoEffect() { return RunBlend(kRgbaKernels<BrightBurnOperation>); }
int koJXCompDodgedInvBurnImage::DoEffect() { return RunBlend(kRgbaKernels<DodgedInvBurnOperation>); }
int koJXCompBurnInvDodgedImage::DoEffect() { return RunBlend(kRgbaKernels<BurnInvDodgedOperation>); }

int koJXNonAddImage::DoEffect() { return RunBlend(kRgbaKernels<NonAddOperation>); }
// Not NonAddOperation with its inputs exchanged: equal lumas give the back in both modes.
int koJXInvNonAddImage::DoEffect() { return RunBlend(kRgbaKernels<InvNonAddOperation>); }

int koJXCompHueImage::DoEffect() { return RunBlend(kRgbaKernels<HueOperation>); }
int koJXCompSaturationImage::DoEffect() { return RunBlend(kRgbaKernels<SaturationOperation>); }
int koJXCompLightnessImage::DoEffect() { return RunBlend(kRgbaKernels<LightnessOperation>); }
// Takes hue and saturation from the front and keeps the back's lightness; the alpha is the
// front's, as in the other modes of this group.
int koJXColImage::DoEffect() { return RunBlend(kRgbaKernels<ColOperation>); }
int koJXCompLumaImage::DoEffect() { return RunBlend(kRgbaKernels<LumaOperation>); }
int koJXCompChromaImage::DoEffect() { return RunBlend(kRgbaKernels<ChromaOperation>); }
