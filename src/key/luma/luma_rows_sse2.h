// The luma key's vector rows of 8-bit RGBA, without a background, mask or disabled channel, a pixel a lane: four a
// step here and eight in the AVX2 twin, written once over the lanes of key/lanes_sse2.h. The same bits as the scalar
// rows: the same products and sums in the same order, the same selections and roundings.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "jx/key/luma_keyer_base.h"
#include "key/lanes_sse2.h"

namespace kojx::key {

/// The constants of the vector rows.
struct LumaVectorRun {
  const koJXLumaKeyerBase::LumaKeyerParams* params;
  bool gain_in_use;
  int model;
  const uint8_t* matte_map;  ///< Or null.
  bool invert;
  bool min_with_fill;
  bool max_with_fill;
  bool show_matte;
};

namespace luma_lanes {

/// The luma curve's constants, in every lane. Only a list of members: each is splatted from the parameters at the width
/// of L, where an AVX2 twin that keeps its SSE2 method's vectors (the interpolated table's) doubles those instead.
template <class L>
struct CurveLanes {
  explicit CurveLanes(const koJXLumaKeyerBase::LumaKeyerParams& c)
      : rise_slope(L::Splat(c.riseSlope)),
        rise_intercept(L::Splat(c.riseIntercept)),
        fall_slope(L::Splat(c.fallSlope)),
        fall_intercept(L::Splat(c.fallIntercept)),
        x0(L::Splat(c.x0)),
        x1(L::Splat(c.x1)),
        x2(L::Splat(c.x2)),
        x3(L::Splat(c.x3)),
        level_below(L::Splat(c.levelBelow)),
        level_inside(L::Splat(c.levelInside)),
        level_above(L::Splat(c.levelAbove)) {}

  typename L::Floats rise_slope, rise_intercept, fall_slope, fall_intercept, x0, x1, x2, x3;
  typename L::Floats level_below, level_inside, level_above;
};

template <class L>
inline typename L::Floats Curve(const CurveLanes<L>& c, typename L::Floats luma) {
  typename L::Floats key = luma * c.rise_slope + c.rise_intercept;
  const typename L::Floats fall = luma * c.fall_slope + c.fall_intercept;
  key = L::Select(L::GreaterOrEqual(luma, c.x2), fall, key);
  key = L::Select(L::GreaterOrEqual(luma, c.x3), c.level_above, key);
  key = L::Select(L::LessOrEqual(luma, c.x0), c.level_below, key);
  const typename L::Floats inside = L::And(L::Less(c.x1, luma), L::Less(luma, c.x2));
  return L::Select(inside, c.level_inside, key);
}

/// The whole blocks of `count` pixels; gives the pixels that it did.
template <class L>
inline int KeyRgbaBlocks(const LumaVectorRun& run, const uint8_t* key_source, const uint8_t* fill, uint8_t* out,
                         int count) {
  using Floats = typename L::Floats;
  using Ints = typename L::Ints;
  const auto& p = *run.params;
  const Ints byte = L::SplatInts(0xFF);
  const bool weighted = run.model == oxelColorModelYCC709 || run.model == oxelColorModelYCC;
  const bool rec709 = run.model == oxelColorModelYCC709;
  const Floats w0 = L::Splat(rec709 ? 0.2126f / 255 : 0.299f / 255);
  const Floats w1 = L::Splat(rec709 ? 0.7152f / 255 : 0.587f / 255);
  const Floats w2 = L::Splat(rec709 ? 0.0722f / 255 : 0.114f / 255);
  const Floats gain = L::Splat(p.gain), offset = L::Splat(p.offset);
  const CurveLanes<L> curve(p);
  int i = 0;
  for (; i + L::kPixels <= count; i += L::kPixels) {
    const Ints source = L::Load(key_source + 4 * i);
    const Floats c0 = L::ToFloats(L::And(source, byte));
    const Floats c1 = L::ToFloats(L::And(L::template ShiftRight<8>(source), byte));
    const Floats c2 = L::ToFloats(L::And(L::template ShiftRight<16>(source), byte));
    Floats luma;
    if (weighted) {
      luma = w0 * c0 + w1 * c1 + w2 * c2;
    } else {
      const Floats largest = L::Max(L::Max(c0, c1), c2);
      const Floats smallest = L::Min(L::Min(c0, c1), c2);
      luma = (smallest + largest) * L::Splat(0.5f) / L::Splat(255);
    }
    if (run.gain_in_use) {
      const Floats adjusted = luma * gain + offset;
      luma = L::Select(L::LessOrEqual(adjusted, L::Zero()), L::Zero(), L::Min(adjusted, L::Splat(1)));
    }
    Ints key = ToBytes<L>(Curve<L>(curve, luma));
    if (run.matte_map) {
      int32_t keys[L::kPixels];
      L::Store(reinterpret_cast<uint8_t*>(keys), key);
      for (int32_t& k : keys) k = run.matte_map[k];
      key = L::Load(reinterpret_cast<const uint8_t*>(keys));
    }
    if (run.invert) key = L::Subtract(byte, key);
    const Ints front = L::Load(fill + 4 * i);
    const Ints fill_alpha = L::template ShiftRight<24>(front);
    if (run.min_with_fill) {
      key = L::MinInts(key, fill_alpha);
    } else if (run.max_with_fill) {
      key = L::MaxInts(key, fill_alpha);
    }
    Ints result;
    if (run.show_matte) {
      result = L::Or(L::Or(key, L::template ShiftLeft<8>(key)),
                     L::Or(L::template ShiftLeft<16>(key), L::SplatInts(int32_t(0xFF000000u))));
    } else {
      result = L::Or(L::And(front, L::SplatInts(0xFFFFFF)), L::template ShiftLeft<24>(key));
    }
    L::Store(out + 4 * i, result);
  }
  return i;
}

}  // namespace luma_lanes

/// Keys `count` pixels, a multiple of four.
inline void KeyRgbaPixelsSse2(const LumaVectorRun& run, const uint8_t* key_source, const uint8_t* fill, uint8_t* out,
                              int count) {
  luma_lanes::KeyRgbaBlocks<Sse2Lanes>(run, key_source, fill, out, count);
}

}  // namespace kojx::key
