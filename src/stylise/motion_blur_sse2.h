// The motion blur's taps, and its sums of four neighbouring pixels at once, in two lanes of doubles each, which take
// the steps of the one-pixel sums lane by lane.
#pragma once

#include <emmintrin.h>

#include <array>
#include <cstdint>

#include "jx/pixel/sse2.h"
#include "stylise/frame_access.h"

namespace ZarnVexor::motion_blur {

inline constexpr int kMaxTaps = 1000;

struct Taps {
  std::array<double, kMaxTaps> x;
  std::array<double, kMaxTaps> y;
  std::array<double, kMaxTaps> weight;
  int count = 0;
};

// What a row's taps read: for each, the row of its samples, the row below (the row itself where there is none, which
// then has no weight and blends to the row unchanged) and the fraction between them.
struct RowTaps {
  std::array<kojx::stylise::SampleAxis, kMaxTaps> down;
  std::array<const unsigned char*, kMaxTaps> top, bottom;
};

// One pixel: the sum of its taps' samples, each channel times the tap's weight, in the taps' order.
struct PixelSums {
  double blue = 0, green = 0, red = 0;
};

/// (a * weight_a + b * weight_b + 128) >> 8 in every 16-bit lane.
inline __m128i BlendWords(__m128i a, __m128i b, __m128i weight_a, __m128i weight_b) {
  return _mm_srli_epi16(
      _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, weight_a), _mm_mullo_epi16(b, weight_b)), _mm_set1_epi16(128)), 8);
}

/// The columns and fractions of two samples at `position`, rounded and clamped as the one-pixel sums do.
inline void AxesOfTwo(__m128d position, const CommonInfo& info, __m128i& whole, __m128i& fraction) {
  position = _mm_cvtps_pd(_mm_cvtpd_ps(position));
  position = _mm_min_pd(_mm_max_pd(position, _mm_setzero_pd()), _mm_set1_pd(info.maxX));
  whole = _mm_cvttpd_epi32(position);
  fraction = _mm_cvttpd_epi32(_mm_mul_pd(_mm_sub_pd(position, _mm_cvtepi32_pd(whole)), _mm_set1_pd(256)));
}

/// The samples of tap `k` for pixels x to x + 3. Where they lie in four neighbouring columns with one fraction, which
/// is so everywhere but at the frame's edges, they are blended in 16-bit lanes, which hold the blends exactly since
/// each pair of weights sums to 256; elsewhere they are sampled one by one.
inline __m128i FourSamples(const unsigned char* in, const CommonInfo& info, const Taps& taps, const RowTaps& rows,
                           int x, int k) {
  const __m128d offset = _mm_set1_pd(taps.x[k]);
  __m128i whole_low, whole_high, fraction_low, fraction_high;
  AxesOfTwo(_mm_add_pd(_mm_set_pd(x + 1, x), offset), info, whole_low, fraction_low);
  AxesOfTwo(_mm_add_pd(_mm_set_pd(x + 3, x + 2), offset), info, whole_high, fraction_high);
  const __m128i whole = _mm_unpacklo_epi64(whole_low, whole_high);
  const __m128i fraction = _mm_unpacklo_epi64(fraction_low, fraction_high);
  const int first = _mm_cvtsi128_si32(whole);
  const __m128i alike =
      _mm_and_si128(_mm_cmpeq_epi32(fraction, _mm_shuffle_epi32(fraction, 0)),
                    _mm_cmpeq_epi32(_mm_sub_epi32(whole, _mm_set_epi32(3, 2, 1, 0)), _mm_set1_epi32(first)));
  // The last of the four needs a column to its right, so that all four blend across.
  if (_mm_movemask_epi8(alike) != 0xFFFF || first + 4 > info.maxX) {
    alignas(16) uint32_t each[4];
    for (int i = 0; i < 4; ++i) {
      const kojx::stylise::SampleAxis across = kojx::stylise::AxisOf(static_cast<float>(x + i + taps.x[k]), info.maxX);
      each[i] = kojx::stylise::SampleCell(in, info.width, across, rows.down[k]);
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(each));
  }
  const __m128i zero = _mm_setzero_si128();
  const auto across = int16_t(_mm_cvtsi128_si32(fraction));
  const __m128i right_weight = _mm_set1_epi16(across), left_weight = _mm_set1_epi16(int16_t(256 - across));
  const auto down = int16_t(rows.down[k].fraction);
  const __m128i down_weight = _mm_set1_epi16(down), up_weight = _mm_set1_epi16(int16_t(256 - down));
  const __m128i upper_left = kojx::sse2::Load(rows.top[k] + 4 * int64_t{first});
  const __m128i upper_right = kojx::sse2::Load(rows.top[k] + 4 * int64_t{first} + 4);
  const __m128i lower_left = kojx::sse2::Load(rows.bottom[k] + 4 * int64_t{first});
  const __m128i lower_right = kojx::sse2::Load(rows.bottom[k] + 4 * int64_t{first} + 4);
  // Pixels 0 and 1, then 2 and 3, as blue, green, red and alpha in 16-bit lanes.
  const auto pair = [&](auto half_of) {
    const __m128i upper = BlendWords(half_of(upper_left, zero), half_of(upper_right, zero), left_weight, right_weight);
    const __m128i lower = BlendWords(half_of(lower_left, zero), half_of(lower_right, zero), left_weight, right_weight);
    return BlendWords(upper, lower, up_weight, down_weight);
  };
  return _mm_packus_epi16(pair([](__m128i a, __m128i b) { return _mm_unpacklo_epi8(a, b); }),
                          pair([](__m128i a, __m128i b) { return _mm_unpackhi_epi8(a, b); }));
}

/// One channel of four pixels, in 32-bit lanes, times `weight`, onto its sums of the first two and of the last two.
inline void AddWeighted(__m128d (&into)[2], __m128i channel, __m128d weight) {
  into[0] = _mm_add_pd(into[0], _mm_mul_pd(_mm_cvtepi32_pd(channel), weight));
  into[1] = _mm_add_pd(into[1], _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(channel, 0xEE)), weight));
}

/// The sums of pixels x to x + 3, into `sums`.
inline void SumTapsSse2(const unsigned char* in, const CommonInfo& info, const Taps& taps, const RowTaps& rows, int x,
                        PixelSums* sums) {
  const __m128i low_byte = _mm_set1_epi32(0xFF);
  // Each channel's sums of the first two pixels and of the last two.
  __m128d blues[2] = {_mm_setzero_pd(), _mm_setzero_pd()}, greens[2] = {_mm_setzero_pd(), _mm_setzero_pd()},
          reds[2] = {_mm_setzero_pd(), _mm_setzero_pd()};
  for (int k = 0; k < taps.count; ++k) {
    const __m128i samples = FourSamples(in, info, taps, rows, x, k);
    const __m128d weight = _mm_set1_pd(taps.weight[k]);
    AddWeighted(blues, _mm_and_si128(samples, low_byte), weight);
    AddWeighted(greens, _mm_and_si128(_mm_srli_epi32(samples, 8), low_byte), weight);
    AddWeighted(reds, _mm_and_si128(_mm_srli_epi32(samples, 16), low_byte), weight);
  }
  for (int half_index = 0; half_index < 2; ++half_index) {
    _mm_storel_pd(&sums[2 * half_index].blue, blues[half_index]);
    _mm_storeh_pd(&sums[2 * half_index + 1].blue, blues[half_index]);
    _mm_storel_pd(&sums[2 * half_index].green, greens[half_index]);
    _mm_storeh_pd(&sums[2 * half_index + 1].green, greens[half_index]);
    _mm_storel_pd(&sums[2 * half_index].red, reds[half_index]);
    _mm_storeh_pd(&sums[2 * half_index + 1].red, reds[half_index]);
  }
}

}  // namespace ZarnVexor::motion_blur
