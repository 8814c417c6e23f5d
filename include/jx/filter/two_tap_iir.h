// A recursive smoothing filter of two taps.
#pragma once

#include "jx/base/api.h"
#include "jx/image/image_view.h"
#include "jx/processor/named.h"
#include "jx/processor/processor.h"

/// Smooths a whole 8-bit RGBA image with a first-order recursive filter: y = y_prev + a (x - y_prev), along each row
/// forward and back, then along each column up and back down, in double precision. Running both ways leaves nothing
/// shifted. All four channels are filtered alike, and the results are truncated. A coefficient of 1 leaves that
/// direction alone; smaller ones smooth more, and 0 spreads the first sample.
///
/// Formats: RGBA_RAW_32. The output has the input's size or more, and gets the result in its lower left corner.
///
/// It takes no region, offset, mask or channel bits.
///
/// Threads: in parallel unless its order could show: its passes run in bands on several threads unless an interrupt is
/// set or the concurrency is 1, and then on the calling thread. Each row of the horizontal passes and each column of
/// the vertical ones polls the interrupt, which ends those passes: a row they did not reach enters the vertical passes
/// as 0. The result is written either way.
///
/// Codes, from Verify and Execute, which records the code that Verify gives a call that it refuses, but for a want of
/// memory:
/// - oxelErrNoInputImage, oxelErrNoOutputImage: an image is missing.
/// - oxelErrInputHasNoPixels, oxelErrOutputHasNoPixels: an image has no pixels.
/// - oxelErrFormatNotRGB: the input is not RGBA_RAW_32.
/// - oxelErrFormatNotSupported: the output is not RGBA_RAW_32, or (Verify) a coefficient lies outside [0, 1].
/// - oxelErrRegionOutsideOutput: the output is smaller than the input.
/// - oxelErrOutOfMemory (Execute): there is no room for the working buffer, 32 bytes a pixel.
class JX_API koJX2TapIIR : public kojx::Named<"koJX2TapIIR", koJXProcessor> {
 public:
  koJX2TapIIR() { Init(); }
  koJX2TapIIR(const koJX2TapIIR&) : koJX2TapIIR() {}
  koJX2TapIIR& operator=(const koJX2TapIIR&) { return *this; }

  /// No images, and both coefficients 0.5.
  void Init();
  void Trash() {}

  int Verify() override;
  int Execute() override;

  /// Borrowed until Execute returns. Null clears.
  void SetInputImg(IHMWUnknown* image);
  void SetOutputImg(IHMWUnknown* image);

  /// The weights of a new sample along the rows and along the columns, from 0 to 1. The defaults are 0.5.
  void SetAlphas(double horizontal, double vertical) {
    m_dfAlpha1 = horizontal;
    m_dfAlpha2 = vertical;
  }
  void GetAlphas(double& horizontal, double& vertical) const {
    horizontal = m_dfAlpha1;
    vertical = m_dfAlpha2;
  }

  /// Execute without its format check: any input and output with 4 bytes of 8-bit samples a pixel. Its failures go to
  /// GetLastError.
  void ProcessTestAlgorithmUsingDoubles();

 protected:
  double m_dfAlpha1;
  double m_dfAlpha2;
  IWGImage* m_pInput;
  IWGImage* m_pOutput;

 private:
  /// The checks that a run needs, before and after the formats: presence, then size.
  JX_LOCAL int CheckPresence(const koJXImageHelper& in, const koJXImageHelper& out);
  JX_LOCAL int Filter(const koJXImageHelper& in, const koJXImageHelper& out);
};
