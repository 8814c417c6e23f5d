#include "jx/matte/generate_alpha.h"

#include <functional>
#include <tuple>
#include <utility>

#include "jx/base/uid_list.h"
#include "jx/composite/copy_over.h"
#include "jx/format/format.h"
#include "jx/format/format_predicates.h"
#include "jx/processor/row_runner.h"
#include "matte/alpha_kernels.h"
#include "processor/stage_settings.h"

using namespace kojx;
using namespace kojx::matte;

namespace {

constexpr const _hmwUID* kFormats[] = {
    &OXELUID_RGBA_RAW_32,      &OXELUID_BGRA_RAW_32_VIDEO, &OXELUID_RGBA_RAW_64,     &OXELUID_RGBA_S2_14,
    &OXELUID_RGBA_FLOAT,       &OXELUID_CbYCrY_16,         &OXELUID_CbYCrY709_16,    &OXELUID_CbYCrYA_24,
    &OXELUID_CbYCrY709A_24,    &OXELUID_CbYCrY_S2_14,      &OXELUID_CbYCrY709_S2_14, &OXELUID_CbYCrYA_S2_14,
    &OXELUID_CbYCrY709A_S2_14, &OXELUID_CbYCrY_FLOAT,      &OXELUID_CbYCrY709_FLOAT, &OXELUID_CbYCrYA_FLOAT,
    &OXELUID_CbYCrY709A_FLOAT,
};

bool ModeSuits(koJXGenerateAlphaMode mode, const FormatInfo& format) {
  if (mode == koJXGenerateAlphaModeLumaDV1_254) return format.IsYcc() && format.SampleSize() == 1;
  return mode >= koJXGenerateAlphaModeRed && mode <= koJXGenerateAlphaModeInvMult;
}

bool ColorModelSuits(oxelColorModel model, const FormatInfo& format) {
  if (model == oxelColorModelYCC) return format.IsRgb() || format.Is601();
  if (model == oxelColorModelYCC709) return format.IsRgb() || format.Is709();
  return model == oxelColorModelNone && format.IsYcc();
}

/// Set on the calling thread while a run goes into a copy of its output first.
thread_local bool t_trying = false;

struct Trying {
  Trying() { t_trying = true; }
  ~Trying() { t_trying = false; }
  Trying(const Trying&) = delete;
  Trying& operator=(const Trying&) = delete;
};

/// The kernel of a prepared run on the alpha plane, or null if it has none.
AlphaKernel* AlphaPlaneKernelOf(const koJXImageHelper& a, const koJXImageHelper& output, koJXGenerateAlphaMode mode) {
  return output.HasAlphaPlane() ? AlphaPlaneKernel(oxelGetChannelTypeFromFormat(a.GetFormat()), mode) : nullptr;
}

/// The stages of the run on the alpha plane: the effect's own, with another kernel.
struct AlphaPlaneStages {
  koJXGenerateAlphaImg& effect;
  std::function<int()> ProcessData;

  int PrepareData() { return effect.PrepareData(); }
  int CleanData() { return effect.CleanData(); }
};

}  // namespace

void koJXGenerateAlphaImg::Init() {
  m_nProcessingMode = koJXModeAlpha;
  m_eMode = koJXGenerateAlphaModeAlpha;
  m_bInvert = 0;
  m_eColorModel = oxelColorModelNone;
}

namespace {

/// The alpha generation whose run in place on input A the calling thread is running on a copy of the output, which
/// is still a run in place on A: its parts check the placement again, and run on this thread.
thread_local const koJXGenerateAlphaImg* t_in_place_on_a_copy = nullptr;

}  // namespace

int koJXGenerateAlphaImg::IsOddROISupportedForYCC422Formats() {
  const bool in_place_on_a = m_pOutput == m_pInputImgA || t_in_place_on_a_copy == this;
  return (m_nProcessingMode & koJXModeAllChannels) == koJXModeAlpha && IsADominant() && in_place_on_a;
}

int koJXGenerateAlphaImg::Verify() {
  if (koJXDyadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  if (!Lists(kFormats, OutputFormat())) return Fail(oxelErrFormatNotSupported);

  const FormatInfo& format = FindFormat(OutputFormat());
  const bool takes_luma = m_eMode == koJXGenerateAlphaModeLuma || m_eMode == koJXGenerateAlphaModeLumaDV1_254;
  if (takes_luma && format.HasAlpha() && !ColorModelSuits(m_eColorModel, format)) {
    return Fail(oxelErrColorModelMismatch);
  }
  return ModeSuits(m_eMode, format) ? oxelSuccess : Fail(oxelErrInvalidMode);
}

int koJXGenerateAlphaImg::CheckImages() {
  if (koJXDyadicPixelProc::CheckImages() != oxelSuccess) return oxelFailure;
  const FormatInfo& format = FindFormat(OutputFormat());
  const bool writes_alpha = format.HasAlpha() && HasAny(m_nProcessingMode, koJXModeAlpha);
  return !writes_alpha || ModeSuits(m_eMode, format) ? oxelSuccess : Fail(oxelErrInvalidMode);
}

int koJXGenerateAlphaImg::Execute() {
  if (HasAll(m_nProcessingMode, koJXModeSkipAllLines)) return oxelSuccess;
  if (CheckImages() != oxelSuccess) return RefuseChecked();

  const FormatInfo& format = FindFormat(OutputFormat());
  if (!format.HasAlpha()) return CopyColor();
  const bool has_alpha_part = format.HasAlphaPlane() && HasAny(m_nProcessingMode, koJXModeAlpha);
  if (has_alpha_part && !Lists(kFormats, OutputFormat()) && !t_trying && OutputApart()) return ExecuteTried();
  return has_alpha_part && OverwritesColorOfInput() ? ExecuteFromCopy() : ExecuteInParts();
}

// YCbCr with an alpha plane runs in two parts, the colour and then ExecuteAlphaPart, which is refused here where it
// would be refused once the colour is written.
int koJXGenerateAlphaImg::ExecuteInParts() {
  if (AlphaPartIsRefused()) return RefuseWithCodeOfVerify(Fail(oxelErrFormatNotSupported));
  return koJXDyadicPixelProc::Execute();
}

bool koJXGenerateAlphaImg::AlphaPartIsRefused() {
  const bool has_alpha_part = FindFormat(OutputFormat()).HasAlphaPlane() && HasAny(m_nProcessingMode, koJXModeAlpha);
  return has_alpha_part && oxelIsFormatYCCA(OutputFormat()) && AlphaPartFindsNoKernel();
}

// Copy over lays its input B on the dominant one, so the inputs change places, and the regions move with them.
int koJXGenerateAlphaImg::CopyColor() {
  koJXCopyOverImg copy;
  copy.SetInputImgA(m_pInputImgB);
  copy.SetInputImgB(m_pInputImgA);
  copy.SetInputOffset(-m_InputOffset);
  copy.SetDominantInput(m_pDominantInput);
  copy.SetOutputImg(m_pOutput);
  copy.SetOutputOffset(m_oOutputOffset);
  copy.SetROI(m_oROI.MovedBy(-m_InputOffset));
  copy.SetMask(m_oMaskBox.MovedBy(-m_InputOffset), m_pMask, m_eMaskChannel);
  copy.SetDefaultColor(m_oDefaultColor);
  copy.SetProcessingMode(m_nProcessingMode);
  processor::StageSettings{m_pfnInterrupt, m_pnInterrupt, processor::StageThreads::Of(*this)}.ApplyTo(copy);
  if (copy.Execute() == oxelSuccess) return oxelSuccess;
  // The copy refuses before it writes, with the code that its own Verify gives; the call records the one that this
  // effect's Verify gives it, but for a want of memory.
  Fail(copy.GetLastError().GetErrorCode());
  return RefuseChecked();
}

bool koJXGenerateAlphaImg::OutputApart() const {
  for (IWGImage* image : {m_pInputImgA, m_pInputImgB, m_pMask}) {
    if (image && SharesMemory(image, m_pOutput)) return false;
  }
  return true;
}

// A format that Verify refuses may have no kernel for its alpha plane, which the run finds only after it has copied
// the colour and filled around the input. Such a run goes first into a copy of the output, and then, where that one
// succeeds, into the output as it always did, so that a refused one leaves the output as it was.
int koJXGenerateAlphaImg::ExecuteTried() {
  iptr<IWGImage> copy;
  IWGImage* buffered = nullptr;
  if (BufferImage(m_pOutput, &buffered, BoundsOf(m_pOutput)) != oxelSuccess) return Fail(oxelErrOutOfMemory);
  copy.Attach(buffered);

  // The run into the output after the copy's goes the usual way, not again through a copy.
  const Trying trying;
  // The run into the copy is a part of the call, which keeps its own code; the call records Verify's.
  return ExecuteInto(buffered) == oxelSuccess ? Execute() : RefuseChecked();
}

// The colour plane is written first, and the alpha part then reads the inputs' colour again.
bool koJXGenerateAlphaImg::OverwritesColorOfInput() const {
  const bool color_stays = m_pOutput == m_pInputImgA && IsADominant() && m_oOutputOffset == m_oROI.offset;
  if (m_pOutput == m_pInputImgB) return !color_stays || m_InputOffset != koJXVector2l();
  return m_pOutput == m_pInputImgA && !color_stays;
}

int koJXGenerateAlphaImg::ExecuteFromCopy() {
  iptr<IWGImage> copy;
  IWGImage* buffered = nullptr;
  if (BufferImage(m_pOutput, &buffered, BoundsOf(m_pOutput)) != oxelSuccess) return Fail(oxelErrOutOfMemory);
  copy.Attach(buffered);

  const std::tuple given(m_pInputImgA, m_pInputImgB, m_pDominantInput);
  // The parts check the placement again, on the copy, where Execute took it for a run in place on A.
  struct Restore {
    const koJXGenerateAlphaImg* outer_run;
    ~Restore() { t_in_place_on_a_copy = outer_run; }
  } const restore{std::exchange(t_in_place_on_a_copy, m_pOutput == m_pInputImgA ? this : nullptr)};
  for (IWGImage** input : {&m_pInputImgA, &m_pInputImgB, &m_pDominantInput}) {
    if (*input == m_pOutput) *input = buffered;
  }
  // Verify is asked of the host's images, once they are back in their places.
  const bool refused = AlphaPartIsRefused();
  const int result = refused ? Fail(oxelErrFormatNotSupported) : koJXDyadicPixelProc::Execute();
  std::tie(m_pInputImgA, m_pInputImgB, m_pDominantInput) = given;
  return refused ? RefuseWithCodeOfVerify(result) : result;
}

// The alpha part learns that it has no kernel once it is prepared, which is after the colour part has written, in place
// among the inputs or apart: it is prepared once before, for a format that has none, with the images that it will be
// prepared with, to know whether it has rows to write. A preparation that fails leaves the run to fail as it did.
bool koJXGenerateAlphaImg::AlphaPartFindsNoKernel() {
  if (AlphaPlaneKernel(oxelGetChannelTypeFromFormat(FormatOf(m_pInputImgA)), m_eMode)) return false;
  const oxelError error = GetLastError();
  const unsigned mode = std::exchange(m_nProcessingMode, m_nProcessingMode & ~koJXModeColor);
  const bool prepared = PrepareData() == oxelSuccess;
  const bool finds_none =
      prepared && !m_ProcessedRegion.IsEmpty() && !AlphaPlaneKernelOf(m_oHelperA, m_oHelperOutput, m_eMode);
  static_cast<void>(CleanData());
  m_nProcessingMode = mode;
  if (!prepared) SetLastError(error);
  return finds_none;
}

int koJXGenerateAlphaImg::ExecuteAlphaPart(IWGImage*, IWGImage*, IWGImage*) {
  AlphaPlaneStages stages{
      *this, [this] {
        // A kernel that is missing is found before the fills.
        if (!m_ProcessedRegion.IsEmpty() && !AlphaPlaneKernelOf(m_oHelperA, m_oHelperOutput, m_eMode)) {
          return Fail(oxelErrFormatNotSupported);
        }
        FillOutput(m_DominantRegion, m_OutputRegion, m_oDefaultColor);
        FillOutput(m_CommonRegion, m_CopyRegion, m_oHelperDominant);
        return m_ProcessedRegion.IsEmpty() ? oxelSuccess : ProcessAlphaOfYCCA();
      }};
  const unsigned mode = std::exchange(m_nProcessingMode, m_nProcessingMode & ~koJXModeColor);
  const int result = RunStages(stages);
  m_nProcessingMode = mode;
  return result;
}

int koJXGenerateAlphaImg::ProcessAlphaOfYCCA() {
  const _hmwUID format = m_oHelperA.GetFormat();
  AlphaKernel* const kernel = AlphaPlaneKernelOf(m_oHelperA, m_oHelperOutput, m_eMode);
  if (!kernel) return Fail(oxelErrFormatNotSupported);

  const GenerateAlphaClassAttributes attributes = {.mode = m_eMode,
                                                   .invert = m_bInvert != 0,
                                                   .use_sse2 = m_bUseSSE2 != 0,
                                                   .rec709 = oxelIsFormat709(format) != 0,
                                                   .layout = PairLayoutOf(m_oHelperB.GetFormat()),
                                                   .b_offset = m_oHelperB.m_OffsetX,
                                                   .b_width = m_oHelperB.m_Width};
  return ForEachRow({.parallel = true}, [&](const Row& row) { kernel(row, attributes); });
}

int koJXGenerateAlphaImg::DoEffect() {
  const FormatInfo& format = FindFormat(m_oHelperA.GetFormat());
  // An alpha that is not stored can come from any mode, and the host's has not been checked.
  const auto mode = HasAny(m_nProcessingMode, koJXModeAlpha) ? m_eMode : koJXGenerateAlphaModeAlpha;
  AlphaKernel* const kernel = RgbaKernel(oxelGetChannelTypeFromFormat(*format.uid), mode);
  if (!kernel || !format.IsRgb() || format.SamplesPerPixel() != 4) return oxelFailure;

  const GenerateAlphaClassAttributes attributes = {.mode = mode,
                                                   .invert = m_bInvert != 0,
                                                   .rec709 = m_eColorModel != oxelColorModelYCC,
                                                   .channels = m_nProcessingMode,
                                                   .a_is_dominant = IsADominant(),
                                                   .blue_first = oxelIsFormatBGR(m_oHelperB.GetFormat()) != 0};
  return ForEachRow({.parallel = true}, [&](const Row& row) { kernel(row, attributes); });
}
