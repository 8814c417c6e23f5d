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

inline void StoreWords(Words& words, __m128i values) { sse2::Store(words, values); }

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

/// A matrix in the form of the lanes' products, made once a row: for each of its first three rows the first two
/// coefficients by turns, the third beside 0, and the constant term.
struct LaneMatrix {
  __m128i xy[3] = {}, z0[3] = {}, offset[3] = {};

  LaneMatrix() = default;
  explicit LaneMatrix(const FixedMatrix& m) {
    for (int r = 0; r < 3; ++r) {
      xy[r] = sse2::AlternateWords(Low16(m[r]), Low16(m[4 + r]));
      z0[r] = sse2::AlternateWords(Low16(m[8 + r]), 0);
      offset[r] = _mm_set1_epi32(m[12 + r]);
    }
  }
};

/// Row r of a matrix on three planes: (m[r] x + m[4 + r] y + m[8 + r] z + m[12 + r]) >> bits, saturated to 16 bits.
/// The sum wraps at 32 bits, as the lanes do.
template <int bits>
inline __m128i MatrixRow(const LaneMatrix& m, int r, __m128i x, __m128i y, __m128i z) {
  const __m128i zero = _mm_setzero_si128();
  __m128i low = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(x, y), m.xy[r]),
                              _mm_madd_epi16(_mm_unpacklo_epi16(z, zero), m.z0[r]));
  __m128i high = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(x, y), m.xy[r]),
                               _mm_madd_epi16(_mm_unpackhi_epi16(z, zero), m.z0[r]));
  low = _mm_srai_epi32(_mm_add_epi32(low, m.offset[r]), bits);
  high = _mm_srai_epi32(_mm_add_epi32(high, m.offset[r]), bits);
  return _mm_packs_epi32(low, high);
}

struct Planes {
  __m128i c0, c1, c2;
};

template <int bits>
inline Planes Product(const LaneMatrix& m, const Planes& in) {
  return {MatrixRow<bits>(m, 0, in.c0, in.c1, in.c2), MatrixRow<bits>(m, 1, in.c0, in.c1, in.c2),
          MatrixRow<bits>(m, 2, in.c0, in.c1, in.c2)};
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

/// A clip's bounds in every lane.
struct LaneBounds {
  __m128i low = _mm_setzero_si128(), high = _mm_setzero_si128();

  LaneBounds() = default;
  LaneBounds(int low_bound, int high_bound) : low(sse2::SplatWords(low_bound)), high(sse2::SplatWords(high_bound)) {}
  __m128i operator()(__m128i values) const { return _mm_min_epi16(_mm_max_epi16(values, low), high); }
};

/// The clips as the lanes apply them: off, or both ranges.
struct ClipBounds {
  bool on;
  int luma_low, luma_high, chroma_low, chroma_high;
};

/// What the stages read, taken from the record once a row: the record is read again after every store to the row
/// otherwise, and each matrix and bound rebuilt in the lanes.
struct Chain {
  const uint16_t* luma_lut;
  const FixedMatrix* level_matrices;  ///< One for each LUT luma, or null.
  bool level, post, channel_luts, scale, preserve, clip, secondary;
  LaneMatrix level_matrix, post_matrix;
  const uint16_t* channel_lut[3];
  LaneBounds lut_index, luma_clip, chroma_clip;
  const uint32_t* means;
  const uint8_t *cb_table, *cr_table;
  const int16_t* delta_luma;

  Chain(const ColorCorrectionParams& p, const ClipBounds& bounds)
      : luma_lut(p.LumaLut),
        level_matrices(p.LevelMatrix && p.PerLevelMatrices ? p.LevelMatrix : nullptr),
        level(p.LevelMatrix != nullptr),
        post(p.PostMatrix != nullptr),
        channel_luts(p.RedLut || p.GreenLut || p.BlueLut),
        scale(p.ScaleChromaWithLuma != 0),
        preserve(p.PreserveLuma != 0),
        clip(bounds.on),
        secondary(p.SecondaryCbTable != nullptr),
        channel_lut{p.RedLut, p.GreenLut, p.BlueLut},
        lut_index(Saturate<int16_t>(p.ChannelLutMinIndex), Saturate<int16_t>(p.ChannelLutMaxIndex)),
        luma_clip(bounds.luma_low, bounds.luma_high),
        chroma_clip(bounds.chroma_low, bounds.chroma_high),
        means(p.SecondaryMeans),
        cb_table(p.SecondaryCbTable),
        cr_table(p.SecondaryCrTable),
        delta_luma(p.SecondaryDeltaLuma) {
    if (level && !level_matrices) level_matrix = LaneMatrix(*p.LevelMatrix);
    if (post) post_matrix = LaneMatrix(*p.PostMatrix);
  }
};

// ---- Stages that both kernels share

/// LumaLut, its entries taken as signed 16-bit values and limited to [0, 255]. The lumas are in [0, 255].
inline __m128i LumaLutStage(const Chain& k, __m128i luma) {
  if (!k.luma_lut) return luma;
  const uint16_t* lut = k.luma_lut;
  return ClampWords(BuildLanes([&](auto lane) { return lut[Lane<lane>(luma)]; }), 0, 255);
}

/// The level matrix: the one matrix, or each pixel's by its LUT luma; without one, the LUT luma and the chroma.
inline Planes LevelStage(const Chain& k, __m128i lut_luma, const Planes& in) {
  if (!k.level) return in;
  if (!k.level_matrices) return Product<11>(k.level_matrix, in);
  Words luma, cb, cr;
  StoreWords(luma, lut_luma);
  StoreWords(cb, in.c1);
  StoreWords(cr, in.c2);
  const FixedMatrix* matrices = k.level_matrices;
  const auto row = [&](int r) {
    return BuildLanes([&](auto i) { return LaneRow(matrices[luma[i]], r, luma[i], cb[i], cr[i], 11); });
  };
  return {row(0), row(1), row(2)};
}

/// Each channel that has a table: its index limited to the table's bounds, then its entry as a 16-bit value.
inline void ChannelLutStage(const Chain& k, Planes& c) {
  __m128i* planes[3] = {&c.c0, &c.c1, &c.c2};
  for (int channel = 0; channel < 3; ++channel) {
    const uint16_t* lut = k.channel_lut[channel];
    if (!lut) continue;
    const __m128i index = k.lut_index(*planes[channel]);
    *planes[channel] = BuildLanes([&](auto lane) { return lut[Lane<lane>(index)]; });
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
[[gnu::always_inline]] inline void SecondaryStage(const Chain& k, Planes& c) {
  const __m128i cb = ClampWords(c.c1, 0, 255), cr = ClampWords(c.c2, 0, 255);
  if (k.means) {
    // Each pixel's means at 256 Cb + Cr, a word read unsigned.
    const __m128i index = _mm_or_si128(_mm_slli_epi16(cb, 8), cr);
    const uint32_t* table = k.means;
    const auto means = [&](auto lane) { return table[_mm_extract_epi16(index, lane)]; };
    const __m128i low = BuildLanes32<0>(means), high = BuildLanes32<4>(means);
    const __m128i byte = _mm_set1_epi32(0xFF);
    c.c1 = _mm_packs_epi32(_mm_and_si128(low, byte), _mm_and_si128(high, byte));
    c.c2 = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(low, 8), byte), _mm_and_si128(_mm_srli_epi32(high, 8), byte));
    if (k.delta_luma) {
      c.c0 = _mm_adds_epi16(c.c0, _mm_packs_epi32(_mm_srai_epi32(low, 16), _mm_srai_epi32(high, 16)));
    }
    return;
  }
  const __m128i y = c.c0;
  c.c1 = BuildLanes([&](auto i) { return (SecondaryMean4(k.cb_table, Lane<i>(cb), Lane<i>(cr)) + 2) >> 2; });
  c.c2 = BuildLanes([&](auto i) { return (SecondaryMean4(k.cr_table, Lane<i>(cb), Lane<i>(cr)) + 2) >> 2; });
  if (k.delta_luma) {
    c.c0 = BuildLanes([&](auto i) {
      const int16_t sum = Wrap<int16_t>(SecondaryMean4(k.delta_luma, Lane<i>(cb), Lane<i>(cr)));
      return Saturate<int16_t>(Lane<i>(y) + (Wrap<int16_t>(sum + 2) >> 2));
    });
  }
}

/// The chain that follows the LUT luma in both kernels: level matrix, channel tables, post-LUT matrix, chroma scaled
/// with luma, the LUT luma kept, the clips and the secondary tables.
[[gnu::always_inline]] inline void CorrectionChain(const Chain& k, __m128i luma_plane, Planes& c) {
  c = LevelStage(k, luma_plane, c);
  if (k.channel_luts) ChannelLutStage(k, c);
  if (k.post) c = Product<14>(k.post_matrix, c);
  if (k.scale) ScaleStage(c, luma_plane);
  if (k.preserve) c.c0 = luma_plane;
  if (k.clip) {
    c.c0 = k.luma_clip(c.c0);
    c.c1 = k.chroma_clip(c.c1);
    c.c2 = k.chroma_clip(c.c2);
  }
  if (k.secondary) SecondaryStage(k, c);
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
