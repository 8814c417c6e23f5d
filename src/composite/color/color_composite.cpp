/*
 * Blends one constant colour onto an image under a chosen blending mode, as the processor class in
 * front of the row code for RGBA, mono and 4:2:2. Verify weighs the member settings against the
 * output format, Execute settles whether colour and alpha run together or apart, and the DoEffect
 * methods lead to RunMode. That gathers the settings into a context, picks the row code by the
 * input's layout, and turns a lack of memory into an error code.
 */
#include "jx/composite/color_composite.h"

#include <new>

#include "composite/color/color_rows.h"
#include "composite/modes/blend_mode_table.h"
#include "composite/pair_alpha_row.h"
#include "jx/color/color_samples.h"
#include "jx/format/format.h"
#include "jx/format/format_info.h"
#include "processor/read_beside.h"

using namespace kojx;
using namespace kojx::composite;

namespace {

struct SupportedFormat {
  const _hmwUID* format;
  ColorLayouts needs;  ///< The least that a mode must offer.
};

// ColorLayouts is compared by order, so each value has to include the layouts of the smaller ones.
// A format listed here must also have a layout that RunMode dispatches, or it passes Verify and
// then fails in the run.
constexpr SupportedFormat kFormats[] = {
    {&OXELUID_RGBA_RAW_32, kRgba},
    {&OXELUID_RGBA_RAW_64, kRgba},
    {&OXELUID_RGBA_S2_14, kRgba},
    {&OXELUID_RGBA_FLOAT, kRgba},

    {&OXELUID_MONO_RAW_8, kRgbaMono},
    {&OXELUID_MONO_RAW_8_TD, kRgbaMono},
    {&OXELUID_MONO_RAW_16, kRgbaMono},
    {&OXELUID_MONO_S2_14, kRgbaMono},
    {&OXELUID_MONO_FLOAT, kRgbaMono},

    {&OXELUID_CbYCrY_16, kRgbaMonoYcc},
    {&OXELUID_CbYCrY_16_SF_TFL, kRgbaMonoYcc},
    {&OXELUID_CbYCrY_16_SF_TFF, kRgbaMonoYcc},
    {&OXELUID_CbYCrY_S2_14, kRgbaMonoYcc},
    {&OXELUID_CbYCrY_FLOAT, kRgbaMonoYcc},
    {&OXELUID_CbYCrY709_16, kRgbaMonoYcc},
    {&OXELUID_CbYCrY709_16_SF_TFL, kRgbaMonoYcc},
    {&OXELUID_CbYCrY709_16_SF_TFF, kRgbaMonoYcc},
    {&OXELUID_CbYCrY709_S2_14, kRgbaMonoYcc},
    {&OXELUID_CbYCrY709_FLOAT, kRgbaMonoYcc},

    {&OXELUID_CbYCrYA_24, kRgbaMonoYcc},
    {&OXELUID_CbYCrYA_S2_14, kRgbaMonoYcc},
    {&OXELUID_CbYCrYA_FLOAT, kRgbaMonoYcc},
    {&OXELUID_CbYCrY709A_24, kRgbaMonoYcc},
    {&OXELUID_CbYCrY709A_S2_14, kRgbaMonoYcc},
    {&OXELUID_CbYCrY709A_FLOAT, kRgbaMonoYcc},
};

}  // namespace

// The filtering and alpha-clamping flags are not reset here and keep their values.
void koJXColorCompImg::Init() {
  m_oColor = m_oDefaultColor;
  m_dfMix = 1;
  m_eBlendingMode = koJXBlendingModeOver;
  m_bClampToUnitRange = 0;
  m_dfOpacity = 1;
  m_nLumaColorModel = oxelColorModelYCC;
}

// A format passes if it is in the table and the current mode offers at least what its entry needs.
// For example, a mode that offers kRgbaMono passes for OXELUID_MONO_RAW_8 but not for
// OXELUID_CbYCrY_16, which needs kRgbaMonoYcc.
bool koJXColorCompImg::IsFormatSupported(_hmwUID format) const {
  // A value that is no mode passes on RGBA and mono, and is left for Verify to report as such.
  ColorLayouts offered = kRgbaMono;
  VisitBlendMode(m_eBlendingMode, [&](auto mode) { offered = mode.kColorLayouts; });
  const SupportedFormat* supported = FindKernel(kFormats, format);
  return supported && offered >= supported->needs;
}

// Relies on the enumerators from In to Xor being contiguous, so a mode inserted between them
// changes the answer. The RGBA rows ask this too: a mode in the range gets no 8-bit lookup table,
// because its channels depend on the alpha of the back.
int koJXColorCompImg::IsBlendingModeRequiresBackAlpha(koJXBlendingMode mode) {
  return mode >= koJXBlendingModeIn && mode <= koJXBlendingModeXor;
}

// The order of the checks decides which error is reported. An unknown mode on RGBA or mono gets as
// far as the mode check, while on 4:2:2 it already fails as an unsupported format.
int koJXColorCompImg::Verify() {
  if (const int result = koJXMonadicPixelProcBase::Verify(); result != oxelSuccess) return result;
  if (!IsFormatSupported(OutputFormat())) return Fail(oxelErrFormatNotSupported);
  if (m_dfMix < 0 || m_dfMix > 1) return Fail(oxelErrMixOutOfRange);
  // The empty visitor does nothing; only the return value counts, which tells whether the mode
  // exists.
  if (!VisitBlendMode(m_eBlendingMode, [](auto) {})) return Fail(oxelErrInvalidMode);
  // The 4:2:2 rows apply this flag to alpha alone and have no unit-range limit for luma and
  // chroma.
  if (m_bClampToUnitRange && oxelIsFormatYCC(OutputFormat())) return Fail(oxelErrFormatNotSupported);
  return oxelSuccess;
}

int koJXColorCompImg::Execute() {
  // As koJXCompImg::Execute holds it, over the stages that it runs.
  const processor::ColumnsReadBeside read_beside(*this, processor::ChromaFilterColumns(m_bDoFiltering, m_pOutput));
  const bool color_needs_alpha = IsBlendingModeRequiresBackAlpha(m_eBlendingMode) || m_bClampAlphaWhenUsedAsOpacity;
  // The 4:2:2 rows take the back as opaque unless both images have an alpha plane. A colour pass
  // without that plane would therefore lose the alphas that these modes, or the clamping, depend
  // on.
  const bool runs_unsplit = color_needs_alpha && oxelIsFormatYCCA(OutputFormat());
  return runs_unsplit ? koJXImgProc::Execute() : koJXMonadicImgProc::Execute();
}

// An alpha plane run by itself is blended as mono, and the mono kernel takes its front sample from
// the red component. The guard puts alpha there and has to live until the base call returns, since
// RunMode copies m_oColor during it.
int koJXColorCompImg::ExecuteAlphaPart(IWGImage* input_alpha, IWGImage* output_alpha) {
  const ScopedAlphaAsRed color_alpha(m_oColor);
  return koJXMonadicPixelProcBase::ExecuteAlphaPart(input_alpha, output_alpha);
}

// The context points at this object's own views and so must not outlive it, whereas the colour and
// the numbers are copied.
void koJXColorCompImg::FillProcContext(koJXColorCompImgProcContext& context) const {
  const ColumnLimits columns = ColumnLimitsOf(m_oInputView, m_oProcessedRegion);
  context = {.m_ProcessingMode = m_nProcessingMode,
             .m_Region = m_oProcessedRegion,
             .m_UseSSE2 = m_bUseSSE2 != 0,
             .m_OutputImage = &m_oOutputView,
             .m_InputImage = &m_oInputView,
             .m_MaskImage = &m_oMaskView,
             .m_InterruptFct = m_pfnInterrupt,
             .m_Color = m_oColor,
             .m_Mix = m_dfMix,
             .m_BlendingMode = m_eBlendingMode,
             .m_ClampToUnitRange = m_bClampToUnitRange,
             .m_Opacity = m_dfOpacity,
             .m_LumaColorModel = m_nLumaColorModel,
             .m_ClampAlphaWhenUsedAsOpacity = m_bClampAlphaWhenUsedAsOpacity != 0,
             .m_DoFiltering = m_bDoFiltering != 0,
             .m_InputFirstColumn = columns.first,
             .m_InputLastColumn = columns.last};
}

// Runs `mode` whatever m_eBlendingMode says, and leaves that member as it is. Returns oxelFailure
// if the mask does not fit, the layout has no row code or the mode does not offer that layout.
int koJXColorCompImg::RunMode(koJXBlendingMode mode) {
  // Mask samples are read with the input's sample type, so the sizes must agree. A mask without
  // pixels counts as no mask.
  const bool mask_fits =
      !m_oMaskView.HasPixels() || m_oMaskView.m_HelperChannelSize == m_oInputView.m_HelperChannelSize;
  if (!mask_fits) return oxelFailure;

  koJXColorCompImgProcContext context;
  FillProcContext(context);
  context.m_BlendingMode = mode;

  kojx::RunSettings settings = GetRunSettings();
  settings.mode = context.m_ProcessingMode;
  const FormatInfo& format = FindFormat(m_oInputView.GetFormat());
  // WalkColorRows throws if a band cannot get its scratch rows, which happens before any row is
  // written, so the output is still untouched when the error is reported.
  try {
    if (format.IsRgb() && format.SamplesPerPixel() == 4) return CompositeColorOnRgba(context, settings);
    if (format.IsMono()) return CompositeColorOnMono(context, settings);
    if (format.HasPixelPairs()) return CompositeColorOnPairs(context, settings);
  } catch (const std::bad_alloc&) {
    return Fail(oxelErrOutOfMemory);
  }
  return oxelFailure;
}

int koJXColorCompImg::DoEffect() { return RunMode(m_eBlendingMode); }

// Each of these fixes its own mode. Verify judges the format by m_eBlendingMode, not by the mode
// named here, so one that does not offer the input's layout is only caught in the run, as
// oxelFailure.
int koJXColorCompImg::DoEffectOverOperation() { return RunMode(koJXBlendingModeOver); }
int koJXColorCompImg::DoEffectFrontInBackOperation() { return RunMode(koJXBlendingModeIn); }
int koJXColorCompImg::DoEffectFrontOutBackOperation() { return RunMode(koJXBlendingModeOut); }
int koJXColorCompImg::DoEffectFrontAtopBackOperation() { return RunMode(koJXBlendingModeAtop); }
int koJXColorCompImg::DoEffectFrontXorBackOperation() { return RunMode(koJXBlendingModeXor); }
int koJXColorCompImg::DoEffectAddOperation() { return RunMode(koJXBlendingModeAdd); }
int koJXColorCompImg::DoEffectAddNoClipOperation() { return RunMode(koJXBlendingModeAddNoClip); }
int koJXColorCompImg::DoEffectExclusionOperation() { return RunMode(koJXBlendingModeExclusion); }
int koJXColorCompImg::DoEffectDarkAddOperation() { return RunMode(koJXBlendingModeDarkAdd); }
int koJXColorCompImg::DoEffectNegativeSumOperation() { return RunMode(koJXBlendingModeNegativeSum); }
int koJXColorCompImg::DoEffectDiffOperation() { return RunMode(koJXBlendingModeDifference); }
int koJXColorCompImg::DoEffectSubtractOperation() { return RunMode(koJXBlendingModeSubtract); }
int koJXColorCompImg::DoEffectMultiplyOperation() { return RunMode(koJXBlendingModeMultiply); }
int koJXColorCompImg::DoEffectDivOperation() { return RunMode(koJXBlendingModeDivide); }
int koJXColorCompImg::DoEffectLinearInterpOperation() { return RunMode(koJXBlendingModeLinearInterp); }
int koJXColorCompImg::DoEffectSmoothInterpOperation() { return RunMode(koJXBlendingModeSmoothInterp); }
int koJXColorCompImg::DoEffectSteepInterpOperation() { return RunMode(koJXBlendingModeSteepInterp); }
int koJXColorCompImg::DoEffectCompositeOverlayOperation() { return RunMode(koJXBlendingModeOverlay); }
int koJXColorCompImg::DoEffectHardlightOperation() { return RunMode(koJXBlendingModeHardLight); }
int koJXColorCompImg::DoEffectSoftlightOperation() { return RunMode(koJXBlendingModeSoftLight); }
int koJXColorCompImg::DoEffectColorDodgeOperation() { return RunMode(koJXBlendingModeColorDodge); }
int koJXColorCompImg::DoEffectColorBurnOperation() { return RunMode(koJXBlendingModeColorBurn); }
// Not to be confused with DoEffectBurnInvDodgedOperation below, which runs a separate mode.
int koJXColorCompImg::DoEffectDodgedInvBurnOperation() { return RunMode(koJXBlendingModeDodgedInvBurn); }
int koJXColorCompImg::DoEffectDarkDodgeOperation() { return RunMode(koJXBlendingModeDarkDodge); }
int koJXColorCompImg::DoEffectBrightBurnOperation() { return RunMode(koJXBlendingModeBrightBurn); }
// The method and mode names differ here: Max runs Lighter, and Dark below runs Darker.
int koJXColorCompImg::DoEffectMaxOperation() { return RunMode(koJXBlendingModeLighter); }
int koJXColorCompImg::DoEffectDarkOperation() { return RunMode(koJXBlendingModeDarker); }
int koJXColorCompImg::DoEffectNonAddOperation() { return RunMode(koJXBlendingModeNonAdd); }
int koJXColorCompImg::DoEffectInvNonAddOperation() { return RunMode(koJXBlendingModeInvNonAdd); }
int koJXColorCompImg::DoEffectLightnessOperation() { return RunMode(koJXBlendingModeLightness); }
int koJXColorCompImg::DoEffectColOperation() { return RunMode(koJXBlendingModeColor); }
int koJXColorCompImg::DoEffectLumaOperation() { return RunMode(koJXBlendingModeLuma); }
int koJXColorCompImg::DoEffectChromaOperation() { return RunMode(koJXBlendingModeChroma); }
int koJXColorCompImg::DoEffectBurnInvDodgedOperation() { return RunMode(koJXBlendingModeBurnInvDodged); }
int koJXColorCompImg::DoEffectInvSubtractOperation() { return RunMode(koJXBlendingModeInvSubtract); }
int koJXColorCompImg::DoEffectUnsharpOperation() { return RunMode(koJXBlendingModeUnsharp); }
int koJXColorCompImg::DoEffectHueOperation() { return RunMode(koJXBlendingModeHue); }
int koJXColorCompImg::DoEffectSaturationOperation() { return RunMode(koJXBlendingModeSaturation); }
