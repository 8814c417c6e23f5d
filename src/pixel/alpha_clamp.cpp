#include <cstddef>
#include <limits>
#include <type_traits>

#include "jx/pixel/alpha_rows.h"
#include "jx/pixel/sample_math.h"

namespace kojx {
namespace {

template <class T>
constexpr T kUnity = koJXFormat<T>::kUnity;
template <class T>
constexpr bool kHasHeadroom = koJXFormat<T>::kHasHeadroom;
template <class T>
constexpr int kLanes = sizeof(__m128) / sizeof(T);

// ---- One sample at a time

template <class T>
bool IsIllegal(T alpha) {
  return alpha < 0 || alpha > kUnity<T>;
}

template <class T>
T ClampAlpha(T alpha) {
  return Clamp<T>(alpha, 0, kUnity<T>);
}

/// What the colour that goes with an illegal alpha is divided by, in sample units.
template <class T>
float Divisor(T alpha) {
  return float(alpha < 0 ? kUnity<T> - alpha : alpha);
}

float Rescale(float color, float alpha) { return IsIllegal(alpha) ? color * (1.0f / Divisor(alpha)) : color; }

int16_t Rescale(int16_t color, int16_t alpha) {
  if (!IsIllegal(alpha)) return color;
  // A half is added and the sum is then rounded, so the factor errs upwards.
  const int factor = oxelRnd(s_fS2_14Unity / Divisor(alpha) * s_fS2_14Unity + 0.5f);
  return Mul14Saturated(color, factor);
}

/// In float the second luma of a pair is divided, where the other samples are multiplied by a reciprocal.
template <class T>
void RescalePair(T* pair, T chroma_alpha, T first_alpha, T second_alpha) {
  pair[0] = Rescale(pair[0], chroma_alpha);
  pair[1] = Rescale(pair[1], first_alpha);
  pair[2] = Rescale(pair[2], chroma_alpha);
  if constexpr (std::is_floating_point_v<T>) {
    if (IsIllegal(second_alpha)) pair[3] /= Divisor(second_alpha);
  } else {
    pair[3] = Rescale(pair[3], second_alpha);
  }
}

// ---- Vectors. S2.14 samples are scaled as floats, in their own units.

/// All ones in the lanes of a vector of T that lie outside [0, unity].
__m128i IllegalLanes(const float* samples) {
  const __m128 values = sse2::LoadFloats(samples);
  return _mm_castps_si128(_mm_or_ps(_mm_cmplt_ps(values, _mm_setzero_ps()), _mm_cmpgt_ps(values, sse2::Splat(1))));
}

__m128i IllegalLanes(const int16_t* samples) {
  const __m128i values = sse2::Load(samples);
  return _mm_or_si128(_mm_cmplt_epi16(values, _mm_setzero_si128()),
                      _mm_cmpgt_epi16(values, _mm_set1_epi16(kUnity<int16_t>)));
}

/// One bit for each byte of a vector of RGBA pixels that belongs to an alpha.
template <class T>
constexpr int kAlphaBytes = std::is_floating_point_v<T> ? 0xF000 : 0xC0C0;

/// Whether the last of every `kStride` samples is a legal alpha.
template <int kStride, class T>
bool AllLegal(bool use_sse2, const T* samples, int pixels) {
  const ptrdiff_t count = ptrdiff_t{pixels} * kStride;
  ptrdiff_t i = 0;
  if (use_sse2) {
    __m128i illegal = _mm_setzero_si128();
    for (; i + kLanes<T> <= count; i += kLanes<T>) illegal = _mm_or_si128(illegal, IllegalLanes(samples + i));
    if (_mm_movemask_epi8(illegal) & (kStride == 4 ? kAlphaBytes<T> : 0xFFFF)) return false;
  }
  for (i += kStride - 1; i < count; i += kStride) {
    if (IsIllegal(samples[i])) return false;
  }
  return true;
}

/// Clamps four alphas by scaling them, and gives the factors for the colour that goes with them.
template <class T>
__m128 ClampFourAlphas(const T* source, T* target) {
  // Beyond this the reciprocal underflows, and scaling by it would give 0 or NaN.
  constexpr float kLargestScalable = 1 / std::numeric_limits<float>::min();
  const __m128 unity = sse2::Splat(kUnity<T>);
  const __m128 alphas = sse2::LoadAsFloats(source);
  const __m128 factors = unity / sse2::AlphaDivisors(alphas, kUnity<T>);
  const __m128 scaled = sse2::Select(_mm_cmpgt_ps(alphas, sse2::Splat(kLargestScalable)), unity, alphas * factors);
  const __m128 clamped = _mm_andnot_ps(_mm_cmplt_ps(alphas, _mm_setzero_ps()), scaled);
  sse2::StoreRounded(target, clamped);
  return factors;
}

template <class T>
void ScaleFour(T* samples, __m128 factors) {
  sse2::StoreRounded(samples, sse2::LoadAsFloats(samples) * factors);
}

// ---- Rows

/// In float the vector path divides, where the scalar one multiplies by a reciprocal. The caller then stores the alpha.
template <class T>
void RescaleRgb(bool use_sse2, T* pixel, T alpha) {
  if constexpr (std::is_floating_point_v<T>) {
    if (use_sse2) return sse2::Store(pixel, sse2::LoadFloats(pixel) / sse2::Splat(Divisor(alpha)));
  }
  for (int channel = 0; channel < 3; ++channel) pixel[channel] = Rescale(pixel[channel], alpha);
}

template <class T>
void ClampRgba(bool use_sse2, T* pixels, int count, bool rescale) {
  for (T* pixel = pixels; count > 0; --count, pixel += 4) {
    const T alpha = pixel[3];
    if (!IsIllegal(alpha)) continue;
    if (rescale) RescaleRgb(use_sse2, pixel, alpha);
    pixel[3] = ClampAlpha(alpha);
  }
}

/// How many pixels of a 4:2:2 row the vector path takes.
template <class T>
int VectorPixels(bool use_sse2, int count) {
  return use_sse2 ? count / kLanes<T> * kLanes<T> : 0;
}

/// `color` is null where it is not to be rescaled.
template <class T>
void ClampAlphaLine(bool use_sse2, const T* source, T* target, T* color, int count) {
  ptrdiff_t x = 0;
  for (; x < VectorPixels<T>(use_sse2, count); x += 4) {
    const __m128 factors = ClampFourAlphas(source + x, target + x);
    if (!color) continue;
    ScaleFour(color + 2 * x, sse2::Shuffle<0, 0, 0, 1>(factors));
    ScaleFour(color + 2 * x + 4, sse2::Shuffle<2, 2, 2, 3>(factors));
  }
  for (; x + 2 <= count; x += 2) {
    if (color) RescalePair(color + 2 * x, source[x], source[x], source[x + 1]);
    target[x] = ClampAlpha(source[x]);
    target[x + 1] = ClampAlpha(source[x + 1]);
  }
}

/// The same for an AfA0AfA1 line.
template <class T>
void ClampQuadLine(bool use_sse2, const T* source, T* target, T* color, int count) {
  ptrdiff_t i = 0;
  for (; i / 2 < VectorPixels<T>(use_sse2, count); i += 4) {
    const __m128 factors = ClampFourAlphas(source + i, target + i);
    if (color) ScaleFour(color + i, factors);
  }
  for (; i / 2 + 2 <= count; i += 4) {
    if (color) RescalePair(color + i, source[i], source[i + 1], source[i + 3]);
    target[i] = target[i + 2] = ClampAlpha(source[i]);
    target[i + 1] = ClampAlpha(source[i + 1]);
    target[i + 3] = ClampAlpha(source[i + 3]);
  }
}

template <int kAlphasPerPixel, class T>
void Clamp422(bool use_sse2, const T* alpha_source, T* alpha_target, const T* color_source, T* color_target, int count,
              bool rescale) {
  if constexpr (kHasHeadroom<T>) {
    if (!alpha_source || !alpha_target || (rescale && (!color_source || !color_target))) return;
    CopySamples(color_source, color_target, ptrdiff_t{count} * 2);
    const auto clamp = kAlphasPerPixel == 1 ? ClampAlphaLine<T> : ClampQuadLine<T>;
    clamp(use_sse2, alpha_source, alpha_target, rescale ? color_target : nullptr, count);
  } else {
    CopySamples(color_source, color_target, ptrdiff_t{count} * 2);
    CopySamples(alpha_source, alpha_target, ptrdiff_t{count} * kAlphasPerPixel);
  }
}

}  // namespace
}  // namespace kojx

template <class T>
int koJXIsAlphaClampedRGBA(int use_sse2, const T* pixels, int count) {
  if constexpr (kojx::kHasHeadroom<T>) return kojx::AllLegal<4>(use_sse2, pixels, count);
  return 1;
}

template <class T>
int koJXIsAlphaClamped(int use_sse2, const T* alphas, int count) {
  if constexpr (kojx::kHasHeadroom<T>) return kojx::AllLegal<1>(use_sse2, alphas, count);
  return 1;
}

template <class T>
void koJXClampAlphaRGBA(int use_sse2, const T* source, T* target, int count, int rescale) {
  kojx::CopySamples(source, target, ptrdiff_t{count} * 4);
  if constexpr (kojx::kHasHeadroom<T>) kojx::ClampRgba(use_sse2, target, count, rescale);
}

template <class T>
void koJXClampAlphaCbYCrYA4224(int use_sse2, const T* alpha_source, T* alpha_target,
                               const std::type_identity_t<T>* color_source, std::type_identity_t<T>* color_target,
                               int count, int rescale) {
  kojx::Clamp422<1>(use_sse2, alpha_source, alpha_target, color_source, color_target, count, rescale);
}

template <class T>
void koJXClampAlphaCbYCrYA4228(int use_sse2, const T* alpha_source, T* alpha_target,
                               const std::type_identity_t<T>* color_source, std::type_identity_t<T>* color_target,
                               int count, int rescale) {
  kojx::Clamp422<2>(use_sse2, alpha_source, alpha_target, color_source, color_target, count, rescale);
}

template int koJXIsAlphaClampedRGBA(int, const uint8_t*, int);
template int koJXIsAlphaClampedRGBA(int, const uint16_t*, int);
template int koJXIsAlphaClampedRGBA(int, const int16_t*, int);
template int koJXIsAlphaClampedRGBA(int, const float*, int);

template int koJXIsAlphaClamped(int, const uint8_t*, int);
template int koJXIsAlphaClamped(int, const uint16_t*, int);
template int koJXIsAlphaClamped(int, const int16_t*, int);
template int koJXIsAlphaClamped(int, const float*, int);

template void koJXClampAlphaRGBA(int, const uint8_t*, uint8_t*, int, int);
template void koJXClampAlphaRGBA(int, const uint16_t*, uint16_t*, int, int);
template void koJXClampAlphaRGBA(int, const int16_t*, int16_t*, int, int);
template void koJXClampAlphaRGBA(int, const float*, float*, int, int);

template void koJXClampAlphaCbYCrYA4224(int, const uint8_t*, uint8_t*, const uint8_t*, uint8_t*, int, int);
template void koJXClampAlphaCbYCrYA4224(int, const uint16_t*, uint16_t*, const uint16_t*, uint16_t*, int, int);
template void koJXClampAlphaCbYCrYA4224(int, const int16_t*, int16_t*, const int16_t*, int16_t*, int, int);
template void koJXClampAlphaCbYCrYA4224(int, const float*, float*, const float*, float*, int, int);

template void koJXClampAlphaCbYCrYA4228(int, const uint8_t*, uint8_t*, const uint8_t*, uint8_t*, int, int);
template void koJXClampAlphaCbYCrYA4228(int, const uint16_t*, uint16_t*, const uint16_t*, uint16_t*, int, int);
template void koJXClampAlphaCbYCrYA4228(int, const int16_t*, int16_t*, const int16_t*, int16_t*, int, int);
template void koJXClampAlphaCbYCrYA4228(int, const float*, float*, const float*, float*, int, int);
