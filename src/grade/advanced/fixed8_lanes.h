// The lane stages of the 8-bit vector kernels: planes of eight samples in 16-bit lanes, with 32-bit products.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "grade/advanced/params.h"
#include "jx/base/rounding.h"
#include "jx/pixel/sse2.h"

namespace kojx::grade::lanes {

using Words = int16_t[8];

inline void StoreWords(Words& words, __m128i values) { _mm_storeu_si128(reinterpret_cast<__m128i*>(words), values); }

inline int16_t Low16(int32_t value) { return Wrap<int16_t>(value); }

/// Lane k of a plane, as the signed word it holds.
template <int k>
inline int16_t Lane(__m128i plane) {
  return static_cast<int16_t>(_mm_extract_epi16(plane, k));
}

/// The plane whose lane k is f(k), k given as a constant so that f can read lane k of other planes. It is built in
/// registers: eight words stored one at a time and read back as one vector would wait for every store.
template <class F>
inline __m128i BuildLanes(F f) {
  return [&]<int... k>(std::integer_sequence<int, k...>) {
    return _mm_setr_epi16(static_cast<int16_t>(f(std::integral_constant<int, k>{}))...);
  }
  (std::make_integer_sequence<int, 8>{});
}

/// The same for four 32-bit lanes, the first of them lane `first`.
template <int first, class F>
inline __m128i BuildLanes32(F f) {
  return [&]<int... k>(std::integer_sequence<int, k...>) {
    return _mm_setr_epi32(static_cast<int32_t>(f(std::integral_constant<int, first + k>{}))...);
  }
  (std::make_integer_sequence<int, 4>{});
}

/// Row r of a matrix on three planes: (m[r] x + m[4 + r] y + m[8 + r] z + m[12 + r]) >> bits, saturated to 16 bits.
/// The sum wraps at 32 bits, as the lanes do.
inline __m128i MatrixRow(const FixedMatrix& m, int r, __m128i x, __m128i y, __m128i z, int bits) {
  const __m128i xy = sse2::AlternateWords(Low16(m[r]), Low16(m[4 + r]));
  const __m128i z0 = sse2::AlternateWords(Low16(m[8 + r]), 0);
  const __m128i offset = _mm_set1_epi32(m[12 + r]);
  const __m128i zero = _mm_setzero_si128();
  const __m128i shift = _mm_cvtsi32_si128(bits);
  __m128i low =
      _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(x, y), xy), _mm_madd_epi16(_mm_unpacklo_epi16(z, zero), z0));
  __m128i high =
      _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(x, y), xy), _mm_madd_epi16(_mm_unpackhi_epi16(z, zero), z0));
  low = _mm_sra_epi32(_mm_add_epi32(low, offset), shift);
  high = _mm_sra_epi32(_mm_add_epi32(high, offset), shift);
  return _mm_packs_epi32(low, high);
}

struct Planes {
  __m128i c0, c1, c2;
};

inline Planes Product(const FixedMatrix& m, const Planes& in, int bits) {
  return {MatrixRow(m, 0, in.c0, in.c1, in.c2, bits), MatrixRow(m, 1, in.c0, in.c1, in.c2, bits),
          MatrixRow(m, 2, in.c0, in.c1, in.c2, bits)};
}

/// The same for one pixel whose matrix is its own, with the lanes' arithmetic.
inline int16_t LaneRow(const FixedMatrix& m, int r, int x, int y, int z, int bits) {
  const uint32_t sum =
      uint32_t(Low16(m[r]) * x) + uint32_t(Low16(m[4 + r]) * y) + uint32_t(Low16(m[8 + r]) * z) + uint32_t(m[12 + r]);
  return Saturate<int16_t>(static_cast<int32_t>(sum) >> bits);
}

inline __m128i ClampWords(__m128i values, int low, int high) {
  return _mm_min_epi16(_mm_max_epi16(values, sse2::SplatWords(low)), sse2::SplatWords(high));
}

/// (chroma - 128) * scale, rounded to even, plus 128 with 16-bit wrap-around.
inline __m128i ScaledChroma(__m128i chroma, __m128 scale_low, __m128 scale_high) {
  const __m128i centred_low = _mm_sub_epi32(sse2::WidenLow<int16_t>(chroma), _mm_set1_epi32(128));
  const __m128i centred_high = _mm_sub_epi32(sse2::WidenHigh<int16_t>(chroma), _mm_set1_epi32(128));
  const __m128i low = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(centred_low), scale_low));
  const __m128i high = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(centred_high), scale_high));
  return _mm_add_epi16(_mm_packs_epi32(low, high), sse2::SplatWords(128));
}

/// min(min(1 / old, 2) * new, 2) for the lumas above black, four at a time.
inline __m128 ChromaScale(__m128i old_luma, __m128i new_luma) {
  const __m128 two = _mm_set1_ps(2.0f);
  const __m128 reciprocal = _mm_min_ps(_mm_rcp_ps(_mm_cvtepi32_ps(old_luma)), two);
  return _mm_min_ps(_mm_mul_ps(reciprocal, _mm_cvtepi32_ps(new_luma)), two);
}

template <class T>
inline int SecondaryMean4(const T* table, int cb, int cr) {
  const int low_b = cb >> 1, high_b = std::min(low_b + (cb & 1), 127);
  const int low_r = cr >> 1, high_r = std::min(low_r + (cr & 1), 127);
  return table[128 * low_b + low_r] + table[128 * low_b + high_r] + table[128 * high_b + low_r] +
         table[128 * high_b + high_r];
}

// ---- Stages that both kernels share

/// LumaLut, its entries taken as signed 16-bit values and limited to [0, 255]. The lumas are in [0, 255].
inline __m128i LumaLutStage(const ColorCorrectionParams& p, __m128i luma) {
  if (!p.LumaLut) return luma;
  const uint16_t* lut = p.LumaLut;
  return ClampWords(BuildLanes([&](auto k) { return lut[Lane<k>(luma)]; }), 0, 255);
}

/// The level matrix: the one matrix, or each pixel's by its LUT luma; without one, the LUT luma and the chroma.
inline Planes LevelStage(const ColorCorrectionParams& p, __m128i lut_luma, const Planes& in) {
  if (!p.LevelMatrix) return in;
  if (!p.PerLevelMatrices) return Product(*p.LevelMatrix, in, 11);
  Words luma, cb, cr;
  StoreWords(luma, lut_luma);
  StoreWords(cb, in.c1);
  StoreWords(cr, in.c2);
  const auto row = [&](int r) {
    return BuildLanes([&](auto k) { return LaneRow(p.LevelMatrix[luma[k]], r, luma[k], cb[k], cr[k], 11); });
  };
  return {row(0), row(1), row(2)};
}

/// Each channel that has a table: its index limited to the table's bounds, then its entry as a 16-bit value.
inline void ChannelLutStage(const ColorCorrectionParams& p, Planes& c) {
  const int low = Saturate<int16_t>(p.ChannelLutMinIndex), high = Saturate<int16_t>(p.ChannelLutMaxIndex);
  __m128i* planes[3] = {&c.c0, &c.c1, &c.c2};
  for (int k = 0; k < 3; ++k) {
    const uint16_t* lut = p.ChannelLut(k);
    if (!lut) continue;
    const __m128i index = ClampWords(*planes[k], low, high);
    *planes[k] = BuildLanes([&](auto lane) { return lut[Lane<lane>(index)]; });
  }
}

/// Chroma about 128 scaled by the ratio of each pixel's new luma to its LUT luma, both above black, at most 2.
inline void ScaleStage(Planes& c, __m128i lut_luma) {
  const __m128i old_luma = ClampWords(_mm_sub_epi16(lut_luma, sse2::SplatWords(16)), 0, 255);
  const __m128i new_luma = ClampWords(_mm_sub_epi16(c.c0, sse2::SplatWords(16)), 0, 255);
  const __m128 scale_low = ChromaScale(sse2::WidenLow<int16_t>(old_luma), sse2::WidenLow<int16_t>(new_luma));
  const __m128 scale_high = ChromaScale(sse2::WidenHigh<int16_t>(old_luma), sse2::WidenHigh<int16_t>(new_luma));
  c.c1 = ScaledChroma(c.c1, scale_low, scale_high);
  c.c2 = ScaledChroma(c.c2, scale_low, scale_high);
}

/// The secondary tables at each pixel's chroma, limited to [0, 255]: new chroma, and with the luma table a change of
/// luma, summed in 16 bits and added with saturation.
[[gnu::always_inline]] inline void SecondaryStage(const ColorCorrectionParams& p, Planes& c) {
  const __m128i cb = ClampWords(c.c1, 0, 255), cr = ClampWords(c.c2, 0, 255);
  if (p.SecondaryMeans) {
    // Each pixel's means at 256 Cb + Cr, a word read unsigned.
    const __m128i index = _mm_or_si128(_mm_slli_epi16(cb, 8), cr);
    const auto means = [&](auto k) { return p.SecondaryMeans[_mm_extract_epi16(index, k)]; };
    const __m128i low = BuildLanes32<0>(means), high = BuildLanes32<4>(means);
    const __m128i byte = _mm_set1_epi32(0xFF);
    c.c1 = _mm_packs_epi32(_mm_and_si128(low, byte), _mm_and_si128(high, byte));
    c.c2 = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(low, 8), byte), _mm_and_si128(_mm_srli_epi32(high, 8), byte));
    if (p.SecondaryDeltaLuma) {
      c.c0 = _mm_adds_epi16(c.c0, _mm_packs_epi32(_mm_srai_epi32(low, 16), _mm_srai_epi32(high, 16)));
    }
    return;
  }
  const __m128i y = c.c0;
  c.c1 = BuildLanes([&](auto k) { return (SecondaryMean4(p.SecondaryCbTable, Lane<k>(cb), Lane<k>(cr)) + 2) >> 2; });
  c.c2 = BuildLanes([&](auto k) { return (SecondaryMean4(p.SecondaryCrTable, Lane<k>(cb), Lane<k>(cr)) + 2) >> 2; });
  if (p.SecondaryDeltaLuma) {
    c.c0 = BuildLanes([&](auto k) {
      const int16_t sum = Wrap<int16_t>(SecondaryMean4(p.SecondaryDeltaLuma, Lane<k>(cb), Lane<k>(cr)));
      return Saturate<int16_t>(Lane<k>(y) + (Wrap<int16_t>(sum + 2) >> 2));
    });
  }
}

/// The clips as the lanes apply them: off, or both ranges.
struct ClipBounds {
  bool on;
  int luma_low, luma_high, chroma_low, chroma_high;
};

/// The chain that follows the LUT luma in both kernels: level matrix, channel tables, post-LUT matrix, chroma scaled
/// with luma, the LUT luma kept, the clips and the secondary tables.
[[gnu::always_inline]] inline void CorrectionChain(const ColorCorrectionParams& p, __m128i luma_plane, Planes& c,
                                                   const ClipBounds& clip) {
  c = LevelStage(p, luma_plane, c);
  if (p.RedLut || p.GreenLut || p.BlueLut) ChannelLutStage(p, c);
  if (p.PostMatrix) c = Product(*p.PostMatrix, c, 14);
  if (p.ScaleChromaWithLuma) ScaleStage(c, luma_plane);
  if (p.PreserveLuma) c.c0 = luma_plane;
  if (clip.on) {
    c.c0 = ClampWords(c.c0, clip.luma_low, clip.luma_high);
    c.c1 = ClampWords(c.c1, clip.chroma_low, clip.chroma_high);
    c.c2 = ClampWords(c.c2, clip.chroma_low, clip.chroma_high);
  }
  if (p.SecondaryCbTable) SecondaryStage(p, c);
}

/// One entry of the means: new Cb and Cr, and the change of luma, from the sums of their four cells.
inline uint32_t SecondaryMeans(int cb_sum, int cr_sum, int delta_sum) {
  const int16_t delta = Wrap<int16_t>(delta_sum + 2) >> 2;
  return uint32_t((cb_sum + 2) >> 2) | uint32_t((cr_sum + 2) >> 2) << 8 | uint32_t(uint16_t(delta)) << 16;
}

/// Fills p.SecondaryMeans from the record's tables, as SecondaryStage reads them. False when memory runs out. The four
/// cells of an entry are two columns of a pair of rows, so each row of entries is made from the sums of its pair of
/// rows, column by column: an even Cr takes its column's sum twice, an odd one the sums of its column and the next.
inline bool MakeSecondaryMeans(ColorCorrectionParams& p) {
  if (!p.SecondaryCbTable || !p.SecondaryCrTable) return true;
  if (!p.KernelScratch.Allocate(256 * 256)) return false;
  int cb[129], cr[129], delta[129] = {};
  for (int a = 0; a < 256; ++a) {
    const int low = 128 * (a >> 1), high = 128 * std::min((a >> 1) + (a & 1), 127);
    for (int j = 0; j < 128; ++j) {
      cb[j] = p.SecondaryCbTable[low + j] + p.SecondaryCbTable[high + j];
      cr[j] = p.SecondaryCrTable[low + j] + p.SecondaryCrTable[high + j];
    }
    if (p.SecondaryDeltaLuma) {
      for (int j = 0; j < 128; ++j) delta[j] = p.SecondaryDeltaLuma[low + j] + p.SecondaryDeltaLuma[high + j];
    }
    cb[128] = cb[127];
    cr[128] = cr[127];
    delta[128] = delta[127];
    uint32_t* means = p.KernelScratch.data() + 256 * a;
    for (int j = 0; j < 128; ++j) {
      means[2 * j] = SecondaryMeans(2 * cb[j], 2 * cr[j], 2 * delta[j]);
      means[2 * j + 1] = SecondaryMeans(cb[j] + cb[j + 1], cr[j] + cr[j + 1], delta[j] + delta[j + 1]);
    }
  }
  p.SecondaryMeans = p.KernelScratch.data();
  return true;
}

}  // namespace kojx::grade::lanes
