// The converter from YCbCr to mono.
#pragma once

#include "jx/base/api.h"
#include "jx/base/uid.h"
#include "jx/processor/convert_processor.h"

/// Converts the luma of YCbCr 4:2:2 to full-range mono. Chroma and alpha are dropped.
///
/// Formats:
/// - Inputs: whole-frame CbYCrY at video levels in 8 bits, S2.14 or float, with either matrix and with or without an
///   alpha plane.
/// - Outputs: mono in 8 or 16 bits (either row order), S2.14 or float.
///
/// Threads: in parallel unless its order could show. On the calling thread, the interrupt function is called after
/// each row; the flag is not polled.
///
/// SetDoDithering (off by default) diffuses errors along each row, from S2.14 or float to 8 bits.
///
/// Besides the codes of koJXMonadicConvertProc:
/// - oxelErrFormatNotSupported: the pair is not one of the above, from Verify and Execute alike.
/// - oxelErrOutOfMemory (Execute): no memory for a scratch row.
class JX_API koJXYCCA2Mono : public kojx::Named<"koJXYCCA2Mono", koJXMonadicConvertProc> {
 public:
  /// Switches dithering off.
  void Init() { SetDoDithering(0); }

  /// 1 when the effect converts `source` to `destination`, else 0.
  static int IsFormatSupported(const _hmwUID& source, const _hmwUID& destination);

  int Verify() override;
  int DoEffect() override;
};
