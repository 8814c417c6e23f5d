// Measuring the histograms of an image.
#pragma once

#include <array>

#include "jx/analysis/histogram.h"
#include "jx/base/api.h"
#include "jx/format/format_enums.h"
#include "jx/processor/sink_processor.h"

/// Fills up to seven of the host's histograms from a float image. Each is cleared first, and ends with the share of the
/// pixels in each bin. Its rows are read whatever the mode.
///
/// On an RGB input a mask leaves out the pixels whose sample is negative; 0 counts. On a 4:2:2 input only the mask
/// rectangle applies, and only the whole pairs within it count.
///
/// Formats: RGBA_FLOAT, RGB_FLOAT, and float CbYCrY and CbYCrYA, Rec. 601 and 709.
///
/// Threads: on the calling thread, since every row adds into the same bins, and its rows are not interrupted.
///
/// Verify fails without a code for any other format. Both it and Execute do so for a histogram without a range. Where
/// Execute refuses the format or the mask and Verify refuses the call with a code, the call records Verify's, whatever
/// Verify finds first (the mask's channel, say). Besides the codes of koJXMonadicSinkPixelProc:
/// - oxelErrFormatNotSupported (Execute): any other format.
/// - oxelErrMaskFormatNotSupported: the input is RGB and the mask is not float.
/// - oxelErrColorModelMismatch (Verify): the colour model does not go with the input.
class JX_API koJXHistoImg : public kojx::Named<"koJXHistoImg", koJXMonadicSinkPixelProc> {
 public:
  int Verify() override;
  int DoEffect() override;

  // The builders among which DoEffect chooses. They can be called only during a run, on the formats in their names.
  int BuildHistogramRGBAFLOAT_NoMask();
  int BuildHistogramRGBAFLOAT();
  int BuildHistogramYCC422FLOAT_NoMask();

  // Borrowed. One that is null is skipped.
  koJXHistogram* m_pRedHistogram = nullptr;
  koJXHistogram* m_pGreenHistogram = nullptr;
  koJXHistogram* m_pBlueHistogram = nullptr;
  koJXHistogram* m_pAlphaHistogram = nullptr;  ///< Stays cleared if the format has no alpha.
  koJXHistogram* m_pMeanHistogram = nullptr;   ///< Of red, green and blue.
  koJXHistogram* m_pLumaHistogram = nullptr;
  /// The trough and the peak of each pixel's composite signal, with the levels -30 to 110 mapped to 0 to 1. Its bins
  /// sum to 2 for an RGB input, and to 1 for a YCbCr one.
  koJXHistogram* m_pCompositeHistogram = nullptr;

  /// oxelColorModelYCC or oxelColorModelYCC709. A YCbCr input takes its own model, or oxelColorModelNone for the same.
  oxelColorModel m_eColorModel = oxelColorModelYCC;

  /// The composite level of video black, on the scale on which video white is 100.
  float m_fSetupLevel = 7.5f;

 private:
  class Tally;

  JX_LOCAL std::array<koJXHistogram*, 7> Histograms() const;
  JX_LOCAL bool HasUsableHistograms() const;
  JX_LOCAL bool HasUsableMask() const;
  JX_LOCAL bool HasMatchingColorModel() const;
  JX_LOCAL int BuildFromRgb(bool masked);
};
