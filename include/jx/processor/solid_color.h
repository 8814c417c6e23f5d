// Filling an image with a colour, as an effect.
#pragma once

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/color/color.h"
#include "jx/processor/source_processor.h"

/// Fills the ROI, less an excluded rectangle, with one colour. It runs in parallel.
///
/// Formats:
/// - MONO_RAW_8, MONO_RAW_8_TD, MONO_S2_14, MONO_FLOAT.
/// - RGBA_RAW_32, RGBA_RAW_32_VIDEO, BGRA_RAW_32_VIDEO, RGBA_S2_14, BGRA_S2_14, RGBA_FLOAT.
/// - CbYCrY and CbYCrYA, Rec. 601 and 709, in 8 bits, S2.14 and float. Where an edge of the fill cuts a pair, its
///   chroma becomes the mean of the old and the new; at the ROI's right edge, Cb is replaced and Cr is left.
///
/// Threads: in parallel.
///
/// Besides the codes of koJXSrcImgProc:
/// - oxelErrFormatNotSupported: any other format.
/// - oxelErrInvalidExcludeBox (Verify): the excluded rectangle has a negative origin, or is larger than the image.
/// - oxelErrInvalidChannelMask (Verify): the output is YCbCr, and the channel mask has neither all colour bits nor
///   alpha alone.
class JX_API koJXSolidColor : public kojx::Named<"koJXSolidColor", koJXSrcImgProc> {
 public:
  int Verify() override;
  int DoEffect() override;

  /// Fills one rectangle of the output, whatever the ROI and the excluded rectangle are.
  void FillRegion(const koJXBbox2l& region);

  /// The default is opaque black.
  koJXColor m_oColor = {0, 0, 0, 1};

  /// The rectangle to leave as it is, in output coordinates. The default is empty.
  koJXBbox2l m_oExcludeBox;

  /// The channels to write: 1 red, 2 green, 4 blue and 8 alpha, in BGRA too. Mono images, and YCbCr images without
  /// alpha, are written whatever it says. Of the processing mode, only the field bits count.
  unsigned m_nChannelMask = koJXModeAllChannels;
};
