#include "jx/processor/dyadic_transform.h"

#include "jx/format/format_uids.h"
#include "jx/image/image_tools.h"
#include "jx/pixel/level_maps.h"
#include "jx/pixel/sample_math.h"
#include "jx/processor/kernel_table.h"
#include "jx/processor/over_color.h"
#include "jx/processor/row_runner.h"
#include "processor/bases/transform_rules.h"
#include "processor/frame_copy.h"
#include "processor/frame_pieces.h"
#include "processor/held_fills.h"
#include "processor/refusal.h"

using namespace kojx::processor;

namespace {

// Premultiplies a box of four-sample pixels in place, about the format's black.
template <class Sample>
void Premultiply(const koJXImageHelper& image, const koJXBbox2l& box, unsigned mode) {
  using Math = kojx::MathOf<Sample>;
  const Sample black = kojx::RgbBlackOf<Sample>(image.m_Format);
  for (int y = box.offset.y; y < box.EndY(); ++y) {
    if (koJXImageHelper::SkipLine(y, mode)) continue;
    Sample* pixel = image.PixelAs<Sample>(box.offset.x, y);
    for (int x = 0; x < box.size.x; ++x, pixel += 4) {
      const auto alpha = static_cast<Sample>(Math::ClampUnit(pixel[3]));
      for (int channel = 0; channel < 3; ++channel) pixel[channel] = Math::NormMix(black, pixel[channel], alpha);
    }
  }
}

struct Premultiplier {
  const _hmwUID* format;
  void (*run)(const koJXImageHelper&, const koJXBbox2l&, unsigned);
};

// The formats of the transforms that the frame copy cannot premultiply.
constexpr Premultiplier kPremultipliers[] = {
    {&OXELUID_RGBA_RAW_32_VIDEO, Premultiply<uint8_t>}, {&OXELUID_BGRA_RAW_32, Premultiply<uint8_t>},
    {&OXELUID_BGRA_RAW_32_VIDEO, Premultiply<uint8_t>}, {&OXELUID_DIB_RAW_32, Premultiply<uint8_t>},
    {&OXELUID_BGRA_S2_14, Premultiply<int16_t>},
};

bool CanLayOverColor(IWGImage* image) {
  koJXImgOverColor effect;
  effect.SetInputImg(image);
  effect.SetOutputImg(image);
  return effect.Verify() == oxelSuccess;
}

}  // namespace

void koJXDyadicTransformProc::Init() {
  m_nProcessingMode = koJXModeAllChannels;
  m_pSourceA.Reset();
  m_OutputRegion = m_DominantRegion = m_TransformedRegion = m_CopyRegion = m_EffectRegion = m_SourceRegion = {};
}

int koJXDyadicTransformProc::Verify() {
  if (koJXDyadicImgProc::Verify() != oxelSuccess) return oxelFailure;
  const int result = CallHook(*this, [this](int* error) { return OnVerify(m_pInputImgB, m_pOutput, error); });
  if (result != oxelSuccess) return result;
  return FailIf(FirstError({.output_format = OutputFormat(),
                            .output_offset = m_oOutputOffset,
                            .formats_agree = InputsHaveOutputFormat(),
                            .mode = m_nProcessingMode,
                            .is_masked = m_pMask || !m_oMaskBox.Contains(kojx::BoundsOf(m_pInputImgA))}));
}

int koJXDyadicTransformProc::CheckImages() {
  if (koJXDyadicImgProc::CheckImages() != oxelSuccess) return oxelFailure;
  return CheckInputLayouts();
}

int koJXDyadicTransformProc::Execute() {
  // The run checks the images, its hooks and its region in an order of its own, before anything is written; a
  // refusal records the code of the first cause that Verify finds.
  return WithCodeOfVerify(
      *this, [this] { return koJXImgProc::Execute(); }, [] { return true; });
}

int koJXDyadicTransformProc::PrepareData() {
  const int result = CallHook(*this, [this](int* error) {
    return OnPrepareData(m_pInputImgB, m_InputOffset, m_oROI, m_oDefaultColor, /*is_dyadic=*/1, m_bDoFiltering,
                         m_bClampAlphaWhenUsedAsOpacity, m_pOutput, m_pfnInterrupt, m_pnInterrupt, m_SourceRegion,
                         error);
  });
  if (result != oxelSuccess) return result;

  const koJXBbox2l bounds_a = kojx::BoundsOf(m_pInputImgA);
  const koJXVector2l to_output = m_oOutputOffset - m_oROI.offset;
  if (IsADominant()) m_SourceRegion = m_SourceRegion & bounds_a;
  m_OutputRegion = OutputRegion();
  m_DominantRegion = ((IsADominant() ? bounds_a : m_SourceRegion) & m_oROI).MovedBy(to_output);
  m_TransformedRegion = m_SourceRegion.MovedBy(to_output);
  if (oxelIsFormatYCC(kojx::FormatOf(m_pInputImgA))) AlignToPairs();
  m_CopyRegion = m_DominantRegion;
  m_EffectRegion = m_TransformedRegion;
  return ChooseSourceA();
}

// The transformed region grows to whole pairs where it can, and takes the dominant region with it. Elsewhere the
// dominant region shrinks, since input A has no pixels to fill a pair with.
void koJXDyadicTransformProc::AlignToPairs() {
  koJXBbox2l& transformed = m_TransformedRegion;
  koJXBbox2l& dominant = m_DominantRegion;
  const int64_t output_end = m_OutputRegion.EndX();

  if (!transformed.IsEmpty() && StartsOnOddColumn(transformed)) {
    GrowLeft(transformed, 1);
    GrowLeft(m_SourceRegion, 1);
    if (!dominant.IsEmpty() && dominant.offset.x > transformed.offset.x) GrowLeft(dominant, 1);
  }
  if (HasOddWidth(transformed)) {
    const int columns = transformed.EndX() < output_end ? 1 : -1;
    GrowRight(transformed, columns);
    GrowRight(m_SourceRegion, columns);
    if (!dominant.IsEmpty() && transformed.EndX() > dominant.EndX()) GrowRight(dominant, 1);
  }
  if (!dominant.IsEmpty() && StartsOnOddColumn(dominant)) GrowLeft(dominant, -1);
  if (!dominant.IsEmpty() && HasOddWidth(dominant) && dominant.EndX() < output_end) GrowRight(dominant, -1);
}

int koJXDyadicTransformProc::ChooseSourceA() {
  // Another image over the output's memory is cloned too: its rows could be read after they are written.
  const bool same = m_pOutput == m_pInputImgA;
  const bool overwrites_a = same ? !(m_OutputRegion & m_oROI).IsEmpty()
                                 : m_pInputImgA && m_pOutput && kojx::SharesMemory(m_pInputImgA, m_pOutput);
  if (!overwrites_a || (same && IsInPlaceProcessingSupported() && m_OutputRegion == m_oROI)) {
    m_pSourceA = m_pInputImgA;
    return oxelSuccess;
  }
  const bool cloned = koJXCloneImage(m_pInputImgA, IID_IWGImage, m_pSourceA.Receive()) == oxelResultOk;
  return cloned ? oxelSuccess : Fail(oxelErrOutOfMemory);
}

int koJXDyadicTransformProc::ProcessData() {
  // Input A passes where B's transform does not reach; that copy, which may premultiply, reports a failure to lay A
  // over a colour, where the pixel bases' copies of their input report none. An A that the copy cannot lay over a
  // colour in the output's format is refused here, before the transform and the fills write, as Verify refuses it.
  if (RefusesInputA()) return Fail(InputsHaveOutputFormat() ? oxelErrFormatNotSupported : oxelErrFormatsDiffer);
  return FillAndRun(
      *this, {m_DominantRegion, m_OutputRegion, m_TransformedRegion, OutputFormat()}, [this] { return CopyInputA(); },
      [this] { return DoEffect(); });
}

// Laying A over a colour refuses the formats or layouts that it does not take before it writes; the copy then fails,
// and the run with it where the output's format is one that it takes.
bool koJXDyadicTransformProc::RefusesInputA() {
  const bool premultiply = !GetImgAPremultiplied() && oxelIsFormatWithAlpha(OutputFormat());
  if (!premultiply || kojx::FindKernel(kPremultipliers, OutputFormat())) return false;
  const koJXVector2l position_in_a = m_CopyRegion.offset + (m_oROI.offset - m_oOutputOffset);
  const koJXVector2l to_a = position_in_a - m_CopyRegion.offset;
  return !TakesOverBlack(m_pSourceA, m_pOutput, m_EffectRegion.MovedBy(to_a), m_CopyRegion.MovedTo(position_in_a),
                         &m_CopyRegion.offset, m_nProcessingMode) &&
         CanLayOverColor(m_pOutput);
}

int koJXDyadicTransformProc::CopyInputA() {
  const bool premultiply = !GetImgAPremultiplied() && oxelIsFormatWithAlpha(OutputFormat());
  const Premultiplier* afterwards = premultiply ? kojx::FindKernel(kPremultipliers, OutputFormat()) : nullptr;
  const koJXVector2l position_in_a = m_CopyRegion.offset + (m_oROI.offset - m_oOutputOffset);
  const bool over_color = premultiply && !afterwards;
  const int copied = FillOutput(m_EffectRegion, m_CopyRegion, m_pSourceA, over_color, position_in_a);
  // In a format that it takes, laying over a colour fails only for want of a scratch row.
  if (copied != oxelSuccess && over_color && CanLayOverColor(m_pOutput)) return Fail(oxelErrOutOfMemory);
  if (!afterwards) return oxelSuccess;

  const koJXImageHelper output(m_pOutput);
  for (const koJXBbox2l& piece : FramePieces(m_EffectRegion, m_CopyRegion)) {
    afterwards->run(output, piece & output.Bounds(), m_nProcessingMode);
  }
  return oxelSuccess;
}

int koJXDyadicTransformProc::DoEffect() {
  const int result = CallHook(*this, [this](int* error) {
    return DoDyadicTransformEffect(m_pSourceA, IsADominant(), m_InputOffset, m_oDefaultColor, m_pOutput,
                                   m_TransformedRegion, m_oROI.offset - m_oOutputOffset, m_nProcessingMode,
                                   m_nProcessingConcurrency, m_nProcessorGroup, error);
  });
  return WithReason(*this, result,
                    {.output_format = OutputFormat(),
                     .output_offset = m_oOutputOffset,
                     .formats_agree = InputsHaveOutputFormat(),
                     .mode = m_nProcessingMode,
                     .is_masked = m_pMask || !m_oMaskBox.Contains(kojx::BoundsOf(m_pInputImgA))});
}

int koJXDyadicTransformProc::CleanData() {
  m_pSourceA.Reset();
  return CallHook(*this, [this](int* error) { return OnCleanData(error); });
}
