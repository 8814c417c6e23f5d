// The arithmetic of one pair of the YUV keyer's 4:2:2 passes, and what the SSE2 middle of a row needs.
#pragma once

#include <algorithm>
#include <cstdint>

#include "jx/base/rounding.h"
#include "jx/key/yuv_keyer.h"
#include "jx/pixel/norm_tables.h"
#include "jx/pixel/pair_layout.h"

namespace kojx::key {

using YuvCoefficients = koJXYUVKeyer::koJXYuvKeyerCoefficients;

/// What every pair of a pass shares.
struct YuvPairSettings {
  const YuvCoefficients* c;
  const uint8_t* spill_color;  ///< Y, Cb, Cr, alpha bytes.
  bool apply_spill;
  PairLayout at;
};

inline int32_t NM(int32_t a, int32_t x) { return oxelNormMult[size_t(a) * 256 + size_t(x)]; }
inline int32_t ND(int32_t a, int32_t b) { return oxelNormDiv[size_t(a) * 256 + size_t(b)]; }
inline int32_t ClampByte(int64_t value) { return Saturate<uint8_t>(value); }

/// How much of a pixel's own colour the spill correction keeps: all up to `limit`, none from the limit plus the
/// softness (a softness below 0 makes that a hard step).
inline int32_t KeepFactor(int64_t screen, int32_t limit, int32_t softness) {
  if (screen <= limit) return 255;
  const int32_t top = std::min(limit + softness, 255);
  if (screen >= top) return 0;
  return ND(int32_t(top - screen), top - limit);
}

/// Keys pair `a` over pair `b` into `out`. With `average_next` the second pixel's chroma is the mean (rounded down)
/// with the pair after `a`.
inline void KeyPlainPair(const YuvPairSettings& s, bool average_next, const uint8_t* a, const uint8_t* b,
                         uint8_t* out) {
  const YuvCoefficients& c = *s.c;
  const PairLayout& at = s.at;
  const int64_t y0 = a[at.y0], y1 = a[at.y1], cb = a[at.cb], cr = a[at.cr];
  const int64_t cb2 = average_next ? (cb + a[at.cb + 4]) >> 1 : cb;
  const int64_t cr2 = average_next ? (cr + a[at.cr + 4]) >> 1 : cr;
  const auto screen = [&](int64_t y, int64_t u, int64_t v) {
    return ClampByte(((c.m_ScreenY * y + c.m_ScreenCb * u + c.m_ScreenCr * v) >> 9) + c.m_ScreenConst);
  };
  const auto key = [&](int64_t y, int64_t u, int64_t v, int64_t s_value) {
    const int64_t weighted = (c.m_ScreenWeight * std::min<int64_t>(c.m_KeyScreen, s_value)) >> 3;
    return ((c.m_KeyY * y + c.m_KeyCb * u + c.m_KeyCr * v + weighted) >> 9) + c.m_KeyConst;
  };
  const int32_t s1 = screen(y0, cb, cr), s2 = screen(y1, cb2, cr2);
  const int64_t k1 = key(y0, cb, cr, s1), k2 = key(y1, cb2, cr2, s2);
  if (k1 <= c.m_ClipLowQ && k2 <= c.m_ClipLowQ) {
    std::copy_n(b, 4, out);
    return;
  }
  const auto matte = [&](int64_t k) -> int32_t {
    if (k <= c.m_ClipLowQ) return 0;
    if (k >= c.m_ClipHighQ) return 255;
    return ClampByte((int64_t{c.m_ClipSlope} * k + c.m_ClipOffset) >> 16);
  };
  const int32_t a1 = matte(k1), a2 = matte(k2);
  int32_t t[4] = {a[0], a[1], a[2], a[3]};
  if (s.apply_spill) {
    const auto limit = [&](int64_t y, int64_t u, int64_t v) {
      const int64_t partner = ((c.m_ScreenY * y + c.m_PartnerCb * u + c.m_PartnerCr * v) >> 9) + c.m_PartnerConst;
      const int64_t red = ((c.m_ScreenY * y + c.m_RedCr * v) >> 9) + c.m_RedConst;
      return ClampByte(std::max(partner, red) - c.m_SpillThresholdQ);
    };
    const int32_t f1 = KeepFactor(s1, limit(y0, cb, cr), c.m_SpillSoftnessQ);
    const int32_t f2 = KeepFactor(s2, limit(y1, cb2, cr2), c.m_SpillSoftnessQ);
    const auto adjusted = [&](int64_t y) { return ClampByte(((y * c.m_SpillLumaGainQ) >> 7) + c.m_SpillLumaOffsetQ); };
    t[at.y0] = NM(f1, int32_t(y0)) + NM(255 - f1, adjusted(y0));
    t[at.y1] = NM(f2, int32_t(y1)) + NM(255 - f2, adjusted(y1));
    t[at.cb] = NM(f1, int32_t(cb)) + NM(255 - f1, s.spill_color[1]);
    t[at.cr] = NM(f1, int32_t(cr)) + NM(255 - f1, s.spill_color[2]);
    if (a1 == 255 && a2 == 255) {
      for (int i = 0; i < 4; ++i) out[i] = uint8_t(t[i]);
      return;
    }
  }
  const auto mix = [&](int index, int32_t weight) {
    out[index] = uint8_t(NM(weight, t[index]) + NM(255 - weight, b[index]));
  };
  mix(at.y0, a1);
  mix(at.cb, a1);
  mix(at.cr, a1);
  mix(at.y1, a2);
}

/// The SSE2 middle of a keyed row: `columns` (even) from `a`, `b` and `out`, in blocks of eight pixels where at
/// least eight columns remain after them, the rest by KeyPlainPair. The last pair averages with the next one when
/// `last_averages`.
void KeyMiddleSse2(const YuvPairSettings& settings, const uint8_t* a, const uint8_t* b, uint8_t* out, int columns,
                   bool last_averages);

}  // namespace kojx::key
