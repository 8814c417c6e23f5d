// The middle of a keyed row of the YUV keyer in blocks of eight pixels. It differs from the pair arithmetic by design:
// each product is floored on its own and the sums saturate in 16 bits; odd pixels round their averaged chroma up; the
// screen value enters the key unclamped; the matte ramp is 8.8 fixed point; the spill mix divides by 256; the
// composite rounds with the coarse product; and luma gains wrap in 16 bits.
#include <emmintrin.h>

#include <cstdint>

#include "jx/pixel/sample_mix_sse2.h"
#include "jx/pixel/sse2.h"
#include "key/yuv/yuv_pair.h"

namespace kojx::key {
namespace {

using namespace kojx::sse2;

/// floor(x * y / 2^shift) for 16-bit lanes, the product in 32 bits, packed back with saturation.
inline __m128i FloorProduct(__m128i x, __m128i y, int shift) {
  const __m128i low = _mm_mullo_epi16(x, y);
  const __m128i high = _mm_mulhi_epi16(x, y);
  return _mm_packs_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(low, high), shift),
                         _mm_srai_epi32(_mm_unpackhi_epi16(low, high), shift));
}

/// floor(c * x / 512), a weight of the coefficient record times a sample.
inline __m128i Weighted(__m128i x, int16_t c) { return FloorProduct(x, SplatWords(c), 9); }

inline __m128i ClampToByte(__m128i words) {
  return _mm_min_epi16(_mm_max_epi16(words, _mm_setzero_si128()), SplatWords(255));
}

/// Each pair's first lane in both of its lanes.
inline __m128i EvenOfPairs(__m128i words) { return ShuffleWords<0, 0, 2, 2>(words); }
inline __m128i OddOfPairs(__m128i words) { return ShuffleWords<1, 1, 3, 3>(words); }

/// Sixteen bytes as words of luma in the low byte and the pair's chroma (Cb, then Cr) in the high byte.
inline __m128i LoadLumaFirst(const uint8_t* bytes, bool chroma_first) {
  const __m128i words = Load(bytes);
  return chroma_first ? SwapBytes(words) : words;
}

/// min(255, (a * 255 + b / 2) / b), the oxelNormDiv of 16-bit lanes, where b > 0. The quotient in single precision
/// truncates to the integer one: it is never within 1 / 255 below a whole number without being one.
inline __m128i NormDiv(__m128i a, __m128i b) {
  const __m128i zero = _mm_setzero_si128();
  const auto quotient = [&](__m128i a32, __m128i b32) {
    const __m128i numerator = _mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(a32, 8), a32), _mm_srli_epi32(b32, 1));
    return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(numerator), _mm_cvtepi32_ps(b32)));
  };
  const __m128i low = quotient(_mm_unpacklo_epi16(a, zero), _mm_unpacklo_epi16(b, zero));
  const __m128i high = quotient(_mm_unpackhi_epi16(a, zero), _mm_unpackhi_epi16(b, zero));
  return _mm_min_epi16(_mm_packs_epi32(low, high), SplatWords(255));
}

/// How much of its colour each pixel keeps: 255 up to the limit, none from the top on, and between them the ratio of
/// the distances to the top.
inline __m128i KeepFactor(__m128i screen, __m128i limit, __m128i top) {
  const __m128i above = _mm_cmpgt_epi16(screen, limit);
  const __m128i soft = _mm_and_si128(above, _mm_cmplt_epi16(screen, top));
  if (_mm_movemask_epi8(soft) == 0) return _mm_andnot_si128(above, SplatWords(255));
  // Lanes outside the soft zone divide by 1, and are not taken.
  const __m128i divisor = Select(soft, _mm_sub_epi16(top, limit), SplatWords(1));
  const __m128i ratio = NormDiv(_mm_and_si128(soft, _mm_sub_epi16(top, screen)), divisor);
  return Select(above, _mm_and_si128(soft, ratio), SplatWords(255));
}

/// Keys one block of eight pixels. `a` has at least four bytes after the block.
void KeyBlock(const YuvPairSettings& s, const uint8_t* a, const uint8_t* b, uint8_t* out) {
  const YuvCoefficients& c = *s.c;
  const bool chroma_first = s.at.cb == 0;
  const __m128i words = LoadLumaFirst(a, chroma_first);
  const __m128i luma = EvenBytes(words);
  const __m128i chroma = OddBytes(words);  // Cb, Cr of each pair
  const __m128i next = OddBytes(LoadLumaFirst(a + 16, chroma_first));
  const __m128i following = _mm_or_si128(_mm_srli_si128(chroma, 4), _mm_slli_si128(next, 12));
  const __m128i odd_lanes = AlternateWords(0, -1);
  const __m128i cb_own = EvenOfPairs(chroma), cr_own = OddOfPairs(chroma);
  const __m128i cb = Select(odd_lanes, _mm_avg_epu16(cb_own, EvenOfPairs(following)), cb_own);
  const __m128i cr = Select(odd_lanes, _mm_avg_epu16(cr_own, OddOfPairs(following)), cr_own);

  const __m128i screen_y = Weighted(luma, c.m_ScreenY);
  const __m128i screen =
      _mm_adds_epi16(_mm_adds_epi16(_mm_adds_epi16(Weighted(cb, c.m_ScreenCb), screen_y), SplatWords(c.m_ScreenConst)),
                     Weighted(cr, c.m_ScreenCr));
  const __m128i limited =
      FloorProduct(_mm_min_epi16(screen, SplatWords(c.m_KeyScreen)), SplatWords(c.m_ScreenWeight), 12);
  const __m128i key = ClampToByte(_mm_adds_epi16(
      _mm_adds_epi16(
          _mm_adds_epi16(_mm_adds_epi16(Weighted(cb, c.m_KeyCb), Weighted(luma, c.m_KeyY)), Weighted(cr, c.m_KeyCr)),
          SplatWords(c.m_KeyConst)),
      limited));
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(key, _mm_setzero_si128())) == 0xFFFF) {
    Store(out, Load(b));
    return;
  }

  const __m128i slope = SplatWords(c.m_ClipSlope8);
  const __m128i above = _mm_max_epi16(_mm_subs_epi16(key, SplatWords(c.m_ClipLowQ)), _mm_setzero_si128());
  const __m128i matte = _mm_min_epi16(FloorProduct(above, slope, 8), SplatWords(255));
  const int all_zero = _mm_movemask_epi8(_mm_cmpeq_epi16(matte, _mm_setzero_si128()));
  if (all_zero == 0xFFFF) {
    Store(out, Load(b));
    return;
  }

  __m128i result_luma = luma;
  __m128i result_chroma = chroma;
  if (s.apply_spill) {
    const __m128i partner = _mm_adds_epi16(
        _mm_adds_epi16(_mm_adds_epi16(Weighted(cr, c.m_PartnerCr), screen_y), SplatWords(c.m_PartnerConst)),
        Weighted(cb, c.m_PartnerCb));
    const __m128i red = _mm_adds_epi16(_mm_adds_epi16(Weighted(cr, c.m_RedCr), screen_y), SplatWords(c.m_RedConst));
    const __m128i limit = ClampToByte(_mm_subs_epi16(_mm_max_epi16(partner, red), SplatWords(c.m_SpillThresholdQ)));
    const __m128i top = ClampToByte(_mm_adds_epi16(limit, SplatWords(c.m_SpillSoftnessQ)));
    const __m128i keep_factor = KeepFactor(screen, limit, top);
    const __m128i adjusted = ClampToByte(_mm_adds_epi16(
        _mm_srli_epi16(_mm_mullo_epi16(luma, SplatWords(c.m_SpillLumaGainQ)), 7), SplatWords(c.m_SpillLumaOffsetQ)));
    result_luma = _mm_add_epi16(adjusted, FloorProduct(_mm_sub_epi16(luma, adjusted), keep_factor, 8));
    const __m128i spill = AlternateWords(s.spill_color[1], s.spill_color[2]);
    result_chroma = _mm_add_epi16(spill, FloorProduct(_mm_sub_epi16(chroma, spill), EvenOfPairs(keep_factor), 8));
  }

  const auto to_memory = [&](__m128i low, __m128i high) {
    const __m128i words = _mm_or_si128(low, _mm_slli_epi16(high, 8));
    return chroma_first ? SwapBytes(words) : words;
  };
  const int all_full = _mm_movemask_epi8(_mm_cmpeq_epi16(matte, SplatWords(255)));
  const __m128i keyed = to_memory(result_luma, result_chroma);
  const __m128i stored = all_full == 0xFFFF ? keyed : LerpMinMax(Load(b), keyed, to_memory(matte, EvenOfPairs(matte)));
  Store(out, stored);
}

}  // namespace

void KeyMiddleSse2(const YuvPairSettings& shared, const uint8_t* a, const uint8_t* b, uint8_t* out, int columns,
                   bool last_averages) {
  // Local copies: the bytes written could alias anything that the loop reads through a pointer.
  const YuvCoefficients coefficients = *shared.c;
  const uint8_t spill[4] = {shared.spill_color[0], shared.spill_color[1], shared.spill_color[2], shared.spill_color[3]};
  const YuvPairSettings settings{&coefficients, spill, shared.apply_spill, shared.at};
  const int whole = columns / 8 * 8;
  const int block_columns = whole >= 8 ? whole - 8 : 0;
  for (int x = 0; x < block_columns; x += 8) {
    const ptrdiff_t at = ptrdiff_t{x} * 2;
    KeyBlock(settings, a + at, b + at, out + at);
  }
  const int pairs = (columns - block_columns) / 2;
  for (int pair = 0; pair < pairs; ++pair) {
    const ptrdiff_t at = ptrdiff_t{block_columns} * 2 + ptrdiff_t{4} * pair;
    KeyPlainPair(settings, pair + 1 < pairs || last_averages, a + at, b + at, out + at);
  }
}

}  // namespace kojx::key
