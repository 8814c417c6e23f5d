// The AVX2 forms of a few operators: each is the operator's DoOperation_SSE2, in the same order of operations, on a
// vector of two pixels, one in each half. From values within [-2, 2] each gives values within [-12, 12], and no NaN,
// which the RGBA engine's twin counts on where it stores integers without limiting them first.
#pragma once

#include "composite/modes/arithmetic_ops.h"
#include "composite/modes/porter_duff_ops.h"
#include "jx/pixel/avx2.h"

namespace kojx::composite {

/// Specialised for each operator that has a form `Pixels(front, back)` on two pixels at a time, or
/// `Pixels(front, back, front_first)`.
template <class Op>
struct Avx2Form;

template <class Op>
concept HasAvx2Form = requires {
  &Avx2Form<Op>::Pixels;
};

template <>
struct Avx2Form<FrontInBackOperation> {
  JX_AVX2 static __m256 Pixels(__m256 front, __m256 back) { return front * avx2::SplatAlpha(back); }
};

template <>
struct Avx2Form<FrontOutBackOperation> {
  JX_AVX2 static __m256 Pixels(__m256 front, __m256 back) { return front - front * avx2::SplatAlpha(back); }
};

template <>
struct Avx2Form<FrontAtopBackOperation> {
  JX_AVX2 static __m256 Pixels(__m256 front, __m256 back) {
    return front * avx2::SplatAlpha(back) + back - avx2::SplatAlpha(front) * back;
  }
};

/// Where two NaNs meet, the SSE2 kernel keeps the back's in each sum and the front's alpha's in the product it
/// multiplies: so does this.
template <>
struct Avx2Form<FrontXorBackOperation> {
  JX_AVX2 static __m256 Pixels(__m256 front, __m256 back) {
    const __m256 products = avx2::FirstPlus(avx2::FirstTimes(avx2::SplatAlpha(front), back),
                                            avx2::FirstTimes(avx2::SplatAlpha(back), front));
    return avx2::FirstPlus(back, front) - products;
  }
};

/// The SSE2 kernels of the sum and the product, as compiled, keep the front's NaN where both operands are NaN in the
/// first pixel of each four of a block and the back's in the other three. These take the pixels whose NaN is the
/// front's as `front_first`, a mask of whole pixels, and keep the same.
template <>
struct Avx2Form<AddOperation> {
  JX_AVX2 static __m256 Pixels(__m256 front, __m256 back, __m256 front_first) {
    return avx2::FirstPlus(_mm256_blendv_ps(back, front, front_first), _mm256_blendv_ps(front, back, front_first));
  }
};

template <>
struct Avx2Form<SubtractOperation> {
  JX_AVX2 static __m256 Pixels(__m256 front, __m256 back) { return front - back; }
};

template <>
struct Avx2Form<MultiplyOperation> {
  JX_AVX2 static __m256 Pixels(__m256 front, __m256 back, __m256 front_first) {
    return avx2::FirstTimes(_mm256_blendv_ps(back, front, front_first), _mm256_blendv_ps(front, back, front_first));
  }
};

template <>
struct Avx2Form<MaxOperation> {
  JX_AVX2 static __m256 Pixels(__m256 front, __m256 back) { return _mm256_max_ps(front, back); }
};

template <>
struct Avx2Form<DarkOperation> {
  JX_AVX2 static __m256 Pixels(__m256 front, __m256 back) { return _mm256_min_ps(front, back); }
};

}  // namespace kojx::composite
