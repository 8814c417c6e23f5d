// Thresholds: a component below its lower threshold becomes 0, one at or above its upper threshold full scale.
#pragma once

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/color/color.h"
#include "jx/image/image_interfaces.h"
#include "jx/processor/monadic_pixel.h"

/// Thresholds each enabled component against a lower and an upper threshold of its colour: below the lower one it
/// becomes 0, from the upper one on full scale, and between them it is kept or, when stretched, spread linearly over
/// the whole range. A lower threshold above the upper one gives two levels. Mono uses the red thresholds and ignores
/// the channel bits; BGR formats take red's thresholds for their third sample.
///
/// A mask sample of 0 or below keeps the whole input pixel, full scale takes the result, and a value between mixes the
/// two, rounded once.
///
/// Formats: RGBA_RAW_32, RGBA_S2_14, RGBA_FLOAT; MONO_RAW_8, MONO_RAW_8_TD, MONO_S2_14, MONO_FLOAT. A run that skips
/// Verify, such as koJXThresholdImage, also takes the other formats whose pixel is four interleaved RGB samples of
/// those types (BGRA among them), or one mono sample.
///
/// Threads: in parallel unless its order could show, and then a run can be interrupted after each row.
///
/// Besides the codes of koJXMonadicPixelProcBase:
/// - oxelErrFormatNotSupported: any other format.
/// - oxelErrRedThresholdOutOfRange, oxelErrGreenThresholdOutOfRange, oxelErrBlueThresholdOutOfRange,
///   oxelErrAlphaThresholdOutOfRange (Verify): a threshold of that colour lies outside [0, 1].
class JX_API koJXThresholdImg : public kojx::Named<"koJXThresholdImg", koJXMonadicPixelProcBase> {
 public:
  void Init();
  void Trash() {}

  int Verify() override;
  using koJXMonadicPixelProcBase::DoEffect;
  int DoEffect() override;

  // Thresholds are fractions of full scale, 0 to 1, for red, green, blue and alpha. The defaults are 0, so that every
  // component that is not negative becomes full scale.

  void SetThresholds(double both) { SetThresholds(both, both); }
  void SetThresholds(double lower, double upper);
  /// Lower and upper from one colour's components.
  void SetThresholds(const koJXColor& both) { SetThresholds(both, both); }
  void SetThresholds(const koJXColor& lower, const koJXColor& upper);
  void SetMinThreshold(double red, double green, double blue, double alpha);
  void SetMaxThreshold(double red, double green, double blue, double alpha);
  void GetMinThreshold(double* red, double* green, double* blue, double* alpha) const;
  void GetMaxThreshold(double* red, double* green, double* blue, double* alpha) const;
  void GetThresholds(koJXColor& lower, koJXColor& upper) const;

  /// The RGBA kernel for samples of one type: unsigned char, short (S2.14) or float. It can be called only during a
  /// run.
  template <class Sample>
  int ThresholdRGBA();

 protected:
  double m_dfLower[4] = {};  ///< Red, green, blue, alpha.
  double m_dfUpper[4] = {};
  /// Whether values between the thresholds are spread over the range. Only koJXThresholdImage sets it.
  int m_bStretch = 0;

  friend JX_API int koJXThresholdImage(IHMWUnknown*, IHMWUnknown*, const koJXColor&, const koJXColor&, int,
                                       const koJXBbox2l*, const koJXVector2l*, unsigned);

 private:
  template <class Sample>
  JX_LOCAL int RunThreshold(int channels);
};

/// Thresholds `input` into `output` in one call, without verifying: stretched when `stretch` is not 0. A null `roi` is
/// the whole output; a null `output_offset` is the region's origin. Thresholds outside [0, 1] are clamped to the range
/// of integer samples.
///
/// Returns oxelResultOk; oxelResultNullPointer for a missing image; oxelResultNoInterface for an output that is no
/// image; oxelResultFailed when the effect fails.
JX_API int koJXThresholdImage(IHMWUnknown* input, IHMWUnknown* output, const koJXColor& lower, const koJXColor& upper,
                              int stretch, const koJXBbox2l* roi, const koJXVector2l* output_offset,
                              unsigned processing_mode);
