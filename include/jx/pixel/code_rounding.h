// How a scaled float becomes an integer code, in every converter and look-up. Values beyond the range give its nearer
// end, and NaN gives its lowest code.
#pragma once

#include <limits>

#include "jx/base/rounding.h"
#include "jx/pixel/sse2.h"

namespace kojx {

/// The two differ on exact halves only. Which one a sample gets depends on its place in the row.
enum class Rounding { kTiesToEven, kHalfAway };

template <Rounding kRounding, class Sample, int kHighest = std::numeric_limits<Sample>::max()>
inline Sample RoundToCode(float value) {
  const __m128 lowest = _mm_set_ss(std::numeric_limits<Sample>::min());
  const __m128 limited = _mm_min_ss(_mm_max_ss(_mm_set_ss(value), lowest), _mm_set_ss(kHighest));
  if constexpr (kRounding == Rounding::kTiesToEven) {
    return static_cast<Sample>(_mm_cvtss_si32(limited));
  } else {
    const double wide = _mm_cvtss_f32(limited);
    return static_cast<Sample>(wide + __builtin_copysign(0.5, wide));
  }
}

/// Four values that fit 32-bit lanes.
inline __m128i RoundHalfAway(__m128 values) {
  // In float, adding a whole half would also carry the value just below a half over.
  constexpr float kJustBelowHalf = 0x1.fffffep-2f;
  const __m128 sign = _mm_and_ps(values, sse2::Splat(-0.0f));
  return _mm_cvttps_epi32(values + _mm_or_ps(sse2::Splat(kJustBelowHalf), sign));
}

/// RoundToCode for four values, as 32-bit lanes that the saturating packs turn into `Sample`.
template <Rounding kRounding, class Sample>
inline __m128i RoundToCodes(__m128 values) {
  using namespace sse2;
  using Limits = std::numeric_limits<Sample>;
  if constexpr (kRounding == Rounding::kTiesToEven) {
    return RoundEven<Sample, OnNaN::kLowest>(values);
  } else {
    return RoundHalfAway(Clamp(values, Splat(Limits::min()), Splat(Limits::max())));
  }
}

}  // namespace kojx
