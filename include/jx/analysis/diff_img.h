// Showing the difference of two images.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/dyadic_pixel.h"

/// Shows A - B (B - A when swapped) around the mid level: each output sample is the difference times half the
/// multiplier, plus the mid level, so that equal pixels come out mid-grey. It cannot be interrupted.
///
/// The pass-through pixel, which disabled channels and the mask keep, is the minuend's when input A is dominant and the
/// subtrahend's otherwise, so a swap changes it too.
///
/// - RGBA: all four samples, alpha too. 8 bits: the product truncated toward zero, plus 128, within 0 to 255; S2.14:
///   plus 8192, within 0 to 16384; float: plus 0.5 in single precision, within 0 to 1. A mask then mixes the result
///   with the pass-through pixel, and disabled channels keep it.
/// - CbYCrY: luma and both chromas, without mask or channel bits. 8 bits: luma around 125.5 and chroma around 128,
///   within 0 to 255 and then rounded half up; S2.14: luma around 8192, chroma around 0, within 16 signed bits, rounded
///   half away from zero; float: luma around 0.5, chroma around 0, not clamped. A separate alpha plane keeps the
///   pass-through pixel's alpha.
///
/// Formats: RGBA_RAW_32, BGRA_RAW_32_VIDEO, RGBA_S2_14, RGBA_FLOAT, and CbYCrY and CbYCrYA in 8 bits, S2.14 and float,
/// Rec. 601 and 709; the same for both inputs and the output.
///
/// Threads: in parallel unless its order could show, and then highest row first.
///
/// Besides the codes of koJXDyadicPixelProcBase, Verify fails with oxelErrFormatNotSupported for any other output
/// format. Execute fails with oxelErrFormatNotSupported on the other RGB and YCbCr formats, and leaves any other
/// untouched.
class JX_API koJXDiffImg : public kojx::Named<"koJXDiffImg", koJXDyadicPixelProcBase> {
 public:
  koJXDiffImg() { Init(); }

  void Init() { m_fMultiplier = 1, m_bSwapImages = 0; }
  void Trash() {}

  int Verify() override;
  int DoEffect() override;

  /// Any value; the default is 1. 0 gives the mid level, and a negative value turns the difference round.
  void SetMultiplier(float multiplier) { m_fMultiplier = multiplier; }
  float GetMultiplier() const { return m_fMultiplier; }

  /// Non-zero subtracts A from B instead. The default is 0.
  void SetSwapImages(int swap) { m_bSwapImages = swap; }
  int GetSwapImages() const { return m_bSwapImages; }

 private:
  template <class Sample>
  JX_LOCAL int ProcessRGBA();
  template <class Sample>
  JX_LOCAL int ProcessYCC422(bool luma_second);
  JX_LOCAL int PassAlphaThrough();

  float m_fMultiplier = 1;
  int m_bSwapImages = 0;
};
