// The weighted sum of two images.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/dyadic_pixel.h"

/// A * alpha_a + B * alpha_b in every enabled channel, alpha included, rounded down and limited to full scale. The mask
/// mixes that with the dominant input, which also supplies the disabled channels. Premultiplication plays no part.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8, MONO_RAW_16. Mono ignores the channel bits.
///
/// Threads: in parallel unless its order could show. A run that has begun cannot be interrupted.
///
/// On 8-bit RGBA without a mask and with alpha_a exactly 1, SSE2 takes blocks of four pixels, in which B counts for
/// 255/256 at most.
///
/// Besides the codes of koJXDyadicPixelProcBase:
/// - oxelErrFormatNotSupported: any other format. Execute refuses one with the code that Verify gives the call,
///   whatever Verify finds first.
/// - oxelErrParameterOutOfRange (Verify): a weight is outside [0, 1].
class JX_API koJXGeneralBlendImage : public kojx::Named<"koJXGeneralBlendImage", koJXDyadicPixelProc> {
 public:
  /// Leaves the weights as they are.
  void Init() {}

  int Execute() override;
  int Verify() override;
  int DoEffect() override;

  /// The weights of the two inputs, each in [0, 1]. The defaults are 0.
  void SetAlphas(double alpha_a, double alpha_b);
  void GetAlphas(double& alpha_a, double& alpha_b) const;

  /// The kernels, for a host that drives the stages itself. Each does nothing on a format that is not its own.
  void Process8();
  void Process16();
  /// Ignores the mask, and takes alpha_a as 1.
  void Process_RGBA8_NoMask_SSE2();

 protected:
  double m_dfAlphaA = 0;
  double m_dfAlphaB = 0;

 private:
  template <class Sample>
  JX_LOCAL void ProcessScalar();
};
