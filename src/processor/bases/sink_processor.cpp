/*
 * Carries filters that read an image and yield no output image, in three layers: an optional mask,
 * then one input, then views for reading pixels by rows. Execute checks the images and hands the
 * object to RunStages; preparing must come before processing, since it sets the region and the
 * views that the effect reads. Verify is strict about the mask, while the checks of a run ask only
 * for what its rows need.
 */
#include "jx/processor/sink_processor.h"

#include <algorithm>

#include "jx/format/format.h"
#include "jx/image/roi_check.h"
#include "jx/processor/run_plan.h"
#include "processor/held_fills.h"
#include "processor/refusal.h"

namespace {

constexpr const _hmwUID* kMaskFormats[] = {
    &OXELUID_RGBA_RAW_32, &OXELUID_RGBA_RAW_64, &OXELUID_RGBA_S2_14, &OXELUID_RGBA_FLOAT,
    &OXELUID_MONO_RAW_8,  &OXELUID_MONO_RAW_16, &OXELUID_MONO_S2_14, &OXELUID_MONO_FLOAT,
};

}  // namespace

// ---- koJXSinkImgProc

void koJXSinkImgProc::SetMask(const koJXBbox2l& box, IHMWUnknown* mask, koJXImageChannel channel) {
  // The box counts even without a mask image: the pixel filter cuts its region to it.
  m_oMaskBox = box;
  m_pMask = kojx::Query<IWGImage>(mask);
  m_eMaskChannel = channel;
}

void koJXSinkImgProc::SetMask(int x, int y, unsigned width, unsigned height, IHMWUnknown* mask,
                              koJXImageChannel channel) {
  SetMask({x, y, kojx::Wrap<int>(width), kojx::Wrap<int>(height)}, mask, channel);
}

int koJXSinkImgProc::Verify() {
  if (koJXProcessor::Verify() != oxelSuccess) return oxelFailure;
  if (!m_pMask) return oxelSuccess;
  if (!koJXVerifyPixelArray(m_pMask)) return Fail(oxelErrMaskHasNoPixels);
  // Verify wants the mask exactly as large as its box, wherever the box lies; a run accepts any
  // mask that covers the processed part.
  if (kojx::BoundsOf(m_pMask).size != m_oMaskBox.size) return Fail(oxelErrMaskSizeMismatch);

  const _hmwUID format = kojx::FormatOf(m_pMask);
  if (std::ranges::none_of(kMaskFormats, [&](const _hmwUID* accepted) { return *accepted == format; })) {
    return Fail(oxelErrMaskFormatNotSupported);
  }
  const bool has_channel =
      oxelIsFormatMono(format) ? m_eMaskChannel == koJXImageChannelMono : kojx::IsOneOfFour(m_eMaskChannel);
  return has_channel ? oxelSuccess : Fail(oxelErrInvalidMaskChannel);
}

int koJXSinkImgProc::CheckImages() {
  return !m_pMask || koJXVerifyPixelArray(m_pMask) ? oxelSuccess : Fail(oxelErrMaskHasNoPixels);
}

int koJXSinkImgProc::Execute() {
  // This comes before the checks, so it happens even for a run that is then refused.
  kojx::processor::MakeEnclosingFills();
  return CheckImages() == oxelSuccess ? RunStages(*this) : oxelFailure;
}

// ---- koJXMonadicSinkImgProc

void koJXMonadicSinkImgProc::SetInputImg(IHMWUnknown* image) { m_pInput = kojx::Query<IWGImage>(image); }

int koJXMonadicSinkImgProc::Verify() { return koJXSinkImgProc::Verify() == oxelSuccess ? CheckInput() : oxelFailure; }

int koJXMonadicSinkImgProc::CheckImages() {
  if (koJXSinkImgProc::CheckImages() != oxelSuccess) return oxelFailure;
  // Verify checks the mask before the input: under a mask, the call gets the code that Verify gives it.
  if (CheckInput() == oxelSuccess) return oxelSuccess;
  return m_pMask ? kojx::processor::RefuseAsVerifyDoes(*this, oxelFailure) : oxelFailure;
}

int koJXMonadicSinkImgProc::CheckInput() {
  if (!m_pInput) return Fail(oxelErrNoInputImage);
  if (!koJXVerifyPixelArray(m_pInput)) return Fail(oxelErrInputHasNoPixels);
  return kojx::HasAddressablePixels(m_pInput) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

// ---- koJXMonadicSinkPixelProc

int koJXMonadicSinkPixelProc::CheckImages() {
  if (koJXMonadicSinkImgProc::CheckImages() != oxelSuccess) return oxelFailure;
  const koJXBbox2l processed = kojx::BoundsOf(m_pInput) & m_oMaskBox;
  if (!m_pMask || processed.IsEmpty()) return oxelSuccess;

  // Such a mask is one that Verify refuses too, and the call gets the code that Verify gives it, which may be that of
  // another check of the mask, or of a cause that it finds first.
  const koJXImageHelper mask(m_pMask);
  // The region is moved into the mask's own coordinates. An input of 60 x 40 under a box of 100 x
  // 50 at (10, 20) leaves 50 x 20 pixels at (10, 20), which the mask must hold from its (0, 0).
  if (!mask.Contains(processed.MovedBy(-m_oMaskBox.offset))) {
    return kojx::processor::RefuseAsVerifyDoes(*this, Fail(oxelErrMaskSizeMismatch));
  }
  // The chosen sample has to begin inside the pixel: with one-byte channels, sample 2 fits a
  // four-byte pixel but not a one-byte one.
  const bool has_channel = kojx::SampleIndex(m_eMaskChannel) * mask.m_HelperChannelSize < mask.m_PixelStep;
  return has_channel ? oxelSuccess : kojx::processor::RefuseAsVerifyDoes(*this, Fail(oxelErrInvalidMaskChannel));
}

int koJXMonadicSinkPixelProc::PrepareData() {
  m_oProcessedRegion = kojx::BoundsOf(m_pInput) & m_oMaskBox;
  if (m_oProcessedRegion.IsEmpty()) return oxelSuccess;

  m_oInputView.SetImage(m_pInput);
  if (!m_pMask) return oxelSuccess;
  m_oMaskView = koJXImageHelper(m_pMask, m_oProcessedRegion.offset - m_oMaskBox.offset);
  // The two mask views differ in origin: m_oMaskView starts at the region's first pixel, this one
  // takes input coordinates. With a box at x = -5 and a region from x = 0, both reach mask column
  // 5 there.
  mask_channel_view_ = koJXImageHelper(m_pMask, -m_oMaskBox.offset);
  mask_channel_view_.m_ChannelIndex = kojx::SampleIndex(m_eMaskChannel);
  return oxelSuccess;
}

int koJXMonadicSinkPixelProc::ProcessData() { return m_oProcessedRegion.IsEmpty() ? oxelSuccess : DoEffect(); }

int koJXMonadicSinkPixelProc::CleanData() {
  m_oInputView = m_oMaskView = mask_channel_view_ = {};
  return oxelSuccess;
}

// The region is in input coordinates, hence the channel view for the mask. The pointers lead to
// members that CleanData empties, so the result serves only during the run.
kojx::RowImages koJXMonadicSinkPixelProc::GetRowImages() const {
  return {.region = m_oProcessedRegion, .in = &m_oInputView, .mask = &mask_channel_view_};
}
