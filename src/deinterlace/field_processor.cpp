/*
 * Checks and runs an effect that reads one image and writes another, with a region of interest
 * (ROI) placed at an offset in the output. Execute first runs CheckImages, then either hands the
 * members to RunStages or, for a YCCA input, has RunColorThenAlpha swap them for their colour and
 * alpha parts and call Execute again on each. PrepareRegions derives the shift and regions that
 * BindRowsAround, FillOutput and ProcessData read, so it has to run before them. Verify makes
 * similar checks without running anything, but is stricter in places and accepts a missing output.
 */
#include "jx/deinterlace/field_processor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>

#include "deinterlace/field_rows.h"
#include "jx/base/interface_ptr.h"
#include "jx/base/rounding.h"
#include "jx/base/uid_list.h"
#include "jx/format/format.h"
#include "jx/format/format_info.h"
#include "jx/image/image_tools.h"
#include "jx/image/roi_check.h"
#include "jx/processor/fill.h"
#include "jx/processor/run_plan.h"
#include "processor/held_fills.h"
#include "processor/refusal.h"

using namespace kojx;
using namespace kojx::deinterlace;

namespace {

constexpr const _hmwUID* kAcceptedFormats[] = {
    &OXELUID_RGBA_RAW_32,          &OXELUID_RGBA_FLOAT,
    &OXELUID_RGBA_S2_14,           &OXELUID_RGBA_RAW_32_VIDEO,
    &OXELUID_BGRA_RAW_32_VIDEO,    &OXELUID_YCC_422_16_SF_NTSC,
    &OXELUID_YCC_422_16_SF_PAL,    &OXELUID_YCC709_422_16_SF_EVEN,
    &OXELUID_YCC709_422_16_SF_ODD, &OXELUID_YCC_422_16,
    &OXELUID_YCC709_422_16,        &OXELUID_RGBA_RAW_64,
    &OXELUID_MONO_RAW_8,           &OXELUID_MONO_RAW_8_TD,
    &OXELUID_MONO_RAW_16,          &OXELUID_MONO_FLOAT,
    &OXELUID_MONO_S2_14,           &OXELUID_CbYCrY_16,
    &OXELUID_CbYCrY709_16,         &OXELUID_CbYCrY_16_SF_TFL,
    &OXELUID_CbYCrY_16_SF_TFF,     &OXELUID_CbYCrY709_16_SF_TFL,
    &OXELUID_CbYCrY709_16_SF_TFF,  &OXELUID_CbYCrYA_24,
    &OXELUID_CbYCrY709A_24,        &OXELUID_YCCA_24,
    &OXELUID_YCC709A_24,           &OXELUID_CbYCrY_FLOAT,
    &OXELUID_CbYCrYA_FLOAT,        &OXELUID_CbYCrY709_FLOAT,
    &OXELUID_CbYCrY709A_FLOAT,     &OXELUID_CbYCrY_S2_14,
    &OXELUID_CbYCrYA_S2_14,        &OXELUID_CbYCrY709_S2_14,
    &OXELUID_CbYCrY709A_S2_14,
};

}  // namespace

bool kojx::deinterlace::IsFieldFormat(const _hmwUID& format) { return Lists(kAcceptedFormats, format); }

koJXFieldBasedImgProc::koJXFieldBasedImgProc() { Init(); }

void koJXFieldBasedImgProc::Init() {
  m_nProcessingMode = koJXModeAllChannels;
  m_bFirstLineEven = 1;
  m_nLineByteCount = 0;
  m_oProcessedRegion = m_oOutputRegion = m_oEffectRegion = {};
  m_nShiftX = m_nShiftY = 0;
  m_oDefaultColor = koJXColor(0, 0, 0, 0);
  m_pInputImg = m_pOutputImg = nullptr;
  // A width of -1 marks an ROI that nobody has set; SetOutputImg looks for it.
  m_oROI = {0, 0, -1, -1};
  m_oOutputOffset = {};
}

void koJXFieldBasedImgProc::SetInputImg(IHMWUnknown* image) { m_pInputImg = Borrow(image); }

void koJXFieldBasedImgProc::SetOutputImg(IHMWUnknown* image) {
  m_pOutputImg = Borrow(image);
  // The ROI takes the output's size just while its width is still -1. After a first output of
  // 640x480, a second of 320x240 leaves the ROI at 640x480, which the bounds checks then refuse.
  if (m_pOutputImg && m_oROI.size.x == -1) m_oROI.size = BoundsOf(m_pOutputImg).size;
}

bool koJXFieldBasedImgProc::IsAcceptedFormat(const _hmwUID& format) { return IsFieldFormat(format); }

int koJXFieldBasedImgProc::Verify() {
  if (const int root = koJXProcessor::Verify(); root != oxelSuccess) return root;
  if (!m_pInputImg) return Fail(oxelErrNoInputImage);
  if (!koJXVerifyPixelArray(m_pInputImg)) return Fail(oxelErrInputHasNoPixels);
  if (!HasAddressablePixels(m_pInputImg)) return Fail(oxelErrFormatNotSupported);
  const _hmwUID format = FormatOf(m_pInputImg);
  if (!IsAcceptedFormat(format)) return Fail(oxelErrFormatRefused);
  if (m_pOutputImg) {
    if (!koJXVerifyPixelArray(m_pOutputImg)) return Fail(oxelErrOutputHasNoPixels);
    if (!HasAddressablePixels(m_pOutputImg)) return Fail(oxelErrFormatNotSupported);
    if (FormatOf(m_pOutputImg) != format) return Fail(oxelErrFormatsDiffer);
    const koJXBbox2l placed = m_oROI.MovedTo(m_oOutputOffset);
    // An empty region gets no exemption here, whereas the bounds test in CheckImages lets it pass
    // wherever it lies.
    if ((placed & BoundsOf(m_pOutputImg)) != placed) return Fail(oxelErrRegionOutsideOutput);
    IWGImage* const inputs[] = {m_pInputImg};
    const koJXVector2l offsets[] = {{0, 0}};
    if (const int code = koJXVerifyROIAndMask(0, inputs, offsets, 1, m_pOutputImg, nullptr, BoundsOf(m_pInputImg),
                                              m_oROI, m_oOutputOffset, 0, 0, 0)) {
      return Fail(code);
    }
  }
  // Comes last, so this code is returned only when every other check has passed. Bits outside
  // koJXModeAllChannels make no difference.
  if ((m_nProcessingMode & koJXModeAllChannels) != koJXModeAllChannels) return Fail(oxelWarnPartialChannelMask);
  return oxelSuccess;
}

// For effects that cannot do without an output. The qualified call runs this class's checks even
// where a derived class has its own Verify, so that Verify can call this without recursing.
int koJXFieldBasedImgProc::VerifyWithOutput() {
  if (const int base = koJXFieldBasedImgProc::Verify(); base != oxelSuccess) return base;
  return m_pOutputImg ? oxelSuccess : Fail(oxelErrNoOutputImage);
}

// Both views take output coordinates, hence the negated shift: with the ROI at x = 10 and the
// output offset at x = 4, m_nShiftX is -6, and output column 4 reads input column 10. Where the
// images share memory, the input is read from a working copy, since written rows would otherwise
// be read back as input. The caller's `copy` must outlive the view.
int koJXFieldBasedImgProc::BindRowsAround(koJXImageHelper& input, koJXImageHelper& output, iptr<IWGImage>& copy) {
  const koJXVector2l shift = {-m_nShiftX, -m_nShiftY};
  output = koJXImageHelper(m_pOutputImg);
  if (!SharesMemory(m_pInputImg, m_pOutputImg)) {
    input = koJXImageHelper(m_pInputImg, shift);
    return oxelSuccess;
  }
  if (!CopyRowsAround(m_pInputImg, ClipInInput(), copy)) return Fail(oxelErrOutOfMemory);
  input = koJXImageHelper(copy, shift);
  return oxelSuccess;
}

int koJXFieldBasedImgProc::CheckImages() {
  if (!m_pInputImg) return Fail(oxelErrNoInputImage);
  if (!koJXVerifyPixelArray(m_pInputImg)) return Fail(oxelErrInputHasNoPixels);
  if (!HasAddressablePixels(m_pInputImg)) return Fail(oxelErrFormatNotSupported);
  const _hmwUID format = FormatOf(m_pInputImg);
  if (!IsAcceptedFormat(format)) return Fail(oxelErrFormatRefused);
  if (!m_pOutputImg) return Fail(oxelErrNoOutputImage);
  if (!koJXVerifyPixelArray(m_pOutputImg)) return Fail(oxelErrOutputHasNoPixels);
  if (!HasAddressablePixels(m_pOutputImg)) return Fail(oxelErrFormatNotSupported);
  if (FormatOf(m_pOutputImg) != format) return Fail(oxelErrFormatsDiffer);
  const koJXBbox2l placed = m_oROI.MovedTo(m_oOutputOffset);
  if (!placed.IsEmpty() && !BoundsOf(m_pOutputImg).Contains(placed)) return Fail(oxelErrRegionOutsideOutput);
  return CheckPairsKeptTogether();
}

// Asks the same question as Verify, then again with split fields allowed to be partial. The call
// fails only if both answers are refusals, and reports the code of the first, stricter one. Both
// images must already have been checked.
int koJXFieldBasedImgProc::CheckPairsKeptTogether() {
  if (!kojx::FindFormat(FormatOf(m_pOutputImg)).HasPixelPairs()) return oxelSuccess;
  IWGImage* const inputs[] = {m_pInputImg};
  const koJXVector2l offsets[] = {{0, 0}};
  const auto placement_code = [&](int partial_split_field) {
    return koJXVerifyROIAndMask(partial_split_field, inputs, offsets, 1, m_pOutputImg, nullptr, BoundsOf(m_pInputImg),
                                m_oROI, m_oOutputOffset, 0, 0, 0);
  };
  // Of what Verify refuses, what cuts pairs: a split field that is not processed whole but keeps its pairs runs.
  const int verified = placement_code(/*partial_split_field=*/0);
  if (verified == oxelErrNone || placement_code(/*partial_split_field=*/1) == oxelErrNone) return oxelSuccess;
  return Fail(verified);
}

int koJXFieldBasedImgProc::Execute() {
  kojx::processor::MakeEnclosingFills();
  if (CheckImages() != oxelSuccess) return kojx::processor::RefuseAsVerifyDoes(*this, oxelFailure);
  // The nested Execute repeats the checks on the parts, so their formats must be accepted ones
  // too, and must not be YCCA or the recursion would not end.
  if (oxelIsFormatYCCA(FormatOf(m_pInputImg))) return RunColorThenAlpha({&m_pInputImg, &m_pOutputImg});
  return RunStages(*this);
}

// `slots` holds the addresses of image members, which are rebound for each pass. Nothing is copied
// back afterwards, so the parts must refer to the caller's own pixels for the result to arrive
// there.
int koJXFieldBasedImgProc::RunColorThenAlpha(std::initializer_list<IWGImage**> slots) {
  struct Split {
    IWGImage* image = nullptr;
    iptr<IWGImage> color, alpha;
  };
  constexpr size_t kMostSlots = 3;
  std::array<IWGImage*, kMostSlots> callers{};
  std::array<Split, kMostSlots> splits;
  size_t split_count = 0;
  // Has to precede the loop, which writes `callers` and `splits` without further bounds checks.
  if (slots.size() > kMostSlots) return Fail(oxelErrInvalidParameter);
  for (size_t index = 0; IWGImage * *slot : slots) {
    callers[index++] = *slot;
    const auto split_so_far = std::span(splits).first(split_count);
    // An image set in two slots is split once, and both slots then get the same part, so an
    // in-place run stays in place. Null slots stay null.
    if (!*slot || std::ranges::any_of(split_so_far, [&](const Split& split) { return split.image == *slot; })) continue;
    Split& split = splits[split_count++];
    split.image = *slot;
    if (koJXSplitYCCAImage(split.image, IID_IWGImage, split.color.Receive(), IID_IWGImage, split.alpha.Receive()) < 0) {
      // The members still hold the caller's images here, so there is nothing to restore.
      return Fail(oxelErrOutOfMemory);
    }
  }
  // Each slot gets that part of what the caller had set there; null gives the caller's image back.
  const auto bind = [&](iptr<IWGImage> Split::*part) {
    for (size_t index = 0; IWGImage * *slot : slots) {
      // Starts from the saved pointer, because on the second binding the slot already holds a
      // colour part.
      IWGImage* const caller = callers[index++];
      *slot = caller;
      for (const Split& split : std::span(splits).first(split_count)) {
        if (part && caller == split.image) *slot = split.*part;
      }
    }
  };

  bind(&Split::color);
  int result = Execute();
  if (result == oxelSuccess && !IsInterrupted()) {
    bind(&Split::alpha);
    const koJXColor color = m_oDefaultColor;
    // The alpha pass takes its fill value from red: a default colour of (0.2, 0.4, 0.6, 1.0) gives
    // it a red of 1.0. The full colour is put back after the pass, whatever its result.
    m_oDefaultColor.m_dfRed = color.m_dfAlpha;
    result = Execute();
    m_oDefaultColor = color;
  }
  // Reached after a failed or interrupted pass as well, so the members never keep pointing at
  // parts that are released on return.
  bind(nullptr);
  return result;
}

// Fills the output region around the processed region, then lets the effect write inside it.
int koJXFieldBasedImgProc::ProcessData() {
  FillOutput(m_oProcessedRegion, m_oOutputRegion, m_oDefaultColor);
  return m_oEffectRegion.IsEmpty() ? oxelSuccess : DoEffect();
}

void koJXFieldBasedImgProc::FillOutput(const koJXBbox2l& hole, const koJXBbox2l& region, const koJXColor& color) {
  koJXFillImageWithColor(m_pOutputImg, color, m_nProcessingMode, &region, &hole, FillConcurrency());
}

// Returns true when the ROI misses the input. For a 100x80 input, a 20x10 ROI at (90, 0) and an
// output offset of (5, 0), the shift is -85, the output region spans columns 5 to 24 and the
// processed region columns 5 to 14; columns 15 to 24 are left to the fill.
bool koJXFieldBasedImgProc::PrepareRegions() {
  // Beyond an int only when nothing of the ROI lies in the input, where the shift is not used.
  const auto shift = [](int to, int from) {
    constexpr int64_t kMost = std::numeric_limits<int>::max();
    // Subtracts in 64 bits, as 2000000000 minus -2000000000 overflows an int; that result is
    // clamped to 2147483647. The lower limit is -kMost, not the smallest int, so that
    // BindRowsAround can negate the shift.
    return int(Clamp(int64_t{to} - from, -kMost, kMost));
  };
  m_nShiftX = shift(m_oOutputOffset.x, m_oROI.offset.x);
  m_nShiftY = shift(m_oOutputOffset.y, m_oROI.offset.y);
  m_oOutputRegion = m_oROI.MovedTo(m_oOutputOffset);
  const koJXBbox2l clip = BoundsOf(m_pInputImg) & m_oROI;
  m_oProcessedRegion = m_oEffectRegion = clip.MovedBy({m_nShiftX, m_nShiftY});
  return clip.IsEmpty();
}
