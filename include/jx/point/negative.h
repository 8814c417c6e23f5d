// The negative of the first of several images.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/multi_pixel.h"

/// Writes full scale minus each enabled sample of the first slot's image; the other slots only have to be valid. A
/// mask sample of 0 keeps the whole pixel, full scale takes the negative, and a value between mixes the two by two
/// look-ups in oxelNormMult (8-bit) or rounded once (16-bit). Disabled channels keep the first slot's samples, and mono
/// ignores the channel bits.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8, MONO_RAW_16. The mask has the image's sample size.
///
/// Threads: in parallel unless its order could show, where only the first slot counts for the output's memory, and
/// then a run can be interrupted after each row.
///
/// Besides the codes of koJXMultiImgPixelProc:
/// - oxelErrFormatNotSupported: any other format.
class JX_API koJXNegativeProc : public kojx::Named<"koJXNegativeProc", koJXMultiImgPixelProc> {
 public:
  void Init() {}
  void Trash() {}

  int Verify() override;
  int DoEffect() override;

  /// The two halves of DoEffect. They can be called only during a run, and do nothing on the other's formats.
  void Process8();
  void Process16();

 protected:
  /// Only the first slot, in the formats that it runs; every slot, for a class derived from it.
  bool ReadsSlot(unsigned slot) const override;
};
