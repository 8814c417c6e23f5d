// The converter from mono to RGB or YCbCr.
#pragma once

#include "jx/base/api.h"
#include "jx/base/uid.h"
#include "jx/processor/convert_processor.h"

/// Converts mono to grey RGBA, or to the luma of YCbCr 4:2:2 with neutral chroma.
///
/// Formats:
/// - Inputs: mono in 8 or 16 bits (either row order), S2.14 or float.
/// - Outputs: RGBA_RAW_32, RGBA_S2_14, RGBA_FLOAT, and whole-frame CbYCrY at video levels in 8 bits, S2.14 or float,
///   with either matrix and with or without an alpha plane.
///
/// Threads: in parallel unless its order could show. On the calling thread, the interrupt function is called after
/// each row; the flag is not polled.
///
/// Execute also runs the formats that are laid out like those: BGRA, `_VIDEO`, `_FR` and split-field ones and, from
/// 8-bit mono, YCCA_24 and YCC709A_24, which it writes chroma first. Into RGB of video levels (RGBA_RAW_32_VIDEO and
/// BGRA_RAW_32_VIDEO) the grey runs from 16 to 235 as luma does, and a computed alpha is at full range; the others get
/// the codes of the formats that they are laid out like.
///
/// - SetAlphaMode (opaque by default): zero, opaque, or the mono value at full range (koJXAlphaModeComputed). Execute
///   takes any other mode as opaque.
/// - SetDoDithering (off by default): diffuses errors along each row where 8-bit samples would be rounded.
///
/// Besides the codes of koJXMonadicConvertProc:
/// - oxelErrFormatNotSupported: Verify, for a pair that IsFormatSupported refuses; Execute, for a pair that it cannot
///   convert, which Verify refuses too.
/// - oxelErrInvalidAlphaMode (Verify): the alpha mode is none of the three.
/// - oxelErrOutOfMemory (Execute): no memory for a scratch row.
class JX_API koJXMono2RGBAorYCCA : public kojx::Named<"koJXMono2RGBAorYCCA", koJXMonadicConvertProc> {
 public:
  /// Dithering off, alpha opaque.
  void Init();

  /// 1 for the inputs and outputs listed above, else 0.
  static int IsFormatSupported(const _hmwUID& source, const _hmwUID& destination);

  int Verify() override;
  int DoEffect() override;
};
