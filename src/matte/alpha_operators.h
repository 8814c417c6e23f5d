// How two alphas make one. `Sample` serves RGBA pixels and alpha planes of every type; `Block` is sixteen samples of an
// 8-bit plane.
#pragma once

#include <cmath>
#include <cstdlib>
#include <type_traits>

#include "jx/matte/generate_alpha.h"
#include "jx/pixel/sample_math.h"
#include "jx/pixel/sse2.h"

namespace kojx::matte {

struct AlphaAlphaYCCAOperator {
  template <class T>
  static T Sample(T, T b) {
    return b;
  }
  static __m128i Block(__m128i, __m128i b) { return b; }
};

struct OrAlphaYCCAOperator {
  template <class T>
  static T Sample(T a, T b) {
    return a | b;
  }
  static float Sample(float a, float b) { return a > b ? a : b; }
  static __m128i Block(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
};

struct XorAlphaYCCAOperator {
  template <class T>
  static T Sample(T a, T b) {
    return a ^ b;
  }
  static float Sample(float a, float b) { return std::fabs(a - b); }
  static __m128i Block(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }
};

struct AndAlphaYCCAOperator {
  template <class T>
  static T Sample(T a, T b) {
    return a & b;
  }
  static float Sample(float a, float b) { return a < b ? a : b; }
  static __m128i Block(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
};

struct DiffAlphaYCCAOperator {
  template <class T>
  static T Sample(T a, T b) {
    return MathOf<T>::SaturateStore(a > b ? a - b : b - a);
  }
  static __m128i Block(__m128i a, __m128i b) { return _mm_sub_epi8(_mm_max_epu8(a, b), _mm_min_epu8(a, b)); }
};

/// Where a float is NaN this and the maximum give `a`, while `and` and `or` give `b`.
struct MinAlphaYCCAOperator {
  template <class T>
  static T Sample(T a, T b) {
    return b < a ? b : a;
  }
  static __m128i Block(__m128i a, __m128i b) { return _mm_min_epu8(a, b); }
};

struct MaxAlphaYCCAOperator {
  template <class T>
  static T Sample(T a, T b) {
    return b > a ? b : a;
  }
  static __m128i Block(__m128i a, __m128i b) { return _mm_max_epu8(a, b); }
};

struct AddAlphaYCCAOperator {
  template <class T>
  static T Sample(T a, T b) {
    return MathOf<T>::SaturateStore(a + b);
  }
  static __m128i Block(__m128i a, __m128i b) { return _mm_adds_epu8(a, b); }
};

/// a + (1 - a) * b. On paper it is the inverse multiply, but it rounds differently in S2.14, in float and in blocks.
struct AddNoClipAlphaYCCAOperator {
  template <class T, class Math = MathOf<T>>
  static T Sample(T a, T b) {
    return Math::SaturateStore(a + Math::NormMult(Math::Complement(a), b));
  }
  static __m128i Block(__m128i a, __m128i b) { return _mm_adds_epu8(b, sse2::Mul8CoarseBytes(a, sse2::Not(b))); }
};

struct MultAlphaYCCAOperator {
  template <class T>
  static T Sample(T a, T b) {
    return MathOf<T>::NormMultSaturated(a, b);
  }
  static __m128i Block(__m128i a, __m128i b) { return sse2::Mul8CoarseBytes(a, b); }
};

/// a + b - a * b.
struct InvMultAlphaYCCAOperator {
  template <class T, class Math = MathOf<T>>
  static T Sample(T a, T b) {
    return Math::SaturateStore(a + b - Math::NormMultSaturated(a, b));
  }
  static __m128i Block(__m128i a, __m128i b) { return sse2::Not(sse2::Mul8CoarseBytes(sse2::Not(a), sse2::Not(b))); }
};

/// Returns `visit(operator)`, or nothing if `mode` does not combine two alphas.
template <class Visitor>
auto VisitOperator(koJXGenerateAlphaMode mode, const Visitor& visit) -> decltype(visit(AlphaAlphaYCCAOperator())) {
  switch (mode) {
    // clang-format off
    case koJXGenerateAlphaModeAlpha:     return visit(AlphaAlphaYCCAOperator());
    case koJXGenerateAlphaModeOr:        return visit(OrAlphaYCCAOperator());
    case koJXGenerateAlphaModeXor:       return visit(XorAlphaYCCAOperator());
    case koJXGenerateAlphaModeDiff:      return visit(DiffAlphaYCCAOperator());
    case koJXGenerateAlphaModeAnd:       return visit(AndAlphaYCCAOperator());
    case koJXGenerateAlphaModeMin:       return visit(MinAlphaYCCAOperator());
    case koJXGenerateAlphaModeMax:       return visit(MaxAlphaYCCAOperator());
    case koJXGenerateAlphaModeAdd:       return visit(AddAlphaYCCAOperator());
    case koJXGenerateAlphaModeAddNoClip: return visit(AddNoClipAlphaYCCAOperator());
    case koJXGenerateAlphaModeMult:      return visit(MultAlphaYCCAOperator());
    case koJXGenerateAlphaModeInvMult:   return visit(InvMultAlphaYCCAOperator());
    default:                             return {};
      // clang-format on
  }
}

}  // namespace kojx::matte
