/*
 * Fits the chroma, luma and spectra keyers to processors of two and three inputs. CheckImages runs
 * first: it tests the images, then the keyer's own format and table rules, then the paired
 * formats. DoEffect then picks the input views out of the slot vector, settles which one is
 * dominant, and passes them with the region, mode and clamp setting to the keyer that does the
 * work.
 */
#include "jx/key/chroma_keyer_adapters.h"

#include <typeinfo>

#include "key/luma/luma_pairs.h"
#include "processor/refusal.h"

namespace {

/// The views of the three inputs and of the dominant one: input 0 or 1 when the host made it dominant, else input 2,
/// or `unset` when the host named none.
struct ThreeViews {
  // These point into the slot vector and own nothing, so they hold only while that vector is
  // neither resized nor destroyed.
  const koJXImageHelper* input[3];
  const koJXImageHelper* dominant;
};

// `slots` is indexed from `first` but `inputs` from 0: with `first` 1, input 0 has its view in
// slots[1] and its image in inputs[0]. The vector must reach at least to first + 2.
ThreeViews ViewsOf(const std::vector<koJXImageHelper>& slots, unsigned first, const std::vector<IWGImage*>& inputs,
                   bool given, IWGImage* dominant, const koJXImageHelper* unset = nullptr) {
  ThreeViews views{{&slots[first], &slots[first + 1], &slots[first + 2]}, nullptr};
  if (!given && unset) {
    views.dominant = unset;
  } else {
    // The order matters when one image serves twice: if inputs 0 and 1 are the same dominant
    // image, input 0's view is taken. An image that matches neither gives input 2 without a
    // comparison.
    views.dominant = !given                  ? views.input[2]
                     : dominant == inputs[0] ? views.input[0]
                     : dominant == inputs[1] ? views.input[1]
                                             : views.input[2];
  }
  return views;
}

// Stands for "no dominant input" in the luma and spectra keyers. It has static lifetime because
// ThreeViews keeps its address.
const koJXImageHelper kNoImage;

/// With filtering on, Verify refuses a keyer of three inputs with oxelErrFormatNotSupported whatever it finds first,
/// and so a refusal of Execute's checks, but for a want of memory, records that code.
int CheckedAsVerifyDoes(koJXProcessor& keyer, int filtering, int result) {
  if (result == oxelSuccess || !filtering || keyer.GetLastError().GetErrorCode() == oxelErrOutOfMemory) return result;
  return kojx::processor::RefuseAsVerifyDoes(keyer, result);
}

}  // namespace

int koJXDyadicChromaKeyer::DoEffect() {
  // Two inputs have no background, hence the null, and the key clamp is fixed at 0.
  return koJXChromaKeyerBase::DoEffect(this, m_oHelperA, m_oHelperB, nullptr, m_oHelperDominant, m_oHelperOutput,
                                       m_oMaskView, m_ProcessedRegion, m_nProcessingMode, 0);
}

int koJXDyadicChromaKeyer::CheckImages() {
  if (KeyerEffect::CheckImages() != oxelSuccess || FailIf(CheckRun(OutputFormat())) != oxelSuccess) return oxelFailure;
  return CheckPairsKeptTogether();
}

// ---- Three inputs

int koJX3InputsChromaKeyer::CheckImages() {
  // Both ways to fail pass through the same wrapper, so the code recorded with filtering on does
  // not depend on which test failed.
  if (CheckThreeInputs() != oxelSuccess || FailIf(CheckRun(OutputFormat())) != oxelSuccess) {
    return CheckedAsVerifyDoes(*this, m_bDoFiltering, oxelFailure);
  }
  return CheckedAsVerifyDoes(*this, m_bDoFiltering, CheckPairsKeptTogether());
}

bool koJX3InputsChromaKeyer::ReadsSlot(unsigned slot) const {
  return ReadsSlotAs(slot, typeid(koJX3InputsChromaKeyer));
}

int koJX3InputsChromaKeyer::DoEffect() {
  // No `unset` view is given, so with no dominant image named this keyer takes input 2, where the
  // luma and spectra keyers take kNoImage.
  const ThreeViews v = ViewsOf(m_ppSlotViews, m_nFillInBefore, m_ppInputs, m_bDominantGiven, DominantImage());
  return koJXChromaKeyerBase::DoEffect(this, *v.input[0], *v.input[1], v.input[2], *v.dominant, m_oOutputView,
                                       m_oMaskView, m_oEffectRegion, m_nProcessingMode, m_bClampAlphaWhenUsedAsOpacity);
}

int koJX3InputsLumaKeyer::CheckImages() {
  if (CheckThreeInputs() != oxelSuccess) return CheckedAsVerifyDoes(*this, m_bDoFiltering, oxelFailure);
  // This needs no wrapper: it already records the code that filtering would put in its place.
  if (!IsKeyFormat(OutputFormat())) return Fail(oxelErrFormatNotSupported);
  return CheckedAsVerifyDoes(*this, m_bDoFiltering, CheckPairsKeptTogether());
}

bool koJX3InputsLumaKeyer::ReadsSlot(unsigned slot) const { return ReadsSlotAs(slot, typeid(koJX3InputsLumaKeyer)); }

int koJX3InputsLumaKeyer::PlacementCode(int code) {
  // Only this one code, and only with exactly three inputs, is worked out again from the boxes;
  // other codes go back unchanged.
  if (code != oxelErrInvalidYCCRegion || m_nInputs != 3) return code;
  koJXBbox2l inputs[3];
  for (unsigned i = 0; i < 3; ++i) {
    // Offsets, like slots, are indexed from m_nFillInBefore, while m_ppInputs starts at 0. Without
    // given offsets each box sits at zero.
    const koJXVector2l offset = m_bOffsetsGiven ? m_pOffsets[m_nFillInBefore + i] : koJXVector2l();
    inputs[i] = kojx::key::InputBox(m_ppInputs[i], offset);
  }
  return kojx::key::LumaKeyPlacementCode(code, m_pOutput,
                                         {.inputs = inputs,
                                          .key_source = 0,
                                          .reference = DominantInputIndex(),
                                          .mask_box = m_oMaskBox,
                                          .roi = m_oROI,
                                          .output_offset = m_oOutputOffset,
                                          .output_width = kojx::key::InputBox(m_pOutput, {}).size.x});
}

int koJX3InputsLumaKeyer::DoEffect() {
  const ThreeViews v =
      ViewsOf(m_ppSlotViews, m_nFillInBefore, m_ppInputs, m_bDominantGiven, DominantImage(), &kNoImage);
  return koJXLumaKeyerBase::DoEffect(this, *v.input[0], *v.input[1], v.input[2], *v.dominant, m_oOutputView,
                                     m_oMaskView, m_oEffectRegion, m_nProcessingMode, GetRunSettings().concurrency,
                                     m_bClampAlphaWhenUsedAsOpacity);
}

int koJX3InputsSpectraKeyer::CheckImages() {
  if (CheckThreeInputs() != oxelSuccess || FailIf(CheckRun(OutputFormat())) != oxelSuccess) {
    return CheckedAsVerifyDoes(*this, m_bDoFiltering, oxelFailure);
  }
  return CheckedAsVerifyDoes(*this, m_bDoFiltering, CheckPairsKeptTogether());
}

bool koJX3InputsSpectraKeyer::ReadsSlot(unsigned slot) const {
  return ReadsSlotAs(slot, typeid(koJX3InputsSpectraKeyer));
}

int koJX3InputsSpectraKeyer::DoEffect() {
  const ThreeViews v =
      ViewsOf(m_ppSlotViews, m_nFillInBefore, m_ppInputs, m_bDominantGiven, DominantImage(), &kNoImage);
  const int keyed = KeyWith(GetRunSettings(), *v.input[0], *v.input[1], v.input[2], m_oOutputView, m_oEffectRegion,
                            m_nProcessingMode);
  return keyed == oxelSuccess ? keyed : FailIf(CheckRun(OutputFormat()));
}
