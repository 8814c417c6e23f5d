// A plot of the chroma plane of a picture, for setting up a spectra key.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/dyadic_pixel.h"

/// Copies input B into the output and plots over it every pixel of input A as a small dot of its own colour, placed by
/// its Cb (larger to the right) and its Cr (larger at larger y), after the luma boost that a spectra key applies: the
/// chroma of dark pixels is pushed outward. Dots are ceil(width / 255) rounded up to even by ceil(height / 255)
/// pixels, and later pixels win. Last, a marker in white luma with the mirrored chroma of `m_MarkerColor` is drawn at
/// that colour's chroma.
///
/// Formats: RGBA_RAW_32, RGBA_S2_14, RGBA_FLOAT and the 4:2:2 CbYCrY and CbYCrYA formats in 8 bits, S2.14 and float,
/// Rec. 601 and 709 alike, as output and both inputs. The dots write all samples of the colour plane, whatever the
/// channel bits; an alpha plane keeps input B's. The copy honours the mask and the mode.
///
/// Threads: in parallel: the copy of input B goes to several threads; the plot then runs on the calling thread, since
/// a dot lands wherever its chroma puts it. Only the copy polls the interrupt.
///
/// The members are public data.
///
/// The codes of koJXDyadicPixelProcBase. Verify refuses another format, or m_LumaBoost outside [0, 1], with
/// oxelFailure and records nothing; Execute refuses another format, 4:4:4:4 with alpha too, with the code that Verify
/// gives the call for what it finds first, where it gives one, and else with oxelErrFormatNotSupported. Execute gives
/// the copy's failure, the plot drawn all the same.
class JX_API koJXSpectraPlotImg : public kojx::Named<"koJXSpectraPlotImg", koJXDyadicPixelProcBase> {
 public:
  void Init() { *this = koJXSpectraPlotImg(); }
  void Trash() {}

  koJXSpectraPlotImg& operator=(const koJXSpectraPlotImg& other);

  int Execute() override;
  int Verify() override;
  int PrepareData() override;
  int DoEffect() override;

  /// Red, green and blue in [0, 1] place the marker; the fourth value is not read. The default is black.
  double m_MarkerColor[4] = {0, 0, 0, 0};
  double m_LumaBoost = 0;    ///< [0, 1]: how far dark chroma is pushed out.
  double m_RangeMin = -0.5;  ///< The plotted chroma range, as fractions of the format's chroma span.
  double m_RangeMax = 0.5;
  int m_ColorModel = 64;  ///< 512 takes the Rec. 709 coefficients, any other value Rec. 601.

  /// What PrepareData caches for a run, in the output's units: the marker's chroma as fractions, the plotted range
  /// and its centre, and the boost.
  struct Cache {
    float marker_cb = 0, marker_cr = 0;
    float low = 0, high = 0, center = 0;
    float boost = 0;
  };
  const Cache& GetCache() const { return cache_; }

 protected:
  /// Adds the formats that the plot can draw, so that a refused run writes nothing.
  int CheckImages() override;

 private:
  Cache cache_;
};
