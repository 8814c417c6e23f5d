// The chroma spill of 8-bit RGBA, a pixel a lane, with the bits of the scalar kernel: the sums to YCbCr are exact in
// single precision (they stay below 2^24), those back in 32-bit integers, and each rounding is the scalar one. The
// blocks are written once over the lanes of key/lanes_sse2.h, four pixels a step here and eight in the AVX2 twin.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "jx/key/spill_correction.h"
#include "key/lanes_sse2.h"

namespace kojx::key {

namespace spill_lanes {

/// A weight of the conversion back to RGB, as a multiple of 65536 and a 16-bit rest, so that its products with bytes
/// come from shifts and word products, exactly.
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

/// The weights of one conversion to YCbCr, as multiples of 2^-16.
struct ToYcc {
  float red, green, blue, constant;
};

constexpr ToYcc kToY601 = {16829, 33039, 6416, 1081344}, kToY709 = {11966, 40254, 4064, 1081344};
constexpr ToYcc kToCb601 = {-9714, -19071, 28784, 8421376}, kToCb709 = {-6596, -22189, 28784, 8421376};
constexpr ToYcc kToCr601 = {28784, -24103, -4681, 8421376}, kToCr709 = {28784, -26145, -2639, 8421376};

/// sum >> 16 of an exact integer sum held in floats.
template <class L>
inline typename L::Ints Shift16(typename L::Floats sum) {
  return L::template ShiftRightSigned<16>(L::RoundToInts(sum));
}

/// Clamp(value, low, high) of the kit, for finite bounds: NaN stays NaN.
template <class L>
inline typename L::Floats ClampPs(typename L::Floats value, typename L::Floats low, typename L::Floats high) {
  const typename L::Floats result = L::Select(L::Greater(value, high), high, value);
  return L::Select(L::Less(value, low), low, result);
}

/// a + Mul8(weight, b - a), for 32-bit lanes of bytes.
template <class L>
inline typename L::Ints Mix(typename L::Ints a, typename L::Ints b, typename L::Ints weight) {
  const typename L::Ints difference = L::PackWords(L::Subtract(b, a), L::Subtract(b, a));
  const typename L::Ints w = L::PackWords(weight, weight);
  const typename L::Ints product =
      L::InterleaveLowWords(L::MultiplyWordsLow(difference, w), L::MultiplyWordsHigh(difference, w));
  const typename L::Ints scaled = L::Add(L::Add(L::template ShiftLeft<8>(product), product), L::SplatInts(32896));
  return L::And(L::Add(a, L::template ShiftRightSigned<16>(scaled)), L::SplatInts(0xFF));
}

/// ByteOf16_16 of 16.16 sums: 0 when negative, 255 from 2^24 on, else the sum shifted by 16.
template <class L>
inline typename L::Ints Byte16_16(typename L::Ints sum) {
  const typename L::Ints top = L::SplatInts(16777215);
  sum = L::AndNot(L::Greater(L::ZeroInts(), sum), sum);
  sum = L::Select(L::Greater(sum, top), top, sum);
  return L::template ShiftRightSigned<16>(sum);
}

template <class L>
inline typename L::Ints Shifted(typename L::Ints value, const SplitWeight& weight) {
  if (weight.shift == 0) return L::ZeroInts();
  const typename L::Ints shifted =
      weight.shift == 16 ? L::template ShiftLeft<16>(value) : L::template ShiftLeft<17>(value);
  return weight.sign > 0 ? shifted : L::Subtract(L::ZeroInts(), shifted);
}

/// wx * x + wy * y + wz * z + constant in 32 bits, for lanes of bytes.
template <class L>
inline typename L::Ints Sum3(typename L::Ints x, typename L::Ints y, typename L::Ints z, int32_t wx, int32_t wy,
                             int32_t wz, int32_t constant) {
  const SplitWeight sx = Split(wx), sy = Split(wy), sz = Split(wz);
  // Pairs of 16-bit lanes: (x, y) and (z, 0), against (rest x, rest y) and (rest z, 0).
  const typename L::Ints xy = L::Or(x, L::template ShiftLeft<16>(y));
  const typename L::Ints xy_weights =
      L::SplatInts(int32_t(uint32_t(uint16_t(sx.rest)) | uint32_t(uint16_t(sy.rest)) << 16));
  const typename L::Ints z_weights = L::SplatInts(int32_t(uint32_t(uint16_t(sz.rest))));
  typename L::Ints sum = L::Add(L::MultiplyAddWords(xy, xy_weights), L::MultiplyAddWords(z, z_weights));
  sum = L::Add(sum, L::Add(Shifted<L>(x, sx), L::Add(Shifted<L>(y, sy), Shifted<L>(z, sz))));
  return L::Add(sum, L::SplatInts(constant));
}

/// The weights of one conversion to YCbCr, in every lane.
template <class L>
struct Weights {
  explicit Weights(const ToYcc& w)
      : red(L::Splat(w.red)), green(L::Splat(w.green)), blue(L::Splat(w.blue)), constant(L::Splat(w.constant)) {}

  typename L::Floats red, green, blue, constant;
};

template <class L>
inline typename L::Ints Dot(const Weights<L>& w, typename L::Floats red, typename L::Floats green,
                            typename L::Floats blue) {
  return Shift16<L>(w.red * red + w.green * green + w.blue * blue + w.constant);
}

/// (2 c - 255) / 255 of a chroma byte, by the product with the float nearest 1/255.
template <class L>
inline typename L::Floats Normalised(typename L::Ints c) {
  return L::ToFloats(L::Subtract(L::Add(c, c), L::SplatInts(255))) * L::Splat(0.003921569f);
}

/// Method 1 on the whole blocks of `count` pixels; gives the pixels that it did.
template <class L>
inline int ChromaSpillBlocks(const koJXSpillCorrection::Prepared& p, bool rec709, const uint8_t* a, const uint8_t* b,
                             uint8_t* out, int count) {
  using Floats = typename L::Floats;
  using Ints = typename L::Ints;
  const Ints byte = L::SplatInts(0xFF);
  // Splatted once: the stores below could alias `p`, which the loop would otherwise read again.
  const Floats key_x = L::Splat(p.key_x), key_y = L::Splat(p.key_y), slope = L::Splat(p.slope);
  const Floats lift = L::Splat(p.lift), gain = L::Splat(p.gain);
  const Floats clip_low = L::Splat(p.clip_low), clip_scale = L::Splat(p.clip_scale);
  const Floats luma_gain = L::Splat(p.luma_gain), luma_offset = L::Splat(p.luma_offset);
  const Ints replace_cb = L::SplatInts(int32_t(p.replace_cb)), replace_cr = L::SplatInts(int32_t(p.replace_cr));
  const bool clip = p.clip;
  // The weights of the conversion to YCbCr, splatted before the loop rather than in every step.
  const Weights<L> to_y(rec709 ? kToY709 : kToY601);
  const Weights<L> to_cb(rec709 ? kToCb709 : kToCb601);
  const Weights<L> to_cr(rec709 ? kToCr709 : kToCr601);
  const Floats zero = L::Zero(), one = L::Splat(1);
  int i = 0;
  for (; i + L::kPixels <= count; i += L::kPixels) {
    const Ints pixels = L::Load(a + 4 * i);
    const Floats rf = L::ToFloats(L::And(pixels, byte));
    const Floats gf = L::ToFloats(L::And(L::template ShiftRight<8>(pixels), byte));
    const Floats bf = L::ToFloats(L::And(L::template ShiftRight<16>(pixels), byte));
    const Ints y = Dot<L>(to_y, rf, gf, bf);
    const Ints cb = Dot<L>(to_cb, rf, gf, bf);
    const Ints cr = Dot<L>(to_cr, rf, gf, bf);

    // The key, as CalculateKeyByLiftAndGain and the clip give it.
    const Floats x = Normalised<L>(cb), yy = Normalised<L>(cr);
    const Floats along = key_x * x - key_y * yy;
    const Floats across = key_y * x + key_x * yy;
    const Floats magnitude = L::Select(L::Less(across, zero), zero - across, across);
    const Floats t = (along - slope * magnitude - lift) * gain;
    Floats limited = L::Select(L::Less(t, one), t, one);
    limited = L::Select(L::LessOrEqual(t, zero), zero, limited);
    Floats key = one - limited;
    if (clip) key = ClampPs<L>((key - clip_low) * clip_scale, zero, one);

    // The weight, the adjusted luma and the mixes.
    const Ints weight = ToBytes<L>(key * L::Splat(255));
    const Floats adjusted = L::ToFloats(y) * luma_gain + luma_offset;
    const Ints luma = ToBytes<L>(ClampPs<L>(adjusted, zero, L::Splat(255)));
    const Ints mixed_y = Mix<L>(luma, y, weight);
    const Ints mixed_cb = Mix<L>(replace_cb, cb, weight);
    const Ints mixed_cr = Mix<L>(replace_cr, cr, weight);

    // Back to RGB in 16.16 sums.
    Ints red, green, blue;
    if (rec709) {
      red = Byte16_16<L>(Sum3<L>(mixed_y, mixed_cr, mixed_cb, 76309, 117489, 0, -16226779));
      green = Byte16_16<L>(Sum3<L>(mixed_y, mixed_cb, mixed_cr, 76309, -13975, -34925, 5071050));
      blue = Byte16_16<L>(Sum3<L>(mixed_y, mixed_cb, mixed_cr, 76309, 138438, 0, -18908287));
    } else {
      red = Byte16_16<L>(Sum3<L>(mixed_y, mixed_cr, mixed_cb, 76309, 104597, 0, -14576620));
      green = Byte16_16<L>(Sum3<L>(mixed_y, mixed_cb, mixed_cr, 76309, -25675, -53279, 8917902));
      blue = Byte16_16<L>(Sum3<L>(mixed_y, mixed_cb, mixed_cr, 76309, 132201, 0, -18109946));
    }
    const Ints alpha = L::And(L::Load(b + 4 * i), L::SplatInts(int32_t(0xFF000000u)));
    const Ints result =
        L::Or(L::Or(red, L::template ShiftLeft<8>(green)), L::Or(L::template ShiftLeft<16>(blue), alpha));
    L::Store(out + 4 * i, result);
  }
  return i;
}

}  // namespace spill_lanes

/// Method 1 on `count` pixels, a multiple of four.
inline void ChromaSpillRgbaSse2(const koJXSpillCorrection::Prepared& p, bool rec709, const uint8_t* a, const uint8_t* b,
                                uint8_t* out, int count) {
  spill_lanes::ChromaSpillBlocks<Sse2Lanes>(p, rec709, a, b, out, count);
}

}  // namespace kojx::key
