// The converter among the RGB formats, and among the mono ones.
#pragma once

#include "jx/base/api.h"
#include "jx/base/uid.h"
#include "jx/processor/convert_processor.h"

/// Converts between RGB formats, or between mono formats: component order, depth, byte order, level range and alpha.
///
/// Black, white and opaque go to the destination's codes; rgb_rows.h gives the arithmetic.
///
/// Formats:
/// - The general formats among themselves: RGBA and BGRA in 8 bits, RGBA_FLOAT, and all RGB formats in 16 bits, 10.6 or
///   S2.14.
/// - Packed 10-bit RGB to and from the general formats.
/// - The 24-bit RGB and BGR formats among themselves; these and RGB_FLOAT to and from each other, 8-bit RGBA and BGRA,
///   RGBA_FLOAT, RGBA_S2_14 and BGRA_S2_14.
/// - DIB_RAW_24 to and from RGBA_RAW_32 and BGRA_RAW_32; DIB_RAW_32 to and from RGBA_RAW_32.
/// - 8-bit mono to and from 16-bit mono of the same row order.
/// - MONO_FLOAT and MONO_S2_14 to and from each other, 8-bit mono and MONO_RAW_16_TD.
/// - MONO_FLOAT to and from MONO_10LE and MONO_10BE.
///
/// Threads: in parallel, but on the calling thread where the output lies over the input's memory (see
/// koJXMonadicConvertProc). Between RGB_FLOAT and RGBA_FLOAT, either way, they also do so where their order could
/// show. A run can be interrupted, except between 8-bit and 16-bit mono, between RGBA_RAW_32 and RGBA_RAW_64, and
/// between RGBA_RAW_32 and the 32-bit formats at video levels.
///
/// RGBA_RAW_64 to RGBA_RAW_32, and 16-bit to 8-bit mono, scale by 255 / 65536, which can give one code less.
///
/// With SetDoDithering (off by default), samples that are reduced to 8 bits are dithered by error diffusion along each
/// row. The picture is the same on every run.
///
/// Besides the codes of koJXMonadicConvertProc:
/// - oxelErrFormatRefused: the pair is not one of the above.
/// - oxelErrOutOfMemory (Execute): no memory for the float row through which dithered pixels pass.
class JX_API koJXRGBA2RGBA : public kojx::Named<"koJXRGBA2RGBA", koJXMonadicConvertProc> {
 public:
  static constexpr const char* mClassName = m_ClassName;

  /// Switches dithering off.
  void Init() { SetDoDithering(0); }

  /// 1 when the effect converts `source` to `destination`, else 0.
  static int IsFormatSupported(const _hmwUID& source, const _hmwUID& destination);

  int Verify() override;
  int DoEffect() override;
};
