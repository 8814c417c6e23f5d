// The mask that mixes two warped pictures, made from their inside fractions.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/dyadic_pixel.h"

/// Turns the inside-fraction images of two warps (koJXVectorWarp) into the mask with which the two warped pictures
/// are mixed: the mask picks B's picture in proportion to its value. Where both fractions agree it holds the blend
/// factor; where one fraction is weaker it leans towards the other picture, taking that alone where one is 0:
///
///     a = b:  factor          a = 0:  full scale          b = 0:  0
///     b < a:  factor · b / a                              b > a:  full − (full − factor) · a / b
///
/// with a from input A and b from input B. Samples are in 0 to 255, 0 to 16384 or 0 to 1.0; the 8-bit and S2.14
/// quotients are rounded half away from zero, the 8-bit ones from the factor rounded to 0 to 255, and the float ones
/// are in single precision, where a fraction within 1e-7 of 0 counts as 0.
///
/// Formats: MONO_RAW_8, MONO_S2_14, MONO_FLOAT; the inputs and the output all of one; the output may be either input.
///
/// Threads: in parallel unless its order could show; on the calling thread a run can be interrupted after each row.
///
/// Besides the codes of koJXDyadicPixelProcBase:
/// - oxelErrFormatNotSupported: any other format.
/// - oxelErrFormatsDiffer: the inputs and the output are not all of one format; Execute gives it too.
/// - oxelWarnMaskNotSupported (Verify): a mask image is set.
/// - oxelErrOutOfMemory (Execute): no room for the table of 8-bit masks that the plain path reads.
class JX_API koJXCreateWarpBlendMaskImg : public kojx::Named<"koJXCreateWarpBlendMaskImg", koJXDyadicPixelProcBase> {
 public:
  koJXCreateWarpBlendMaskImg() = default;

  /// Restores the blend factor's default.
  void Init() { m_dfBlendFactor = 1.0; }
  void Trash() {}

  int Verify() override;
  int DoEffect() override;

  /// The mask where both fractions agree, as a fraction of full scale; not checked: the 8-bit and S2.14 forms clamp
  /// it to their sample range. The default is 1.0.
  double m_dfBlendFactor = 1.0;
};
