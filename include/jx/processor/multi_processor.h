// The base of processors with a list of inputs.
#pragma once

#include <cstdint>
#include <vector>

#include "jx/base/api.h"
#include "jx/processor/image_processor.h"

/// What stands in the fill-in slots around a list of inputs. The numbers are not those of koJXEdgeMode.
enum koJXFillMode : int32_t {
  koJXFillModeColor = 1,   ///< An image like the first input, in the default colour.
  koJXFillModeRepeat = 2,  ///< The nearest input: a a | a b c | c c.
  koJXFillModeWrap = 3,    ///< The list again: b c | a b c | a b.
  koJXFillModeMirror = 4,  ///< The list reflected: b a | a b c | c b.
};

/// The base of processors that read a list of images, such as a run of frames.
///
/// A run works on slots: some fill-in slots, the inputs in their order, and some more fill-in slots. Each slot has an
/// offset, which is where its image lies in the coordinates of the ROI. One input is the dominant one: its pixels pass
/// to the output wherever the effect computes nothing. Images are never split into colour and alpha.
///
/// Verify checks the mask before the region and the inputs: under a mask that Verify refuses, Execute records the code
/// that Verify gives the call where it refuses the region, an input or the fill-in mode. Besides the codes of
/// koJXImgProc:
/// - oxelErrNoInputImage, oxelErrInputHasNoPixels: the list is empty, or an input is null or has no pixels.
/// - oxelErrInvalidOffsetCount: offsets are given, but not one for each slot.
/// - oxelErrInvalidDominantInput: a dominant input is given that is not in the list.
/// - oxelErrInvalidFillMode: the fill-in mode is unknown (Execute: and there are fill-in slots).
/// - oxelErrOutputIsMask (Verify): the output is also the mask, and the run is not in place on the dominant input or
///   writes the mask's channel.
/// - oxelErrOutOfMemory: a list could not be stored.
class JX_API koJXMultiImgProc : public kojx::Named<"koJXMultiImgProc", koJXImgProc> {
 public:
  koJXMultiImgProc() = default;
  koJXMultiImgProc(const koJXMultiImgProc&) : koJXMultiImgProc() {}
  koJXMultiImgProc& operator=(const koJXMultiImgProc&) { return *this; }

  void Init();
  /// Empties the lists of inputs and offsets.
  void Trash();

  int Verify() override = 0;

  /// The list is copied and its images are borrowed. A null list stands for `count` null images. Returns oxelSuccess,
  /// or oxelFailure with the old list kept.
  int SetInputImages(IHMWUnknown* const* images, unsigned count);
  int SetInputImages(IWGImage* const* images, unsigned count);
  int SetInputImages(IWGImage2* const* images, unsigned count);
  /// Gives the interface `iid` of each input, without a reference, and their number. Either output may be null.
  void GetInputImages(const _hmwUID& iid, void** images, unsigned* count) const;

  /// The numbers of fill-in slots. The defaults are 0. Either output may be null.
  void SetNbFillInImages(unsigned before, unsigned after);
  void GetNbFillInImages(unsigned* before, unsigned* after) const;

  /// The default is koJXFillModeRepeat.
  void SetFillInMode(koJXFillMode mode) { m_eFillInMode = mode; }
  koJXFillMode GetFillInMode() const { return m_eFillInMode; }

  /// One offset for each slot, or, as by default, a count of 0 for (0, 0) everywhere. A null list stands for `count`
  /// zero offsets. Returns oxelSuccess or oxelFailure.
  int SetInputImageOffsets(const koJXVector2l* offsets, unsigned count);
  /// The list, with its length in `*count`. Null if there is none or `count` is null.
  const koJXVector2l* GetInputImageOffsets(unsigned* count) const;

  /// One of the inputs; by default, the image in the first slot. If it stands in several slots, the last is dominant.
  void SetDominantInput(IHMWUnknown* image);

 protected:
  /// Adds the inputs, the offsets and the fill-in slots to the base's checks.
  int CheckImages() override;

  uint64_t SlotCount() const { return uint64_t{m_nFillInBefore} + m_nInputs + m_nFillInAfter; }
  /// The image and offset of a slot. The fill image exists only during a run.
  kojx::PlacedImage Slot(unsigned slot) const;
  /// The dominant input with the present settings.
  IWGImage* DominantImage() const { return m_bDominantGiven ? m_pDominantInput : Slot(0).image; }
  /// Its first place in the list of inputs; 0 for the fill image.
  unsigned DominantInputIndex() const;

  iptr<IWGImage> m_pFillImage;  ///< During a run, what koJXFillModeColor puts in the fill-in slots.
  unsigned m_nInputs = 0;
  std::vector<IWGImage*> m_ppInputs;
  unsigned m_nFillInBefore = 0;
  unsigned m_nFillInAfter = 0;
  int m_bOffsetsGiven = 0;
  unsigned m_nOffsets = 0;
  std::vector<koJXVector2l> m_pOffsets;
  int m_bDominantGiven = 0;
  unsigned m_nDominantSlot = 0;    ///< Found by each run.
  koJXVector2l m_oDominantOffset;  ///< That slot's offset.
  IWGImage* m_pDominantInput = nullptr;
  koJXFillMode m_eFillInMode = koJXFillModeRepeat;

 private:
  template <class Interface>
  JX_LOCAL int StoreInputs(Interface* const* images, unsigned count);
  JX_LOCAL int CheckInputs();
  JX_LOCAL int CheckFillInMode();
};
