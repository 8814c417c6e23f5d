// The converter from YCbCr to RGB.
#pragma once

#include "jx/base/api.h"
#include "jx/base/uid.h"
#include "jx/processor/convert_processor.h"

namespace kojx::convert {
struct RgbYccConverter;
}  // namespace kojx::convert

/// Converts YCbCr to RGB. The input's format chooses Rec. 601 or 709, and the output's format full range or video
/// levels. Integer inputs are read as video levels, the `_FR` formats too.
///
/// Formats: from 4:2:2 or 4:4:4:4 in 8 bits, 10.6, S2.14 or float to 8-bit RGB, RGBA and BGRA in S2.14, and RGB and
/// RGBA in float, and from 4:4:4:4 also to RGB_S2_14; from YCCA_RAW_32 to 8-bit RGB; from YCCA_RAW_64 to RGBA_RAW_64
/// and RGBA_16.
///
/// Threads: in parallel, but on the calling thread where the output lies over the input's memory (see
/// koJXMonadicConvertProc). A run from 8-bit 4:2:2 to 8 bits cannot be interrupted; the others stop after a row.
///
/// An input without alpha is opaque. Float results are not clamped; integer results saturate, and NaN gives the lowest
/// code. From 4:2:2 to outputs with alpha, vector blocks can give a code that differs by one from that of the last
/// pixels of a row, or of a processor without SSE2. YCCA_24 and YCC709A_24 are read chroma first for 8-bit outputs,
/// and luma first for all others. The last pixel of a 4:2:2 image of odd width has no Cr, and takes that of the pair
/// before it.
///
/// - SetDoFiltering (on by default): the second pixel of a 4:2:2 pair gets the mean of its chroma and the next pair's,
///   which may lie beside the region. Off, it repeats the chroma of the first.
/// - SetDoDithering (off by default): carries rounding errors along each row, from 10.6, S2.14 or float 4:2:2 to 8
///   bits.
///
/// Besides the codes of koJXMonadicConvertProc:
/// - oxelErrFormatRefused: a pair that IsFormatSupported refuses; Execute refuses only those that it cannot convert.
/// - oxelErrInvalidYCCRegion: the part of the region that has input starts on an odd column of a 4:2:2 input. Verify
///   and Execute both look at it before the pair.
class JX_API koJXYCCA2RGBA : public kojx::Named<"koJXYCCA2RGBA", koJXMonadicConvertProc> {
 public:
  koJXYCCA2RGBA() { Init(); }

  /// Filtering on, dithering off.
  void Init();

  /// 1 if Verify accepts the pair in a run that converts a row, else 0. This is not quite the list above: it refuses
  /// 4:4:4:4 to the DIB formats and to RGB_S2_14, and YCCA_RAW_64 to RGBA_16, which Execute converts. Every pair that
  /// it accepts, Execute converts.
  static int IsFormatSupported(const _hmwUID& source, const _hmwUID& destination);

  int Verify() override;
  int DoEffect() override;

  /// Gives the coefficients with which 4:2:2 is converted. An array that is null, or of no use for the pair, is not
  /// written.
  /// - `coefficients`: from 8 bits to 8 bits, 13 values in 16.16. For red, green and blue in turn: the gain of Y, those
  ///   of Cb and Cr where they count, the offset, and the offset plus a half.
  /// - `packed_coefficients`: for the same pairs, 12 words of four 16-bit lanes: those gains and offsets in 2.14 (blue
  ///   in 3.13), arranged for multiply-adds.
  /// - `float_coefficients`: for the other pairs, 14 values that map codes to codes. They lie as in `coefficients`,
  ///   whose offsets plus a half are not written, and the last is the gain of alpha.
  void InitCoeff(const _hmwUID& source, const _hmwUID& destination, int* coefficients, long long* packed_coefficients,
                 float* float_coefficients);

 private:
  friend struct kojx::convert::RgbYccConverter;
};
