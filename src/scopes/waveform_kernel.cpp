// The first kernel: waveforms and parades. Every sample is a point between itself and its left neighbour, at a random
// place within the columns that it stands for, and is plotted at one level or three.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "jx/base/globals.h"
#include "jx/base/rounding.h"
#include "scopes/random_table.h"
#include "scopes/scope_component.h"
#include "scopes/scope_kernels.h"
#include "scopes/scope_sample.h"

namespace kojx::scopes {
namespace {

constexpr float kSecondThird = 0.33333334f;
constexpr float kThirdThird = 0.6666667f;

/// One row's working objects, and the sample being drawn.
template <class T>
struct Sampler {
  using Sample = ScopeSample<T>;

  Sampler(const ScopeRun<T>& run, PlotLists<T>& lists)
      : run(run),
        scope(run.scope),
        lists(lists),
        rgb_scale(float(run.scope.m_unit) / run.scope.m_rgbRange),
        luma_scale(float(run.scope.m_unit) / run.scope.m_lumaRange),
        chroma_scale(float(run.scope.m_unit) / run.scope.m_chromaRange) {
    plot.SetColor(run.base);
    chroma.SetUnit(scope.m_levels[3]);
    chroma.m_eComponentType = tqvComponentType(scope.m_componentType);
    chroma.m_bVideoLevels = false;
    conversion.SetUnit(scope.m_unit);
    conversion.m_eComponentType = tqvComponentType(scope.m_componentType);
    conversion.m_eColorspace = tqvColorspaceRGB;
    if (scope.m_type == 6) FixParadeColors();
  }

  /// The parade's channel colours and its limit colour hold the same triples for every sample where the limit colour
  /// converts as the trace colour does: then they are worked out once, as the parade works them out.
  void FixParadeColors() {
    const tqvColor<T>& limit = scope.m_lumaLimitColor;
    const tqvColorspace space = tqvColorspace(scope.m_colorSpace);
    parade_fixed = plot.m_eColorspace == space && limit.m_eColorspace == space && plot.m_Unit == limit.m_Unit &&
                   plot.m_eComponentType == limit.m_eComponentType && lists.TakesComponents() == Ycc();
    if (!parade_fixed) return;
    for (int k = 0; k < 3; ++k) {
      T rgb[3] = {scope.m_paradeLow, scope.m_paradeLow, scope.m_paradeLow};
      rgb[k] = scope.m_paradeHigh;
      plot.SetRGB(rgb[0], rgb[1], rgb[2]);
      OffsetChroma();
      TripleOfPlot(parade_triples[k]);
    }
    plot.SetColor(limit);
    OffsetChroma();
    TripleOfPlot(parade_limit);
    plot.SetColor(run.base);
  }

  void TripleOfPlot(T (&triple)[3]) const {
    const bool components = lists.TakesComponents();
    triple[0] = components ? plot.m_Y : plot.m_R;
    triple[1] = components ? plot.m_Cb : plot.m_G;
    triple[2] = components ? plot.m_Cr : plot.m_B;
  }

  bool Ycc() const { return scope.m_colorSpace == tqvColorspaceYCbCr; }
  float Unit() const { return float(scope.m_unit); }

  // The scalings of the levels onto the unit.
  // The scalings of the levels onto the unit; for 8 bits from the call's tables, which hold the same values.
  T ScaledRgb(T value) const {
    if constexpr (std::is_same_v<T, uint8_t>) return run.scales->rgb[value];
    return Sample::StoreSaturated((float(value) - scope.m_rgbOffset) * rgb_scale);
  }
  T ScaledLuma(T value) const {
    if constexpr (std::is_same_v<T, uint8_t>) return run.scales->luma[value];
    return Sample::StoreSaturated((float(value) - scope.m_lumaOffset) * luma_scale);
  }
  T ScaledChroma(T value) const {
    if constexpr (std::is_same_v<T, uint8_t>) return run.scales->chroma[value];
    return Sample::StoreSaturated(float(value) * chroma_scale + scope.m_chromaOffset);
  }

  /// The next random number of the dither, which moves the counter on.
  float NextDither() {
    const float random = randLUT[size_t(dither_at)];
    dither_at = NextRandomIndex(dither_at);
    return random;
  }
  /// A level's dither: half of 1/255 either way.
  float LevelDither() {
    const float value = levelDitherLUT[size_t(dither_at)];
    dither_at = NextRandomIndex(dither_at);
    return value;
  }

  void Plot(float at, float level) { PlotAt(scope, at, level, plot, lists); }
  void PlotIn(const tqvColor<T>& color, float at, float level) {
    plot.SetColor(color);
    Plot(at, level);
  }

  /// The level of a luma waveform, which also leaves the sample's chroma in the calculator where the type needs it.
  float LumaLevel() {
    if (!Ycc()) {
      const T r = ScaledRgb(values[0]), g = ScaledRgb(values[1]), b = ScaledRgb(values[2]);
      if (scope.m_type == 1) {
        chroma.SetRGB(r, g, b);
        return chroma.m_fY;
      }
      // Only the luma of the calculator's conversion.
      return ClampLuma(ComponentOfRgb(chroma.m_eComponentType, chroma.m_fUnit, 0, r, g, b));
    }
    float level;
    if (scope.m_type == 1) {
      chroma.SetYCbCr(ScaledLuma(values[0]), ScaledChroma(values[1]), ScaledChroma(values[2]));
      level = chroma.m_fY;
    } else {
      level = (float(values[0]) - scope.m_lumaOffset) / scope.m_lumaRange;
    }
    return scope.m_dither ? level + LevelDither() : level;
  }

  /// Gives the plot colour the sample's own colour. A 4:2:2 sample's is taken as it is: float chroma is centred on 0,
  /// and held within 0 to the unit it would lose its lower half.
  void TakeOwnColor() {
    if (Ycc()) {
      plot.m_Y = values[0];
      plot.m_Cb = values[1];
      plot.m_Cr = values[2];
    } else {
      plot.SetRGB(ScaledRgb(values[0]), ScaledRgb(values[1]), ScaledRgb(values[2]));
    }
  }

  /// Takes the chroma offset from the plot colour's stored chroma, for a 4:2:2 destination.
  void OffsetChroma() {
    if (!Ycc()) return;
    plot.m_Cb = Sample::StoreSaturated(float(plot.m_Cb) - scope.m_chromaOffset);
    plot.m_Cr = Sample::StoreSaturated(float(plot.m_Cr) - scope.m_chromaOffset);
  }

  const ScopeRun<T>& run;
  const tqvWaveform<T>& scope;
  PlotLists<T>& lists;
  tqvColor<T> plot;
  tqvComponent<T> chroma;
  tqvColor<T> conversion;                           // YCbCr to RGB for the RGB parade
  const float rgb_scale, luma_scale, chroma_scale;  // the unit over each range

  bool parade_fixed = false;
  T parade_triples[3][3] = {}, parade_limit[3] = {};  // R, G and B, and the limit colour, as the canvas takes them

  T values[3];  // interpolated
  float x = 0;  // across the source width
  int row_ordinal = 0;
  int64_t column_ordinal = 0;
  int dither_at = 0;  // the table entry of the next dither
};

// ---- The branches, one for each type

template <class T>
void LumaWaveform(Sampler<T>& s) {
  const float level = s.LumaLevel();
  if (s.scope.m_colorTrace) {
    s.TakeOwnColor();
    s.Plot(s.x, level);
  } else if (level > s.scope.m_lumaHigh || level < s.scope.m_lumaLow) {
    s.PlotIn(s.scope.m_lumaLimitColor, s.x, level);
    s.plot.SetColor(s.run.base);
  } else {
    s.Plot(s.x, level);
  }
}

template <class T>
void HlgWaveform(Sampler<T>& s) {
  const float level = s.LumaLevel();
  if (s.scope.m_colorTrace) s.TakeOwnColor();
  s.Plot(s.x, level);
}

/// The luminance of a PQ signal, as a share of 10000 cd/m2.
float PqLuminance(float signal) {
  if (signal <= 0) return 0;
  const double power = std::pow(double(signal), 0.012683313339948654);
  const float denominator = float(18.8515625 - 18.6875 * power);
  if (denominator == 0) return 1;
  const float numerator = std::fmax(std::pow(signal, 0.012683313339948654f) - 0.8359375f, 0.0f);
  const float ratio = numerator / denominator;
  return ratio > 0 ? std::pow(ratio, 6.277394771575928f) : 0.0f;
}

template <class T>
void HdrWaveform(Sampler<T>& s) {
  const float luminance = PqLuminance(s.LumaLevel());
  const double share = s.scope.m_type == 2 ? 0.25 : double(1.0f / 3.0f);
  double height = luminance <= 0 ? 0 : std::log10(double(luminance) * 10000.0) * share;
  if (height < 0) height = 0;
  if (s.scope.m_colorTrace) s.TakeOwnColor();
  s.Plot(s.x, float(height));
}

template <class T>
void YcWaveform(Sampler<T>& s) {
  const tqvWaveform<T>& scope = s.scope;
  const float level = s.LumaLevel();
  if (s.row_ordinal % 2 == s.column_ordinal % 2) {
    const float amplitude = scope.m_mVScale ? s.chroma.GetPALAmplitude() : s.chroma.GetNTSCAmplitude();
    const float high = level + amplitude, low = level - amplitude;
    s.plot.SetColor(scope.m_chromaColor);
    if (high > s.run.upper_clamp) {
      s.plot.SetRGB(T(255), 0, 0);
      s.Plot(s.x, s.run.upper_clamp);
      s.plot.SetColor(scope.m_chromaColor);
    } else if (high > scope.m_ycHigh) {
      s.PlotIn(scope.m_ycLimitColor, s.x, high);
      s.plot.SetColor(scope.m_chromaColor);
    } else {
      s.Plot(s.x, high);
    }
    if (low < s.run.lower_clamp) {
      s.plot.SetRGB(T(255), 0, 0);
      s.Plot(s.x, s.run.lower_clamp);
    } else {
      if (low < scope.m_ycLow) s.plot.SetColor(scope.m_ycLimitColor);
      s.Plot(s.x, low);
    }
    s.plot.SetColor(s.run.base);
  }
  if (level > scope.m_ycHigh || level < scope.m_ycLow) {
    s.PlotIn(scope.m_ycLimitColor, s.x, level);
  } else if (level > scope.m_lumaHigh || level < scope.m_lumaLow) {
    s.PlotIn(scope.m_lumaLimitColor, s.x, level);
  } else {
    s.Plot(s.x, level);
  }
  s.plot.SetColor(s.run.base);
}

template <class T>
void RgbParade(Sampler<T>& s) {
  const tqvWaveform<T>& scope = s.scope;
  const float unit = s.Unit();
  float channel[3];
  if (s.Ycc()) {
    if constexpr (std::is_same_v<T, uint8_t>) {
      // What conversion.SetComponent works out, with the values over the unit taken from the call's table.
      const float* const shares = s.run.scales->shares;
      float y, cb, cr, rgb[3];
      StoreShares(shares[s.ScaledLuma(s.values[0])], shares[s.ScaledChroma(s.values[1])] - 0.5f,
                  shares[s.ScaledChroma(s.values[2])] - 0.5f, y, cb, cr);
      RgbShares(s.conversion.m_eComponentType, y, cb, cr, rgb);
      for (int k = 0; k < 3; ++k) channel[k] = float(ScopeSample<T>::Store(rgb[k] * float(s.conversion.m_Unit)));
    } else {
      s.conversion.SetComponent(s.ScaledLuma(s.values[0]), s.ScaledChroma(s.values[1]), s.ScaledChroma(s.values[2]));
      channel[0] = float(s.conversion.m_R);
      channel[1] = float(s.conversion.m_G);
      channel[2] = float(s.conversion.m_B);
    }
  } else {
    for (int k = 0; k < 3; ++k) {
      const float scaled = (float(s.values[k]) - scope.m_rgbOffset) * s.rgb_scale;
      channel[k] = scaled <= 0 ? 0 : std::fmin(scaled, unit);
    }
  }
  if (scope.m_dither) {
    for (float& value : channel) value += ScopeSample<T>::ChannelDither(s.NextDither(), scope.m_unit);
  }
  const struct {
    T low, high;
    float at;
  } thirds[3] = {{scope.m_redMin, scope.m_redMax, 0},
                 {scope.m_greenMin, scope.m_greenMax, kSecondThird},
                 {scope.m_blueMin, scope.m_blueMax, kThirdThird}};
  if (s.parade_fixed) {
    for (int k = 0; k < 3; ++k) {
      const bool outside = channel[k] < float(thirds[k].low) || channel[k] > float(thirds[k].high);
      PlotAt(scope, s.x / 3 + thirds[k].at, channel[k] / unit, outside ? s.parade_limit : s.parade_triples[k], s.lists);
    }
    return;
  }
  for (int k = 0; k < 3; ++k) {
    if (channel[k] < float(thirds[k].low) || channel[k] > float(thirds[k].high)) {
      s.plot.SetColor(scope.m_lumaLimitColor);
    } else {
      T rgb[3] = {scope.m_paradeLow, scope.m_paradeLow, scope.m_paradeLow};
      rgb[k] = scope.m_paradeHigh;
      s.plot.SetRGB(rgb[0], rgb[1], rgb[2]);
    }
    s.OffsetChroma();
    s.Plot(s.x / 3 + thirds[k].at, channel[k] / unit);
  }
}

template <class T>
void YccParade(Sampler<T>& s) {
  const tqvWaveform<T>& scope = s.scope;
  const T unit = scope.m_unit;
  if (s.Ycc()) {
    s.chroma.SetYCbCr(s.ScaledLuma(s.values[0]), s.ScaledChroma(s.values[1]), s.ScaledChroma(s.values[2]));
  } else {
    s.chroma.SetRGB(s.ScaledRgb(s.values[0]), s.ScaledRgb(s.values[1]), s.ScaledRgb(s.values[2]));
  }
  float luma = s.chroma.m_fY, blue = s.chroma.m_fCb, red = s.chroma.m_fCr;
  if (s.Ycc() && scope.m_dither) {
    luma += s.LevelDither();
    blue += s.LevelDither();
    red += s.LevelDither();
  }
  const T grey = scope.m_levels[2];
  s.plot.SetRGB(grey, grey, grey);
  s.OffsetChroma();
  s.Plot(s.x / 3, luma);
  // Yellow through grey to blue, and cyan through grey to red, over a quarter of the chroma range.
  const auto shade = [&](float value) {
    return ScopeSample<T>::Store(Clamp((value * 4 + 0.5f) * float(unit), 0.0f, float(unit)));
  };
  const T b = shade(blue);
  s.plot.SetRGB(T(unit - b), T(unit - b), b);
  s.OffsetChroma();
  s.Plot(s.x / 3 + kSecondThird, blue + 0.5f);
  const T e = shade(red);
  s.plot.SetRGB(e, T(unit - e), T(unit - e));
  s.OffsetChroma();
  s.Plot(s.x / 3 + kThirdThird, red + 0.5f);
}

/// Four slots of an 8-bit row, a lane each, as the slot loop of RowsOf reads them: their values, interpolated towards
/// the sample before each, and their places across the source. `previous` is the sample before the first slot, and is
/// left as the last.
struct FourSlots {
  alignas(16) int32_t values[3][4];
  __m128 x;
};

FourSlots ReadFourSlots(const Sampler<uint8_t>& s, const int (&columns)[4], int row, int& random_at,
                        uint8_t (&previous)[3]) {
  // The lanes are put together in registers: four scalar stores read back as one vector would stall the load.
  uint8_t raw[4][3];
  for (int i = 0; i < 4; ++i) ReadSample(s.run, columns[i], row, raw[i]);
  __m128 jitters, weight;
  if (random_at + 8 < kRandomEntries) {
    // The eight entries in a row, jitter and weight of each slot, with the counter after them still in the table.
    const __m128 low = _mm_loadu_ps(randLUT.data() + random_at), high = _mm_loadu_ps(randLUT.data() + random_at + 4);
    jitters = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    weight = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
    random_at += 8;
  } else {
    float entries[8];
    for (float& entry : entries) {
      entry = randLUT[size_t(random_at)];
      random_at = NextRandomIndex(random_at);
    }
    jitters = _mm_setr_ps(entries[0], entries[2], entries[4], entries[6]);
    weight = _mm_setr_ps(entries[1], entries[3], entries[5], entries[7]);
  }
  FourSlots slots;
  // Each value lies between its two samples, as the weight lies in [0, 1), so that truncating it is storing it.
  for (int k = 0; k < 3; ++k) {
    const __m128 value = _mm_cvtepi32_ps(_mm_setr_epi32(raw[0][k], raw[1][k], raw[2][k], raw[3][k]));
    const __m128 before = _mm_cvtepi32_ps(_mm_setr_epi32(previous[k], raw[0][k], raw[1][k], raw[2][k]));
    const __m128 mixed = _mm_add_ps(value, _mm_mul_ps(_mm_sub_ps(before, value), weight));
    _mm_store_si128(reinterpret_cast<__m128i*>(slots.values[k]), _mm_cvttps_epi32(mixed));
    previous[k] = raw[3][k];
  }
  const __m128 step = _mm_set1_ps(float(s.scope.m_colStep));
  const __m128i column = _mm_setr_epi32(columns[0], columns[1], columns[2], columns[3]);
  slots.x = _mm_div_ps(_mm_add_ps(_mm_cvtepi32_ps(column), _mm_mul_ps(step, jitters)), _mm_set1_ps(float(s.run.width)));
  return slots;
}

/// Where the points at four places across the plot and four levels land, as PlotAt places them.
void PlacesOf(const tqvWaveform<uint8_t>& scope, __m128 x, __m128 level, int32_t (&xs)[4], int32_t (&ys)[4]) {
  const __m128 across =
      _mm_add_ps(_mm_set1_ps(float(scope.m_plotLeft)), _mm_mul_ps(_mm_set1_ps(float(scope.m_plotWidth)), x));
  const __m128 down = _mm_add_ps(_mm_set1_ps(float(scope.m_plotTop)), _mm_mul_ps(_mm_set1_ps(float(scope.m_plotHeight)),
                                                                                 _mm_sub_ps(_mm_set1_ps(1.0f), level)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(xs), _mm_cvttps_epi32(across));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(ys), _mm_cvttps_epi32(down));
}

/// The points of four slots of the luma waveform of an 8-bit RGB source without a colour trace, a lane each: each lane
/// works out its point with the scalar branch's operations in their order, and the points are added in slot order.
/// `weights` are those of the sums of luma.
void FourLumaPoints(Sampler<uint8_t>& s, const FourSlots& slots, const int (&weights)[3]) {
  const tqvWaveform<uint8_t>& scope = s.scope;
  const auto sum_of = [&](int i) {
    return weights[0] * s.ScaledRgb(uint8_t(slots.values[0][i])) +
           weights[1] * s.ScaledRgb(uint8_t(slots.values[1][i])) +
           weights[2] * s.ScaledRgb(uint8_t(slots.values[2][i]));
  };
  // Thousandths of the sums on the unit, then clamped to 0 to 1 as ClampLuma does, NaN giving 1.
  const __m128i sum = _mm_setr_epi32(sum_of(0), sum_of(1), sum_of(2), sum_of(3));
  const float unit = s.chroma.m_fUnit;
  __m128 level;
  if (unit == 255.0f) {
    const auto thousandths = [](__m128i pair) {
      const __m128 share = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(pair), _mm_set1_pd(1.0 / 255)));
      return _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(share), _mm_set1_pd(1.0 / 1000)));
    };
    level = _mm_movelh_ps(thousandths(sum), thousandths(_mm_shuffle_epi32(sum, 0xee)));
  } else {
    level = _mm_div_ps(_mm_div_ps(_mm_cvtepi32_ps(sum), _mm_set1_ps(unit)), _mm_set1_ps(1000.0f));
  }
  level = _mm_min_ps(_mm_max_ps(_mm_setzero_ps(), level), _mm_set1_ps(1.0f));
  const int outside = _mm_movemask_ps(
      _mm_or_ps(_mm_cmpgt_ps(level, _mm_set1_ps(scope.m_lumaHigh)), _mm_cmplt_ps(level, _mm_set1_ps(scope.m_lumaLow))));
  int32_t xs[4], ys[4];
  PlacesOf(scope, slots.x, level, xs, ys);
  for (int i = 0; i < 4; ++i) s.lists.Add(xs[i], ys[i], (outside >> i & 1) ? scope.m_lumaLimitColor : s.plot);
}

/// The points of four slots of the RGB parade of an 8-bit source whose colours are fixed, a lane each, as
/// FourLumaPoints works them out; `matrix` is the conversion's of a 4:2:2 source.
void FourParadePoints(Sampler<uint8_t>& s, const FourSlots& slots, const float (*matrix)[4]) {
  const tqvWaveform<uint8_t>& scope = s.scope;
  __m128 channel[3];
  if (s.Ycc()) {
    // The shares of the unit, luma and centred chroma, held within their ranges as StoreShares holds them.
    const float* const of_unit = s.run.scales->shares;
    const auto luma = [&](int i) { return of_unit[s.ScaledLuma(uint8_t(slots.values[0][i]))]; };
    const auto chroma = [&](int k, int i) { return of_unit[s.ScaledChroma(uint8_t(slots.values[k][i]))]; };
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
    const __m128 y = _mm_min_ps(_mm_max_ps(zero, _mm_setr_ps(luma(0), luma(1), luma(2), luma(3))), one);
    const auto centred = [&](int k) {
      const __m128 value = _mm_sub_ps(_mm_setr_ps(chroma(k, 0), chroma(k, 1), chroma(k, 2), chroma(k, 3)), half);
      return _mm_min_ps(_mm_max_ps(_mm_set1_ps(-0.5f), value), half);
    };
    const __m128 cb = centred(1), cr = centred(2);
    const __m128 unit = _mm_set1_ps(float(s.conversion.m_Unit));
    for (int k = 0; k < 3; ++k) {
      const __m128 rgb =
          _mm_add_ps(_mm_add_ps(_mm_mul_ps(y, _mm_set1_ps(matrix[0][k])), _mm_mul_ps(cb, _mm_set1_ps(matrix[1][k]))),
                     _mm_mul_ps(cr, _mm_set1_ps(matrix[2][k])));
      // Within 0 to 1 before it is scaled, so that truncating it is storing it.
      channel[k] = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(_mm_min_ps(_mm_max_ps(zero, rgb), one), unit)));
    }
  } else {
    // Scaled from the offset, and held within 0 to the unit as the scalar branch holds it: 0 where not above 0, the
    // unit where not a number, since the minimum takes its second operand then.
    const __m128 zero = _mm_setzero_ps(), unit = _mm_set1_ps(s.Unit());
    for (int k = 0; k < 3; ++k) {
      const __m128 value = _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(slots.values[k])));
      const __m128 scaled = _mm_mul_ps(_mm_sub_ps(value, _mm_set1_ps(scope.m_rgbOffset)), _mm_set1_ps(s.rgb_scale));
      channel[k] = _mm_andnot_ps(_mm_cmple_ps(scaled, zero), _mm_min_ps(scaled, unit));
    }
  }
  if (scope.m_dither) {
    alignas(16) float dithers[3][4];
    for (int i = 0; i < 4; ++i) {
      for (int k = 0; k < 3; ++k) dithers[k][i] = ScopeSample<uint8_t>::ChannelDither(s.NextDither(), scope.m_unit);
    }
    for (int k = 0; k < 3; ++k) channel[k] = _mm_add_ps(channel[k], _mm_load_ps(dithers[k]));
  }
  const float scope_unit = float(scope.m_unit);
  const struct {
    uint8_t low, high;
    float at;
  } thirds[3] = {{scope.m_redMin, scope.m_redMax, 0},
                 {scope.m_greenMin, scope.m_greenMax, kSecondThird},
                 {scope.m_blueMin, scope.m_blueMax, kThirdThird}};
  int32_t xs[3][4], ys[3][4];
  int outside[3];
  const __m128 third = _mm_div_ps(slots.x, _mm_set1_ps(3.0f));
  for (int k = 0; k < 3; ++k) {
    outside[k] = _mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(channel[k], _mm_set1_ps(float(thirds[k].low))),
                                           _mm_cmpgt_ps(channel[k], _mm_set1_ps(float(thirds[k].high)))));
    PlacesOf(scope, _mm_add_ps(third, _mm_set1_ps(thirds[k].at)), _mm_div_ps(channel[k], _mm_set1_ps(scope_unit)),
             xs[k], ys[k]);
  }
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 3; ++k) {
      s.lists.Add(xs[k][i], ys[k][i], (outside[k] >> i & 1) ? s.parade_limit : s.parade_triples[k]);
    }
  }
}

template <class T>
using Branch = void (*)(Sampler<T>&);

/// The rows from `first` to `end` - 1 with one branch, which the loop takes in.
template <class T, Branch<T> kBranch>
[[gnu::flatten]] void RowsOf(const ScopeRun<T>& run, int first, int end, PlotLists<T>& lists) {
  const tqvWaveform<T>& scope = run.scope;
  const int64_t span = int64_t{run.column_end} - scope.m_colStart;
  const int step = scope.m_colStep, column_start = scope.m_colStart;
  const int64_t slots = span / step;
  if (slots <= 0) return;
  Sampler<T> s(run, lists);
  const bool pairs = s.Ycc();
  // The luma waveform of 8-bit RGB without a colour trace, and the RGB parade of 8 bits with fixed colours, work out
  // their points four slots at a time.
  constexpr bool kFourLumaPoints = std::is_same_v<T, uint8_t> && kBranch == &LumaWaveform<T>;
  constexpr bool kFourParadePoints = std::is_same_v<T, uint8_t> && kBranch == &RgbParade<T>;
  const int(*weights)[3] = nullptr;
  const float(*matrix)[4] = nullptr;
  bool four_at_a_time = false;
  if constexpr (kFourLumaPoints) {
    weights = ThousandthsOf(s.chroma.m_eComponentType);
    four_at_a_time = UseSse2() && !pairs && !scope.m_colorTrace && scope.m_type == 0 && weights;
  } else if constexpr (kFourParadePoints) {
    matrix = RgbMatrixOf(s.conversion.m_eComponentType);
    four_at_a_time = UseSse2() && s.parade_fixed && (!pairs || matrix);
  }
  const float source_width = float(run.width);
  for (int ordinal = first; ordinal < end; ++ordinal) {
    const int row = int(scope.m_rowStart + int64_t{ordinal} * scope.m_rowStep);
    // The random numbers of a sample depend on its place alone: two for each slot before it in the window.
    const int64_t base = 2 * ((int64_t{ordinal} * span) / step);
    // The dither counter starts at row + base + 1, and a dither reads the entry after the counter.
    s.dither_at = RandomIndex(row + base + 2);
    s.row_ordinal = ordinal;
    T previous[3];
    const int64_t first_column = pairs ? column_start & ~1 : column_start;
    ReadSample(run, int(first_column - step >= 0 ? first_column - step : column_start), row, previous);
    int random_at = RandomIndex(base + 1);  // the jitter of slot k is entry base + 2k + 1, its weight the next
    int64_t slot = 0;
    if constexpr (kFourLumaPoints || kFourParadePoints) {
      for (; four_at_a_time && slot + 4 <= slots; slot += 4) {
        int columns[4];
        for (int i = 0; i < 4; ++i) columns[i] = int(column_start + (slot + i) * step);
        const FourSlots four = ReadFourSlots(s, columns, row, random_at, previous);
        if constexpr (kFourLumaPoints) {
          FourLumaPoints(s, four, *weights);
        } else {
          FourParadePoints(s, four, matrix);
        }
      }
    }
    for (; slot < slots; ++slot) {
      const int column = int(column_start + slot * step);
      T raw[3];
      ReadSample(run, column, row, raw);
      const float jitter = randLUT[size_t(random_at)];
      random_at = NextRandomIndex(random_at);
      const float weight = randLUT[size_t(random_at)];
      random_at = NextRandomIndex(random_at);
      s.x = (float(column) + float(step) * jitter) / source_width;
      for (int k = 0; k < 3; ++k) {
        s.values[k] = ScopeSample<T>::Store(float(raw[k]) + (float(previous[k]) - float(raw[k])) * weight);
        previous[k] = raw[k];
      }
      s.column_ordinal = slot;
      kBranch(s);
    }
  }
}

}  // namespace

/// Every sampled row below the row end, so the count rounds up; the second kernel's rounds down (SecondRowCount).
template <class T>
int64_t WaveformRowCount(const ScopeRun<T>& run) {
  const tqvWaveform<T>& scope = run.scope;
  const int64_t rows = int64_t{run.row_end} - scope.m_rowStart;
  return rows > 0 ? (rows + scope.m_rowStep - 1) / scope.m_rowStep : 0;
}

/// In each row, RowsOf reads the sample a step before the window's first pair or column (the first itself where that
/// lies before column 0), then one for each slot.
template <class T>
std::optional<SampleWindow> WaveformSamples(const ScopeRun<T>& run, int64_t rows) {
  const tqvWaveform<T>& scope = run.scope;
  const int type = scope.m_type;
  const bool has_kernel = (type >= 0 && type <= 4) || type == 6 || type == 8;
  const int64_t step = scope.m_colStep, start = scope.m_colStart;
  const int64_t slots = (int64_t{run.column_end} - start) / step;
  if (!has_kernel || rows <= 0 || slots <= 0) return std::nullopt;
  const int64_t first_column = scope.m_colorSpace == tqvColorspaceYCbCr ? start & ~1 : start;
  const int64_t before = first_column - step >= 0 ? first_column - step : start;
  return SampleWindow{scope.m_rowStart, scope.m_rowStart + (rows - 1) * scope.m_rowStep, std::min(before, start),
                      start + (slots - 1) * step};
}

template <class T>
void WaveformRows(const ScopeRun<T>& run, int first, int end, PlotLists<T>& lists) {
  switch (run.scope.m_type) {
    case 0:
      return RowsOf<T, LumaWaveform<T>>(run, first, end, lists);
    case 1:
      return RowsOf<T, YcWaveform<T>>(run, first, end, lists);
    case 2:
    case 3:
      return RowsOf<T, HdrWaveform<T>>(run, first, end, lists);
    case 4:
      return RowsOf<T, HlgWaveform<T>>(run, first, end, lists);
    case 6:
      return RowsOf<T, RgbParade<T>>(run, first, end, lists);
    case 8:
      return RowsOf<T, YccParade<T>>(run, first, end, lists);
    default:
      return;
  }
}

template int64_t WaveformRowCount(const ScopeRun<uint8_t>&);
template int64_t WaveformRowCount(const ScopeRun<float>&);
template std::optional<SampleWindow> WaveformSamples(const ScopeRun<uint8_t>&, int64_t);
template std::optional<SampleWindow> WaveformSamples(const ScopeRun<float>&, int64_t);
template void WaveformRows(const ScopeRun<uint8_t>&, int, int, PlotLists<uint8_t>&);
template void WaveformRows(const ScopeRun<float>&, int, int, PlotLists<float>&);

}  // namespace kojx::scopes
