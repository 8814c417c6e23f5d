// Mixing two images by a mask alone.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/dyadic_pixel.h"

/// Mixes the colour of the back (input A) with that of the front (input B) by the mask times a constant. The inputs'
/// alphas weight nothing. Either input may be the output.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64. On any other, Execute succeeds and leaves the processed region alone.
///
/// Threads: in parallel unless its order could show. A run that has begun cannot be interrupted.
///
/// All four channels are written whatever the mode says.
///
/// Besides the codes of koJXDyadicPixelProcBase:
/// - oxelErrFormatNotSupported (Verify): any other format.
/// - oxelErrMaskRequired: there is no mask image.
/// - oxelErrParameterOutOfRange, oxelErrInvalidAlphaMode (Verify): see the setters.
class JX_API koJXCompositeImg : public kojx::Named<"koJXCompositeImg", koJXDyadicPixelProc> {
 public:
  koJXCompositeImg() { Init(); }

  void Init();

  /// Whatever it finds, it first enables all four channels and makes input A the dominant input.
  int Verify() override;
  int DoEffect() override;

  /// The weight of the front under a full mask, in [0, 1]. The default is 1.
  void SetAlpha(double alpha) { m_dfAlpha = alpha; }
  double GetAlpha() const { return m_dfAlpha; }

  /// The output's alpha. The default, koJXAlphaModeComputed, is the bitwise OR of the two inputs' alphas.
  void SetAlphaMode(koJXAlphaMode mode) { m_nAlphaMode = mode; }
  koJXAlphaMode GetAlphaMode() const { return koJXAlphaMode(m_nAlphaMode); }

  /// The kernels for 32 and 64 bits a pixel, for a host that drives the stages itself. The output's alpha is the OR, or
  /// `fill`. Each does nothing without a mask, or on a format that is not its own.
  void Over32OrWithMask();
  void Over32FillWithMask(unsigned char fill);
  void Over64OrWithMask();
  void Over64FillWithMask(unsigned short fill);

 protected:
  double m_dfAlpha;
  int m_nAlphaMode;

 private:
  template <class Sample, class AlphaRule>
  JX_LOCAL void Process(const AlphaRule& alpha_of);
  template <class Sample>
  JX_LOCAL void ProcessByAlphaMode();
};
