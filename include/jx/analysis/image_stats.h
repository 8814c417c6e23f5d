// Statistics of each channel of an 8-bit RGBA image.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/processor.h"

/// Measures each of the four channels of an image, in the order of a pixel's bytes: mean, median, mode, mid-range,
/// sample variance and standard deviation. Each getter reads the whole image when it is called, and writes one double
/// per channel. Execute does nothing; the mode, region and interrupt play no part.
///
/// The median of an even number of pixels is the mean of the two middle values, and that of none 0. The mode is the
/// most frequent value, the lowest among equals, and 0 without pixels; the mid-range of no pixels is 127.5.
///
/// Formats: RGBA_RAW_32.
///
/// Threads: on the calling thread, since every pixel adds into the same sums and counts.
///
/// Verify and the getters fail with:
/// - oxelErrNoInputImage: no image, or for the mean, variance and standard deviation an image 0 pixels large; where
///   Verify refuses such an image for another cause (its format, say), the getter records Verify's code instead.
/// - oxelErrFormatNotSupported: an image whose format gives its pixels no size.
/// - oxelErrInputHasNoPixels: the image has no pixel memory.
/// - oxelErrFormatRefused: any other format; for the workers that end in 8, which skip the format test, a pixel that
///   is not 4 bytes, or lines whose pitch is shorter than 4 bytes a pixel, which the workers read from each line's
///   start (three packed pixels to a word, say, without the padding to make up for it).
/// - oxelErrNoInputImage: a variance came out negative (the outputs keep it).
class JX_API koJXImageStats : public kojx::Named<"koJXImageStats", koJXProcessor> {
 public:
  /// Drops the image.
  void Init() { m_pImage = nullptr; }
  /// Nothing to free.
  void Trash() {}

  /// Borrowed: the host keeps it alive. Null, or an object that is no image, leaves none.
  void SetImage(IHMWUnknown* image);

  int Verify() override;
  /// Always oxelFailure: the getters do the work. It records Verify's code when Verify fails, and nothing otherwise.
  int Execute() override;

  int GetMean(double* c0, double* c1, double* c2, double* c3);
  int GetMedian(double* c0, double* c1, double* c2, double* c3);
  int GetMode(double* c0, double* c1, double* c2, double* c3);
  int GetMidRange(double* c0, double* c1, double* c2, double* c3);
  /// The divisor is the pixel count less one; one pixel gives 0.
  int GetVariance(double* c0, double* c1, double* c2, double* c3);
  int GetStandardDeviation(double* c0, double* c1, double* c2, double* c3);

  /// The getters without their format test.
  int Mean8(double* c0, double* c1, double* c2, double* c3);
  int Median8(double* c0, double* c1, double* c2, double* c3);
  int Mode8(double* c0, double* c1, double* c2, double* c3);
  int MidRange8(double* c0, double* c1, double* c2, double* c3);
  int Variance8(double* c0, double* c1, double* c2, double* c3);

 private:
  struct Pass;

  JX_LOCAL int CheckImage(bool format_test);
  JX_LOCAL int Variance(bool format_test, double* out[4]);

  IWGImage* m_pImage = nullptr;
};
