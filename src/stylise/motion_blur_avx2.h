// The motion blur's sums of eight neighbouring pixels at once: two blocks of SumTapsSse2's four side by side, each
// lane taking its steps.
#pragma once

#include "jx/pixel/avx2.h"
#include "stylise/motion_blur_sse2.h"

namespace ZarnVexor::motion_blur {

/// AxesOfTwo of four samples.
JX_AVX2 inline void AxesOfFour(__m256d position, const CommonInfo& info, __m128i& whole, __m128i& fraction) {
  position = _mm256_cvtps_pd(_mm256_cvtpd_ps(position));
  position = _mm256_min_pd(_mm256_max_pd(position, _mm256_setzero_pd()), _mm256_set1_pd(info.maxX));
  whole = _mm256_cvttpd_epi32(position);
  fraction =
      _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(position, _mm256_cvtepi32_pd(whole)), _mm256_set1_pd(256)));
}

/// BlendWords in both halves.
JX_AVX2 inline __m256i BlendWords(__m256i a, __m256i b, __m256i weight_a, __m256i weight_b) {
  return _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, weight_a), _mm256_mullo_epi16(b, weight_b)),
                       _mm256_set1_epi16(128)),
      8);
}

/// From the upper left, upper right, lower left and lower right `pixels`, the first two pixels of each half, or with
/// `kHigh` the last two, blended across by the first two `weights`, then the upper with the lower by the others.
template <bool kHigh>
JX_AVX2 inline __m256i BlendPairs(const __m256i (&pixels)[4], const __m256i (&weights)[4]) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i words[4];
  for (int i = 0; i < 4; ++i) {
    words[i] = kHigh ? _mm256_unpackhi_epi8(pixels[i], zero) : _mm256_unpacklo_epi8(pixels[i], zero);
  }
  const __m256i upper = BlendWords(words[0], words[1], weights[0], weights[1]);
  const __m256i lower = BlendWords(words[2], words[3], weights[0], weights[1]);
  return BlendWords(upper, lower, weights[2], weights[3]);
}

/// The samples of tap `k` for pixels x to x + 7. Where they lie in eight neighbouring columns with one fraction, they
/// are blended at once, as FourSamples blends four; elsewhere each four are FourSamples'.
JX_AVX2 inline __m256i EightSamples(const unsigned char* in, const CommonInfo& info, const Taps& taps,
                                    const RowTaps& rows, int x, int k) {
  const __m256d offset = _mm256_set1_pd(taps.x[k]);
  __m128i whole_low, whole_high, fraction_low, fraction_high;
  AxesOfFour(_mm256_add_pd(_mm256_setr_pd(x, x + 1, x + 2, x + 3), offset), info, whole_low, fraction_low);
  AxesOfFour(_mm256_add_pd(_mm256_setr_pd(x + 4, x + 5, x + 6, x + 7), offset), info, whole_high, fraction_high);
  const __m256i whole = kojx::avx2::Join(whole_low, whole_high);
  const __m256i fraction = kojx::avx2::Join(fraction_low, fraction_high);
  const int first = _mm_cvtsi128_si32(whole_low);
  const __m256i alike = _mm256_and_si256(
      _mm256_cmpeq_epi32(fraction, _mm256_set1_epi32(_mm_cvtsi128_si32(fraction_low))),
      _mm256_cmpeq_epi32(_mm256_sub_epi32(whole, _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)), _mm256_set1_epi32(first)));
  if (_mm256_movemask_epi8(alike) != -1 || first + 8 > info.maxX) {
    return kojx::avx2::Join(FourSamples(in, info, taps, rows, x, k), FourSamples(in, info, taps, rows, x + 4, k));
  }
  const auto across = int16_t(_mm_cvtsi128_si32(fraction_low));
  const auto down = int16_t(rows.down[k].fraction);
  const __m256i weights[4] = {_mm256_set1_epi16(int16_t(256 - across)), _mm256_set1_epi16(across),
                              _mm256_set1_epi16(int16_t(256 - down)), _mm256_set1_epi16(down)};
  // Upper left and right, lower left and right.
  const __m256i pixels[4] = {
      kojx::avx2::Load(rows.top[k] + 4 * int64_t{first}), kojx::avx2::Load(rows.top[k] + 4 * int64_t{first} + 4),
      kojx::avx2::Load(rows.bottom[k] + 4 * int64_t{first}), kojx::avx2::Load(rows.bottom[k] + 4 * int64_t{first} + 4)};
  // Pixels 0, 1, 4 and 5, then 2, 3, 6 and 7, which the pack puts in order.
  return _mm256_packus_epi16(BlendPairs<false>(pixels, weights), BlendPairs<true>(pixels, weights));
}

/// AddWeighted of eight pixels: the sums of the first four and of the last four.
JX_AVX2 inline void AddWeighted(__m256d (&into)[2], __m256i channel, __m256d weight) {
  into[0] = _mm256_add_pd(into[0], _mm256_mul_pd(_mm256_cvtepi32_pd(kojx::avx2::Low(channel)), weight));
  into[1] = _mm256_add_pd(into[1], _mm256_mul_pd(_mm256_cvtepi32_pd(kojx::avx2::High(channel)), weight));
}

/// The sums of pixels x to x + 7, into `sums`.
JX_AVX2 inline void SumTapsAvx2(const unsigned char* in, const CommonInfo& info, const Taps& taps, const RowTaps& rows,
                                int x, PixelSums* sums) {
  const __m256i low_byte = _mm256_set1_epi32(0xFF);
  __m256d blues[2] = {_mm256_setzero_pd(), _mm256_setzero_pd()};
  __m256d greens[2] = {_mm256_setzero_pd(), _mm256_setzero_pd()};
  __m256d reds[2] = {_mm256_setzero_pd(), _mm256_setzero_pd()};
  for (int k = 0; k < taps.count; ++k) {
    const __m256i samples = EightSamples(in, info, taps, rows, x, k);
    const __m256d weight = _mm256_set1_pd(taps.weight[k]);
    AddWeighted(blues, _mm256_and_si256(samples, low_byte), weight);
    AddWeighted(greens, _mm256_and_si256(_mm256_srli_epi32(samples, 8), low_byte), weight);
    AddWeighted(reds, _mm256_and_si256(_mm256_srli_epi32(samples, 16), low_byte), weight);
  }
  double channels[3][8];
  for (int half = 0; half < 2; ++half) {
    _mm256_storeu_pd(channels[0] + 4 * half, blues[half]);
    _mm256_storeu_pd(channels[1] + 4 * half, greens[half]);
    _mm256_storeu_pd(channels[2] + 4 * half, reds[half]);
  }
  for (int i = 0; i < 8; ++i) sums[i] = {channels[0][i], channels[1][i], channels[2][i]};
}

}  // namespace ZarnVexor::motion_blur
