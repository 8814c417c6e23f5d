// The sampling of the transforms, one pixel at a time, for those who write a transform of their own.
#pragma once

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/image/image_view.h"
#include "jx/pixel/sampling_traits.h"
#include "jx/transform/interpolation.h"

/// `Format` is koJXFormat1Channel or koJXFormat4Channel of one of the four koJXTransFormat traits. Over a bare trait
/// the class only names that trait's types.
///
/// Pixel (x, y) lies `pitch` * y bytes and x pixels from `origin`. Only pixels inside `box` are read; every other one
/// counts as the pixel at `fill`. The results do not depend on `use_sse2`.
template <class Format>
class JX_API koJXTransformHelper : public Format {
 public:
  using Type = typename Format::Type;
  using FixedPointType = typename Format::FixedPointType;
  /// The accumulator of a weighted sum.
  using CalcType = FixedPointType;

  /// These copy the square of pixels that starts at (x, y) to `block`, row by row, and return `block`.
  static Type* GetNeighbor2x2PixelValues(const Type* origin, int pitch, const koJXBbox2l& box, const Type* fill, long x,
                                         long y, Type* block);
  static Type* GetNeighbor4x4PixelValues(const Type* origin, int pitch, const koJXBbox2l& box, const Type* fill, long x,
                                         long y, Type* block);

  /// Samples at (x, y): the nearest pixel for koJXInterpolationPixelSumming, bilinearly for
  /// koJXInterpolationPixelSummingBilinear, and bicubically for any other type.
  static void PointSampleInterpolate(int use_sse2, const Type* origin, int pitch, const koJXBbox2l& box,
                                     const Type* fill, koJXInterpolationType type, double x, double y, Type* out);

  /// Samples levels[level] bilinearly at (x, y) and, unless `blend` is 0, mixes in that fraction of the next level at
  /// (next_x, next_y). `box` is in the coordinates of level 0; each level is half the size of the one before. A `blend`
  /// that rounds to 1 in the sample type weighs levels[level] by 0, and a fill that is not finite takes no part in it.
  static void BiLinearPrefilteredInterpolate(int use_sse2, const koJXImageHelper* levels, const koJXBbox2l& box,
                                             const Type* fill, int level, double blend, double x, double y,
                                             double next_x, double next_y, Type* out);
};
