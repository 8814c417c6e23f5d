// The converter among the YCbCr formats.
#pragma once

#include "jx/base/api.h"
#include "jx/base/uid.h"
#include "jx/processor/convert_processor.h"

/// Converts between YCbCr formats: depth, sampling, sample order, field layout, alpha plane, and Rec. 601 or 709.
///
/// Formats, with one matrix on both sides: 8-bit 4:2:2 to every 4:2:2 format; 10.6, S2.14 and float 4:2:2 and V210 to
/// 4:2:2 of another depth, and S2.14 and float 4:2:2 to their own depth where only one side has alpha; 4:2:2 other
/// than V210 to 4:4:4:4 in 8 bits, 10.6 or float; 8-bit 4:4:4:4 to 8-bit 4:2:2, 10.6 4:4:4:4 to S2.14 4:2:2, and
/// float 4:4:4:4 to 4:2:2 in 8 bits, S2.14, 10.6 or float. The matrix changes in 4:2:2 only: within one depth other
/// than V210, or between S2.14 and 8-bit, 10.6 or V210.
///
/// Threads: in parallel, but on the calling thread where the output lies over the input's memory (see
/// koJXMonadicConvertProc). Only a change of matrix can be interrupted, after a row and by the function alone.
///
/// An input without alpha is opaque, and the `_FR` formats convert as video levels. YCCA_24 and YCC709A_24 are chroma
/// first when the other side is 8-bit too, and luma first otherwise. The last pixel of an odd width repeats its
/// neighbour's colour when the matrix changes, and otherwise keeps its old colour when one side is V210.
///
/// Both switches count only while the matrix stays the same:
/// - SetDoFiltering (on by default): interpolates chroma towards 4:4:4:4 and low-passes it towards 4:2:2, with
///   neighbours that may lie beside the region. Off, chroma is repeated or dropped.
/// - SetDoDithering (off by default): carries rounding errors along each row, from deeper samples to 8 bits and from or
///   to 4:4:4:4.
///
/// Besides the codes of koJXMonadicConvertProc:
/// - oxelErrFormatRefused: the pair is not one of the above, or is one that IsFormatSupported takes beyond them.
/// - oxelErrInvalidYCCRegion: the region starts inside a V210 group of six pixels or a 4:2:2 pair; or, on a 4:2:2
///   output, a region, an output offset or a mask rectangle cuts a pair, or an odd width ends short of the output's
///   right edge, even in a run that only fills. A 4:4:4:4 output takes any column. koJXConvertHelper, which places its
///   regions itself, converts a region that starts inside a pair on both sides where the matrix stays, and one of odd
///   width anywhere.
/// - oxelErrOutOfMemory (Execute): no memory for the scratch rows of V210.
class JX_API koJXYCCA2YCCA : public kojx::Named<"koJXYCCA2YCCA", koJXMonadicConvertProc> {
 public:
  static constexpr const char* mClassName = m_ClassName;

  /// Filtering on, dithering off.
  void Init();

  /// 1 for the pairs above and, beyond them, V210 to V210 of the other matrix and YCCA_RAW_32 in the place of 8-bit
  /// 4:2:2, which have no rows: Verify and Execute take those only in a run that only fills.
  static int IsFormatSupported(const _hmwUID& source, const _hmwUID& destination);

  int Verify() override;
  int DoEffect() override;

 protected:
  /// Adds the placements that Verify refuses for cutting the output's pairs.
  int CheckImages() override;
};

/// Does nothing.
JX_API void prefetch_src_aligned_128(const unsigned char* source, unsigned size);
