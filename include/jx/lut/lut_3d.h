// Colour cubes: red, green and blue of a frame looked up together in a 3-D lattice.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/processor/monadic_pixel.h"

/// How a colour cube is read between its lattice points.
enum koJX3LUTInterpolationType : int32_t {
  koJX3LUTTrilinear = 0,    ///< Every value other than 1.
  koJX3LUTTetrahedral = 1,  ///< Within one of the six tetrahedra of the cell.
};

/// Looks red, green and blue up in an n x n x n lattice of output colours and interpolates between the eight points
/// around the input; alpha is copied. Each input component is normalised (byte / 255, sample / 16384, float as it
/// is), clamped to [min, max - 2^-23] (NaN to the top) and scaled to lattice steps. Results are stored as the format
/// holds them: bytes and S2.14 samples rounded and limited to the format's range, floats as they are.
///
/// The cube is n^3 points of three floats, red index slowest, blue fastest; it is borrowed and must not change until
/// the last run has returned. The SSE2 path reads a padded copy, made anew for each run, and rounds ties to even where
/// the scalar path rounds them up; the tetrahedral interpolation has only the scalar path.
///
/// Formats: RGBA_RAW_32, RGBA_S2_14, RGBA_FLOAT, each into itself. No mask.
///
/// Threads: in parallel, whatever the concurrency and group set, and it cannot be interrupted.
///
/// The channel bits are ignored.
///
/// Besides the codes of koJXMonadicPixelProcBase:
/// - oxelErrFormatRefused: a mask is set (Verify), or the format is none of the above.
/// - oxelErrParameterOutOfRange: n is outside 2 to 645, min or max is not finite, max is not above min, or the scale
///   (n - 1) / (max - min) is not finite.
/// - oxelErrOutOfMemory (Execute): the padded copy could not be made. Nothing is written.
///
/// Execute throws std::runtime_error for a null cube, after the output outside the processed region has been filled.
class JX_API koJX3DLUT : public kojx::Named<"koJX3DLUT", koJXMonadicPixelProcBase> {
 public:
  /// `size` is n, lattice points on each axis; `min` and `max` the inputs of the first and the last, on every axis.
  koJX3DLUT(const float* cube, unsigned int size, float min, float max, int interpolation);

  int Verify() override;
  using koJXMonadicPixelProcBase::DoEffect;
  int DoEffect() override;

  /// A copy of a cube of n^3 points, four floats to a point (the fourth 0) on a 16-byte boundary, for the caller to
  /// free with koJXAlignedFree. Null for a null cube or when memory runs out.
  float* GetAligned3DLUT(const float* cube);

 private:
  JX_LOCAL int CheckParameters();

  const float* cube_;
  unsigned size_;
  float min_;
  float max_;
  int interpolation_;
};
