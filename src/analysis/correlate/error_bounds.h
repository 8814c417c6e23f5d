// Bounds of the error of a box of parameter points of the transform search.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/maths/matrix.h"
#include "jx/processor/row_runner.h"
#include "min_max_pyramid.h"

namespace kojx::correlate {

/// A point of the transform search: angle (degrees), scale x, scale y, skew, x, y (the target's origin in the search
/// image), gain, offset (a fraction of full scale), in that order.
struct SearchParams {
  enum : int { kAngle, kScaleX, kScaleY, kSkew, kX, kY, kGain, kOffset, kCount };
  float values[kCount] = {};

  float& operator[](int index) { return values[index]; }
  float operator[](int index) const { return values[index]; }
};

/// The target of a transform search: `channels` bytes of each pixel from `pixels`, `stride` bytes a pixel, rows back
/// to back, weighted by `weights`.
struct TransformTarget {
  const uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 1;
  int channels = 1;
  const double* weights = nullptr;
};

/// The lower and upper bounds of the weighted sum of squared differences between the target and the search image
/// (its values adjusted by gain and offset) under the points from `low` to `high`, and whether the middle point keeps
/// the target's corners strictly inside the image. For a region that does, each difference's square is capped at
/// `threshold` squared. 1, or 0 when the footprint of some target pixel lies wholly outside the image; `valid` is
/// written first in any case. The sums are 64-bit and saturate; levels of gain and offset round with RoundSaturate.
/// Bands of the target's rows run on the threads that `threads` allows, whose interrupt is not polled: the saturating
/// sums of any parts of the rows give the same bounds. Where it gives 1, `offers`, unless null, gets the values that
/// the range queries of every target pixel looked at, which the bands share out but do not change.
JX_LOCAL int ComputeErrorLimits(const SearchParams& low, const SearchParams& high, double cx, double cy,
                                const oxelMatrix& matrix, const koJXImageMinMax& pyramid, const TransformTarget& target,
                                unsigned threshold, int* valid, float* lower, float* upper, const RunSettings& threads,
                                int64_t* offers = nullptr);
/// The same on the calling thread.
JX_LOCAL int ComputeErrorLimits(const SearchParams& low, const SearchParams& high, double cx, double cy,
                                const oxelMatrix& matrix, const koJXImageMinMax& pyramid, const TransformTarget& target,
                                unsigned threshold, int* valid, float* lower, float* upper);

}  // namespace kojx::correlate
