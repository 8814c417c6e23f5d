// Every way in which the library turns a number into a narrower one. Each function is defined for every argument,
// which a bare cast is not, and look-alikes that differ on ties or on negative numbers have names of their own.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace kojx {

// ---- Integer to integer

/// The value of T that is nearest to `value`.
template <std::integral T, std::integral From>
constexpr T Saturate(From value) {
  using Limits = std::numeric_limits<T>;
  if (std::cmp_less(value, Limits::min())) return Limits::min();
  if (std::cmp_greater(value, Limits::max())) return Limits::max();
  return static_cast<T>(value);
}

/// The low bits of `value`, for where wrapping is meant.
template <std::integral T, std::integral From>
constexpr T Wrap(From value) {
  return static_cast<T>(value);
}

/// value / 2^bits, with halves rounded up. The rounding of the transforms and of normalised products.
template <std::integral T>
constexpr T ShiftHalfUp(T value, int bits) {
  return (value + (T{1} << (bits - 1))) >> bits;
}

/// value / 2^bits, with halves rounded away from zero. The rounding of the composites.
template <std::signed_integral T>
constexpr T ShiftHalfAway(T value, int bits) {
  // Taking one from a negative value turns its ties downwards and moves nothing else.
  return (value + (T{1} << (bits - 1)) - (value < 0)) >> bits;
}

/// Adds a half with the sign of `value`, then takes the floor. Unlike ShiftHalfAway it is not symmetric: most negative
/// results are one lower.
template <std::signed_integral T>
constexpr T ShiftSignedBias(T value, int bits) {
  const T half = T{1} << (bits - 1);
  return (value >= 0 ? value + half : value - half) >> bits;
}

/// numerator / divisor. For a positive divisor, halves are rounded away from zero.
template <std::signed_integral T>
constexpr T DivRound(T numerator, std::type_identity_t<T> divisor) {
  return (numerator >= 0 ? numerator + divisor / 2 : numerator - divisor / 2) / divisor;
}

/// numerator / divisor, rounded, for either sign of the divisor: half the divisor, rounded down, is added with the sign
/// of the quotient, and the sum divided toward zero. For a positive divisor it is DivRound. A negative odd divisor adds
/// half its magnitude rounded up, so -1 gives one more than the exact quotient.
template <std::signed_integral T>
constexpr T DivRoundSigned(T numerator, std::type_identity_t<T> divisor) {
  const T half = divisor >= 0 ? divisor / 2 : (divisor - 1) / 2;
  const bool with_divisor = numerator == 0 || (numerator < 0) == (divisor < 0);
  return (numerator + (with_divisor ? half : -half)) / divisor;
}

/// numerator / divisor, towards minus infinity, for either sign of either.
template <std::signed_integral T>
constexpr T FloorDiv(T numerator, std::type_identity_t<T> divisor) {
  return numerator / divisor - (numerator % divisor != 0 && (numerator < 0) != (divisor < 0));
}

/// numerator / divisor, towards plus infinity, for either sign of either.
template <std::signed_integral T>
constexpr T CeilDiv(T numerator, std::type_identity_t<T> divisor) {
  return numerator / divisor + (numerator % divisor != 0 && (numerator < 0) == (divisor < 0));
}

// ---- Real to integer. These saturate, and NaN gives 0, unless they say otherwise.

/// Towards zero.
template <std::integral T, std::floating_point Real>
constexpr T TruncSaturate(Real value) {
  using Limits = std::numeric_limits<T>;
  if (value >= static_cast<Real>(Limits::max())) return Limits::max();
  if (value > static_cast<Real>(Limits::min())) return static_cast<T>(value);
  return value <= static_cast<Real>(Limits::min()) ? Limits::min() : T{0};
}

/// To the nearest, halves away from zero. The half is added in double, also to a float. An unsigned T takes value + 0.5
/// towards zero, which is the same: every value below 0.5 gives 0 either way, NaN too.
template <std::integral T>
constexpr T RoundSaturate(double value) {
  if constexpr (std::is_unsigned_v<T>) {
    return TruncSaturate<T>(value + 0.5);
  } else {
    return TruncSaturate<T>(value + __builtin_copysign(0.5, value));
  }
}

/// Towards minus infinity.
template <std::integral T>
constexpr T FloorSaturate(double value) {
  const T whole = TruncSaturate<T>(value);
  return static_cast<double>(whole) > value && whole != std::numeric_limits<T>::min() ? whole - 1 : whole;
}

/// Towards plus infinity.
template <std::integral T>
constexpr T CeilSaturate(double value) {
  const T whole = TruncSaturate<T>(value);
  return static_cast<double>(whole) < value && whole != std::numeric_limits<T>::max() ? whole + 1 : whole;
}

/// Towards zero, as the processor does it: NaN and whatever does not fit give INT32_MIN. For coordinates, where that
/// value means "outside the image".
template <std::floating_point Real>
constexpr int32_t TruncX86(Real value) {
  constexpr Real kLimit = 2147483648.0;
  return value > -kLimit && value < kLimit ? static_cast<int32_t>(value) : std::numeric_limits<int32_t>::min();
}

/// The sample nearest to `value`, which is in the sample's own units: RoundSaturate, except that floats stay as they
/// are.
template <class Sample>
constexpr Sample RoundToSample(double value) {
  if constexpr (std::is_floating_point_v<Sample>) {
    return static_cast<Sample>(value);
  } else {
    return RoundSaturate<Sample>(value);
  }
}

/// The sample that stands for `value`, where 1.0 is full scale: 255 in uint8_t, 65535 in uint16_t, 16384 in int16_t
/// (S2.14) and 1 in float. The product is formed in the type of `value`, so a float and a double can differ at a tie.
template <class Sample, std::floating_point Real>
constexpr Sample FromUnit(Real value) {
  if constexpr (std::is_floating_point_v<Sample>) {
    return static_cast<Sample>(value);
  } else if constexpr (std::is_same_v<Sample, int16_t>) {
    return RoundSaturate<Sample>(value * Real{16384});
  } else {
    static_assert(std::is_same_v<Sample, uint8_t> || std::is_same_v<Sample, uint16_t>);
    return TruncSaturate<Sample>(value * Real{std::numeric_limits<Sample>::max()} + Real{0.5});
  }
}

// ---- Clamping and comparing

/// `value` within [low, high]. NaN comes back unchanged. Unlike std::clamp it is defined for low > high: low is tested
/// first.
template <class T>
constexpr T Clamp(T value, std::type_identity_t<T> low, std::type_identity_t<T> high) {
  if (value <= low) return low;
  return value >= high ? high : value;
}

/// Whether a parameter, or the difference of two, is too small to be meant.
constexpr bool IsNearZero(double value) { return value > -1e-9 && value < 1e-9; }

}  // namespace kojx

/// The nearest integer, halves away from zero. Saturates; NaN gives 0.
constexpr int oxelRnd(double value) { return kojx::RoundSaturate<int>(value); }

/// The floor. Saturates; NaN gives 0.
constexpr int oxelRndDown(double value) { return kojx::FloorSaturate<int>(value); }

/// `value` within [low, high], the lower bound tested first. NaN comes back unchanged.
constexpr double oxelClamp(double value, double low, double high) { return kojx::Clamp(value, low, high); }

/// `value` within [0, 255].
constexpr int oxelClampUByte(int value) { return kojx::Saturate<uint8_t>(value); }
