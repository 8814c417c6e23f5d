// The vector kernels of S2.14 and float images: one pixel a vector of four floats, four pixels a step. They round
// table positions and S2.14 results to even, extrapolate from the clamped entry, use the processor's reciprocal for
// chroma that follows luma, and let the high bound win a clip whose bounds cross.
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

#include "grade/advanced/kernels.h"
#include "jx/base/rounding.h"
#include "jx/pixel/sse2.h"

namespace kojx::grade {
namespace {

/// S2.14 samples, 16384 being 1; tables extrapolate only on request.
struct S2_14Lanes {
  using Sample = int16_t;
  static __m128 Load(const int16_t* samples) {
    return _mm_mul_ps(sse2::LoadAsFloats(samples), _mm_set1_ps(1.0f / 16384));
  }
  static void Store(int16_t* samples, __m128 values) {
    const __m128i rounded = sse2::RoundEven<int16_t, sse2::OnNaN::kLowest>(_mm_mul_ps(values, _mm_set1_ps(16384.0f)));
    sse2::Store<8>(samples, _mm_packs_epi32(rounded, rounded));
  }
  static float LoadOne(int16_t sample) { return sample * (1.0f / 16384); }
  static constexpr bool kExtrapolates = false;
};

/// Float samples as they are; tables always extrapolate.
struct FloatLanes {
  using Sample = float;
  static __m128 Load(const float* samples) { return sse2::LoadFloats(samples); }
  static void Store(float* samples, __m128 values) { sse2::Stream(samples, values); }
  static float LoadOne(float sample) { return sample; }
  static constexpr bool kExtrapolates = true;
};

inline float Lane(__m128 v, int lane) {
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, v);
  return lanes[lane];
}

/// The nearest integer, ties to even, in 32 bits, so that a table of more than 32768 entries is read at every one;
/// beyond 32 bits, or not a number, the lowest integer.
inline int Nearest(float value) { return _mm_cvtss_si32(_mm_set_ss(value)); }

/// A table at position `x`: the entry at the nearest index within [min, max], and with `extrapolate` the end slopes
/// beyond half an entry past the bounds.
template <class Entry>
inline float Lookup(const Entry* table, float x, int min, int max, bool extrapolate, float low, float high) {
  float value = float(table[std::clamp(Nearest(x), min, max)]);
  if (extrapolate) {
    if (x <= float(min) - 0.5f) value += (x - float(min)) * low;
    if (x >= float(max) + 0.5f) value += (x - float(max)) * high;
  }
  return value;
}

/// Lookup on four positions at once, lane for lane the same. What the positions do not change is made once, for a row.
template <class Entry>
class PlaneLookup {
 public:
  PlaneLookup(const Entry* table, int min, int max, bool extrapolate, float low, float high)
      : table_(table),
        min_(min),
        max_(max),
        extrapolate_(extrapolate),
        wide_(min > INT16_MAX || max > INT16_MAX),
        low_(low),
        high_(high),
        min_words_(sse2::SplatWords(Saturate<int16_t>(min))),
        max_words_(sse2::SplatWords(Saturate<int16_t>(max))),
        bottom_(_mm_set1_ps(float(min))),
        top_(_mm_set1_ps(float(max))),
        below_(_mm_sub_ps(bottom_, _mm_set1_ps(0.5f))),
        above_(_mm_add_ps(top_, _mm_set1_ps(0.5f))),
        slope_low_(_mm_set1_ps(low)),
        slope_high_(_mm_set1_ps(high)) {}

  __m128 operator()(__m128 x) const {
    if (wide_) {
      alignas(16) float lanes[4];
      _mm_store_ps(lanes, x);
      for (float& lane : lanes) lane = Lookup(table_, lane, min_, max_, extrapolate_, low_, high_);
      return _mm_load_ps(lanes);
    }
    __m128i index = _mm_cvtps_epi32(x);
    index = _mm_packs_epi32(index, index);
    index = _mm_min_epi16(_mm_max_epi16(index, min_words_), max_words_);
    alignas(16) int16_t indices[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(indices), index);
    __m128 value = _mm_setr_ps(float(table_[indices[0]]), float(table_[indices[1]]), float(table_[indices[2]]),
                               float(table_[indices[3]]));
    if (extrapolate_) {
      // Most positions lie within the table, and then neither end changes a lane.
      const __m128 below = _mm_cmple_ps(x, below_), above = _mm_cmpge_ps(x, above_);
      if (_mm_movemask_ps(_mm_or_ps(below, above)) != 0) {
        value = sse2::Select(below, _mm_add_ps(value, _mm_mul_ps(_mm_sub_ps(x, bottom_), slope_low_)), value);
        value = sse2::Select(above, _mm_add_ps(value, _mm_mul_ps(_mm_sub_ps(x, top_), slope_high_)), value);
      }
    }
    return value;
  }

 private:
  const Entry* table_;
  int min_, max_;
  bool extrapolate_, wide_;
  float low_, high_;
  __m128i min_words_, max_words_;
  __m128 bottom_, top_, below_, above_, slope_low_, slope_high_;
};

/// A 4x4 matrix as sixteen broadcast entries, or zeros for none.
struct PlanarMatrix {
  __m128 m[16];

  explicit PlanarMatrix(const float* entries) {
    for (int i = 0; i < 16; ++i) m[i] = entries ? _mm_set1_ps(entries[i]) : _mm_setzero_ps();
  }
};

/// What the rows of a run share.
template <class Policy>
struct NormalisedKernel {
  const ColorCorrectionParams& p;
  bool extrapolate_luma, extrapolate_channels;
  float span, black;
  __m128 clip_low, clip_high;
  bool clip;
  // What the pixels of a row share, made once for it.
  __m128 span_plane, black_plane;
  PlaneLookup<float> luma_lut;
  PlaneLookup<uint16_t> channel_luts[3];
  PlanarMatrix to_ycc, level, post, to_rgb;

  NormalisedKernel(const ColorCorrectionParams& params, float wide)
      : p(params),
        extrapolate_luma(Policy::kExtrapolates || params.ExtrapolateLuts),
        extrapolate_channels(extrapolate_luma || (params.FloatLevelMatrix && params.FloatPostMatrix)),
        span(float(params.LutWhiteLevel - params.LutBlackLevel)),
        black(float(params.LutBlackLevel)),
        clip(params.LumaClipOn || params.ChromaClipOn),
        span_plane(_mm_set1_ps(span)),
        black_plane(_mm_set1_ps(black)),
        luma_lut(params.FloatLumaLut, params.LumaLutMinIndex, params.LumaLutMaxIndex, extrapolate_luma,
                 params.LumaLutSlopeLow, params.LumaLutSlopeHigh),
        channel_luts{ChannelLookup(params, 0, extrapolate_channels), ChannelLookup(params, 1, extrapolate_channels),
                     ChannelLookup(params, 2, extrapolate_channels)},
        to_ycc(params.FloatRGBToYCC),
        level(params.PerLevelMatrices ? nullptr : params.FloatLevelMatrix),
        post(params.FloatPostMatrix),
        to_rgb(params.FloatYCCToRGB) {
    const auto bound = [](bool on, float value, float off) { return on ? value : off; };
    clip_low =
        _mm_setr_ps(bound(p.LumaClipOn, p.FloatLumaClipMin, -wide), bound(p.ChromaClipOn, p.FloatChromaClipMin, -wide),
                    bound(p.ChromaClipOn, p.FloatChromaClipMin, -wide), -wide);
    clip_high =
        _mm_setr_ps(bound(p.LumaClipOn, p.FloatLumaClipMax, wide), bound(p.ChromaClipOn, p.FloatChromaClipMax, wide),
                    bound(p.ChromaClipOn, p.FloatChromaClipMax, wide), wide);
  }

  static PlaneLookup<uint16_t> ChannelLookup(const ColorCorrectionParams& p, int channel, bool extrapolate) {
    return {p.ChannelLut(channel), p.ChannelLutMinIndex,       p.ChannelLutMaxIndex,
            extrapolate,           p.ChannelSlopeLow[channel], p.ChannelSlopeHigh[channel]};
  }

  float Position(float luma) const { return luma * span + black; }

  /// The luma table at each luma of a plane, or the plane without a table.
  __m128 LutLuma(__m128 luma) const {
    return p.FloatLumaLut ? luma_lut(_mm_add_ps(_mm_mul_ps(luma, span_plane), black_plane)) : luma;
  }

  /// The luma level within the luma table's bounds, from whose ends the per-level tables extrapolate.
  int Level(float lut_luma) const {
    return std::clamp(Nearest(Position(lut_luma)), p.LumaLutMinIndex, p.LumaLutMaxIndex);
  }

  const float* LevelMatrixOf(float lut_luma) const {
    return p.PerLevelMatrices ? p.FloatLevelMatrix + 16 * ptrdiff_t{Level(lut_luma)} : p.FloatLevelMatrix;
  }

  /// The secondary tables at chroma (cb, cr): new chroma, and with `delta` the change of luma added to `luma`.
  void SecondaryAt(float& luma, float& cb, float& cr, bool delta) const {
    const int n = p.SecondaryTableDim;
    const float scale = 0.875f * float(n), centre = 0.5f * float(n), last = float(n - 1);
    const float u = std::max(std::min(cb * scale + centre, last), 0.0f);
    const float v = std::max(std::min(cr * scale + centre, last), 0.0f);
    const int row = int(u), column = int(v);
    const int next_row = std::min(row + 1, n - 1), next_column = std::min(column + 1, n - 1);
    const float fu = u - float(row), fv = v - float(column);
    const auto value = [&](const float* t) {
      const float e = t[row * n + column] + fu * (t[next_row * n + column] - t[row * n + column]);
      const float f = t[row * n + next_column] + fu * (t[next_row * n + next_column] - t[row * n + next_column]);
      return e + fv * (f - e);
    };
    cb = value(p.FloatSecondaryCb);
    cr = value(p.FloatSecondaryCr);
    if (delta && p.FloatSecondaryDeltaLuma) luma += value(p.FloatSecondaryDeltaLuma);
  }

  /// SecondaryAt on planes of four pixels, lane for lane the same.
  void SecondaryPlanes(__m128& luma, __m128& cb, __m128& cr) const {
    const int n = p.SecondaryTableDim;
    const __m128 scale = _mm_set1_ps(0.875f * float(n)), centre = _mm_set1_ps(0.5f * float(n));
    const __m128 last = _mm_set1_ps(float(n - 1)), zero = _mm_setzero_ps();
    const __m128 u = _mm_max_ps(_mm_min_ps(_mm_add_ps(_mm_mul_ps(cb, scale), centre), last), zero);
    const __m128 v = _mm_max_ps(_mm_min_ps(_mm_add_ps(_mm_mul_ps(cr, scale), centre), last), zero);
    const __m128i rows = _mm_cvttps_epi32(u), columns = _mm_cvttps_epi32(v);
    const __m128 fu = _mm_sub_ps(u, _mm_cvtepi32_ps(rows)), fv = _mm_sub_ps(v, _mm_cvtepi32_ps(columns));
    alignas(16) int32_t row[4], column[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(row), rows);
    _mm_store_si128(reinterpret_cast<__m128i*>(column), columns);
    int cells[4][4];  // per lane: (r, c), (r1, c), (r, c1), (r1, c1)
    for (int i = 0; i < 4; ++i) {
      const int next_row = std::min(row[i] + 1, n - 1), next_column = std::min(column[i] + 1, n - 1);
      cells[i][0] = row[i] * n + column[i];
      cells[i][1] = next_row * n + column[i];
      cells[i][2] = row[i] * n + next_column;
      cells[i][3] = next_row * n + next_column;
    }
    // Each cell holds the three tables side by side, so a corner is one load; the arithmetic is that of SecondaryAt.
    // In the largest tables a cell's first float lies beyond 32 bits of index.
    alignas(16) float fus[4], fvs[4];
    _mm_store_ps(fus, fu);
    _mm_store_ps(fvs, fv);
    const float* t = p.SecondaryCells;
    const auto corner = [&](int lane, int k) { return _mm_load_ps(t + 4 * ptrdiff_t{cells[lane][k]}); };
    __m128 values[4];
    for (int i = 0; i < 4; ++i) {
      const __m128 t00 = corner(i, 0), t10 = corner(i, 1), t01 = corner(i, 2), t11 = corner(i, 3);
      const __m128 lane_fu = _mm_set1_ps(fus[i]), lane_fv = _mm_set1_ps(fvs[i]);
      const __m128 e = _mm_add_ps(t00, _mm_mul_ps(lane_fu, _mm_sub_ps(t10, t00)));
      const __m128 f = _mm_add_ps(t01, _mm_mul_ps(lane_fu, _mm_sub_ps(t11, t01)));
      values[i] = _mm_add_ps(e, _mm_mul_ps(lane_fv, _mm_sub_ps(f, e)));
    }
    _MM_TRANSPOSE4_PS(values[0], values[1], values[2], values[3]);
    if (p.FloatSecondaryDeltaLuma) luma = _mm_add_ps(luma, values[2]);
    cb = values[0];
    cr = values[1];
  }
};

/// Four pixels as planes of their channels.
struct Planes {
  __m128 c[4];
};

/// Row r of M (p0, p1, p2, p3) on planes, each lane paired as (m[r] p0 + m[4 + r] p1) + (m[8 + r] p2 + m[12 + r] p3).
inline __m128 PlanarRow(const PlanarMatrix& matrix, int r, const Planes& p) {
  const __m128* m = matrix.m;
  const __m128 first = _mm_add_ps(_mm_mul_ps(m[r], p.c[0]), _mm_mul_ps(m[4 + r], p.c[1]));
  const __m128 second = _mm_add_ps(_mm_mul_ps(m[8 + r], p.c[2]), _mm_mul_ps(m[12 + r], p.c[3]));
  return _mm_add_ps(first, second);
}

/// The three colour rows, or all four.
inline Planes PlanarProduct(const PlanarMatrix& m, const Planes& p, int rows) {
  Planes out = p;
  for (int r = 0; r < rows; ++r) out.c[r] = PlanarRow(m, r, p);
  return out;
}

/// The channel tables, the post matrix's colour rows, chroma scaled with luma, the luma kept and, with a clip on, the
/// three channels held to `clip_low` and `clip_high`, in that order. What the post matrix would make of the fourth
/// plane is read by no later stage, on RGBA or on pairs.
template <class Kernel>
inline void FinishPlanes(Planes& c, const Kernel& k, const ColorCorrectionParams& p, const __m128* clip_low,
                         const __m128* clip_high, __m128 luma_plane) {
  for (int channel = 0; channel < 3; ++channel) {
    if (p.ChannelLut(channel)) c.c[channel] = k.channel_luts[channel](c.c[channel]);
  }
  if (p.FloatPostMatrix) c = PlanarProduct(k.post, c, 3);
  if (p.ScaleChromaWithLuma) {
    const __m128 reciprocal = sse2::ReciprocalCapped(_mm_max_ps(luma_plane, _mm_setzero_ps()));
    const __m128 scale = _mm_min_ps(_mm_mul_ps(reciprocal, _mm_max_ps(c.c[0], _mm_setzero_ps())), _mm_set1_ps(2.0f));
    c.c[1] = _mm_mul_ps(c.c[1], scale);
    c.c[2] = _mm_mul_ps(c.c[2], scale);
  }
  if (p.PreserveLuma) c.c[0] = luma_plane;
  if (k.clip) {
    for (int r = 0; r < 3; ++r) c.c[r] = _mm_min_ps(_mm_max_ps(c.c[r], clip_low[r]), clip_high[r]);
  }
}

template <class Policy>
void RgbaRow(const Row& row, int columns, const ColorCorrectionParams& p) {
  using Sample = typename Policy::Sample;
  const NormalisedKernel<Policy> k(p, 1e20f);
  const bool alpha_on = (p.Channels & 8) != 0;
  const float gain = alpha_on ? p.FloatAlphaGain : 1.0f, offset = alpha_on ? p.FloatAlphaOffset : 0.0f;
  const __m128 one = _mm_set1_ps(1.0f);
  __m128 clip_low[3], clip_high[3];
  for (int r = 0; r < 3; ++r) {
    clip_low[r] = _mm_set1_ps(Lane(k.clip_low, r));
    clip_high[r] = _mm_set1_ps(Lane(k.clip_high, r));
  }
  const Sample* in = row.In<Sample>();
  Sample* out = row.Out<Sample>();
  for (int x = 0; x + 4 <= columns; x += 4, in += 16, out += 16) {
    __m128 source[4];
    for (int i = 0; i < 4; ++i) source[i] = Policy::Load(in + 4 * i);
    Planes s = {{source[0], source[1], source[2], source[3]}};
    _MM_TRANSPOSE4_PS(s.c[0], s.c[1], s.c[2], s.c[3]);

    Planes c = {{s.c[0], s.c[1], s.c[2], one}};
    if (p.FloatRGBToYCC) c = PlanarProduct(k.to_ycc, c, 3);
    const __m128 luma_plane = k.LutLuma(c.c[0]);
    alignas(16) float lut_luma[4];
    _mm_store_ps(lut_luma, luma_plane);
    c.c[0] = luma_plane;
    c.c[3] = one;
    if (p.FloatLevelMatrix && !p.PerLevelMatrices) {
      c = PlanarProduct(k.level, c, 4);
    } else if (p.FloatLevelMatrix) {
      alignas(16) float planes[4][4];
      for (int r = 0; r < 4; ++r) _mm_store_ps(planes[r], c.c[r]);
      alignas(16) float result[4][4];
      for (int i = 0; i < 4; ++i) {
        const float* m = k.LevelMatrixOf(lut_luma[i]);
        for (int r = 0; r < 4; ++r) {
          result[r][i] =
              (m[r] * planes[0][i] + m[4 + r] * planes[1][i]) + (m[8 + r] * planes[2][i] + m[12 + r] * planes[3][i]);
        }
      }
      for (int r = 0; r < 4; ++r) c.c[r] = _mm_load_ps(result[r]);
    }

    // Alpha, lane by lane; what a disabled alpha keeps is the gained and offset source.
    const __m128 kept_alpha = _mm_add_ps(_mm_mul_ps(s.c[3], _mm_set1_ps(gain)), _mm_set1_ps(offset));
    alignas(16) float alpha[4];
    _mm_store_ps(alpha, kept_alpha);
    if (alpha_on) {
      for (int i = 0; i < 4; ++i) {
        float a = alpha[i];
        const float position = k.Position(lut_luma[i]);
        if (p.FloatLevelAlphaOffsets) {
          a += float(p.FloatLevelAlphaOffsets[k.Level(lut_luma[i])]);
          if (k.extrapolate_luma) {
            if (position <= float(p.LumaLutMinIndex) - 0.5f)
              a += (position - float(p.LumaLutMinIndex)) * p.LevelAlphaSlopeLow;
            if (position >= float(p.LumaLutMaxIndex) + 0.5f)
              a += (position - float(p.LumaLutMaxIndex)) * p.LevelAlphaSlopeHigh;
          }
        }
        if (p.FloatAlphaLut) {
          const float y = a * float(p.AlphaLutMaxIndex);
          a = p.FloatAlphaLut[std::clamp(Nearest(y), 0, p.AlphaLutMaxIndex)];
          if (k.extrapolate_luma) {
            if (y <= -0.5f) a += y * p.AlphaLutSlopeLow;
            if (y >= float(p.AlphaLutMaxIndex) + 0.5f) a += (y - float(p.AlphaLutMaxIndex)) * p.AlphaLutSlopeHigh;
          }
        }
        if (p.FloatAlphaClipOn) a = std::min(std::max(a, p.FloatAlphaClipMin), p.FloatAlphaClipMax);
        alpha[i] = a;
      }
    }

    FinishPlanes(c, k, p, clip_low, clip_high, luma_plane);
    if (p.FloatSecondaryCb) {
      if (p.SecondaryCells) {
        k.SecondaryPlanes(c.c[0], c.c[1], c.c[2]);
      } else {
        alignas(16) float planes[3][4];
        for (int r = 0; r < 3; ++r) _mm_store_ps(planes[r], c.c[r]);
        for (int i = 0; i < 4; ++i) k.SecondaryAt(planes[0][i], planes[1][i], planes[2][i], true);
        for (int r = 0; r < 3; ++r) c.c[r] = _mm_load_ps(planes[r]);
      }
    }
    c.c[3] = one;
    if (p.FloatYCCToRGB) c = PlanarProduct(k.to_rgb, c, 3);
    c.c[3] = _mm_load_ps(alpha);

    // Disabled channels keep the source, and alpha its gained and offset value.
    for (int r = 0; r < 4; ++r) {
      if (!(p.Channels >> r & 1)) c.c[r] = r == 3 ? kept_alpha : s.c[r];
    }
    _MM_TRANSPOSE4_PS(c.c[0], c.c[1], c.c[2], c.c[3]);
    for (int i = 0; i < 4; ++i) Policy::Store(out + 4 * i, c.c[i]);
  }
}

template <class Policy>
void PairsRow(const Row& row, int columns, const ColorCorrectionParams& p) {
  using Sample = typename Policy::Sample;
  const NormalisedKernel<Policy> k(p, 0);
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 clip_low[3] = {_mm_set1_ps(p.FloatLumaClipMin), _mm_set1_ps(p.FloatChromaClipMin),
                              _mm_set1_ps(p.FloatChromaClipMin)};
  const __m128 clip_high[3] = {_mm_set1_ps(p.FloatLumaClipMax), _mm_set1_ps(p.FloatChromaClipMax),
                               _mm_set1_ps(p.FloatChromaClipMax)};
  const Sample* in = row.In<Sample>();
  Sample* out = row.Out<Sample>();
  // Four pixels a step, as planes. Every stage acts on each pixel alone, so the second pixel of a pair may go through
  // the stages that only its first needs: without a change of luma its chroma is not written.
  for (int x = 0; x + 4 <= columns; x += 4) {
    const Sample* s = in + 2 * x;
    const __m128 first = Policy::Load(s), second = Policy::Load(s + 4);
    const float cb0 = Policy::LoadOne(s[0]), cr0 = Policy::LoadOne(s[2]);
    const float cb2 = Policy::LoadOne(s[4]), cr2 = Policy::LoadOne(s[6]);
    const bool next = x + 5 < p.Width;
    const float cb4 = next ? Policy::LoadOne(s[8]) : cb2, cr4 = next ? Policy::LoadOne(s[10]) : cr2;
    Planes c = {{_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)),
                 _mm_setr_ps(cb0, (cb0 + cb2) * 0.5f, cb2, (cb2 + cb4) * 0.5f),
                 _mm_setr_ps(cr0, (cr0 + cr2) * 0.5f, cr2, (cr2 + cr4) * 0.5f), one}};

    const __m128 luma_plane = k.LutLuma(c.c[0]);
    c.c[0] = luma_plane;
    if (p.FloatLevelMatrix && !p.PerLevelMatrices) {
      c = PlanarProduct(k.level, c, 4);
    } else if (p.FloatLevelMatrix) {
      alignas(16) float lut_luma[4], planes[4][4], result[4][4];
      _mm_store_ps(lut_luma, luma_plane);
      for (int r = 0; r < 4; ++r) _mm_store_ps(planes[r], c.c[r]);
      for (int i = 0; i < 4; ++i) {
        const float* m = k.LevelMatrixOf(lut_luma[i]);
        for (int r = 0; r < 4; ++r) {
          result[r][i] =
              (m[r] * planes[0][i] + m[4 + r] * planes[1][i]) + (m[8 + r] * planes[2][i] + m[12 + r] * planes[3][i]);
        }
      }
      for (int r = 0; r < 4; ++r) c.c[r] = _mm_load_ps(result[r]);
    }
    FinishPlanes(c, k, p, clip_low, clip_high, luma_plane);
    if (p.FloatSecondaryCb) k.SecondaryPlanes(c.c[0], c.c[1], c.c[2]);

    // Each pair: its first pixel's chroma, and both lumas.
    const __m128 chroma = _mm_shuffle_ps(c.c[1], c.c[2], _MM_SHUFFLE(2, 0, 2, 0));  // Cb0, Cb2, Cr0, Cr2
    const __m128 paired = _mm_shuffle_ps(chroma, chroma, _MM_SHUFFLE(3, 1, 2, 0));  // Cb0, Cr0, Cb2, Cr2
    Policy::Store(out + 2 * x, _mm_unpacklo_ps(paired, c.c[0]));
    Policy::Store(out + 2 * x + 4, _mm_unpackhi_ps(paired, c.c[0]));
  }
}

}  // namespace

void RgbaS2_14KernelRow(const Row& row, int columns, const ColorCorrectionParams& params) {
  RgbaRow<S2_14Lanes>(row, columns, params);
}
void RgbaFloatKernelRow(const Row& row, int columns, const ColorCorrectionParams& params) {
  RgbaRow<FloatLanes>(row, columns, params);
}
void YccS2_14KernelRow(const Row& row, int columns, const ColorCorrectionParams& params) {
  PairsRow<S2_14Lanes>(row, columns, params);
}
void YccFloatKernelRow(const Row& row, int columns, const ColorCorrectionParams& params) {
  PairsRow<FloatLanes>(row, columns, params);
}

}  // namespace kojx::grade
