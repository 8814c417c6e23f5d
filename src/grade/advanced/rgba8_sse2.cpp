// The vector kernel of 8-bit RGBA: eight pixels a step, as planes of 16-bit lanes with 32-bit products. It differs from
// the generic rows where its lanes saturate or wrap at 16 bits, in chroma scaling (the processor's reciprocal, ties to
// even), in LumaLut entries of 32768 or more (0, not 255) and in clips whose low bound is above the high one (the high
// bound wins).
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

#include "grade/advanced/kernels.h"
#include "jx/base/rounding.h"
#include "jx/pixel/sse2.h"

namespace kojx::grade {
namespace {

using Words = int16_t[8];

inline __m128i LoadWords(const Words& words) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(words)); }
inline void StoreWords(Words& words, __m128i lanes) { _mm_storeu_si128(reinterpret_cast<__m128i*>(words), lanes); }

inline int16_t Low16(int32_t value) { return Wrap<int16_t>(value); }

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

inline __m128i ClampWords(__m128i lanes, int low, int high) {
  return _mm_min_epi16(_mm_max_epi16(lanes, sse2::SplatWords(low)), sse2::SplatWords(high));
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

}  // namespace

void Rgba8KernelRow(const Row& row, int columns, const ColorCorrectionParams& p) {
  const bool alpha_on = (p.Channels & 8) != 0;
  const bool any_lut = p.RedLut || p.GreenLut || p.BlueLut;
  const bool clip = p.LumaClipOn || p.ChromaClipOn;
  const int luma_low = p.LumaClipOn ? p.LumaClipMin : INT16_MIN, luma_high = p.LumaClipOn ? p.LumaClipMax : INT16_MAX;
  const int chroma_low = p.ChromaClipOn ? p.ChromaClipMin : INT16_MIN;
  const int chroma_high = p.ChromaClipOn ? p.ChromaClipMax : INT16_MAX;
  const int lut_low = Saturate<int16_t>(p.ChannelLutMinIndex), lut_high = Saturate<int16_t>(p.ChannelLutMaxIndex);
  const int16_t gain = Low16(p.AlphaGain);
  // Bytes of disabled channels come from the source copy, and so does alpha, which holds the new alpha when it is on.
  uint32_t keep = 0xFF000000u;
  for (int k = 0; k < 3; ++k) keep |= (p.Channels >> k & 1) ? 0 : 0xFFu << (8 * k);
  const __m128i keep_mask = _mm_set1_epi32(static_cast<int32_t>(keep));
  const __m128i zero = _mm_setzero_si128();

  for (int x = 0; x + 8 <= columns; x += 8) {
    const __m128i first = sse2::Load(row.in + 4 * x), second = sse2::Load(row.in + 4 * x + 16);
    // Planes of eight samples, each in 16-bit lanes.
    const __m128i t0 = _mm_unpacklo_epi8(first, second), t1 = _mm_unpackhi_epi8(first, second);
    const __m128i t2 = _mm_unpacklo_epi8(t0, t1), t3 = _mm_unpackhi_epi8(t0, t1);
    const __m128i rg = _mm_unpacklo_epi8(t2, t3), ba = _mm_unpackhi_epi8(t2, t3);
    Planes c = {_mm_unpacklo_epi8(rg, zero), _mm_unpackhi_epi8(rg, zero), _mm_unpacklo_epi8(ba, zero)};
    __m128i alpha = _mm_unpackhi_epi8(ba, zero);

    if (p.RGBToYCCMatrix) {
      c = Product(*p.RGBToYCCMatrix, c, 14);
      c.c0 = ClampWords(c.c0, 0, 255);
    }
    c.c1 = _mm_adds_epi16(c.c1, sse2::SplatWords(p.CbOffsetCode));
    c.c2 = _mm_adds_epi16(c.c2, sse2::SplatWords(p.CrOffsetCode));

    Words lut_luma;
    StoreWords(lut_luma, c.c0);
    if (p.LumaLut) {
      for (int16_t& luma : lut_luma) luma = Clamp<int16_t>(static_cast<int16_t>(p.LumaLut[luma]), 0, 255);
    }
    const __m128i luma_plane = LoadWords(lut_luma);

    if (alpha_on) {
      const __m128i low = _mm_mullo_epi16(alpha, sse2::SplatWords(gain));
      const __m128i high = _mm_mulhi_epi16(alpha, sse2::SplatWords(gain));
      const __m128i offset = _mm_set1_epi32(p.AlphaOffset);
      alpha = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(low, high), offset), 8),
                              _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(low, high), offset), 8));
      if (p.LevelAlphaOffsets || p.AlphaLut) {
        Words a;
        StoreWords(a, alpha);
        for (int k = 0; k < 8; ++k) {
          if (p.LevelAlphaOffsets) a[k] = Wrap<int16_t>(a[k] + p.LevelAlphaOffsets[lut_luma[k]]);
          if (p.AlphaLut) a[k] = static_cast<int16_t>(p.AlphaLut[Clamp<int16_t>(a[k], 0, 255)]);
        }
        alpha = LoadWords(a);
      }
      alpha = _mm_and_si128(ClampWords(alpha, p.AlphaClipMin, p.AlphaClipMax), sse2::SplatWords(0xFF));
    }

    if (!p.LevelMatrix) {
      c.c0 = luma_plane;
    } else if (!p.PerLevelMatrices) {
      c = Product(*p.LevelMatrix, {luma_plane, c.c1, c.c2}, 11);
    } else {
      Words cb, cr, out[3];
      StoreWords(cb, c.c1);
      StoreWords(cr, c.c2);
      for (int k = 0; k < 8; ++k) {
        const FixedMatrix& m = p.LevelMatrix[lut_luma[k]];
        for (int r = 0; r < 3; ++r) out[r][k] = LaneRow(m, r, lut_luma[k], cb[k], cr[k], 11);
      }
      c = {LoadWords(out[0]), LoadWords(out[1]), LoadWords(out[2])};
    }

    if (any_lut) {
      __m128i* planes[3] = {&c.c0, &c.c1, &c.c2};
      for (int k = 0; k < 3; ++k) {
        const uint16_t* lut = p.ChannelLut(k);
        if (!lut) continue;
        Words v;
        StoreWords(v, ClampWords(*planes[k], lut_low, lut_high));
        for (int16_t& value : v) value = static_cast<int16_t>(lut[value]);
        *planes[k] = LoadWords(v);
      }
    }
    if (p.PostMatrix) c = Product(*p.PostMatrix, c, 14);

    if (p.ScaleChromaWithLuma) {
      const __m128i old_luma = ClampWords(_mm_sub_epi16(luma_plane, sse2::SplatWords(16)), 0, 255);
      const __m128i new_luma = ClampWords(_mm_sub_epi16(c.c0, sse2::SplatWords(16)), 0, 255);
      const __m128 scale_low = ChromaScale(sse2::WidenLow<int16_t>(old_luma), sse2::WidenLow<int16_t>(new_luma));
      const __m128 scale_high = ChromaScale(sse2::WidenHigh<int16_t>(old_luma), sse2::WidenHigh<int16_t>(new_luma));
      c.c1 = ScaledChroma(c.c1, scale_low, scale_high);
      c.c2 = ScaledChroma(c.c2, scale_low, scale_high);
    }
    if (p.PreserveLuma) c.c0 = luma_plane;
    if (clip) {
      c.c0 = ClampWords(c.c0, luma_low, luma_high);
      c.c1 = ClampWords(c.c1, chroma_low, chroma_high);
      c.c2 = ClampWords(c.c2, chroma_low, chroma_high);
    }

    if (p.SecondaryCbTable) {
      Words y, cb, cr;
      StoreWords(y, c.c0);
      StoreWords(cb, ClampWords(c.c1, 0, 255));
      StoreWords(cr, ClampWords(c.c2, 0, 255));
      for (int k = 0; k < 8; ++k) {
        const int a = cb[k], b = cr[k];
        cb[k] = static_cast<int16_t>((SecondaryMean4(p.SecondaryCbTable, a, b) + 2) >> 2);
        cr[k] = static_cast<int16_t>((SecondaryMean4(p.SecondaryCrTable, a, b) + 2) >> 2);
        if (p.SecondaryDeltaLuma) {
          const int16_t sum = Wrap<int16_t>(SecondaryMean4(p.SecondaryDeltaLuma, a, b));
          y[k] = Saturate<int16_t>(y[k] + (Wrap<int16_t>(sum + 2) >> 2));
        }
      }
      c = {LoadWords(y), LoadWords(cb), LoadWords(cr)};
    }
    if (p.YCCToRGBMatrix) c = Product(*p.YCCToRGBMatrix, c, 13);

    // Back to pixels: the new bytes, and the source's where they are kept.
    const __m128i red_green = _mm_unpacklo_epi8(_mm_packus_epi16(c.c0, c.c0), _mm_packus_epi16(c.c1, c.c1));
    const __m128i blue_alpha = _mm_unpacklo_epi8(_mm_packus_epi16(c.c2, c.c2), _mm_packus_epi16(alpha, alpha));
    __m128i out_first = _mm_unpacklo_epi16(red_green, blue_alpha);
    __m128i out_second = _mm_unpackhi_epi16(red_green, blue_alpha);
    const __m128i alpha_bytes = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    __m128i source_first = first, source_second = second;
    if (alpha_on) {
      source_first = sse2::Select(alpha_bytes, out_first, first);
      source_second = sse2::Select(alpha_bytes, out_second, second);
    }
    out_first = sse2::Select(keep_mask, source_first, out_first);
    out_second = sse2::Select(keep_mask, source_second, out_second);
    sse2::Stream(row.out + 4 * x, out_first);
    sse2::Stream(row.out + 4 * x + 16, out_second);
  }
}

}  // namespace kojx::grade
