// Preparing rows of alpha for blending: bringing it into [0, unity], and filtering it for the chroma of 4:2:2.
//
// `T` is uint8_t, uint16_t, int16_t (S2.14) or float. Every unsigned alpha is legal, so there the tests always pass and
// the clamps only copy. `count` is in pixels. A non-zero `use_sse2` selects the vector path, whose float and S2.14
// results can differ from the scalar ones in the last place.
//
// An "alpha line" holds one alpha for each pixel. An "AfA0AfA1 line" holds four for each pair of pixels, one beside
// each sample of Cb Y0 Cr Y1: the pixels' own for the lumas, and Af for the chroma.
#pragma once

#include <cstdint>
#include <type_traits>

#include "jx/base/api.h"
#include "jx/base/rounding.h"
#include "jx/pixel/sse2.h"

/// 1 when the alpha of every RGBA pixel lies in [0, unity], else 0.
template <class T>
JX_API int koJXIsAlphaClampedRGBA(int use_sse2, const T* pixels, int count);

/// 1 when every one of `count` alphas lies in [0, unity], else 0.
template <class T>
JX_API int koJXIsAlphaClamped(int use_sse2, const T* alphas, int count);

/// Copies RGBA pixels, or works in place, and clamps their alpha. With `rescale`, which premultiplied pixels want, the
/// colour is divided by an alpha above 1, and by 1 - alpha for an alpha below 0.
template <class T>
JX_API void koJXClampAlphaRGBA(int use_sse2, const T* source, T* target, int count, int rescale);

/// The same for a CbYCrY row and its alpha line; a pair's chroma goes with its first pixel. The colour rows may be null
/// without `rescale`. With a row missing that it needs, it does nothing. An odd last pixel is not clamped.
template <class T>
JX_API void koJXClampAlphaCbYCrYA4224(int use_sse2, const T* alpha_source, T* alpha_target,
                                      const std::type_identity_t<T>* color_source,
                                      std::type_identity_t<T>* color_target, int count, int rescale);

/// The same for a CbYCrY row and its AfA0AfA1 line.
template <class T>
JX_API void koJXClampAlphaCbYCrYA4228(int use_sse2, const T* alpha_source, T* alpha_target,
                                      const std::type_identity_t<T>* color_source,
                                      std::type_identity_t<T>* color_target, int count, int rescale);

/// Makes the AfA0AfA1 line of an alpha line. Af is the filter (-1, 2, 6, 2, -1) / 8 centred on a pair's first pixel. It
/// reads alphas[low_index] to alphas[high_index], where low_index <= 0 and high_index >= count - 1, and repeats those
/// two beyond. An odd last pixel gives no output.
template <class T>
JX_API void koJXFilterA0A1ToAfA0AfA1(int use_sse2, const T* alphas, T* target, int count, int low_index,
                                     int high_index);

namespace kojx {

/// How many pixels either side of a pair's first pixel koJXFilterA0A1ToAfA0AfA1 reads.
inline constexpr int kChromaAlphaReach = 2;

/// The filter of koJXFilterA0A1ToAfA0AfA1 as its scalar path forms it, from the sums of the taps either side.
template <class T, class Sum>
constexpr T ChromaAlphaFilter(T center, Sum near_taps, Sum far_taps) {
  if constexpr (std::is_floating_point_v<T>) {
    return T(0.75 * center + 0.25 * near_taps - 0.125 * far_taps);
  } else {
    return Saturate<T>(ShiftHalfUp(6 * center + 2 * near_taps - far_taps, 3));
  }
}

/// The Af of the one pair that starts at pixel `index`, by the scalar path.
template <class T>
constexpr T FilteredChromaAlpha(const T* alphas, int index, int low_index, int high_index) {
  const auto tap = [&](int offset) { return alphas[Clamp(index + offset, low_index, high_index)]; };
  return ChromaAlphaFilter(alphas[index], tap(-1) + tap(1), tap(-2) + tap(2));
}

/// A row of RGBA pixels whose alpha is legal: `pixels` itself, as a rule, or else a clamped copy in `scratch`. A null
/// `scratch` turns the clamp off.
template <class T>
const T* ClampedAlphaRow(bool use_sse2, const T* pixels, T* scratch, int count, bool premultiplied) {
  if (!scratch || koJXIsAlphaClampedRGBA(use_sse2, pixels, count)) return pixels;
  koJXClampAlphaRGBA(use_sse2, pixels, scratch, count, premultiplied);
  return scratch;
}

namespace sse2 {

/// What the clamps divide a premultiplied colour by, for each of four alphas. It is `unity` for a legal one.
inline __m128 AlphaDivisors(__m128 alphas, float unity) {
  return Select(_mm_cmplt_ps(alphas, _mm_setzero_ps()), Splat(unity) - alphas, _mm_max_ps(alphas, Splat(unity)));
}

}  // namespace sse2
}  // namespace kojx
