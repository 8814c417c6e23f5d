// The AVX2 twin of the tint's vector kernel of 8-bit RGBA: sixteen pixels a step in 16-bit lanes, with the lane
// arithmetic of the eight-pixel SSE2 step, so that every pixel gets the SSE2 bytes. The pixels that are left go to the
// SSE2 kernel.
#pragma once

#include <cstdint>

#include "jx/pixel/avx2.h"
#include "jx/pixel/hls_bytes_avx2.h"
#include "jx/processor/channels.h"
#include "jx/processor/row.h"

namespace kojx::point::tint_avx2 {

using avx2::Select;
using avx2::SplatWords;

JX_AVX2 inline __m256i Abs(__m256i a) { return _mm256_max_epi16(a, _mm256_sub_epi16(_mm256_setzero_si256(), a)); }

/// (x * y * 257 + 0x8080) >> 16 of lanes in [0, 255], as vec::Mul8: with t = x * y + 128, (t * 257) >> 16 equals its
/// (t + (t >> 8)) >> 8 for every t below 65536.
JX_AVX2 inline __m256i Mul8(__m256i x, __m256i y) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(x, y), SplatWords(128)), SplatWords(257));
}

/// LerpTable: Mul8(to, weight) + Mul8(from, 255 - weight).
JX_AVX2 inline __m256i Mix(__m256i from, __m256i to, __m256i weight) {
  return _mm256_add_epi16(Mul8(to, weight), Mul8(from, _mm256_sub_epi16(SplatWords(255), weight)));
}

/// value / 255, rounded down: (value * 0x8081) >> 23, exact for every word, and so vec::DivideBy255 on the lanes
/// whose quotients the tint keeps.
JX_AVX2 inline __m256i DivideBy255(__m256i value) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(value, SplatWords(0x8081)), 7);
}

/// The target of a run, with the strength k in [0, 255]: its hue in [0, 255], what the mixes take of it and of each
/// pixel, and the channels.
struct Target {
  __m256i hue;
  __m256i far_weights;  ///< k and 255 - k, the 16-bit pair of the far-hue sums, in 32-bit lanes.
  __m256i rest;         ///< 255 - k.
  /// The target's shares of the mixes, Mul8(goal, k), the same for every pixel.
  __m256i hue_share, lightness_share, saturation_share;
  unsigned channels;
};

JX_AVX2 inline Target TargetOf(int hue, int lightness, int saturation, int strength, unsigned channels) {
  const __m256i k = SplatWords(strength);
  return {.hue = SplatWords(hue),
          .far_weights = _mm256_set1_epi32((255 - strength) << 16 | strength),
          .rest = SplatWords(255 - strength),
          .hue_share = Mul8(SplatWords(hue), k),
          .lightness_share = Mul8(SplatWords(lightness), k),
          .saturation_share = Mul8(SplatWords(saturation), k),
          .channels = channels};
}

/// Mix toward the target: its share, given, and Mul8(from, 255 - k).
JX_AVX2 inline __m256i MixToward(__m256i from, __m256i share, const Target& target) {
  return _mm256_add_epi16(share, Mul8(from, target.rest));
}

/// The far-hue sum of four lanes of each half, rounded over 255.
JX_AVX2 inline __m256i FarHue(__m256i pairs, __m256i weights) {
  const __m256i way = _mm256_madd_epi16(pairs, weights);
  const __m256i c127 = _mm256_set1_epi32(127);
  return _mm256_srli_epi32(
      _mm256_add_epi32(_mm256_add_epi32(way, _mm256_srli_epi32(_mm256_add_epi32(way, c127), 8)), c127), 8);
}

/// vec::Tint of sixteen pixels.
JX_AVX2 inline void Tint(const Target& target, __m256i& red, __m256i& green, __m256i& blue) {
  auto [hue, lightness, saturation] = avx2::HlsBytes(red, green, blue);

  if (HasAny(target.channels, 0x1)) {
    const __m256i goal = target.hue;
    const __m256i near = _mm256_cmpgt_epi16(SplatWords(128), Abs(_mm256_sub_epi16(hue, goal)));
    const __m256i above = _mm256_cmpgt_epi16(hue, goal);
    const __m256i first = Select(above, _mm256_add_epi16(goal, SplatWords(255)), goal);
    const __m256i second = Select(above, hue, _mm256_add_epi16(hue, SplatWords(255)));
    const __m256i far = _mm256_packs_epi32(FarHue(_mm256_unpacklo_epi16(first, second), target.far_weights),
                                           FarHue(_mm256_unpackhi_epi16(first, second), target.far_weights));
    hue = Select(near, MixToward(hue, target.hue_share, target), _mm256_and_si256(far, SplatWords(255)));
  }
  if (HasAny(target.channels, 0x2)) lightness = MixToward(lightness, target.lightness_share, target);
  if (HasAny(target.channels, 0x4)) saturation = MixToward(saturation, target.saturation_share, target);

  const __m256i dark = _mm256_cmpgt_epi16(lightness, SplatWords(127));
  const __m256i low_m2 = DivideBy255(_mm256_mullo_epi16(lightness, _mm256_add_epi16(SplatWords(255), saturation)));
  const __m256i high_m2 = _mm256_sub_epi16(_mm256_add_epi16(lightness, saturation), Mul8(lightness, saturation));
  const __m256i m2 = Select(dark, high_m2, low_m2);
  const __m256i m1 = _mm256_sub_epi16(_mm256_add_epi16(lightness, lightness), m2);
  const __m256i six_hues = _mm256_mullo_epi16(hue, SplatWords(6));
  const __m256i sector = DivideBy255(six_hues);
  const __m256i part =
      Mul8(_mm256_sub_epi16(m2, m1), _mm256_sub_epi16(six_hues, _mm256_mullo_epi16(sector, SplatWords(255))));
  const __m256i falling = _mm256_sub_epi16(m2, part), rising = _mm256_add_epi16(m1, part);

  red = m2, green = rising, blue = m1;
  const __m256i sectors[5][4] = {{SplatWords(1), falling, m2, m1},
                                 {SplatWords(2), m1, m2, rising},
                                 {SplatWords(3), m1, falling, m2},
                                 {SplatWords(4), rising, m1, m2},
                                 {SplatWords(5), m2, m1, falling}};
  for (const auto& [n, r, g, b] : sectors) {
    const __m256i lanes = _mm256_cmpeq_epi16(sector, n);
    red = Select(lanes, r, red), green = Select(lanes, g, green), blue = Select(lanes, b, blue);
  }
  const __m256i black = _mm256_cmpeq_epi16(lightness, _mm256_setzero_si256());
  red = _mm256_andnot_si256(black, red), green = _mm256_andnot_si256(black, green);
  blue = _mm256_andnot_si256(black, blue);
}

/// Byte `index` of each pixel of `first` and of `second`, eight pixels each, as words. Each half holds four pixels of
/// `first` and then four of `second`: pixels 0 to 3 and 8 to 11 in the low half, 4 to 7 and 12 to 15 in the high one.
JX_AVX2 inline __m256i ByteOfLanes(__m256i first, __m256i second, int index) {
  const __m256i byte = _mm256_set1_epi32(0xFF);
  return _mm256_packs_epi32(_mm256_and_si256(_mm256_srli_epi32(first, 8 * index), byte),
                            _mm256_and_si256(_mm256_srli_epi32(second, 8 * index), byte));
}

/// Eight pixels from 32-bit lanes of red, green and blue, with the fourth bytes of `kept`.
JX_AVX2 inline __m256i Pixels(__m256i red, __m256i green, __m256i blue, __m256i kept) {
  const __m256i color = _mm256_or_si256(red, _mm256_or_si256(_mm256_slli_epi32(green, 8), _mm256_slli_epi32(blue, 16)));
  return _mm256_or_si256(color, _mm256_and_si256(kept, _mm256_set1_epi32(int(0xFF000000u))));
}

/// Tints the row's pixels sixteen at a time as the SSE2 kernel does. Gives the first pixel that it left.
JX_AVX2 inline int TintPixels(const Row& row, const Target& run_target) {
  // A copy that no store to the row can reach, so that its lanes stay out of memory.
  const Target target = run_target;
  const uint8_t* in = row.in;
  uint8_t* out = row.out;
  int x = 0;
  for (; x + 16 <= row.width; x += 16, in += 64, out += 64) {
    const __m256i first = avx2::Load(in), second = avx2::Load(in + 32);
    const __m256i source_red = ByteOfLanes(first, second, 0), source_green = ByteOfLanes(first, second, 1),
                  source_blue = ByteOfLanes(first, second, 2);
    __m256i red = source_red, green = source_green, blue = source_blue;
    Tint(target, red, green, blue);
    if (row.mask) {
      const auto at = [&](int i) { return int16_t(row.mask.At<uint8_t>(x + i)); };
      const __m256i weight = _mm256_setr_epi16(at(0), at(1), at(2), at(3), at(8), at(9), at(10), at(11), at(4), at(5),
                                               at(6), at(7), at(12), at(13), at(14), at(15));
      red = Mix(source_red, red, weight);
      green = Mix(source_green, green, weight);
      blue = Mix(source_blue, blue, weight);
    }
    // The low four words of each half are pixels 0 to 7 in order, the high four 8 to 15.
    avx2::Store(
        out, Pixels(avx2::WidenLowWords(red), avx2::WidenLowWords(green), avx2::WidenLowWords(blue), avx2::Load(out)));
    avx2::Store(out + 32, Pixels(avx2::WidenHighWords(red), avx2::WidenHighWords(green), avx2::WidenHighWords(blue),
                                 avx2::Load(out + 32)));
  }
  avx2::LeaveAvx();
  return x;
}

}  // namespace kojx::point::tint_avx2
