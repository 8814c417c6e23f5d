// What a blend operator is, and the functions through which the engines and the colour composite call one.
//
// An operator is a struct without state. Its scalar form is a template over the sample type. Integer operands fit 32
// bits, and the result is not limited: the caller saturates it. There are three kinds:
//
//   per channel  DoOperation<T>(front, back)
//   by coverage  DoOperation<T>(front, back, front_alpha, back_alpha), and DoAlpha<T>(front_alpha, back_alpha) where
//                the alpha has a formula of its own. The colour is premultiplied.
//   whole pixel  DoPixel<T>(front, back, luma_model)
//
// The vector form, DoOperation_SSE2, is optional and the same for every sample type. It takes pixels of four floats in
// which 1.0 is unity: (front, back), (front, back, luma_model), or two FourPixels. Its order of operations and its
// thresholds are its own, and results depend on them: it is no translation of the scalar form.
#pragma once

#include <type_traits>

#include "composite/modes/blend_math.h"

namespace kojx::composite {

using FourPixels = sse2::Floats<16>;

// clang-format off
template <class Op> concept CoverageOperator = requires(float x) { Op::template DoOperation<float>(x, x, x, x); };
template <class Op> concept WholePixelOperator = requires { &Op::template DoPixel<float>; };
template <class Op> concept HasVectorForm = requires { Op::DoOperation_SSE2; };
// clang-format on

/// What an operator is applied to. A few order their float arithmetic differently when the front is a plain colour, in
/// a member ColorVariant(front, back), MonoColorVariant(front, back, front_alpha) or, for an image without alpha,
/// OpaqueColorVariant(back, front_alpha).
enum class Operands { kTwoImages, kColorOnImage, kColorOnMono, kColorOnOpaque };

/// One colour sample, for any operator that is not a whole-pixel one.
template <class Op, class T, Operands kOperands = Operands::kTwoImages>
Wide<T> BlendSample(Wide<T> front, Wide<T> back, Wide<T> front_alpha, Wide<T> back_alpha) {
  constexpr bool kMayVary = std::is_floating_point_v<T> && kOperands != Operands::kTwoImages;
  constexpr bool kHasColorVariant = requires { Op::ColorVariant; };
  constexpr bool kHasMonoVariant = requires { Op::MonoColorVariant; };
  constexpr bool kHasOpaqueVariant = requires { Op::OpaqueColorVariant; };
  if constexpr (kMayVary && kHasMonoVariant && kOperands == Operands::kColorOnMono) {
    return Op::MonoColorVariant(front, back, front_alpha);
  } else if constexpr (kMayVary && kHasOpaqueVariant && kOperands == Operands::kColorOnOpaque) {
    return Op::OpaqueColorVariant(back, front_alpha);
  } else if constexpr (kMayVary && kHasColorVariant) {
    return Op::ColorVariant(front, back);
  } else if constexpr (CoverageOperator<Op>) {
    return Op::template DoOperation<T>(front, back, front_alpha, back_alpha);
  } else {
    return Op::template DoOperation<T>(front, back);
  }
}

/// The alpha, likewise.
template <class Op, class T, Operands kOperands = Operands::kTwoImages>
Wide<T> BlendAlpha(Wide<T> front_alpha, Wide<T> back_alpha) {
  if constexpr (requires { &Op::template DoAlpha<T>; }) {
    return Op::template DoAlpha<T>(front_alpha, back_alpha);
  } else {
    return BlendSample<Op, T, kOperands>(front_alpha, back_alpha, front_alpha, back_alpha);
  }
}

/// One RGBA pixel, for any operator.
template <class Op, class T, Operands kOperands = Operands::kTwoImages>
WidePixel<T> BlendPixel(const WidePixel<T>& front, const WidePixel<T>& back, int luma_model) {
  if constexpr (WholePixelOperator<Op>) {
    return Op::template DoPixel<T>(front, back, luma_model);
  } else {
    const auto color = [&](int i) {
      return BlendSample<Op, T, kOperands>(front[i], back[i], front[kAlpha], back[kAlpha]);
    };
    return {color(0), color(1), color(2), BlendAlpha<Op, T, kOperands>(front[kAlpha], back[kAlpha])};
  }
}

/// Four RGBA pixels, for any operator with a vector form.
template <HasVectorForm Op>
FourPixels BlendFourPixels(const FourPixels& front, const FourPixels& back, int luma_model) {
  if constexpr (requires { Op::DoOperation_SSE2(front, back); }) {
    return Op::DoOperation_SSE2(front, back);
  } else {
    FourPixels result;
    for (int i = 0; i < FourPixels::kVectors; ++i) {
      if constexpr (requires { Op::DoOperation_SSE2(front[i], back[i]); }) {
        result[i] = Op::DoOperation_SSE2(front[i], back[i]);
      } else {
        result[i] = Op::DoOperation_SSE2(front[i], back[i], luma_model);
      }
    }
    return result;
  }
}

/// A per-channel operator with front and back exchanged.
template <class Op>
struct Swapped {
  template <class T>
  static Wide<T> DoOperation(Wide<T> front, Wide<T> back) {
    return Op::template DoOperation<T>(back, front);
  }
  static __m128 DoOperation_SSE2(__m128 front, __m128 back) { return Op::DoOperation_SSE2(back, front); }
};

}  // namespace kojx::composite
