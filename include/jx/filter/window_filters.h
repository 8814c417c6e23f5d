// The one-dimensional filters that koJXBlurImg runs along columns and rows.
//
// Threads: on the calling thread, each class of this header, since a call filters one line or two: koJXBlurImg
// spreads its lines over threads.
#pragma once

#include <cstdint>

#include "jx/base/api.h"

/// Blurs lines with a one-sided window of m_uRadius + 1 taps. It is computed by recursion, so the cost of a sample does
/// not depend on the radius.
///
/// One pass reads `count` pixels and writes `count - m_uRadius` results in reverse order, or nothing if the line is
/// shorter than the window. So a second pass over those runs the window the other way and restores the order: together
/// they make a symmetric blur. A pass cannot write where it reads.
///
/// There are four arithmetics, which differ in their last bits: Q16, Q15 on two lines at once, double precision, and
/// single precision. The fixed-point ones are for samples below 2^14. "RGBA" is any four interleaved channels.
class JX_API koJXBlur2Pass1D {
 public:
  koJXBlur2Pass1D();
  virtual ~koJXBlur2Pass1D() = default;

  /// Whether the spread and the radius are both positive.
  bool Blurs() const { return m_dfSigma > 0 && m_uRadius > 0; }

  /// Two passes in Q16, which blur a line in place except for m_uRadius pixels at either end. `scratch` holds
  /// `count - m_uRadius` pixels. Does nothing unless Blurs().
  virtual void ExecuteRGBA(unsigned count, short* line, short* scratch);
  /// The same for two lines: in Q15 if m_bSSE2 is set.
  virtual void ExecuteRGBA2Rows(unsigned count, short* line_a, short* line_b, short* scratch_a, short* scratch_b);

  /// Derives the coefficients from the spread and the radius. Call it after setting them. Does nothing unless Blurs().
  virtual void ParametersHaveChanged() = 0;

  /// One pass in Q16.
  virtual void Execute1PassRGBA(unsigned count, short* in, short* out) = 0;
  /// One pass over two lines in Q15.
  virtual void Execute1PassRGBA2Rows_SSE2(unsigned count, short* in_a, short* in_b, short* out_a, short* out_b) = 0;
  /// One pass over 1 to 4 interleaved channels in double precision.
  virtual void Execute1Pass(unsigned channels, unsigned count, float* in, float* out) = 0;
  /// One pass in single precision.
  virtual void Execute1PassRGBA_SSE2(unsigned count, float* in, float* out) = 0;
  /// One pass over one channel in Q16.
  virtual void Execute1PassMONO8(unsigned count, short* in, short* out) = 0;

  /// Both passes along the columns of an image, where a filter has such a routine: see koJXBlurIIR1D. These do nothing
  /// and return 0.
  virtual int Convolve2PassFloatVerticalPass_SSE2(unsigned char*, int, int, int, float*, int, int) { return 0; }
  virtual int Convolve2PassFloatVerticalPass_SSE2(unsigned short*, int, int, int, float*, int, int) { return 0; }
  virtual int Convolve2PassFloatVerticalPass_SSE2(float*, int, int, int, float*, int, int) { return 0; }
  virtual int Convolve2PassFloatVerticalPass_SSE2(short*, int, int, int, float*, int, int) { return 0; }

  /// Stores `values` as S2.14 pixels of 4 channels or 1, ties to even. A mask, which may be null, mixes them with
  /// `input`, and so do the channel bits of the mode in RGBA.
  ///
  /// Returns how many of the `count` pixels it wrote: those that fill whole groups of eight samples, or none if the
  /// mask's pixels differ in size from the image's.
  int TwoPassConvolveWriteOutput_SSE2(const float* values, const short* input, int count, unsigned channels,
                                      unsigned processing_mode, short* out, const short* mask, int mask_pixel_bytes);

  double m_dfSigma = 0;    ///< The spread of the blur, in pixels.
  unsigned m_uRadius = 0;  ///< The window covers a sample and this many before it.
  int m_bSSE2;             ///< Starts as the global setting.
};

/// An exponential window: the weights are gain * decay^k. Untruncated, the two passes would have a variance of sigma^2.
class JX_API koJXBlurIIR1D : public koJXBlur2Pass1D {
 public:
  void ParametersHaveChanged() override;

  void Execute1PassRGBA(unsigned count, short* in, short* out) override;
  void Execute1PassRGBA2Rows_SSE2(unsigned count, short* in_a, short* in_b, short* out_a, short* out_b) override;
  void Execute1Pass(unsigned channels, unsigned count, float* in, float* out) override;
  void Execute1PassRGBA_SSE2(unsigned count, float* in, float* out) override;
  void Execute1PassMONO8(unsigned count, short* in, short* out) override;

  /// Blurs the columns of `rows + kernel_size - 1` rows, `in_stride` samples apart, in single precision. `out` gets as
  /// many rows of `width` floats, of which the first and last `kernel_size / 2` hold partial sums.
  ///
  /// Only whole groups of four samples are done. Returns their number of pixels, or 0 if the kernel size is below 2 or
  /// memory runs out.
  int Convolve2PassFloatVerticalPass_SSE2(float* in, int rows, int kernel_size, int in_stride, float* out, int width,
                                          int channels) override;
  int Convolve2PassFloatVerticalPass_SSE2(short* in, int rows, int kernel_size, int in_stride, float* out, int width,
                                          int channels) override;
  using koJXBlur2Pass1D::Convolve2PassFloatVerticalPass_SSE2;

  double m_dfGain = 0;     ///< The weight of the newest sample.
  double m_dfDecay = 0;    ///< From one weight to the next.
  double m_dfTailEnd = 0;  ///< The weight that a sample would have as it leaves the window.

  // The same, times 65536.
  int32_t m_nGainQ16 = 0;
  int32_t m_nDecayQ16 = 0;
  int32_t m_nTailEndQ16 = 0;
};

/// A flat window, followed by a shoulder that decays. In Q15 it comes out half a step higher than in Q16.
class JX_API koJXBlurUniformIIR1D : public koJXBlur2Pass1D {
 public:
  void ParametersHaveChanged() override;

  void Execute1PassRGBA(unsigned count, short* in, short* out) override;
  void Execute1PassRGBA2Rows_SSE2(unsigned count, short* in_a, short* in_b, short* out_a, short* out_b) override;
  void Execute1Pass(unsigned channels, unsigned count, float* in, float* out) override;
  void Execute1PassRGBA_SSE2(unsigned count, float* in, float* out) override;
  void Execute1PassMONO8(unsigned count, short* in, short* out) override;

  double m_dfFlatLength = 0;  ///< Where the shoulder starts to fall; at most the radius.
  unsigned m_uFlatTaps = 0;   ///< The whole part of that. The flat part has one tap more.
  double m_dfDecay = 0;       ///< From one weight of the shoulder to the next.
  double m_dfTailStart = 0;   ///< The first weight of the shoulder.
  double m_dfTailEnd = 0;     ///< The weight that a sample would have as it leaves the window.
  double m_dfNorm = 1;        ///< The sum of the weights when those of the flat part are 1.

  // The same, times 65536.
  int32_t m_nDecayQ16 = 0;
  int32_t m_nTailStartQ16 = 0;
  int32_t m_nTailEndQ16 = 0;
  int32_t m_nInvNormQ16 = 0;  ///< Of 1 / m_dfNorm.
};
