// The simple colour correction: hue, saturation, gain and brightness in one matrix.
#pragma once

#include "jx/base/api.h"
#include "jx/color/color.h"
#include "jx/maths/matrix_3d.h"
#include "jx/processor/monadic_pixel.h"

/// Turns the chroma plane by a hue angle, scales chroma by a saturation, scales everything by a gain and adds a
/// brightness to luma, all in one 4 by 4 matrix that works in YCbCr. Two tables of the caller's may follow: an offset
/// table indexed by the corrected luma, which shifts luma, chroma and alpha, and an output table per component. The
/// matrices are rebuilt by each run.
///
/// Formats:
/// - RGBA_RAW_32 and RGBA_RAW_64. Disabled channels keep the input, and a mask mixes the result with it.
/// - The 8-bit Rec. 601 and Rec. 709 4:2:2 formats, both byte orders and split fields, and CbYCrYA_24 and
///   CbYCrY709A_24, whose alpha plane is corrected when the mode enables alpha. Every sample of a pair is rewritten,
///   whatever the channel bits say; an odd last pixel of a row is left as it was.
///
/// Threads: in parallel unless its order could show; an interrupt is seen only between the stages of a run.
///
/// Besides the codes of koJXMonadicPixelProcBase:
/// - oxelErrFormatNotSupported: any other format. Where Verify refuses the call for a cause that it finds first (a
///   mask, a region or a mode, say), Execute records the code that Verify gives instead.
/// - oxelErrColorModelMismatch (Verify): the colour model does not suit the format (see m_eColorModel).
class JX_API koJXColorCorrectionImg : public kojx::Named<"koJXColorCorrectionImg", koJXMonadicPixelProc> {
 public:
  koJXColorCorrectionImg() { Init(); }

  /// Restores the defaults of the parameters below; the three matrices are left alone.
  void Init();
  void Trash() {}

  int Verify() override;
  /// On a format with a separate alpha plane, where the mode enables alpha, refuses a whole format that has no
  /// kernel before the colour is written.
  int Execute() override;
  int PrepareData() override;
  using koJXMonadicPixelProc::DoEffect;
  int DoEffect() override;
  /// Corrects the separate alpha plane of CbYCrYA_24 and CbYCrY709A_24. The two images are not used: the plane is read
  /// and written through the effect's own input and output.
  int ExecuteAlphaPart(IWGImage* input_alpha, IWGImage* output_alpha) override;

  // ---- The kernels of DoEffect and ExecuteAlphaPart. They may be called only during a run, on their own formats.

  /// 8-bit RGBA with a mask image, and without one.
  int ColorCorrectionRGBA32();
  int ColorCorrectionRGBA32_NoMask();
  /// 16-bit RGBA, with or without a mask image.
  int ColorCorrectionRGBA64();
  /// 8-bit 4:2:2; `cbycry` is non-zero for Cb, Y0, Cr, Y1 order, zero for Y0, Cb, Y1, Cr.
  int ColorCorrectionYCC422(int cbycry);
  /// The same without an output table, eight pixels at a time. With the offset table a pair takes the chroma offsets of
  /// its first pixel, where the scalar kernel takes the mean of its two pixels'.
  int ColorCorrectionYCC422_NoRGBALut_SSE2(int cbycry);
  /// The alpha plane of CbYCrYA_24 and CbYCrY709A_24.
  int ColorCorrectionAlpha8();
  int ColorCorrectionAlpha8_NoRGBALut_SSE2();

  // ---- Parameters. None is checked; results are clamped by the kernels. The gain and the brightness act on alpha
  // too, wherever the processing mode enables it (the default mode does not, and copies the input's alpha):
  // a' = (a * round(256 * gain / 100) + round(256 * brightness * k)) >> 8, limited to 0 to full scale, with k 2.55 for
  // 8-bit samples and 655.35 for 16-bit ones. So a gain of 50 halves alpha, and a brightness of 10 adds a tenth of
  // full scale to it.

  double m_dHue = 0.0;           ///< Degrees; turns the (Cb, Cr) plane.
  double m_dSaturation = 100.0;  ///< Percent; scales Cb and Cr.
  double m_dGain = 100.0;        ///< Percent; scales Y, Cb and Cr, and alpha where the mode enables it.
  double m_dBrightness = 0.0;    ///< Percent of full scale; added to Y, and to alpha where the mode enables it.
  /// Borrowed, or null. One entry per luma value, each four signed offsets in the order Y, Cb, Cr, alpha: 256 entries
  /// of int16_t for 8-bit images, 65536 entries of int32_t for RGBA_RAW_64. The offsets are in the image's codes.
  const void* m_pOffsetTable = nullptr;
  /// Borrowed, or null. Four tables back to back, for components 0, 1, 2 and alpha: 256 bytes each for 8-bit images,
  /// 65536 uint16_t each for RGBA_RAW_64.
  const void* m_pRGBALut = nullptr;
  /// oxelColorModelYCC (Rec. 601, the default), oxelColorModelYCC709, or 0: the model of a YCbCr format. RGBA takes
  /// either of the first two; a YCbCr format takes its own, or 0.
  oxelColorModel m_eColorModel = oxelColorModelYCC;
  /// Non-zero: YCbCr results are limited to Y 16 to 235 and chroma 16 to 240, not to 0 to 255. The default is 0.
  int m_bClampToLegal = 0;

  /// Built by PrepareData: the correction, applied to every pixel, whose fourth row is the alpha gain and offset; the
  /// matrix after the offset table; and, for YCbCr with an output table, the matrix back from RGB after the table.
  oxelMatrix3D m_oCorrectionMatrix;
  oxelMatrix3D m_oPostOffsetMatrix;
  oxelMatrix3D m_oPostLutMatrix;
};
