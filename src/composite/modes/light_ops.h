// The light, dodge and burn operators. All of them are defined on [0, 1] only.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "composite/modes/blend_operator.h"

namespace kojx::composite {

/// Makes an operator of a rule on [0, 1], by limiting the operands and the result.
template <class Rule>
struct OnUnitRange {
  template <class T>
  static Wide<T> DoOperation(Wide<T> front, Wide<T> back) {
    return ClampUnit<T>(Rule::template Scalar<T>(ClampUnit<T>(front), ClampUnit<T>(back)));
  }
  static __m128 DoOperation_SSE2(__m128 front, __m128 back) {
    return sse2::ClampUnit(Rule::Vector(sse2::ClampUnit(front), sse2::ClampUnit(back)));
  }
};

/// Multiplies where F < 1/2 and screens elsewhere, both at double strength.
struct HardLightRule {
  template <class T>
  static Wide<T> Scalar(Wide<T> front, Wide<T> back) {
    const Wide<T> product = MulNorm<T>(front, back);
    return 2 * front < kUnity<T> ? 2 * product : 2 * (front + back - product) - kUnity<T>;
  }
  static __m128 Vector(__m128 front, __m128 back) {
    const __m128 product = front * back;
    const __m128 screens = _mm_cmple_ps(sse2::Splat(0.5f), front);
    return 2.0f * sse2::Select(screens, (back + front) - 0.5f - product, product);
  }
};

/// B / (1 - F)
struct ColorDodgeRule {
  template <class T>
  static Wide<T> Scalar(Wide<T> front, Wide<T> back) {
    return Quotient<T>(back, kUnity<T> - front);
  }
  static __m128 Vector(__m128 front, __m128 back) { return EstimateQuotient(back, 1.0f - front); }
};

/// (F + B - 1) / F
struct ColorBurnRule {
  template <class T>
  static Wide<T> Scalar(Wide<T> front, Wide<T> back) {
    return Quotient<T>(front - kUnity<T> + back, front);
  }
  static __m128 Vector(__m128 front, __m128 back) { return EstimateQuotient((front + back) - 1.0f, front); }
};

/// B / (2 * (1 - F)) where F + B < 1, and 1 - (1 - F) / (2 * B) elsewhere
struct DodgedInvBurnRule {
  template <class T>
  static Wide<T> Scalar(Wide<T> front, Wide<T> back) {
    const Wide<T> headroom = kUnity<T> - front;
    if (front + back < kUnity<T>) return Quotient<T>(back, 2 * headroom);
    return headroom == 0 ? kUnity<T> : kUnity<T> - Quotient<T>(headroom, 2 * back);
  }
  static __m128 Vector(__m128 front, __m128 back) {
    const __m128 dodged = EstimateQuotient(back, 2.0f - (front + front));
    const __m128 burned = 1.0f - EstimateQuotient(1.0f - front, back + back);
    return sse2::Select(_mm_cmplt_ps(front + back, sse2::Splat(s_fOne)), dodged, burned);
  }
};

/// B^2 / (1 - F). Only a divisor of exactly zero is set apart.
struct DarkDodgeRule {
  template <class T>
  static Wide<T> Scalar(Wide<T> front, Wide<T> back) {
    const Wide<T> square = back * back;
    const Wide<T> headroom = kUnity<T> - front;
    if (headroom == 0) return IsTiny<T>(square) ? 0 : kUnity<T>;
    if constexpr (std::is_floating_point_v<T>) {
      return square / headroom;
    } else {
      return DivRound(square, headroom);
    }
  }
  static __m128 Vector(__m128 front, __m128 back) { return EstimateQuotient(back * back, 1.0f - front); }
};

/// 1 - (1 - B)^2 / F. Only a divisor of exactly zero is set apart.
struct BrightBurnRule {
  template <class T>
  static Wide<T> Scalar(Wide<T> front, Wide<T> back) {
    const Wide<T> headroom = kUnity<T> - back;
    if (front == 0) return headroom == 0 ? kUnity<T> : 0;
    if constexpr (std::is_floating_point_v<T>) {
      return float(Clamp(1.0 - double{headroom} * headroom / front, 0, 1));
    } else {
      return kUnity<T> - DivRound(headroom * headroom, front);
    }
  }
  static __m128 Vector(__m128 front, __m128 back) {
    const __m128 headroom = 1.0f - back;
    return 1.0f - EstimateQuotient(headroom * headroom, front);
  }
};

using HardlightOperation = OnUnitRange<HardLightRule>;
using CompositeOverlayOperation = Swapped<HardlightOperation>;
using ColorDodgeOperation = OnUnitRange<ColorDodgeRule>;
using ColorBurnOperation = OnUnitRange<ColorBurnRule>;
using DodgedInvBurnOperation = OnUnitRange<DodgedInvBurnRule>;
using BurnInvDodgedOperation = Swapped<DodgedInvBurnOperation>;
using DarkDodgeOperation = OnUnitRange<DarkDodgeRule>;
using BrightBurnOperation = OnUnitRange<BrightBurnRule>;

/// B^2 + 2 * F * B * (1 - B) where F < 1/2, and B^(1.5 - F) elsewhere, in double precision. NaN counts as 0.
class SoftlightOperation {
 public:
  template <class T>
  static Wide<T> DoOperation(Wide<T> front, Wide<T> back) {
    if constexpr (std::is_same_v<T, uint8_t>) {
      // A table of every pair costs less than the powers in a few rows of video.
      static const ByteTable table = MakeByteTable();
      return table[Limit<T>(front)][Limit<T>(back)];
    } else {
      return Compute<T>(Limit<T>(front), Limit<T>(back));
    }
  }

 private:
  using ByteTable = std::array<std::array<uint8_t, 256>, 256>;

  template <class T>
  static Wide<T> Limit(Wide<T> value) {
    return value > 0 ? ClampUnit<T>(value) : 0;
  }

  template <class T>
  static Wide<T> Compute(Wide<T> front, Wide<T> back) {
    const double f = ToUnit<T>(front);
    const double b = ToUnit<T>(back);
    const double result = f < 0.5 ? b * ((b + 2 * f) - 2 * f * b) : std::pow(b, 1.5 - f);
    return Limit<T>(FromUnit<T>(result));
  }

  [[gnu::noinline]] static ByteTable MakeByteTable() {
    ByteTable table;
    for (int front = 0; front < 256; ++front) {
      for (int back = 0; back < 256; ++back) table[front][back] = uint8_t(Compute<uint8_t>(front, back));
    }
    return table;
  }
};

}  // namespace kojx::composite
