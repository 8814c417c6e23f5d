#include "jx/processor/multi_pixel.h"

#include <map>
#include <tuple>

#include "jx/format/format_predicates.h"
#include "jx/image/image_tools.h"
#include "jx/image/plane_layout.h"
#include "jx/image/roi_check.h"
#include "jx/processor/fill.h"
#include "processor/held_fills.h"

using kojx::processor::FillAndRun;

namespace {

/// Holds every rectangle that a run can meet.
constexpr koJXBbox2l kEverywhere(-(1 << 29), -(1 << 29), INT32_MAX, INT32_MAX);

/// The most slots of a run. Each holds its view, its copy's reference and its flag, 132 bytes, before the run reads a
/// pixel, and costs a few hundred nanoseconds where the run reads no pixel of it: 2^22 fill-in slots of an 8 x 8 frame
/// held 0.5 GB for 1.2 to 3.9 s, and 10^8 held 13.7 GB.
constexpr uint64_t kMostSlots = uint64_t{1} << 22;

/// The slots that one copy of an image serves: its slots at any place, each reading the copy's bytes under its own
/// pixels, which a copy of a larger region holds as well. Where a row reads past its region's columns, to the other
/// half of a pixel pair or the rest of a packed word, the columns stay those of each slot, and a packed copy, which
/// first takes the output's bytes under its region, serves only slots at one place.
using CopyKey = std::tuple<IWGImage*, int, int>;

CopyKey CopyKeyOf(const kojx::PlacedImage& slot) {
  const _hmwUID format = kojx::FormatOf(slot.image);
  const kojx::PixelPacking packing = kojx::PixelPacking::Of(format);
  const bool packed = packing.video.IsPacked() || packing.alpha.IsPacked();
  const bool columns_matter = packed || oxelIsFormatYCC422(format);
  return {slot.image, columns_matter ? slot.position.x : 0, packed ? slot.position.y : 0};
}

}  // namespace

void koJXMultiImgPixelProc::Init() {
  Trash();
  m_nSlots = 0;
  m_oDominantRegion = m_oOutputRegion = m_oCoveredRegion = m_oPassRegion = m_oEffectRegion = {};
}

void koJXMultiImgPixelProc::Trash() {
  m_oOutputView = m_oFillView = {};
  m_ppSlotViews.clear();
  m_ppBufferedImages.clear();
  m_pBufferedFlags.clear();
}

int koJXMultiImgPixelProc::Verify() {
  if (koJXMultiImgProc::Verify() != oxelSuccess) return oxelFailure;

  const koJXVector2l* input_offsets = m_bOffsetsGiven ? &m_pOffsets[m_nFillInBefore] : nullptr;
  const int placement_error = PlacementCode(koJXVerifyROIAndMask(
      /*partial_split_field=*/0, m_ppInputs.data(), input_offsets, m_nInputs, m_pOutput, m_pMask, m_oMaskBox, m_oROI,
      m_oOutputOffset, DominantInputIndex(), IsPixelMaskingSupportedForYCCFormats(), /*odd_roi_supported=*/0));
  if (placement_error != oxelErrNone) return Fail(placement_error);

  const _hmwUID format = kojx::FormatOf(m_ppInputs.front());
  for (IWGImage* input : m_ppInputs) {
    if (kojx::FormatOf(input) != format) return Fail(oxelErrInputFormatsDiffer);
  }
  if (OutputFormat() != format) return Fail(oxelErrFormatsDiffer);
  return SlotCount() > kMostSlots ? Fail(oxelErrOutOfMemory) : oxelSuccess;
}

int koJXMultiImgPixelProc::CheckImages() {
  if (koJXMultiImgProc::CheckImages() != oxelSuccess) return oxelFailure;
  // Verify checks the mask before the formats.
  for (IWGImage* input : m_ppInputs) {
    if (CheckSameLayout(input, m_ppInputs.front(), oxelErrInputFormatsDiffer) != oxelSuccess) {
      return RefuseAfterTheMask(oxelFailure);
    }
  }
  const int same = CheckSameLayout(m_ppInputs.front(), m_pOutput, oxelErrFormatsDiffer);
  return same == oxelSuccess ? same : RefuseAfterTheMask(same);
}

int koJXMultiImgPixelProc::PrepareData() {
  if (MakeSlots() != oxelSuccess) return oxelFailure;

  koJXBbox2l dominant;
  koJXBbox2l others;
  GetSourceBBoxes(dominant, others);
  const koJXVector2l shift = m_oOutputOffset - m_oROI.offset;
  m_oOutputRegion = OutputRegion();
  m_oDominantRegion = m_oPassRegion = (dominant & m_oROI).MovedBy(shift);
  m_oCoveredRegion = m_oEffectRegion = (dominant & m_oROI & others & m_oMaskBox).MovedBy(shift);
  m_bFirstLineEven = m_oEffectRegion.offset.y % 2 == 0;
  // The mask is checked only now, since the region that it must cover depends on the slots. Where Execute runs this,
  // a mask that Verify refuses gets the code that Verify gives the call, as in the other bases' checks; a host that
  // prepares the run itself gets the mask's.
  if (CheckMaskCovers(m_oEffectRegion) != oxelSuccess) {
    return ExecuteRunsStages() ? RefuseAfterTheMask(oxelFailure) : oxelFailure;
  }
  if (PrepareMask({DominantImage(), Slot(m_nFillInBefore + DominantInputIndex()).position}) != oxelSuccess) {
    return oxelFailure;
  }

  IdentifyBufferedInputs();
  if (SetFillPointer(shift.x, shift.y) != oxelSuccess) return oxelFailure;
  if (m_oEffectRegion.IsEmpty()) return oxelSuccess;
  m_oOutputView.SetImage(m_pOutput);
  return SetBasePointers();
}

int koJXMultiImgPixelProc::MakeSlots() {
  // Verify bounds the count of slots too, after its other checks: where Execute runs this, the call gets the code that
  // Verify gives it.
  if (SlotCount() > kMostSlots) {
    Fail(oxelErrOutOfMemory);
    return ExecuteRunsStages() ? RefuseWithCodeOfVerify(oxelFailure) : oxelFailure;
  }
  m_nSlots = unsigned(SlotCount());
  m_ppSlotViews.assign(m_nSlots, {});
  m_ppBufferedImages.assign(m_nSlots, {});
  m_pBufferedFlags.assign(m_nSlots, 0);
  if (m_eFillInMode != koJXFillModeColor || m_nSlots == m_nInputs) return oxelSuccess;

  if (koJXCloneImageNoData(m_ppInputs.front(), IID_IWGImage, m_pFillImage.Receive()) != oxelResultOk) {
    return Fail(oxelErrOutOfMemory);
  }
  const int filled = koJXFillImageWithColor(m_pFillImage, m_oDefaultColor, koJXModeAllChannels, nullptr, nullptr);
  return filled == oxelResultOk ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

void koJXMultiImgPixelProc::GetSourceBBoxes(koJXBbox2l& dominant, koJXBbox2l& others) {
  m_pDominantInput = DominantImage();
  for (unsigned slot = 0; slot < m_nSlots; ++slot) {
    if (Slot(slot).image == m_pDominantInput) m_nDominantSlot = slot;
  }
  m_oDominantOffset = Slot(m_nDominantSlot).position;
  dominant = Slot(m_nDominantSlot).Bounds();

  others = kEverywhere;
  for (unsigned slot = 0; slot < m_nSlots; ++slot) {
    if (slot != m_nDominantSlot) others = others & Slot(slot).Bounds();
  }
}

void koJXMultiImgPixelProc::IdentifyBufferedInputs() {
  for (unsigned slot = 0; slot < m_nSlots; ++slot) m_pBufferedFlags[slot] = NeedsBuffer(Slot(slot));
}

int koJXMultiImgPixelProc::ViewSlot(unsigned slot, const koJXBbox2l& needed) {
  const bool already_copied = m_pBufferedFlags[slot] && m_ppBufferedImages[slot];
  return already_copied ? oxelSuccess : ViewInput(Slot(slot), needed, m_ppSlotViews[slot], m_ppBufferedImages[slot]);
}

int koJXMultiImgPixelProc::SetFillPointer(int /*shift_x*/, int /*shift_y*/) {
  if (m_oCoveredRegion == m_oDominantRegion) return oxelSuccess;
  if (ViewSlot(m_nDominantSlot, m_oDominantRegion) != oxelSuccess) return oxelFailure;
  m_oFillView = m_ppSlotViews[m_nDominantSlot];
  return oxelSuccess;
}

int koJXMultiImgPixelProc::SetBasePointers() {
  // A slot that no row reads (ReadsSlot) is viewed where it lies, and copied only if it is the dominant one: the
  // pass-through and the rows' own checks see only the dominant one, and a copy of its image at each of a host's
  // columns would hold the region that many times.
  const auto read = [this](unsigned slot) { return slot == m_nDominantSlot || ReadsSlot(slot); };
  for (unsigned slot = 0; slot < m_nSlots; ++slot) m_pBufferedFlags[slot] = m_pBufferedFlags[slot] && read(slot);

  // A host can list one image in any number of slots: a copy for each would hold the region that many times.
  struct SharedCopy {
    unsigned slot;      ///< The first slot that reads it.
    koJXBbox2l needed;  ///< What its slots read, where that slot lies.
  };
  std::map<CopyKey, SharedCopy> copies;
  for (unsigned slot = 0; slot < m_nSlots; ++slot) {
    if (!m_pBufferedFlags[slot] || m_ppBufferedImages[slot]) continue;
    SharedCopy& copy = copies.try_emplace(CopyKeyOf(Slot(slot)), SharedCopy{slot, {}}).first->second;
    copy.needed = copy.needed | m_oEffectRegion.MovedBy(Slot(copy.slot).position - Slot(slot).position);
  }
  for (const auto& [key, copy] : copies) {
    if (ViewSlot(copy.slot, copy.needed) != oxelSuccess) return oxelFailure;
  }

  for (unsigned slot = 0; slot < m_nSlots; ++slot) {
    if (!m_pBufferedFlags[slot] || m_ppBufferedImages[slot]) {
      if (ViewSlot(slot, read(slot) ? m_oEffectRegion : koJXBbox2l()) != oxelSuccess) return oxelFailure;
      continue;
    }
    const unsigned first = copies.find(CopyKeyOf(Slot(slot)))->second.slot;
    const koJXVector2l shift = Slot(first).position - Slot(slot).position;
    m_ppSlotViews[slot] = m_ppSlotViews[first];
    m_ppSlotViews[slot].m_OffsetX += shift.x;
    m_ppSlotViews[slot].m_OffsetY += shift.y;
    m_ppBufferedImages[slot] = m_ppBufferedImages[first];
  }
  return oxelSuccess;
}

int koJXMultiImgPixelProc::ProcessData() {
  return FillAndRun(
      *this, {m_oDominantRegion, m_oOutputRegion, m_oEffectRegion, OutputFormat()},
      kojx::processor::PassCopy{*this, m_oCoveredRegion, m_oPassRegion, m_oFillView},
      [this] { return PassRefusedWithCodeOfVerify(DoEffect()); },
      [this](int refused) { return PassRefusedWithCodeOfVerify(refused); });
}

int koJXMultiImgPixelProc::DoEffect() { return ProcessAnyFormat(CDefaultChannelOfPixel()); }

bool koJXMultiImgPixelProc::IsExactly(const std::type_info& effect) const { return typeid(*this) == effect; }

int koJXMultiImgPixelProc::CleanData() {
  Trash();
  m_pFillImage.Reset();
  if (!m_bDominantGiven) m_pDominantInput = nullptr;
  return koJXImgProc::CleanData();
}

kojx::RowImages koJXMultiImgPixelProc::GetRowImages() const {
  const koJXImageHelper* dominant = m_ppSlotViews.empty() ? nullptr : &m_ppSlotViews[m_nDominantSlot];
  return {.region = m_oEffectRegion, .out = &m_oOutputView, .in = dominant, .mask = &m_oMaskView};
}
