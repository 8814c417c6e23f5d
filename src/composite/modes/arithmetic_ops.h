// Sums, products and interpolations, channel by channel. Float results depend on the order in which they are written.
#pragma once

#include <cmath>
#include <type_traits>

#include "composite/modes/blend_operator.h"

namespace kojx::composite {

/// F + B
struct AddOperation {
  // The sum is not clamped: bytes 200 and 100 give 300, which fits in Wide but not in T. Several
  // operators below also return values outside the range.
  template <class T>
  static Wide<T> DoOperation(Wide<T> front, Wide<T> back) {
    return front + back;
  }
  // The SSE2 forms take unity as 1.0f whatever the sample type is, so their operands have to be
  // scaled to that.
  static __m128 DoOperation_SSE2(__m128 front, __m128 back) { return front + back; }
};

/// F + (1 - F) * B
struct AddNoClipOperation {
  // White on either side gives white, and inputs in range cannot exceed it. Bytes 204 and 100 give
  // 204 + 51 * 100 / 255 = 224.
  template <class T>
  static Wide<T> DoOperation(Wide<T> front, Wide<T> back) {
    return front + MulNorm<T>(kUnity<T> - front, back);
  }
  static __m128 DoOperation_SSE2(__m128 front, __m128 back) { return (front + back) - front * back; }
};

/// F + B - 2 * F * B
struct ExclusionOperation {
  // A white front inverts the back: bytes 255 and 100 give 355 - 2 * 100 = 155. A black front
  // leaves it unchanged.
  template <class T>
  static Wide<T> DoOperation(Wide<T> front, Wide<T> back) {
    return (front + back) - 2 * MulNorm<T>(front, back);
  }
  // The same formula, but the product is subtracted twice and the back added last, so the last
  // bits can differ from DoOperation.
  static float ColorVariant(float front, float back) { return ((front - front * back) - front * back) + back; }
  static __m128 DoOperation_SSE2(__m128 front, __m128 back) { return (front + back) - 2.0f * (front * back); }
};

/// F + B - 1
struct DarkAddOperation {
  // Falls below 0 where the two add up to less than white: bytes 100 and 100 give -55.
  template <class T>
  static Wide<T> DoOperation(Wide<T> front, Wide<T> back) {
    const Wide<T> below_white = back - kUnity<T>;
    return below_white + front;
  }
  static float MonoColorVariant(float front, float back, float /*front_alpha*/) { return (front - 1) + back; }
  static __m128 DoOperation_SSE2(__m128 front, __m128 back) { return (front + back) - 1.0f; }
};

/// 1 - |1 - F - B|
struct NegativeSumOperation {
  // Peaks at white where the two add up to exactly unity and falls off on both sides: bytes 200
  // and 100 give 255 - 45 = 210.
  template <class T>
  static Wide<T> DoOperation(Wide<T> front, Wide<T> back) {
    return kUnity<T> - std::abs((kUnity<T> - front) - back);
  }
  static __m128 DoOperation_SSE2(__m128 front, __m128 back) { return 1.0f - sse2::Abs((front + back) - 1.0f); }
};

/// |F - B|
struct DiffOperation {
  template <class T>
  static Wide<T> DoOperation(Wide<T> front, Wide<T> back) {
    return std::abs(front - back);
  }
  static __m128 DoOperation_SSE2(__m128 front, __m128 back) { return sse2::Abs(front - back); }
};

/// F - B
struct SubtractOperation {
  // Negative wherever the back is the larger. InvSubtractOperation gets the opposite sign by
  // swapping the operands.
  template <class T>
  static Wide<T> DoOperation(Wide<T> front, Wide<T> back) {
    return front - back;
  }
  static __m128 DoOperation_SSE2(__m128 front, __m128 back) { return front - back; }
};

using InvSubtractOperation = Swapped<SubtractOperation>;

/// F * B
struct MultiplyOperation {
  template <class T>
  static Wide<T> DoOperation(Wide<T> front, Wide<T> back) {
    return MulNorm<T>(front, back);
  }
  static __m128 DoOperation_SSE2(__m128 front, __m128 back) { return front * back; }
};

/// F / B
struct DivOperation {
  template <class T>
  static Wide<T> DoOperation(Wide<T> front, Wide<T> back) {
    const Wide<T> quotient = Quotient<T>(front, back);
    // Bytes in range reach at most 255 * 255 / 1 = 65025, so for them the limit matters only at a
    // zero divisor, where Quotient returns INT32_MAX: 100 / 0 becomes 65535, while 0 / 0 stays 0.
    constexpr int kLargestByteQuotient = 65535;
    return std::is_same_v<T, uint8_t> ? Clamp(quotient, -kLargestByteQuotient, kLargestByteQuotient) : quotient;
  }
  // Uses a reciprocal estimate, so results need not equal those of the scalar form bit for bit.
  static __m128 DoOperation_SSE2(__m128 front, __m128 back) { return EstimateQuotient(front, back); }
};

/// 2 * B - F
struct UnsharpOperation {
  // Can leave the range at both ends: bytes F = 50, B = 200 give 350, and F = 200, B = 50 give
  // -100.
  template <class T>
  static Wide<T> DoOperation(Wide<T> front, Wide<T> back) {
    return (back - front) + back;
  }
  static __m128 DoOperation_SSE2(__m128 front, __m128 back) { return (back - front) + back; }
};

/// max(F, B). A tie or a NaN gives the back.
struct MaxOperation {
  template <class T>
  static Wide<T> DoOperation(Wide<T> front, Wide<T> back) {
    return front > back ? front : back;
  }
  // The operand order matters: _mm_max_ps returns its second operand on a tie or a NaN, as the
  // scalar form does. _mm_min_ps below follows the same rule.
  static __m128 DoOperation_SSE2(__m128 front, __m128 back) { return _mm_max_ps(front, back); }
};

/// min(F, B). A tie or a NaN gives the back.
struct DarkOperation {
  template <class T>
  static Wide<T> DoOperation(Wide<T> front, Wide<T> back) {
    return front < back ? front : back;
  }
  static __m128 DoOperation_SSE2(__m128 front, __m128 back) { return _mm_min_ps(front, back); }
};

/// (F + B) / 2
struct LinearInterpOperation {
  template <class T>
  static Wide<T> DoOperation(Wide<T> front, Wide<T> back) {
    if constexpr (std::is_floating_point_v<T>) {
      return (front + back) * 0.5f;
    } else {
      return DivRound(front + back, 2);
    }
  }
  static __m128 DoOperation_SSE2(__m128 front, __m128 back) { return (front + back) * 0.5f; }
};

/// (S(F) + S(B)) / 2, where S(t) = 3t^2 - 2t^3 on [0, 1]
struct SmoothInterpOperation {
  template <class T>
  static Wide<T> DoOperation(Wide<T> front, Wide<T> back) {
    using Exact = std::conditional_t<std::is_floating_point_v<T>, double, int64_t>;
    // The curve holds only on [0, 1], so inputs are clamped first. The 64-bit type is needed
    // because the cubes of 16-bit samples are far beyond 32 bits.
    const Exact f = ClampUnit<T>(front);
    const Exact b = ClampUnit<T>(back);
    const Exact sum = 3 * kUnity<T> * (f * f + b * b) - 2 * (f * f * f + b * b * b);
    if constexpr (std::is_floating_point_v<T>) {
      return float(Clamp(sum * 0.5, 0, 1));
    } else {
      // The sum carries a factor of unity squared, and the mean adds the 2. For bytes 255 and 0
      // the sum is 255^3, and dividing by 2 * 255^2 gives 127.5, rounded to 128.
      return DivRound(sum, 2 * kUnity<T> * kUnity<T>);
    }
  }
  static __m128 DoOperation_SSE2(__m128 front, __m128 back) {
    const __m128 f = sse2::ClampUnit(front);
    const __m128 b = sse2::ClampUnit(back);
    return sse2::ClampUnit((f * f + b * b) * 1.5f - (f * f * f + b * b * b));
  }
};

/// 2 * F + B - 1
struct SteepInterpOperation {
  // The front counts twice: bytes 200 and 100 give 45 from DarkAddOperation, then 245. Two dark
  // inputs go below 0.
  template <class T>
  static Wide<T> DoOperation(Wide<T> front, Wide<T> back) {
    return DarkAddOperation::DoOperation<T>(front, back) + front;
  }
  static float MonoColorVariant(float front, float back, float /*front_alpha*/) { return ((front - 1) + front) + back; }
  static __m128 DoOperation_SSE2(__m128 front, __m128 back) { return ((front + front) + back) - 1.0f; }
};

}  // namespace kojx::composite
