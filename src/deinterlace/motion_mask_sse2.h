// The vector forms of the motion mask's passes, which give the values of the scalar ones.
#pragma once

#include <emmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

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

/// std::max(a, b), which is b only when a < b, lane by lane: also for NaN and for zeros of either sign.
inline __m128 Max(__m128 a, __m128 b) { return _mm_max_ps(b, a); }

/// The smallest float at or above `level`: a float f is at or above it exactly where double(f) >= level.
inline float FloatAtOrAbove(double level) {
  float rounded = float(level);
  if (double{rounded} < level) rounded = std::nextafter(rounded, std::numeric_limits<float>::infinity());
  return rounded;
}

/// Four 8-bit 4:2:2 lumas, each pixel's two bytes apart, as 32-bit lanes. Reads eight bytes.
inline __m128i LoadLumas(const uint8_t* luma) {
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma));
  return _mm_and_si128(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), _mm_set1_epi32(0xFFFF));
}

/// What the comb filter of 8-bit samples reads and compares with.
struct CombRows {
  const uint8_t *a0, *a1, *b0, *b1, *reference_0, *reference_1;
  int floor;  ///< Below it, a squared difference of sums is no comb.
  float denominator_floor;
  double comb;      ///< The comb threshold c; the levels start at c, 2c and 4c.
  float levels[3];  ///< The motion at each of them.
  float below;      ///< The motion under which the comb is looked for.
};

/// The comb ratio of four pixels, as the scalar CombRatio: the squared excess of a pair's sum over the reference
/// sum, over the pair's spread, 0 where the squared excess is below the floor. Every square fits a 16-bit product.
inline __m128 CombRatios(__m128i first, __m128i second, __m128i reference_0, __m128i reference_1, const CombRows& c) {
  const __m128i low_words = _mm_set1_epi32(0xFFFF);
  const __m128i excess =
      _mm_and_si128(_mm_sub_epi32(_mm_add_epi32(first, second), _mm_add_epi32(reference_0, reference_1)), low_words);
  const __m128i squared = _mm_madd_epi16(excess, excess);
  const __m128i differences = _mm_or_si128(_mm_and_si128(_mm_sub_epi32(first, second), low_words),
                                           _mm_slli_epi32(_mm_sub_epi32(reference_0, reference_1), 16));
  const __m128i spread = _mm_madd_epi16(differences, differences);
  const __m128 ratio =
      _mm_div_ps(_mm_cvtepi32_ps(squared), _mm_max_ps(_mm_cvtepi32_ps(spread), Splat(c.denominator_floor)));
  return _mm_andnot_ps(_mm_castsi128_ps(_mm_cmplt_epi32(squared, _mm_set1_epi32(c.floor))), ratio);
}

/// The comb filter of 8-bit 4:2:2 luma, four pixels a step, where the motion is below `c.below`: the larger of the
/// two ratios (the second only where the first is below 4c) raises the motion to the level it reaches. Reads eight
/// bytes from each pixel's luma on, so it stops while a whole step and one byte more lie within the rows. Returns the
/// pixels done.
inline int CombLevels(const CombRows& c, float* mask, int pixels) {
  const __m128 at_once = Splat(FloatAtOrAbove(c.comb)), at_twice = Splat(FloatAtOrAbove(2 * c.comb)),
               at_four = Splat(FloatAtOrAbove(4 * c.comb)), below = Splat(c.below);
  int k = 0;
  for (; k + 5 <= pixels; k += 4) {
    const __m128 motion = LoadFloats(mask + k);
    const __m128 looked = _mm_cmplt_ps(motion, below);
    if (_mm_movemask_ps(looked) == 0) continue;
    const size_t at = size_t(k) * 2;
    const __m128i reference_0 = LoadLumas(c.reference_0 + at), reference_1 = LoadLumas(c.reference_1 + at);
    const __m128 first = CombRatios(LoadLumas(c.a0 + at), LoadLumas(c.a1 + at), reference_0, reference_1, c);
    const __m128 second =
        _mm_andnot_ps(_mm_cmpge_ps(first, at_four),
                      CombRatios(LoadLumas(c.b0 + at), LoadLumas(c.b1 + at), reference_0, reference_1, c));
    const __m128 ratio = Max(first, second);
    __m128 level = _mm_and_ps(_mm_cmpge_ps(ratio, at_once), Splat(c.levels[0]));
    level = Select(_mm_cmpge_ps(ratio, at_twice), Splat(c.levels[1]), level);
    level = Select(_mm_cmpge_ps(ratio, at_four), Splat(c.levels[2]), level);
    Store(mask + k, Select(looked, Max(motion, level), motion));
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

/// Whether any of the first `count` values is not a number.
inline bool HoldsNaN(const float* values, int count) {
  __m128 unordered = _mm_setzero_ps();
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128 four = LoadFloats(values + i);
    unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(four, four));
  }
  bool nan = _mm_movemask_ps(unordered) != 0;
  for (; i < count; ++i) nan = nan || std::isnan(values[i]);
  return nan;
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
