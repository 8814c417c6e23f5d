// The converter from RGB to YCbCr.
#pragma once

#include "jx/base/api.h"
#include "jx/base/uid.h"
#include "jx/processor/convert_processor.h"

namespace kojx::convert {
struct RgbYccConverter;
}  // namespace kojx::convert

/// Converts RGB to YCbCr. The output's format chooses Rec. 601 or 709, and the input's format says whether it is at
/// full range or video levels. Integer outputs get video levels, the `_FR` formats too.
///
/// Formats: to 4:2:2 in 8 bits, 10.6, S2.14 or float from RGBA and BGRA in 8 bits, S2.14 or float and from RGB
/// without alpha of any depth, and to 8-bit 4:2:2 also from RGBA and BGRA in 10.6; to 4:4:4:4 from RGBA and BGRA in 8
/// bits, S2.14 or float, but not DIB_RAW_32; to YCCA_RAW_32 from 8-bit RGB; to YCCA_RAW_64 from RGBA_RAW_64 and
/// RGBA_16.
///
/// Threads: in parallel, but on the calling thread where the output lies over the input's memory (see
/// koJXMonadicConvertProc). A run from 8 bits to 8-bit 4:2:2 cannot be interrupted; the others stop after a row.
///
/// An input without alpha is opaque. YCCA_24 and YCC709A_24 are written chroma first from 8-bit inputs, and luma first
/// from all others. The last pixel of an odd width of 4:2:2 has its Y and Cb, and no Cr. Integer results saturate,
/// and NaN gives the lowest code. From inputs with alpha, vector blocks can give a code that differs by one from that
/// of the last pixels of a row, or of a processor without SSE2.
///
/// - SetDoFiltering (on by default): the chroma of a 4:2:2 pair is a five-tap low-pass around its first pixel, which
///   also reads input beside the region. Off, it is that pixel's own.
/// - SetDoDithering (off by default): carries rounding errors along each row of an 8-bit 4:2:2 or 4:4:4:4 output, if
///   the input is 8-bit, or S2.14 or float with alpha.
///
/// Besides the codes of koJXMonadicConvertProc:
/// - oxelErrFormatRefused: a pair that IsFormatSupported refuses; Execute refuses only those that it cannot convert.
/// - oxelErrInvalidYCCRegion: Execute refuses a region that starts on an odd column of a 4:2:2 output. Verify refuses
///   more, on a 4:2:2 output (see koJXVerifyROIAndMask): a region that starts on an odd column of the input or of the
///   output, or whose odd width ends short of the output's right edge. Both look at the region before the pair. A
///   4:4:4:4 output takes any column.
class JX_API koJXRGBAORDIB2YCCA : public kojx::Named<"koJXRGBAORDIB2YCCA", koJXMonadicConvertProc> {
 public:
  koJXRGBAORDIB2YCCA() { Init(); }

  /// Filtering on, dithering off.
  void Init();

  /// 1 if Verify accepts the pair in a run that converts a row, else 0. This is not quite the list above: it refuses
  /// some pairs that Execute converts. Every pair that it accepts, Execute converts.
  static int IsFormatSupported(const _hmwUID& source, const _hmwUID& destination);

  int Verify() override;
  int DoEffect() override;

  /// Gives the coefficients of the line functions below. Either array may be null.
  /// - `integer_set`: 15 values in 16.16, written only for 8-bit RGB to 8-bit 4:2:2: the red, green and blue weights of
  ///   Y; its offset, and that plus a half; the weights of Cb and of Cr; 128, 256, 128.5 and 257.
  /// - `packed_set`: 3 words, for Y, Cb and Cr. Each has four 16-bit fields, lowest first: the red, green and blue
  ///   weights times 32768, and the offset plus a half, times 32.
  void InitCoeff(const _hmwUID& source, const _hmwUID& destination, int* integer_set, long long* packed_set);

  /// Converts one row of 8-bit RGB to 8-bit 4:2:2. It reads nothing of the object. Pairs are rounded; the last pixel of
  /// an odd width is truncated, and has no Cr.
  /// - `first_source_column`, `last_source_column`: the pixels that the filter may read, counted from `source`.
  /// - `alpha`: null, or a row that gets the source's alpha; 255 if it has none.
  /// - `has_alpha`: source pixels have four bytes, not three.
  /// - `alternate`: pairs are Cb Y Cr Y, not Y Cb Y Cr.
  /// - `bgr`: source pixels have blue first.
  void Convert8_RGBA2YCCA422_Line(const unsigned char* source, int first_source_column, int last_source_column,
                                  unsigned char* destination, unsigned char* alpha, int width, const int* integer_set,
                                  int has_alpha, int alternate, int bgr, int filter);

  /// The same, but each result hands its fraction on to the next. The three numbers in [0, 1) start the fractions.
  void Convert8_RGBA2YCCA422_Line_Dithering(const unsigned char* source, int first_source_column,
                                            int last_source_column, unsigned char* destination, unsigned char* alpha,
                                            int width, const int* integer_set, int has_alpha, int alternate, int bgr,
                                            int filter, float random_y, float random_cb, float random_cr);

  /// The same for four-byte pixels, four at a time. Its coarser weights can give a code that differs by one.
  void Convert8_RGBA2YCCA422_Line_SSE2(const unsigned char* source, int first_source_column, int last_source_column,
                                       unsigned char* destination, unsigned char* alpha, int width,
                                       const int* integer_set, const long long* packed_set, int alternate, int bgr,
                                       int filter);

 private:
  friend struct kojx::convert::RgbYccConverter;
};
