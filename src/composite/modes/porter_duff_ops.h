// The operators that weigh each input by the coverage of the other. Each product is rounded on its own.
#pragma once

#include <type_traits>

#include "composite/modes/blend_operator.h"

namespace kojx::composite {

/// F + B * (1 - Fa). For the colour composite: koJXOverImage has kernels of its own.
struct OverOperation {
  template <class T>
  static Wide<T> DoOperation(Wide<T> front, Wide<T> back, Wide<T> front_alpha, Wide<T> /*back_alpha*/) {
    return front + MulNorm<T>(back, kUnity<T> - front_alpha);
  }
};

/// F * Ba
struct FrontInBackOperation {
  template <class T>
  static Wide<T> DoOperation(Wide<T> front, Wide<T> /*back*/, Wide<T> /*front_alpha*/, Wide<T> back_alpha) {
    return MulNorm<T>(front, back_alpha);
  }
  static __m128 DoOperation_SSE2(__m128 front, __m128 back) { return front * sse2::SplatAlpha(back); }
};

/// F * (1 - Ba)
struct FrontOutBackOperation {
  template <class T>
  static Wide<T> DoOperation(Wide<T> front, Wide<T> /*back*/, Wide<T> /*front_alpha*/, Wide<T> back_alpha) {
    return MulNorm<T>(front, kUnity<T> - back_alpha);
  }
  /// Not F * 0, which would keep the sign of a negative chroma.
  static float OpaqueColorVariant(float /*back*/, float /*front_alpha*/) { return 0; }
  static __m128 DoOperation_SSE2(__m128 front, __m128 back) { return front - front * sse2::SplatAlpha(back); }
};

/// F * Ba + B * (1 - Fa)
struct FrontAtopBackOperation {
  template <class T>
  static Wide<T> DoOperation(Wide<T> front, Wide<T> back, Wide<T> front_alpha, Wide<T> back_alpha) {
    return MulNorm<T>(front, back_alpha) + MulNorm<T>(back, kUnity<T> - front_alpha);
  }
  template <class T>
  static Wide<T> DoAlpha(Wide<T> front_alpha, Wide<T> back_alpha) {
    if constexpr (std::is_floating_point_v<T>) {
      return MonoColorVariant(front_alpha, back_alpha, front_alpha);
    } else {
      return DoOperation<T>(front_alpha, back_alpha, front_alpha, back_alpha);
    }
  }
  /// A mono sample, like an alpha, is its own coverage, and so can be factored out.
  static float MonoColorVariant(float front, float back, float front_alpha) {
    return ((1 - front_alpha) + front) * back;
  }
  static __m128 DoOperation_SSE2(__m128 front, __m128 back) {
    return front * sse2::SplatAlpha(back) + back - sse2::SplatAlpha(front) * back;
  }
};

/// F * (1 - Ba) + B * (1 - Fa)
struct FrontXorBackOperation {
  template <class T>
  static Wide<T> DoOperation(Wide<T> front, Wide<T> back, Wide<T> front_alpha, Wide<T> back_alpha) {
    return MulNorm<T>(front, kUnity<T> - back_alpha) + MulNorm<T>(back, kUnity<T> - front_alpha);
  }
  static float OpaqueColorVariant(float back, float front_alpha) { return back * (1 - front_alpha); }
  static __m128 DoOperation_SSE2(__m128 front, __m128 back) {
    return front + back - (sse2::SplatAlpha(back) * front + sse2::SplatAlpha(front) * back);
  }
};

}  // namespace kojx::composite
