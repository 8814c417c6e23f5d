// The key plots of types 1 and 8: the chroma plane over the output, Cb growing with x and Cr with y, grey where the
// key keys, the axes in blue and the key colour's chroma in red.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "jx/base/rounding.h"
#include "jx/color/color.h"
#include "jx/key/chroma_keyer_base.h"
#include "jx/pixel/pair_layout.h"
#include "jx/processor/row.h"
#include "key/chroma/key_rows.h"

namespace kojx::key::chroma {

/// What both plots need: the key of a point, the key colour, and the output's size.
struct PlotRun {
  const koJXChromaKeyerBase* keyer;
  bool sector;  ///< Type 8; else type 1.
  const koJXChromaKeyerBase::AngleSetUp* angle;
  int clip;  ///< The sector's range switch.
  float key_y, key_cb, key_cr;
  bool rec709;
  int width, height;  ///< Of the output image.
  PairLayout layout = kChromaFirst;
};

inline float PlotKey(const PlotRun& run, float u, float v) {
  if (run.sector) return run.keyer->CalculateQOKey(u, v, run.clip);
  const auto& a = *run.angle;
  return koJXKeyBase::CalculateKeyByLiftAndGain(a.cosine, a.sine, u, v, a.cotangent, a.lift, a.gain);
}

inline bool OnAxis(float u, float v) { return (u >= -1e-7f && u <= 1e-7f) || (v >= -1e-7f && v <= 1e-7f); }
inline bool OnKey(const PlotRun& run, float u, float v) {
  const float du = u - run.key_cb, dv = v - run.key_cr;
  return du >= -1e-7f && du <= 1e-7f && dv >= -1e-7f && dv <= 1e-7f;
}

/// The 4:2:2 plot of one row.
template <class T>
void PlotYccRow(const PlotRun& run, const Row& row) {
  // Plotted values are truncated, the two marker colours rounded.
  const auto chroma = [](float c, bool marker) -> T {
    if constexpr (std::is_same_v<T, uint8_t>) {
      return marker ? RoundSaturate<uint8_t>(224 * double{c} + 128) : TruncSaturate<uint8_t>(224 * c + 128);
    } else if constexpr (std::is_same_v<T, int16_t>) {
      return marker ? RoundSaturate<int16_t>(16384 * double{c}) : TruncSaturate<int16_t>(16384 * c);
    } else {
      return c;
    }
  };
  const auto luma = [](float l, bool marker) -> T {
    if constexpr (std::is_same_v<T, uint8_t>) {
      return marker ? RoundSaturate<uint8_t>(219 * double{l} + 16) : TruncSaturate<uint8_t>(219 * l + 16);
    } else if constexpr (std::is_same_v<T, int16_t>) {
      return marker ? RoundSaturate<int16_t>(16384 * double{l}) : TruncSaturate<int16_t>(16384 * l);
    } else {
      return l;
    }
  };
  const float blue[3] = {run.rec709 ? 0.0722f : 0.114f, 0.5f, run.rec709 ? -0.045847f : -0.08131f};
  const float red[3] = {run.rec709 ? 0.2126f : 0.299f, run.rec709 ? -0.114572f : -0.16874f, 0.5f};
  constexpr T kNeutral = T(KeySample<T>::kNeutral);
  constexpr T kUnity = T(KeySample<T>::kUnity);
  const PairLayout l = run.layout;
  T* out = row.Out<T>();
  T* out_alpha = row.OutAlpha<T>();
  const float v = (float(row.y) - float(run.height) / 2) / float(run.height);

  for (int i = 0; i < row.width; i += 2) {
    T* pair = out + ptrdiff_t{2} * i;
    if (i == row.width - 1) {
      // The lone last pixel of an odd width: like the pixel before it, or blue when it is alone.
      // Its two samples sit where a pair keeps Cb and Y0.
      if (row.width <= 1) {
        pair[l.cb] = chroma(blue[1], true);
        pair[l.y0] = luma(blue[0], true);
      } else {
        pair[l.cb] = pair[l.cb - 4];
        pair[l.y0] = pair[l.y1 - 4];
      }
      break;
    }
    const float u = (float(row.x + i) - float(run.width) / 2) / float(run.width);
    const float k = PlotKey(run, u, v);
    T cb, cr, y;
    if (k >= 1) {
      cb = chroma(u, false), cr = chroma(v, false), y = luma(run.key_y, false);
    } else {
      cb = cr = kNeutral, y = luma(k, false);
    }
    if (OnAxis(u, v)) cb = chroma(blue[1], true), cr = chroma(blue[2], true), y = luma(blue[0], true);
    if (OnKey(run, u, v)) cb = chroma(red[1], true), cr = chroma(red[2], true), y = luma(red[0], true);
    pair[l.cb] = cb, pair[l.cr] = cr, pair[l.y0] = pair[l.y1] = y;
    if (out_alpha) out_alpha[i] = out_alpha[i + 1] = kUnity;
  }
}

/// The RGBA plot of one row.
template <class T>
void PlotRgbaRow(const PlotRun& run, const Row& row) {
  const auto sample = [](double c) -> T {
    if constexpr (std::is_same_v<T, uint8_t>) {
      return FromUnit<uint8_t>(c);
    } else if constexpr (std::is_same_v<T, int16_t>) {
      return RoundSaturate<int16_t>(c * 16384);
    } else {
      return T(c);
    }
  };
  constexpr T kUnity = T(KeySample<T>::kUnity);
  T* out = row.Out<T>();
  const float v = (float(row.y) - float(run.height) / 2) / float(run.height);
  for (int i = 0; i < row.width; ++i) {
    T* pixel = out + ptrdiff_t{4} * i;
    const float u = (float(row.x + i) - float(run.width) / 2) / float(run.width);
    const float k = PlotKey(run, u, v);
    if (k >= 1) {
      koJXColor shown;
      const double y = run.key_y, cb = double{u} + 0.5, cr = double{v} + 0.5;
      if (run.rec709) {
        shown.SetColorAsYCCA709(&y, &cb, &cr, nullptr);
      } else {
        shown.SetColorAsYCCA(&y, &cb, &cr, nullptr);
      }
      pixel[0] = sample(shown.m_dfRed), pixel[1] = sample(shown.m_dfGreen), pixel[2] = sample(shown.m_dfBlue);
    } else {
      pixel[0] = pixel[1] = pixel[2] = sample(k);
    }
    pixel[3] = kUnity;
    if (OnAxis(u, v)) pixel[0] = 0, pixel[1] = 0, pixel[2] = kUnity;
    if (OnKey(run, u, v)) pixel[0] = kUnity, pixel[1] = 0, pixel[2] = 0;
  }
}

}  // namespace kojx::key::chroma
