// The vector forms of the motion mask's passes, which give the values of the scalar ones.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "jx/pixel/sse2.h"

namespace kojx::deinterlace::mask_sse2 {

using namespace kojx::sse2;

/// The thresholded frame difference of 8-bit 4:2:2 luma, each pixel's two bytes apart, eight pixels a step: 0 at or
/// below `low`, `high` at or above it, the difference between. Reads the 16 bytes from each pixel's luma on, so it
/// stops while a whole step and one byte more lie within the rows. Returns the pixels done.
inline int ThresholdedDifferences(const uint8_t* comparison, const uint8_t* input, const uint8_t* four_field,
                                  const uint8_t* four_field_comparison, bool four_fields, int low, int high,
                                  float* mask, int pixels) {
  const __m128i lows = SplatWords(low), highs = SplatWords(high), zero = _mm_setzero_si128();
  const auto distance = [](const uint8_t* a, const uint8_t* b) {
    const __m128i first = EvenBytes(Load(a)), second = EvenBytes(Load(b));
    return _mm_sub_epi16(_mm_max_epi16(first, second), _mm_min_epi16(first, second));
  };
  int k = 0;
  for (; k + 9 <= pixels; k += 8) {
    const size_t at = size_t(k) * 2;
    __m128i difference = distance(comparison + at, input + at);
    if (four_fields) difference = _mm_max_epi16(difference, distance(four_field + at, four_field_comparison + at));
    const __m128i motion = _mm_and_si128(_mm_cmpgt_epi16(difference, lows), _mm_min_epi16(difference, highs));
    Store(mask + k, _mm_cvtepi32_ps(_mm_unpacklo_epi16(motion, zero)));
    Store(mask + k + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(motion, zero)));
  }
  return k;
}

/// The mask from the motion, four pixels a step: 0 below a fifth of `high` or at 0, 1 at `high`, the ratio between.
/// Returns the pixels done.
inline int MaskFromMotion(float* mask, float high, float still_below, int pixels) {
  const __m128 highs = Splat(high), stills = Splat(still_below), zero = _mm_setzero_ps(), one = Splat(1.0f);
  int k = 0;
  for (; k + 4 <= pixels; k += 4) {
    const __m128 motion = LoadFloats(mask + k);
    __m128 value = Select(_mm_cmpeq_ps(motion, highs), one, _mm_div_ps(motion, highs));
    value = Select(_mm_or_ps(_mm_cmplt_ps(motion, stills), _mm_cmpeq_ps(motion, zero)), zero, value);
    Store(mask + k, value);
  }
  return k;
}

/// The first pixel from `k` on, four a step, whose value may lie below `level`: the start of the first step that holds
/// one, or where whole steps end.
inline int NextBelow(const float* values, float level, int k, int pixels) {
  const __m128 levels = Splat(level);
  for (; k + 4 <= pixels; k += 4) {
    if (_mm_movemask_ps(_mm_cmplt_ps(LoadFloats(values + k), levels)) != 0) break;
  }
  return k;
}

/// std::max(a, b), which is b only when a < b, lane by lane: also for NaN and for zeros of either sign.
inline __m128 Max(__m128 a, __m128 b) { return _mm_max_ps(b, a); }

/// Dilates columns from 1 on of the copy's row two up, `above`, as the scalar pass does, four a step. Returns the
/// column that it stopped at.
inline int Dilate(float* above, const float* row, const float* mask_above, int pixels) {
  int x = 1;
  for (; x + 4 <= pixels; x += 4) {
    const __m128 own = Max(LoadFloats(above + x), LoadFloats(row + x));
    Store(above + x, Max(Max(own, LoadFloats(row + x - 1)), LoadFloats(mask_above + x - 1)));
  }
  return x;
}

/// The blur of columns x - 1 for x from 2 on, four a step: the sums of the three rows of columns x, x - 1 and x - 2,
/// added in that order, times 1/9. Returns the x that it stopped at.
inline int Blur(const float* const rows[3], float* out, int pixels) {
  const __m128 ninth = Splat(1.0f / 9);
  const auto column = [&](int x) {
    return LoadFloats(rows[0] + x) + LoadFloats(rows[1] + x) + LoadFloats(rows[2] + x);
  };
  int x = 2;
  for (; x + 4 <= pixels; x += 4) Store(out + x - 1, (column(x) + column(x - 1) + column(x - 2)) * ninth);
  return x;
}

/// Four 8-bit 4:2:2 pairs from `pair` on, when their eight pixels are all still or all moving: the temporal average, or
/// the average of the rows above and below. False, writing nothing, when some pixel is blended.
inline bool WholeBlock(const uint8_t* input, const uint8_t* comparison, const uint8_t* above, const uint8_t* below,
                       uint8_t* out, const float* mask, int pair) {
  const __m128 zero = _mm_setzero_ps(), one = Splat(1.0f);
  const __m128 first = LoadFloats(mask + 2 * pair), second = LoadFloats(mask + 2 * pair + 4);
  const int still = _mm_movemask_ps(_mm_cmpeq_ps(first, zero)) & _mm_movemask_ps(_mm_cmpeq_ps(second, zero));
  const int moving = _mm_movemask_ps(_mm_cmpeq_ps(first, one)) & _mm_movemask_ps(_mm_cmpeq_ps(second, one));
  const size_t at = size_t(pair) * 4;
  if (moving == 0xF) {
    Store(out + at, AverageBytes(Load(above + at), Load(below + at)));
  } else if (still == 0xF) {
    Store(out + at, AverageBytes(Load(input + at), Load(comparison + at)));
  } else {
    return false;
  }
  return true;
}

}  // namespace kojx::deinterlace::mask_sse2
