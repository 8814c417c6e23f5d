// The chroma spill of 8-bit RGBA, four pixels at a time, with the bits of the scalar kernel: the sums to YCbCr are
// exact in single precision (they stay below 2^24), those back in 32-bit integers, and each rounding is the scalar one.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "jx/key/spill_correction.h"
#include "jx/pixel/sse2.h"

namespace kojx::key {

namespace spill_sse2 {

/// sum >> 16 of an exact integer sum held in floats.
inline __m128i Shift16(__m128 sum) { return _mm_srai_epi32(_mm_cvtps_epi32(sum), 16); }

inline __m128 Splat(float value) { return _mm_set1_ps(value); }

/// Clamp(value, low, high) of the kit, for finite bounds: NaN stays NaN.
inline __m128 ClampPs(__m128 value, __m128 low, __m128 high) {
  __m128 result = sse2::Select(_mm_cmpgt_ps(value, high), high, value);
  return sse2::Select(_mm_cmplt_ps(value, low), low, result);
}

/// TruncSaturate<uint8_t>(value + 0.5), the half added in double, for values at most 255. In single precision the sum
/// is exact from 0.5 on, and below 0.5 the result is 0 however the sum rounds. NaN gives 0.
inline __m128i StoreBytes(__m128 value) {
  const __m128 rounded = _mm_min_ps(_mm_add_ps(value, Splat(0.5f)), Splat(255));
  return _mm_and_si128(_mm_castps_si128(_mm_cmpge_ps(value, Splat(0.5f))), _mm_cvttps_epi32(rounded));
}

/// a + Mul8(weight, b - a), for 32-bit lanes of bytes.
inline __m128i Mix(__m128i a, __m128i b, __m128i weight) {
  const __m128i difference = _mm_packs_epi32(_mm_sub_epi32(b, a), _mm_sub_epi32(b, a));
  const __m128i w = _mm_packs_epi32(weight, weight);
  const __m128i product = _mm_unpacklo_epi16(_mm_mullo_epi16(difference, w), _mm_mulhi_epi16(difference, w));
  const __m128i scaled = _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(product, 8), product), _mm_set1_epi32(32896));
  return _mm_and_si128(_mm_add_epi32(a, _mm_srai_epi32(scaled, 16)), _mm_set1_epi32(0xFF));
}

/// ByteOf16_16 of 16.16 sums: 0 when negative, 255 from 2^24 on, else the sum shifted by 16.
inline __m128i Byte16_16(__m128i sum) {
  const __m128i top = _mm_set1_epi32(16777215);
  sum = _mm_andnot_si128(_mm_cmplt_epi32(sum, _mm_setzero_si128()), sum);
  sum = sse2::Select(_mm_cmpgt_epi32(sum, top), top, sum);
  return _mm_srai_epi32(sum, 16);
}

/// A weight of the conversion back to RGB, as a multiple of 65536 and a 16-bit rest, so that its products with bytes
/// come from shifts and _mm_madd_epi16, exactly.
struct SplitWeight {
  int shift;  ///< 16 or 17, or 0 for none.
  int sign;
  int16_t rest;
};

constexpr SplitWeight Split(int32_t weight) {
  for (const int shift : {16, 17}) {
    for (const int sign : {1, -1}) {
      const int32_t rest = weight - sign * (int32_t{1} << shift);
      if (rest >= -32768 && rest <= 32767) return {shift, sign, int16_t(rest)};
    }
  }
  return {0, 0, int16_t(weight)};
}

inline __m128i Shifted(__m128i value, const SplitWeight& weight) {
  if (weight.shift == 0) return _mm_setzero_si128();
  const __m128i shifted = weight.shift == 16 ? _mm_slli_epi32(value, 16) : _mm_slli_epi32(value, 17);
  return weight.sign > 0 ? shifted : _mm_sub_epi32(_mm_setzero_si128(), shifted);
}

/// wx * x + wy * y + wz * z + constant in 32 bits, for lanes of bytes.
inline __m128i Sum3(__m128i x, __m128i y, __m128i z, int32_t wx, int32_t wy, int32_t wz, int32_t constant) {
  const SplitWeight sx = Split(wx), sy = Split(wy), sz = Split(wz);
  // Pairs of 16-bit lanes: (x, y) and (z, 0), against (rest x, rest y) and (rest z, 0).
  const __m128i xy = _mm_or_si128(x, _mm_slli_epi32(y, 16));
  const __m128i xy_weights = _mm_set1_epi32(int32_t(uint32_t(uint16_t(sx.rest)) | uint32_t(uint16_t(sy.rest)) << 16));
  const __m128i z_weights = _mm_set1_epi32(int32_t(uint32_t(uint16_t(sz.rest))));
  __m128i sum = _mm_add_epi32(_mm_madd_epi16(xy, xy_weights), _mm_madd_epi16(z, z_weights));
  sum = _mm_add_epi32(sum, _mm_add_epi32(Shifted(x, sx), _mm_add_epi32(Shifted(y, sy), Shifted(z, sz))));
  return _mm_add_epi32(sum, _mm_set1_epi32(constant));
}

}  // namespace spill_sse2

/// Method 1 on `count` pixels, a multiple of four.
inline void ChromaSpillRgbaSse2(const koJXSpillCorrection::Prepared& p, bool rec709, const uint8_t* a, const uint8_t* b,
                                uint8_t* out, int count) {
  using namespace spill_sse2;
  const __m128i byte = _mm_set1_epi32(0xFF);
  // Splatted once: the stores below could alias `p`, which the loop would otherwise read again.
  const __m128 key_x = Splat(p.key_x), key_y = Splat(p.key_y), slope = Splat(p.slope), lift = Splat(p.lift);
  const __m128 gain = Splat(p.gain), clip_low = Splat(p.clip_low), clip_scale = Splat(p.clip_scale);
  const __m128 luma_gain = Splat(p.luma_gain), luma_offset = Splat(p.luma_offset);
  const __m128i replace_cb = _mm_set1_epi32(int32_t(p.replace_cb)), replace_cr = _mm_set1_epi32(int32_t(p.replace_cr));
  const bool clip = p.clip;
  // The weights of the conversion to YCbCr, splatted before the loop rather than in every step.
  struct Weights {
    __m128 red, green, blue, constant;
  };
  const auto weights = [](float red, float green, float blue, float constant) {
    return Weights{Splat(red), Splat(green), Splat(blue), Splat(constant)};
  };
  const Weights to_y = rec709 ? weights(11966, 40254, 4064, 1081344) : weights(16829, 33039, 6416, 1081344);
  const Weights to_cb = rec709 ? weights(-6596, -22189, 28784, 8421376) : weights(-9714, -19071, 28784, 8421376);
  const Weights to_cr = rec709 ? weights(28784, -26145, -2639, 8421376) : weights(28784, -24103, -4681, 8421376);
  const __m128 reciprocal_255 = Splat(0.003921569f);
  for (int i = 0; i < count; i += 4) {
    const __m128i pixels = sse2::Load(a + 4 * i);
    const __m128i r = _mm_and_si128(pixels, byte);
    const __m128i g = _mm_and_si128(_mm_srli_epi32(pixels, 8), byte);
    const __m128i bl = _mm_and_si128(_mm_srli_epi32(pixels, 16), byte);
    const __m128 rf = _mm_cvtepi32_ps(r), gf = _mm_cvtepi32_ps(g), bf = _mm_cvtepi32_ps(bl);
    const auto dot = [&](const Weights& w) {
      return Shift16(_mm_add_ps(
          _mm_add_ps(_mm_add_ps(_mm_mul_ps(w.red, rf), _mm_mul_ps(w.green, gf)), _mm_mul_ps(w.blue, bf)), w.constant));
    };
    const __m128i y = dot(to_y);
    const __m128i cb = dot(to_cb);
    const __m128i cr = dot(to_cr);

    // The key, as CalculateKeyByLiftAndGain and the clip give it.
    const auto normalised = [&](__m128i c) {
      return _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(_mm_add_epi32(c, c), _mm_set1_epi32(255))), reciprocal_255);
    };
    const __m128 x = normalised(cb), yy = normalised(cr);
    const __m128 along = _mm_sub_ps(_mm_mul_ps(key_x, x), _mm_mul_ps(key_y, yy));
    const __m128 across = _mm_add_ps(_mm_mul_ps(key_y, x), _mm_mul_ps(key_x, yy));
    const __m128 magnitude =
        sse2::Select(_mm_cmplt_ps(across, _mm_setzero_ps()), _mm_sub_ps(_mm_setzero_ps(), across), across);
    const __m128 t = _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(along, _mm_mul_ps(slope, magnitude)), lift), gain);
    __m128 limited = sse2::Select(_mm_cmplt_ps(t, Splat(1)), t, Splat(1));
    limited = sse2::Select(_mm_cmple_ps(t, _mm_setzero_ps()), _mm_setzero_ps(), limited);
    __m128 key = _mm_sub_ps(Splat(1), limited);
    if (clip) key = ClampPs(_mm_mul_ps(_mm_sub_ps(key, clip_low), clip_scale), _mm_setzero_ps(), Splat(1));

    // The weight, the adjusted luma and the mixes.
    const __m128i weight = StoreBytes(_mm_mul_ps(key, Splat(255)));
    const __m128 adjusted = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(y), luma_gain), luma_offset);
    const __m128i luma = StoreBytes(ClampPs(adjusted, _mm_setzero_ps(), Splat(255)));
    const __m128i mixed_y = Mix(luma, y, weight);
    const __m128i mixed_cb = Mix(replace_cb, cb, weight);
    const __m128i mixed_cr = Mix(replace_cr, cr, weight);

    // Back to RGB; the AVX2 rows make the same 16.16 sums eight lanes a time.
    __m128i red, green, blue;
    if (rec709) {
      red = Byte16_16(Sum3(mixed_y, mixed_cr, mixed_cb, 76309, 117489, 0, -16226779));
      green = Byte16_16(Sum3(mixed_y, mixed_cb, mixed_cr, 76309, -13975, -34925, 5071050));
      blue = Byte16_16(Sum3(mixed_y, mixed_cb, mixed_cr, 76309, 138438, 0, -18908287));
    } else {
      red = Byte16_16(Sum3(mixed_y, mixed_cr, mixed_cb, 76309, 104597, 0, -14576620));
      green = Byte16_16(Sum3(mixed_y, mixed_cb, mixed_cr, 76309, -25675, -53279, 8917902));
      blue = Byte16_16(Sum3(mixed_y, mixed_cb, mixed_cr, 76309, 132201, 0, -18109946));
    }
    const __m128i alpha = _mm_and_si128(sse2::Load(b + 4 * i), _mm_set1_epi32(int32_t(0xFF000000u)));
    const __m128i result =
        _mm_or_si128(_mm_or_si128(red, _mm_slli_epi32(green, 8)), _mm_or_si128(_mm_slli_epi32(blue, 16), alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), result);
  }
}

}  // namespace kojx::key
