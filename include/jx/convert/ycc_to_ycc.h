// The converter among the YCbCr formats.
#pragma once

#include "jx/base/api.h"
#include "jx/base/uid.h"
#include "jx/processor/convert_processor.h"

/// Converts between YCbCr formats: depth, sampling, sample order, field layout, alpha plane, and Rec. 601 or 709.
///
/// Threads: in parallel, but on the calling thread where the output lies over the input's memory (see
/// koJXMonadicConvertProc).
///
/// With the same matrix on both sides:
///
/// | input         | 4:2:2 outputs                                        | 4:4:4:4 outputs    |
/// |---------------|------------------------------------------------------|--------------------|
/// | 8-bit 4:2:2   | all                                                  | 8-bit, 10.6, float |
/// | S2.14 4:2:2   | other depths; S2.14 if only one side has alpha       | 8-bit, 10.6, float |
/// | float 4:2:2   | other depths; float if only one side has alpha       | 8-bit, 10.6, float |
/// | 10.6 4:2:2    | other depths                                         | 8-bit, 10.6, float |
/// | V210          | other depths                                         |                    |
/// | 8-bit 4:4:4:4 | 8-bit                                                |                    |
/// | 10.6 4:4:4:4  | S2.14                                                |                    |
/// | float 4:4:4:4 | 8-bit, S2.14, 10.6, float                            |                    |
///
/// The matrix changes in 4:2:2 only: within one depth other than V210, or between S2.14 and 8-bit, 10.6 or V210.
///
/// An input without alpha is opaque, and the `_FR` formats convert as video levels. YCCA_24 and YCC709A_24 are chroma
/// first when the other side is 8-bit too, and luma first otherwise. The last pixel of an odd width repeats its
/// neighbour's colour when the matrix changes, and otherwise keeps its old colour when one side is V210.
///
/// Both switches count only while the matrix stays the same:
/// - SetDoFiltering (on by default): interpolates chroma towards 4:4:4:4 and low-passes it towards 4:2:2, with
///   neighbours that may lie beside the region. Off, chroma is repeated or dropped.
/// - SetDoDithering (off by default): carries rounding errors along each row, from deeper samples to 8 bits and from or
///   to 4:4:4:4. The result does not depend on the number of threads.
///
/// Rows run in parallel. Only a change of matrix can be interrupted, after a row and by the function alone.
///
/// Besides the codes of koJXMonadicConvertProc:
/// - oxelErrFormatRefused: the pair is not one of the above, or is one of those that IsFormatSupported takes beyond
///   them; only where the run converts a row, as one whose region lies past the input, or whose mode skips every line,
///   only fills.
/// - oxelErrInvalidYCCRegion: the region starts inside a V210 group of six pixels, or inside a 4:2:2 pair; or, on a
///   4:2:2 output, any placement that koJXVerifyROIAndMask refuses (a region, an output offset or a mask rectangle
///   that cuts a pair, or an odd width that ends short of the output's right edge), whether the run converts or only
///   fills. Execute refuses those before it writes, with the code that Verify gives them, which is that of a cause
///   that it finds first where there is one (a mode without every channel, a mask image). A 4:4:4:4 output, which has
///   no pairs, takes any column. koJXConvertHelper, which places its regions itself, converts a region that starts
///   inside a pair on both sides where the matrix stays, and one of odd width anywhere.
/// - oxelErrOutOfMemory (Execute): no memory for the scratch rows of V210.
class JX_API koJXYCCA2YCCA : public kojx::Named<"koJXYCCA2YCCA", koJXMonadicConvertProc> {
 public:
  static constexpr const char* mClassName = m_ClassName;

  /// Filtering on, dithering off.
  void Init();

  /// 1 for the pairs above and, beyond them, V210 to V210 of the other matrix and YCCA_RAW_32 in the place of 8-bit
  /// 4:2:2, which have no rows: Verify and Execute refuse those in a run that converts a row, and take them in one
  /// whose region lies past the input, or whose mode skips every line, which only fills.
  static int IsFormatSupported(const _hmwUID& source, const _hmwUID& destination);

  int Verify() override;
  int DoEffect() override;

 protected:
  /// Adds the placements that Verify refuses for cutting the output's pairs.
  int CheckImages() override;
};

/// Does nothing.
JX_API void prefetch_src_aligned_128(const unsigned char* source, unsigned size);
