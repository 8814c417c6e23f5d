// The arithmetic that blend operators are written in. `T` is a sample type: uint8_t, uint16_t, int16_t or float.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "jx/base/rounding.h"
#include "jx/pixel/constants.h"
#include "jx/pixel/number_systems.h"
#include "jx/pixel/sample_math.h"
#include "jx/pixel/sample_traits.h"
#include "jx/pixel/sse2.h"

namespace kojx::composite {

/// A value on the scale of T that may have left its range: int64_t or float.
template <class T>
using Wide = typename MathOf<T>::Wide;

/// Red, green, blue and alpha.
template <class T>
using WidePixel = std::array<Wide<T>, 4>;

inline constexpr int kAlpha = 3;

template <class T>
inline constexpr Wide<T> kUnity = koJXFormat<T>::kUnity;

/// Into [0, unity]. NaN passes.
template <class T>
constexpr Wide<T> ClampUnit(Wide<T> value) {
  return MathOf<T>::ClampUnit(value);
}

/// As a fraction of unity. It is a multiplication, which can differ from a division in the last bit.
template <class T>
constexpr double ToUnit(Wide<T> value) {
  return double(value) * (1.0 / kUnity<T>);
}

/// Whether dividing by `value` counts as dividing by zero.
template <class T>
constexpr bool IsTiny(Wide<T> value) {
  return koJXFixedMath<koJXFormat<T>>::IsZero(value);
}

/// numerator / divisor, on the scale of T. Integers round halves away from zero. A tiny divisor gives a large value
/// with the sign of the numerator, or 0 if that is tiny too.
template <class T>
constexpr Wide<T> Quotient(Wide<T> numerator, Wide<T> divisor) {
  if (IsTiny<T>(divisor) && IsTiny<T>(numerator)) return 0;
  if constexpr (std::is_floating_point_v<T>) {
    if (IsTiny<T>(divisor)) return numerator < 0 ? -kFloatOverflow : kFloatOverflow;
    return numerator / divisor;
  } else {
    if (divisor == 0) return numerator < 0 ? INT32_MIN : INT32_MAX;
    const int64_t scaled = numerator * kUnity<T>;
    return divisor > 0 ? DivRound(scaled, divisor) : DivRound(-scaled, -divisor);
  }
}

/// numerator / divisor by the capped reciprocal estimate, and 0 wherever the numerator is tiny.
inline __m128 EstimateQuotient(__m128 numerator, __m128 divisor) {
  const __m128 is_significant = _mm_cmple_ps(sse2::Splat(s_fEpsilon), sse2::Abs(numerator));
  return _mm_and_ps(is_significant, numerator * sse2::ReciprocalCapped(divisor));
}

}  // namespace kojx::composite
