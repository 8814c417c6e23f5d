// The body of the 4:2:2 chroma keyer's rows, four pairs at a time. Its arithmetic is its own: the key and spill sums
// are formed from two separately shifted parts, the second pixel of a pair averages the per-pair terms rather than the
// chroma, and the composite weighs by k / 255 (256 counting as 255), so a full key still gives the foreground exactly.
#pragma once

#include <cstdint>

#include "jx/key/chroma_keyer_yuv.h"
#include "jx/pixel/sse2.h"

namespace kojx::key {

/// The coefficients of one run as vectors.
struct ChromaKeyerVectors {
  __m128i cross_weights, cross_constant;  ///< (yCb, yCr) word pairs; y0 + 128.
  __m128i key_weights, key_constant, key_across, key_max;
  __m128i spill_weights, spill_constant, spill_across, spill_max;
  __m128i luma_gain, luma_offset;  ///< Words.
  __m128i replace;                 ///< Words of the spill target's chroma: Rcb at Cb, Rcr at Cr, 0 at the lumas.
  bool spill;

  static ChromaKeyerVectors Of(const koJXChromaKeyerYUV::Coefficients& c, bool spill) {
    const auto pair = [](int32_t low, int32_t high) { return sse2::AlternateWords(low, high); };
    return {.cross_weights = pair(c.y_cb, c.y_cr),
            .cross_constant = _mm_set1_epi32(c.y0 + 128),
            .key_weights = pair(c.key.w_cb, c.key.w_cr),
            .key_constant = _mm_set1_epi32(c.key.c0),
            .key_across = sse2::SplatWords(c.key.w_y),
            .key_max = sse2::SplatWords(c.key.k_max),
            .spill_weights = pair(c.spill.w_cb, c.spill.w_cr),
            .spill_constant = _mm_set1_epi32(c.spill.c0),
            .spill_across = sse2::SplatWords(c.spill.w_y),
            .spill_max = sse2::SplatWords(c.spill.k_max),
            .luma_gain = sse2::SplatWords(c.luma_gain),
            .luma_offset = sse2::SplatWords(Saturate<int16_t>(c.luma_offset)),
            .replace = _mm_set_epi16(int16_t(c.replace_cr), 0, int16_t(c.replace_cb), 0, int16_t(c.replace_cr), 0,
                                     int16_t(c.replace_cb), 0),
            .spill = spill};
  }

  /// Whether the body's 16-bit lanes hold every intermediate of these coefficients exactly. Else the scalar pairs
  /// take the whole row.
  static bool Holds(const koJXChromaKeyerYUV::Coefficients& c, bool spill) {
    const auto fits16 = [](int32_t v) { return v >= -32768 && v <= 32767; };
    const bool wedges = fits16(c.y_cb) && fits16(c.y_cr) && fits16(c.key.w_cb) && fits16(c.key.w_cr) &&
                        fits16(c.key.w_y) && fits16(c.spill.w_cb) && fits16(c.spill.w_cr) && fits16(c.spill.w_y) &&
                        c.key.k_max >= 0 && c.key.k_max <= 256 && c.spill.k_max >= 0 && c.spill.k_max <= 256;
    const bool spill_fits = !spill || (c.luma_gain >= 0 && c.luma_gain <= 256 && c.replace_cb >= -32000 &&
                                       c.replace_cb <= 32000 && c.replace_cr >= -32000 && c.replace_cr <= 32000);
    return wedges && spill_fits;
  }
};

namespace chroma_sse2 {

/// (Cb, Cr) word pairs of four Y0 Cb Y1 Cr pairs.
inline __m128i ChromaPairs(__m128i pairs) {
  return _mm_and_si128(_mm_srli_epi32(pairs, 8), _mm_set1_epi32(0x00FF00FF));
}

/// (weights . (Cb, Cr) + constant) >> 8, for four pairs and for the next four, saturated to words: the four pairs'
/// terms, then the terms of the pairs after each.
inline __m128i Terms(__m128i chroma, __m128i next_chroma, __m128i weights, __m128i constant) {
  const __m128i own = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(chroma, weights), constant), 8);
  const __m128i next = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(next_chroma, weights), constant), 8);
  const __m128i following = _mm_or_si128(_mm_srli_si128(own, 4), _mm_slli_si128(next, 12));
  return _mm_packs_epi32(own, following);
}

/// From the terms of the pairs and of the pairs after them: the even pixels' terms, then the odd pixels', which are
/// their rounded-up means.
inline __m128i PixelTerms(__m128i terms) {
  const __m128i own = _mm_srai_epi32(_mm_unpacklo_epi16(terms, terms), 16);
  const __m128i following = _mm_srai_epi32(_mm_unpackhi_epi16(terms, terms), 16);
  const __m128i mean = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(own, following), _mm_set1_epi32(1)), 1);
  return _mm_packs_epi32(own, mean);
}

/// linear + ((|across| * weight) >> 8), in [0, ceiling].
inline __m128i Matte(__m128i linear, __m128i across, __m128i weight, __m128i ceiling) {
  const __m128i magnitude = _mm_max_epi16(across, _mm_subs_epi16(_mm_setzero_si128(), across));
  const __m128i low = _mm_mullo_epi16(magnitude, weight);
  const __m128i high = _mm_mulhi_epi16(magnitude, weight);
  const __m128i product = _mm_packs_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(low, high), 8),
                                          _mm_srai_epi32(_mm_unpackhi_epi16(low, high), 8));
  const __m128i sum = _mm_adds_epi16(linear, product);
  return _mm_min_epi16(_mm_max_epi16(sum, _mm_setzero_si128()), ceiling);
}

/// The weights of the sixteen bytes of four pairs, as two vectors of words: the even pixel's for Y0, Cb and Cr, the
/// odd pixel's for Y1.
inline void ByteWeights(__m128i pixel_terms, __m128i& low, __m128i& high) {
  const __m128i even_even = _mm_unpacklo_epi16(pixel_terms, pixel_terms);
  const __m128i odd_even = _mm_unpacklo_epi16(_mm_srli_si128(pixel_terms, 8), pixel_terms);
  low = _mm_unpacklo_epi32(even_even, odd_even);
  high = _mm_unpackhi_epi32(even_even, odd_even);
}

/// target + ((w * (value - target) + 128) >> 8), modulo 256.
inline __m128i Toward(__m128i value, __m128i target, __m128i w) {
  const __m128i difference = _mm_sub_epi16(value, target);
  const __m128i low = _mm_mullo_epi16(difference, w);
  const __m128i high = _mm_mulhi_epi16(difference, w);
  const __m128i bias = _mm_set1_epi32(128);
  const __m128i moved = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(low, high), bias), 8),
                                        _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(low, high), bias), 8));
  return _mm_and_si128(_mm_add_epi16(target, moved), sse2::SplatWords(0xFF));
}

/// Spill-corrected words of eight bytes: the luma towards gain * Y + offset, the chroma towards the replacement.
inline __m128i Despill(__m128i words, __m128i q, const ChromaKeyerVectors& v) {
  const __m128i luma_lanes = _mm_set_epi16(0, -1, 0, -1, 0, -1, 0, -1);
  const __m128i scaled = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(words, v.luma_gain), sse2::SplatWords(128)), 8);
  const __m128i lifted =
      _mm_min_epi16(_mm_max_epi16(_mm_adds_epi16(scaled, v.luma_offset), _mm_setzero_si128()), sse2::SplatWords(255));
  const __m128i target = _mm_or_si128(_mm_and_si128(luma_lanes, lifted), v.replace);
  return Toward(words, target, q);
}

/// The foreground words over the background's, weighted by min(k, 255) / 255.
inline __m128i Over(__m128i front, __m128i back, __m128i k) {
  const __m128i weight = _mm_min_epi16(k, sse2::SplatWords(255));
  const __m128i front_above = _mm_cmpgt_epi16(front, back);
  const __m128i w = _mm_or_si128(_mm_and_si128(front_above, weight),
                                 _mm_andnot_si128(front_above, _mm_sub_epi16(sse2::SplatWords(255), weight)));
  const __m128i d = _mm_sub_epi16(_mm_max_epi16(front, back), _mm_min_epi16(front, back));
  const __m128i dw = _mm_mullo_epi16(d, w);
  const __m128i sum = _mm_adds_epu16(_mm_adds_epu16(dw, _mm_srli_epi16(dw, 8)), sse2::SplatWords(128));
  return _mm_add_epi16(_mm_min_epi16(front, back), _mm_srli_epi16(sum, 8));
}

inline __m128i SwapBytes(__m128i words) { return _mm_or_si128(_mm_slli_epi16(words, 8), _mm_srli_epi16(words, 8)); }

}  // namespace chroma_sse2

/// Keys `groups` groups of four pairs; the sixteen bytes after the last group must lie in the row.
inline void KeyGroupsSse2(const ChromaKeyerVectors& v, bool chroma_first, const uint8_t* a, const uint8_t* b,
                          uint8_t* out, int groups) {
  using namespace chroma_sse2;
  const __m128i zero = _mm_setzero_si128();
  const auto load = [chroma_first](const uint8_t* at) {
    const __m128i bytes = sse2::Load(at);
    return chroma_first ? SwapBytes(bytes) : bytes;
  };
  __m128i front = load(a);
  for (int g = 0; g < groups; ++g) {
    const ptrdiff_t at = ptrdiff_t{16} * g;
    const __m128i next = load(a + at + 16);
    const __m128i chroma = ChromaPairs(front), next_chroma = ChromaPairs(next);
    const __m128i across = PixelTerms(Terms(chroma, next_chroma, v.cross_weights, v.cross_constant));
    const __m128i k =
        Matte(PixelTerms(Terms(chroma, next_chroma, v.key_weights, v.key_constant)), across, v.key_across, v.key_max);
    const __m128i back = sse2::Load(b + at);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(k, zero)) == 0xFFFF) {
      sse2::Store(out + at, back);
    } else {
      __m128i front_low = _mm_unpacklo_epi8(front, zero), front_high = _mm_unpackhi_epi8(front, zero);
      if (v.spill) {
        const __m128i q = Matte(PixelTerms(Terms(chroma, next_chroma, v.spill_weights, v.spill_constant)), across,
                                v.spill_across, v.spill_max);
        __m128i q_low, q_high;
        ByteWeights(q, q_low, q_high);
        front_low = Despill(front_low, q_low, v);
        front_high = Despill(front_high, q_high, v);
      }
      const __m128i back_ordered = chroma_first ? SwapBytes(back) : back;
      __m128i k_low, k_high;
      ByteWeights(k, k_low, k_high);
      const __m128i low = Over(front_low, _mm_unpacklo_epi8(back_ordered, zero), k_low);
      const __m128i high = Over(front_high, _mm_unpackhi_epi8(back_ordered, zero), k_high);
      const __m128i result = _mm_packus_epi16(low, high);
      sse2::Store(out + at, chroma_first ? SwapBytes(result) : result);
    }
    front = next;
  }
}

}  // namespace kojx::key
