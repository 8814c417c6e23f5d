/*
 * Holds the ordered list of images that a multi-input filter reads, and lays it out as slots:
 * leading fill-ins, the inputs, trailing fill-ins. The setters store without comparing, so the
 * offsets, the dominant image and the fill-in mode are held against the list when Verify or
 * CheckImages runs. Slot then turns a slot number into an image and its offset, and relies on
 * those checks for its indexing.
 */
#include "jx/processor/multi_processor.h"

#include <algorithm>

#include "jx/processor/edge_mode.h"

namespace {

/// A list of images is continued as a row of pixels is.
koJXEdgeMode AsEdgeMode(koJXFillMode mode) {
  switch (mode) {
    case koJXFillModeRepeat:
      return koJXEdgeModeRepeat;
    case koJXFillModeWrap:
      return koJXEdgeModeWrap;
    case koJXFillModeMirror:
      return koJXEdgeModeMirror;
    default:
      return koJXEdgeModeColor;
  }
}

}  // namespace

void koJXMultiImgProc::Init() {
  Trash();
  m_nFillInBefore = m_nFillInAfter = 0;
  m_eFillInMode = koJXFillModeRepeat;
  m_bDominantGiven = 0;
  m_nDominantSlot = 0;
  m_oDominantOffset = {};
  m_pDominantInput = nullptr;
}

void koJXMultiImgProc::Trash() {
  m_ppInputs.clear();
  m_nInputs = 0;
  SetInputImageOffsets(nullptr, 0);
  m_pFillImage.Reset();
}

// The new list is built aside and moved in last, so that running out of memory leaves the old list
// and its count in place. A null array gives `count` null entries. The vector holds plain pointers
// and takes no reference of its own.
template <class Interface>
int koJXMultiImgProc::StoreInputs(Interface* const* images, unsigned count) {
  try {
    std::vector<IWGImage*> inputs(count);
    if (images) std::transform(images, images + count, inputs.begin(), BorrowImage);
    m_ppInputs = std::move(inputs);
  } catch (const std::bad_alloc&) {
    return Fail(oxelErrOutOfMemory);
  }
  m_nInputs = count;
  return oxelSuccess;
}

int koJXMultiImgProc::SetInputImages(IHMWUnknown* const* images, unsigned count) { return StoreInputs(images, count); }
int koJXMultiImgProc::SetInputImages(IWGImage* const* images, unsigned count) { return StoreInputs(images, count); }
int koJXMultiImgProc::SetInputImages(IWGImage2* const* images, unsigned count) { return StoreInputs(images, count); }

void koJXMultiImgProc::GetInputImages(const _hmwUID& iid, void** images, unsigned* count) const {
  for (unsigned i = 0; images && i < m_nInputs; ++i) {
    images[i] = nullptr;
    GetImg(m_ppInputs[i], iid, &images[i]);
  }
  if (count) *count = m_nInputs;
}

void koJXMultiImgProc::SetNbFillInImages(unsigned before, unsigned after) {
  m_nFillInBefore = before;
  m_nFillInAfter = after;
}

void koJXMultiImgProc::GetNbFillInImages(unsigned* before, unsigned* after) const {
  if (before) *before = m_nFillInBefore;
  if (after) *after = m_nFillInAfter;
}

// A null array with a count gives that many default offsets, and a count of 0 withdraws them. If
// memory runs out, the old offsets go too, and Slot falls back to the default offset.
int koJXMultiImgProc::SetInputImageOffsets(const koJXVector2l* offsets, unsigned count) {
  int result = oxelSuccess;
  try {
    m_pOffsets = offsets ? std::vector(offsets, offsets + count) : std::vector<koJXVector2l>(count);
  } catch (const std::bad_alloc&) {
    m_pOffsets.clear();
    result = Fail(oxelErrOutOfMemory);
  }
  m_nOffsets = unsigned(m_pOffsets.size());
  m_bOffsetsGiven = m_nOffsets > 0;
  return result;
}

const koJXVector2l* koJXMultiImgProc::GetInputImageOffsets(unsigned* count) const {
  if (!count) return nullptr;
  *count = m_nOffsets;
  return m_bOffsetsGiven ? m_pOffsets.data() : nullptr;
}

void koJXMultiImgProc::SetDominantInput(IHMWUnknown* image) {
  m_pDominantInput = BorrowImage(image);
  m_bDominantGiven = 1;
}

kojx::PlacedImage koJXMultiImgProc::Slot(unsigned slot) const {
  // Inputs are numbered from the first image, slots from the first fill-in. With 3 inputs and 2
  // fill-ins before, slot 2 is input 0, while slot 0 is position -2, which repeats input 0 or
  // wraps to input 1. The subtraction is in 64 bits because unsigned arithmetic would lose the
  // sign.
  const int input = kojx::FoldIndex(AsEdgeMode(m_eFillInMode), int64_t{slot} - m_nFillInBefore, int(m_nInputs));
  return {input == kojx::kBeyondEdge ? m_pFillImage.Get() : m_ppInputs[input],
          m_bOffsetsGiven ? m_pOffsets[slot] : koJXVector2l()};
}

unsigned koJXMultiImgProc::DominantInputIndex() const {
  const auto found = std::ranges::find(m_ppInputs, DominantImage());
  return found == m_ppInputs.end() ? 0 : unsigned(found - m_ppInputs.begin());
}

int koJXMultiImgProc::Verify() {
  if (koJXImgProc::Verify() != oxelSuccess || CheckInputs() != oxelSuccess || CheckFillInMode() != oxelSuccess) {
    return oxelFailure;
  }
  // Offsets go by slot, so the input's index is moved past the leading fill-ins: with 2 of them,
  // input 1 lies in slot 3.
  return VerifyOutputAsMask({DominantImage(), Slot(m_nFillInBefore + DominantInputIndex()).position});
}

int koJXMultiImgProc::CheckImages() {
  // Verify checks the output, then the mask, and then where the region lies, the inputs and the fill-in mode.
  if (CheckImage(m_pOutput, oxelErrNoOutputImage, oxelErrOutputHasNoPixels) != oxelSuccess) return oxelFailure;
  // A run asks for a known mode only where there are more slots than inputs; Verify asks
  // regardless.
  if (CheckOutputRegion() == oxelSuccess && CheckInputs() == oxelSuccess &&
      (SlotCount() <= m_nInputs || CheckFillInMode() == oxelSuccess)) {
    return oxelSuccess;
  }
  return RefuseAfterTheMask(oxelFailure);
}

int koJXMultiImgProc::CheckInputs() {
  if (m_ppInputs.empty()) return Fail(oxelErrNoInputImage);
  for (IWGImage* input : m_ppInputs) {
    if (CheckImage(input, oxelErrNoInputImage, oxelErrInputHasNoPixels) != oxelSuccess) return oxelFailure;
  }
  // The offsets must cover the fill-ins too, since Slot indexes them by slot.
  if (m_bOffsetsGiven && m_nOffsets != SlotCount()) return Fail(oxelErrInvalidOffsetCount);
  if (m_bDominantGiven && std::ranges::count(m_ppInputs, m_pDominantInput) == 0) {
    return Fail(oxelErrInvalidDominantInput);
  }
  return oxelSuccess;
}

int koJXMultiImgProc::CheckFillInMode() {
  const bool known = m_eFillInMode >= koJXFillModeColor && m_eFillInMode <= koJXFillModeMirror;
  return known ? oxelSuccess : Fail(oxelErrInvalidFillMode);
}
