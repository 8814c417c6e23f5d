// Copying one image onto another through a mask.
#pragma once

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/processor/dyadic_pixel.h"

/// The images, region and settings of one run of koJXCopyOverImg. It owns nothing, and is good until the run ends.
struct koJXCopyOverImgProcContext {
  const koJXImageHelper* frontImage = nullptr;  ///< All four views take output coordinates.
  const koJXImageHelper* backImage = nullptr;   ///< The dominant input.
  const koJXImageHelper* outputImage = nullptr;
  const koJXImageHelper* maskImage = nullptr;  ///< An empty view when there is no mask.
  int maskChannel = 0;
  unsigned processingMode = 0;
  int processingConcurrency = 0;
  int processorGroup = 0;
  koJXBbox2l region;
  bool useSSE2 = false;
  int (*interruptFct)() = nullptr;
};

/// Copies the front (input B) onto the back (input A) through the mask: none of it where the mask is 0, all of it where
/// the mask is full or absent, and a linear mix between. The front's alpha is a channel like any other and decides
/// nothing. The back is really the dominant input, so with input B dominant the result is the front.
///
/// Formats:
/// - RGBA_RAW_32, RGBA_S2_14, RGBA_FLOAT. Disabled channels come from the back.
/// - MONO_RAW_8, MONO_RAW_8_TD, MONO_S2_14, MONO_FLOAT. The channel bits play no part.
/// - CbYCrY and CbYCrYA in 8 bits, S2.14 and float, Rec. 601 and 709, and the split-field forms of 8-bit CbYCrY. A
///   pair's chroma goes by the mask of its first pixel. Under a mask, the last pixel of an odd row repeats its
///   neighbour.
///
/// Threads: in parallel, and the interrupt function is called after each row.
///
/// The mask may be the luma or the alpha of a 4:2:2 image. 8-bit luma counts from 16 to 235. SSE2 takes the whole
/// blocks of a masked row, and can differ by a code from the scalar arithmetic that finishes it.
///
/// Besides the codes of koJXDyadicPixelProcBase:
/// - oxelErrFormatNotSupported (Verify): any other format. Execute also runs the other component orders and levels of
///   these, and 16-bit RGBA and mono. It refuses the rest with the code that Verify gives the call: this one, or that
///   of what Verify finds first.
/// - oxelErrOutOfMemory (Execute): there is no room to convert a luma mask.
class JX_API koJXCopyOverImg : public kojx::Named<"koJXCopyOverImg", koJXDyadicPixelProcBase> {
 public:
  void Init() {}

  int Execute() override;
  int Verify() override;
  int DoEffect() override;

  virtual bool IsFormatSupported(_hmwUID format) const;
  int IsPixelMaskingSupportedForYCCFormats() override { return 1; }

  /// Describes the current run.
  void FillProcContext(koJXCopyOverImgProcContext& context) const;
};
