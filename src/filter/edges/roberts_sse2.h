// The Roberts magnitude of bytes, 16 samples at a time in 16-bit lanes. The sums are exact and the threshold, bias and
// saturation are those of EdgeThreshold, so it gives the scalar path's bytes.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "jx/base/rounding.h"
#include "jx/pixel/sse2.h"

namespace kojx::filter {

struct RobertsBytes {
  __m128i threshold;  ///< t, within the 16-bit range: magnitudes lie in [0, 1530].
  __m128i bias;
  __m128i channels;  ///< All ones in the samples that get the result.
};

/// The magnitudes of the 16 samples from `centre`, whose pixels are `pixel` samples apart and whose line above lies
/// `line` bytes on, mixed into the centre samples by `channels`.
inline __m128i RobertsMagnitude16(const uint8_t* centre, ptrdiff_t pixel, ptrdiff_t line,
                                  const RobertsBytes& constants) {
  const auto load = [&](ptrdiff_t dx, ptrdiff_t dy) { return sse2::Load(centre + dx * pixel + dy * line); };
  const __m128i zero = _mm_setzero_si128();
  const __m128i samples[8] = {load(-1, -1), load(0, -1), load(1, -1), load(-1, 0),
                              load(1, 0),   load(-1, 1), load(0, 1),  load(1, 1)};
  __m128i result[2];
  for (int half = 0; half < 2; ++half) {
    __m128i s[8];
    for (int i = 0; i < 8; ++i) {
      s[i] = half == 0 ? _mm_unpacklo_epi8(samples[i], zero) : _mm_unpackhi_epi8(samples[i], zero);
    }
    // s: 0 lower left, 1 lower, 2 lower right, 3 left, 4 right, 5 upper left, 6 upper, 7 upper right.
    const __m128i right = _mm_add_epi16(_mm_add_epi16(s[2], s[4]), s[7]);
    const __m128i left = _mm_add_epi16(_mm_add_epi16(s[0], s[3]), s[5]);
    const __m128i lower = _mm_add_epi16(_mm_add_epi16(s[0], s[1]), s[2]);
    const __m128i upper = _mm_add_epi16(_mm_add_epi16(s[5], s[6]), s[7]);
    const __m128i gx = _mm_sub_epi16(right, left);
    const __m128i gy = _mm_sub_epi16(lower, upper);
    const __m128i magnitude =
        _mm_add_epi16(_mm_max_epi16(gx, _mm_sub_epi16(zero, gx)), _mm_max_epi16(gy, _mm_sub_epi16(zero, gy)));
    const __m128i kept = _mm_cmpgt_epi16(magnitude, constants.threshold);
    result[half] = _mm_and_si128(kept, _mm_adds_epi16(magnitude, constants.bias));
  }
  const __m128i bytes = _mm_packus_epi16(result[0], result[1]);
  const __m128i source = load(0, 0);
  return _mm_or_si128(_mm_and_si128(constants.channels, bytes), _mm_andnot_si128(constants.channels, source));
}

}  // namespace kojx::filter
