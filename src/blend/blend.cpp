/*
 * Dissolves between inputs A and B by one weight, with or without a mask. Verify and DoEffect
 * consult the same table, which gives each format its kernels and the options it takes. DoEffect
 * runs the SSE2 kernel, moves the left edge of m_ProcessedRegion past the finished columns, lets
 * the generic kernel do the rest and moves the edge back. A kernel picks a row function and passes
 * it to RunRegion, RunBlocks or RunColumns, and returns the number of columns done or oxelFailure.
 */
#include "jx/blend/blend.h"

#include "blend/blend_kernels.h"
#include "blend/blend_kernels_avx2.h"
#include "blend/blend_masked_rows.h"
#include "jx/format/format.h"
#include "jx/processor/start_offset.h"
#include "processor/refusal.h"

using namespace kojx;
using namespace kojx::blend;

namespace {

using Effect = koJXBlendImg;

/// The SSE2 kernel runs first, if there is one, and the generic kernel does the columns that it leaves.
struct KernelPair {
  // Has to be set wherever kernels are given, because DoEffect calls it without a test when
  // columns are left.
  int (Effect::*generic)() = nullptr;
  // Null counts as 0 columns done. A generic kernel without this partner can still use SSE2 inside
  // its row function, as BlendSamples does.
  int (Effect::*sse2)() = nullptr;
};

struct Kernels {
  KernelPair unmasked;
  KernelPair masked;
};

// BlendRgba8 serves both cases because it looks at m_pMask itself. Blend16 and BlendS2_14 do the
// same.
constexpr Kernels kRgba8 = {{&Effect::BlendRgba8, &Effect::Blend8_NoMask_SSE2},
                            {&Effect::BlendRgba8, &Effect::Blend8_SSE2}};
constexpr Kernels kMono8 = {{&Effect::BlendMono8_NoMask}, {&Effect::Blend}};
constexpr Kernels kPairs8 = {{&Effect::Blend8_YCC422_NoMask, &Effect::Blend8_NoMask_SSE2}, {&Effect::Blend}};
constexpr Kernels k16Bit = {{&Effect::Blend16}, {&Effect::Blend16}};
constexpr Kernels kRgbaFloat = {{&Effect::BlendRgbaFloatNoMask},
                                {&Effect::BlendRgbaFloatMask, &Effect::BlendRgbaFloatMask_SSE2}};
constexpr Kernels kMonoFloat = {{&Effect::BlendMonoFloat}, {&Effect::Blend}};
constexpr Kernels kPairsFloat = {{&Effect::BlendYCC422Float}, {&Effect::Blend}};
constexpr Kernels kRgbaS2_14 = {{&Effect::BlendS2_14}, {&Effect::BlendS2_14, &Effect::BlendRgbaS214Mask_SSE2}};
constexpr Kernels kMonoS2_14 = {{&Effect::BlendS2_14}, {&Effect::Blend}};
constexpr Kernels kPairsS2_14 = {{&Effect::BlendYCC422S2_14}, {&Effect::Blend}};

/// What Verify allows or demands of a format.
enum Rule : unsigned { kTakesInvertedLuma = 1, kTakesDvLuma = 2, kColorGoesTogether = 4 };

struct Entry {
  const _hmwUID* format;
  const Kernels* kernels = nullptr;  ///< Null for formats that the base splits into two of the others.
  unsigned rules = 0;
};

// Being listed is what makes Verify accept a format. The entries without kernels pass there too,
// but DoEffect fails if it is called with one of them.
constexpr Entry l_ExecuteTable[] = {
    {&OXELUID_RGBA_RAW_32, &kRgba8},
    {&OXELUID_RGBA_RAW_32_VIDEO, &kRgba8},
    {&OXELUID_BGRA_RAW_32, &kRgba8, kColorGoesTogether},
    {&OXELUID_BGRA_RAW_32_VIDEO, &kRgba8, kColorGoesTogether},
    {&OXELUID_MONO_RAW_8, &kMono8},
    {&OXELUID_MONO_RAW_8_TD, &kMono8},
    {&OXELUID_YCC_422_16_SF_NTSC, &kPairs8},
    {&OXELUID_YCC_422_16_SF_PAL, &kPairs8},
    {&OXELUID_YCC709_422_16_SF_EVEN, &kPairs8},
    {&OXELUID_YCC709_422_16_SF_ODD, &kPairs8},
    {&OXELUID_YCC_422_16, &kPairs8},
    {&OXELUID_YCC709_422_16, &kPairs8},
    {&OXELUID_CbYCrY_16, &kPairs8, kTakesInvertedLuma | kTakesDvLuma},
    {&OXELUID_CbYCrY709_16, &kPairs8, kTakesInvertedLuma | kTakesDvLuma},
    {&OXELUID_CbYCrY_16_SF_TFL, &kPairs8},
    {&OXELUID_CbYCrY_16_SF_TFF, &kPairs8},
    {&OXELUID_CbYCrY709_16_SF_TFL, &kPairs8},
    {&OXELUID_CbYCrY709_16_SF_TFF, &kPairs8},
    {&OXELUID_RGBA_RAW_64, &k16Bit},
    {&OXELUID_MONO_RAW_16, &k16Bit},
    {&OXELUID_RGBA_FLOAT, &kRgbaFloat},
    {&OXELUID_MONO_FLOAT, &kMonoFloat},
    {&OXELUID_RGBA_S2_14, &kRgbaS2_14},
    {&OXELUID_BGRA_S2_14, &kRgbaS2_14},
    {&OXELUID_MONO_S2_14, &kMonoS2_14},
    {&OXELUID_CbYCrY_FLOAT, &kPairsFloat},
    {&OXELUID_CbYCrY709_FLOAT, &kPairsFloat},
    {&OXELUID_CbYCrY_S2_14, &kPairsS2_14, kTakesInvertedLuma},
    {&OXELUID_CbYCrY709_S2_14, &kPairsS2_14, kTakesInvertedLuma},

    {&OXELUID_CbYCrYA_24},
    {&OXELUID_CbYCrY709A_24},
    {&OXELUID_YCCA_24},
    {&OXELUID_YCC709A_24},
    {&OXELUID_CbYCrYA_FLOAT},
    {&OXELUID_CbYCrY709A_FLOAT},
    {&OXELUID_CbYCrYA_S2_14},
    {&OXELUID_CbYCrY709A_S2_14},
};

constexpr RowOptions kInParallel = {.parallel = true};

/// Of the blue-first formats, only S2.14 reads the bits as colours.
unsigned ChannelsOf(const FormatInfo& format, unsigned mode) {
  // Mono and 4:2:2 samples are not RGBA channels, so the processing mode does not apply and all
  // four positions stay enabled.
  if (!format.IsRgb()) return koJXModeAllChannels;
  return ChannelsInMemoryOrder(mode, *format.uid == OXELUID_BGRA_S2_14);
}

}  // namespace

void koJXBlendImg::Init() {
  // Not a weight in [0, 1], so Verify fails with oxelErrMixOutOfRange until alpha is set.
  m_dfAlpha = -1;
  m_bInvertMask = 0;
  m_bLumaDV_1_254 = 0;
}

int koJXBlendImg::Execute() {
  // The rows refuse without a code a format that they do not take.
  return processor::WithCodeOfVerify(
      *this, [this] { return koJXDyadicPixelProcBase::Execute(); }, [this] { return GetLastError().IsNoError(); });
}

int koJXBlendImg::Verify() {
  if (koJXDyadicPixelProcBase::Verify() != oxelSuccess) return oxelFailure;
  const Entry* entry = FindKernel(l_ExecuteTable, OutputFormat());
  if (!entry) return Fail(oxelErrFormatNotSupported);
  if (!IsWeight(m_dfAlpha)) return Fail(oxelErrMixOutOfRange);

  // True if some colour channels are enabled but not all, such as red without green and blue. In
  // 8-bit BGRA the bits go by position, so the bit for red would act on blue. With all or none of
  // them set, the order makes no difference.
  const bool part_of_color = HasAny(m_nProcessingMode, koJXModeColor) && !HasAll(m_nProcessingMode, koJXModeColor);
  if (part_of_color && HasAny(entry->rules, kColorGoesTogether)) return Fail(oxelWarnPartialChannelMask);
  // This and the next test go by the format alone, so the options are refused even when there is
  // no mask.
  if (m_bInvertMask && !HasAny(entry->rules, kTakesInvertedLuma)) return Fail(oxelErrInvalidMaskChannel);
  if (m_bLumaDV_1_254 && !HasAny(entry->rules, kTakesDvLuma)) return Fail(oxelErrInvalidMaskChannel);
  return oxelSuccess;
}

int koJXBlendImg::DoEffect() {
  const Entry* entry = FindKernel(l_ExecuteTable, m_oHelperA.GetFormat());
  if (!entry || !entry->kernels) return oxelFailure;
  const KernelPair& kernels = m_pMask ? entry->kernels->masked : entry->kernels->unmasked;

  const int done = m_bUseSSE2 && kernels.sse2 ? (this->*kernels.sse2)() : 0;
  // The region has not been moved yet, so there is nothing to undo.
  if (done == oxelFailure) return oxelFailure;
  // If 4 of 7 columns are done, the generic kernel sees a region that starts 4 further right and
  // is 3 wide. If all are done, the region is empty and the generic kernel is skipped.
  SetStartOffsetX(done);
  const int rest = m_ProcessedRegion.IsEmpty() ? 0 : (this->*kernels.generic)();
  // Comes before the result is examined, so the region is restored after a failure too.
  SetStartOffsetX(-done);
  return rest == oxelFailure ? oxelFailure : oxelSuccess;
}

void koJXBlendImg::SetStartOffsetX(int columns) { MoveLeftEdge(m_ProcessedRegion, columns); }

// The image fields point to members of this object, so the context must not outlive it. The other
// settings are copied as they are now.
void koJXBlendImg::FillProcContext(koJXBlendImgProcContext& context) const {
  context = {.imageA = &m_oHelperA,
             .imageB = &m_oHelperB,
             .outputImage = &m_oHelperOutput,
             .dominantIsA = IsADominant(),
             .maskImage = &m_oMaskView,
             .maskChannel = m_eMaskChannel,
             .processingMode = m_nProcessingMode,
             .processingConcurrency = Saturate<int>(GetRunSettings().concurrency),
             .processorGroup = m_nProcessorGroup,
             .region = m_ProcessedRegion,
             .useSSE2 = m_bUseSSE2 != 0,
             .interruptFct = m_pfnInterrupt,
             .alpha = m_dfAlpha,
             .invertMask = m_bInvertMask,
             .lumaDV_1_254 = m_bLumaDV_1_254};
}

// ---- Running a kernel

BlendConstants koJXBlendImg::MakeConstants() const {
  // Channels and samples per pixel follow input A, the pair layout follows the output. The mask
  // counts as luma only if there is a mask, so Blend asks for no scratch row without one.
  const FormatInfo& format = FindFormat(m_oHelperA.GetFormat());
  return {.alpha = NearestWeight(m_dfAlpha),
          .a_is_dominant = IsADominant(),
          .channels = ChannelsOf(format, m_nProcessingMode),
          .samples_per_pixel = format.SamplesPerPixel(),
          .layout = PairLayoutOf(m_oHelperOutput.GetFormat()),
          .use_sse2 = m_bUseSSE2 != 0,
          .mask_is_luma = m_pMask && m_eMaskChannel == koJXImageChannelLuma,
          .luma = {.invert = m_bInvertMask != 0, .dv_1_254 = m_bLumaDV_1_254 != 0}};
}

int koJXBlendImg::RunColumns(int columns, RowKernel* kernel, const Constants& constants, const RowOptions& options) {
  // 0 columns done is not a failure, so DoEffect still succeeds without output pixels.
  if (!m_oHelperOutput.HasPixels()) return 0;
  // Only this copy is narrowed. DoEffect needs the member at its full width to move its edge.
  koJXBbox2l region = m_ProcessedRegion;
  region.size.x = columns;
  const int result = ForEachRow(region, options, [&](const Row& row) { kernel(row, constants); });
  return result == oxelSuccess ? columns : oxelFailure;
}

int koJXBlendImg::RunRegion(RowKernel* kernel) {
  return RunColumns(m_ProcessedRegion.size.x, kernel, MakeConstants(), kInParallel);
}

// `channels` replaces what the processing mode would enable.
int koJXBlendImg::RunRegion(RowKernel* kernel, unsigned channels) {
  Constants constants = MakeConstants();
  constants.channels = channels;
  return RunColumns(m_ProcessedRegion.size.x, kernel, constants, kInParallel);
}

int koJXBlendImg::RunBlocks(RowKernel* kernel) {
  // Returning 0 leaves the whole region to the generic kernel.
  if (!m_bUseSSE2 || !m_pMask) return 0;
  constexpr int kBlock = 4;
  // Rounds down to whole blocks: 10 columns give 10 / 4 * 4 = 8, and the last 2 are left over.
  return RunColumns(m_ProcessedRegion.size.x / kBlock * kBlock, kernel, MakeConstants(), kInParallel);
}

// ---- The kernels

int koJXBlendImg::Blend() {
  const FormatInfo& format = FindFormat(m_oHelperA.GetFormat());
  RowKernel* kernel = nullptr;
  // The sample type is a template argument, so each kind needs its own instantiation. The tests
  // exclude each other, and at most one sets the kernel.
  if (format.kind == ChannelKind::k8Bit) kernel = BlendMaskedMonoOrPairs<CombinedWeight<uint8_t>>;
  if (format.kind == ChannelKind::kS2_14) kernel = BlendMaskedMonoOrPairs<CombinedWeight<int16_t>>;
  if (format.kind == ChannelKind::kFloat) kernel = BlendMaskedMonoOrPairs<CombinedWeight<float>>;
  if (!kernel || !(format.IsMono() || format.HasPixelPairs())) return 0;

  const Constants constants = MakeConstants();
  const int width = m_ProcessedRegion.size.x;
  // A luma mask is converted into a scratch row of one sample per column before mixing: 100
  // columns of 2-byte samples need 200 bytes.
  const size_t luma_bytes = constants.mask_is_luma ? size_t(width) * format.SampleSize() : 0;
  return RunColumns(width, kernel, constants,
                    {.poll = Poll::kFunctionAfterEachRow, .parallel = true, .scratch_bytes = luma_bytes});
}

int koJXBlendImg::BlendRgba8() { return RunRegion(m_pMask ? BlendMaskedBytePixels : BlendSamples<TableMix>); }
int koJXBlendImg::Blend8_RGB_NoMask() { return RunRegion(BlendSamples<TableMix>, koJXModeColor); }
int koJXBlendImg::Blend8_RGBA_NoMask() { return RunRegion(BlendSamples<TableMix>, koJXModeAllChannels); }
int koJXBlendImg::BlendMono8_NoMask() { return RunRegion(BlendSamples<TableMix>); }
int koJXBlendImg::Blend8_YCC422_NoMask() { return RunRegion(BlendSamples<TableMix>); }
// Covers the full width, including samples after the last block, so the generic kernel has nothing
// left to do. The result can differ by a code from that of TableMix.
int koJXBlendImg::Blend8_NoMask_SSE2() { return RunRegion(UseAvx2() ? BlendBytesMinMaxAvx2 : BlendSamples<MinMaxMix>); }

int koJXBlendImg::Blend8_SSE2() {
  // The row function loads the mask as RGBA pixels, so it needs a step of 4 bytes and the alpha
  // channel. Any other mask goes to BlendRgba8, which rounds differently.
  const bool mask_fits = m_pMask && m_oMaskView.m_PixelStep == 4 && m_eMaskChannel == koJXImageChannelAlpha;
  return mask_fits ? RunRegion(BlendAlphaMaskedBytePixels) : 0;
}

int koJXBlendImg::Blend16() {
  const _hmwUID format = m_oHelperA.GetFormat();
  const bool is_mono = format == OXELUID_MONO_RAW_16;
  // The table leads only these two formats here, so DoEffect does not reach this return.
  if (!is_mono && format != OXELUID_RGBA_RAW_64) return m_ProcessedRegion.size.x;

  using Mix = NormMix<uint16_t>;
  if (!m_pMask) return RunRegion(BlendSamples<Mix>);
  // TwoMixes rounds twice, first for the blend of A and B and then for the mask. RGBA needs the
  // function that steps by four samples and restores disabled channels.
  return RunRegion(is_mono ? BlendMaskedMonoOrPairs<TwoMixes<Mix>> : BlendMaskedPixels<TwoMixes<Mix>>);
}

int koJXBlendImg::BlendRgbaFloatNoMask() { return RunRegion(BlendSamples<FloatMix>); }
int koJXBlendImg::BlendMonoFloat() { return RunRegion(BlendSamples<FloatMix>); }
int koJXBlendImg::BlendYCC422Float() { return RunRegion(BlendSamples<FloatMix>); }
int koJXBlendImg::BlendRgbaFloatMask() { return RunRegion(BlendMaskedPixels<CombinedWeight<float>>); }

int koJXBlendImg::BlendRgbaFloatMask_SSE2() {
  // Requires mask pixels as large as four float samples. Otherwise 0 columns are done and
  // BlendRgbaFloatMask takes them all.
  return m_oMaskView.m_PixelStep == sizeof(Lanes<float>) ? RunBlocks(BlendMaskedPixelsSse2<float>) : 0;
}

int koJXBlendImg::BlendS2_14() {
  const FormatInfo& format = FindFormat(m_oHelperA.GetFormat());
  const bool is_rgba = format.IsRgb() && format.SamplesPerPixel() == 4;
  if (format.kind != ChannelKind::kS2_14 || !(is_rgba || format.IsMono())) return m_ProcessedRegion.size.x;

  using MaskedMix = CombinedWeight<int16_t, FineMaskGain>;
  // Masked mono does not come here through DoEffect, because the table sends it to Blend. So the
  // mask matters only for RGBA.
  return RunRegion(m_pMask && is_rgba ? BlendMaskedPixels<MaskedMix> : BlendSamples<S2_14Mix>);
}

int koJXBlendImg::BlendYCC422S2_14() { return RunRegion(BlendSamples<S2_14Mix>); }
// Whole blocks only. BlendS2_14 finishes the up to three columns that remain.
int koJXBlendImg::BlendRgbaS214Mask_SSE2() { return RunBlocks(BlendMaskedPixelsSse2<int16_t>); }
