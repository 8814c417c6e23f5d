// Test patterns.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/format/format_enums.h"
#include "jx/processor/source_processor.h"

/// The values of koJXPatternGeneratorImg::m_nPattern. Any other draws black.
enum koJXPattern : int32_t {
  koJXPatternNone = 0,  ///< Fails Verify.
  /// Cb sweeps along the rows of the whole image and Cr from row to row, at one luma. A ROI shows its part of that. In
  /// 4:2:2, the last pixel of a ROI of odd width is not written.
  koJXPatternSpectrum = 1,
  koJXPatternBlack = 2,
  koJXPatternWhite = 3,
};

/// Draws a test pattern into the ROI, in every channel whatever the mode.
///
/// Formats: RGBA_RAW_32, RGBA_S2_14, RGBA_FLOAT, and CbYCrY and CbYCrYA, Rec. 601 and 709, in 8 bits, S2.14 and float.
///
/// Threads: in parallel unless its order could show.
///
/// Besides the codes of koJXSrcImgProc, Verify fails without a code for any other format, for no pattern and for an
/// alpha outside [0, 1]. So does Execute for any other format.
class JX_API koJXPatternGeneratorImg : public kojx::Named<"koJXPatternGeneratorImg", koJXSrcImgProc> {
 public:
  int Verify() override;
  int DoEffect() override;

  int m_nPattern = koJXPatternNone;

  /// The brightness of white and the luma of the spectrum, nominally 0 to 1; integer samples saturate. In 8-bit YCbCr
  /// the luma of white is 235 times the level, and that of black 16 times.
  double m_dfLevel = 1;

  /// In [0, 1]. The colour is not multiplied by it.
  double m_dfAlpha = 1;

  /// The ends of both sweeps. The full range of chroma is -0.5 to 0.5.
  double m_dfChromaStart = -0.5;
  double m_dfChromaEnd = 0.5;

  /// The matrix that turns the spectrum into RGB: oxelColorModelYCC709 is Rec. 709, and anything else Rec. 601.
  oxelColorModel m_eColorModel = oxelColorModelYCC;
};
