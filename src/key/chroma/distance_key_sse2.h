// The chroma distance key of 8-bit RGBA, four pixels a step in double lanes: the sums of the looked-up products, the
// squared distance, the linear soft band through the root, and the rounding, each as the pixel-by-pixel key does them.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "jx/pixel/sse2.h"

namespace kojx::key::chroma::distance_sse2 {

using namespace kojx::sse2;

/// What the key of a run reads: the products of each channel's byte, laid out by channel, then Cb or Cr, then byte,
/// and the limits of the key in double.
struct DistanceRun {
  const double* products = nullptr;
  bool rec709 = false;    ///< The sums add floats, in float.
  bool red_last = false;  ///< Video levels: the pixels are blue, green, red.
  double key_cb = 0, key_cr = 0;
  double inner_limit = 0;  ///< At or below it, 0.
  double outer_limit = 0;  ///< At or above it, unity.
  double gain = 0;         ///< Unity times the band's scale.
  double inner = 0;
};

/// Entries `first` and `second` of `table`, in lanes 0 and 1.
inline __m128d Gather(const double* table, int first, int second) {
  return _mm_loadh_pd(_mm_load_sd(table + first), table + second);
}

/// The Cb or Cr sum of two pixels whose red, green and blue bytes are given, from the products of `part` (0 for Cb).
inline __m128d ChromaSum(const DistanceRun& c, int part, const int red[2], const int green[2], const int blue[2]) {
  const double* const r = c.products + (0 * 2 + part) * 256;
  const double* const g = c.products + (1 * 2 + part) * 256;
  const double* const b = c.products + (2 * 2 + part) * 256;
  const __m128d from_red = Gather(r, red[0], red[1]), from_green = Gather(g, green[0], green[1]),
                from_blue = Gather(b, blue[0], blue[1]);
  if (!c.rec709) return _mm_add_pd(_mm_add_pd(from_red, from_green), from_blue);
  const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_cvtpd_ps(from_red), _mm_cvtpd_ps(from_green)), _mm_cvtpd_ps(from_blue));
  return _mm_cvtps_pd(sum);
}

/// The keys of pixels `at` and `at + 1`, as doubles that hold whole numbers 0 to 255.
inline __m128d KeyTwo(const DistanceRun& c, const uint8_t* pixels) {
  int red[2], green[2], blue[2];
  for (int i = 0; i < 2; ++i) {
    const uint8_t* p = pixels + 4 * i;
    red[i] = p[c.red_last ? 2 : 0], green[i] = p[1], blue[i] = p[c.red_last ? 0 : 2];
  }
  const __m128d cb = _mm_sub_pd(ChromaSum(c, 0, red, green, blue), _mm_set1_pd(c.key_cb));
  const __m128d cr = _mm_sub_pd(ChromaSum(c, 1, red, green, blue), _mm_set1_pd(c.key_cr));
  const __m128d squared = _mm_add_pd(_mm_mul_pd(cb, cb), _mm_mul_pd(cr, cr));
  const __m128d tiny = _mm_set1_pd(1e-7);
  const __m128d near_zero = _mm_cmplt_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), squared), tiny);
  const __m128d root = _mm_andnot_pd(near_zero, _mm_sqrt_pd(squared));
  const __m128d alpha = _mm_mul_pd(_mm_set1_pd(c.gain), _mm_sub_pd(root, _mm_set1_pd(c.inner)));
  // Plus a half, then truncated within 0 to 255: NaN gives 0, as the second operand of the maximum.
  const __m128d limited =
      _mm_min_pd(_mm_max_pd(_mm_add_pd(alpha, _mm_set1_pd(0.5)), _mm_setzero_pd()), _mm_set1_pd(255.0));
  const __m128d truncated = _mm_cvtepi32_pd(_mm_cvttpd_epi32(limited));
  const __m128d opaque = _mm_cmpge_pd(squared, _mm_set1_pd(c.outer_limit));
  const __m128d clear = _mm_cmple_pd(squared, _mm_set1_pd(c.inner_limit));
  const __m128d keyed = _mm_or_pd(_mm_and_pd(opaque, _mm_set1_pd(255.0)), _mm_andnot_pd(opaque, truncated));
  return _mm_andnot_pd(clear, keyed);
}

/// Keys `count` pixels from `pixels` into `alphas`, four a step. Returns the pixels done.
inline int KeyRun(const DistanceRun& c, const uint8_t* pixels, int count, uint8_t* alphas) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i low = _mm_cvttpd_epi32(KeyTwo(c, pixels + 4 * i));
    const __m128i high = _mm_cvttpd_epi32(KeyTwo(c, pixels + 4 * i + 8));
    const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi64(low, high), _mm_setzero_si128());
    Store<4>(alphas + i, _mm_packus_epi16(words, words));
  }
  return i;
}

}  // namespace kojx::key::chroma::distance_sse2
