// The generic rows of S2.14 and float images, in single precision on normalised values. One template over the sample
// policy serves both.
#include <cmath>
#include <cstdint>

#include "grade/advanced/params.h"
#include "jx/base/rounding.h"

namespace kojx::grade {
namespace {

/// S2.14 samples: 16384 is 1. Stored rounded halves away from zero and saturated; tables extrapolate on request.
struct S2_14 {
  using Sample = int16_t;
  static float Load(int16_t value) { return value * (1.0f / 16384); }
  // A value of 1.5 is stored as 24576, while 2.0 would be 32768 and saturates to 32767, so the
  // largest result lies just under 2.
  static int16_t Store(float value) { return RoundSaturate<int16_t>(value * 16384.0f); }
  static constexpr bool kExtrapolates = false;
};

/// Float samples, stored as they are; tables always extrapolate.
struct Float {
  using Sample = float;
  static float Load(float value) { return value; }
  static float Store(float value) { return value; }
  static constexpr bool kExtrapolates = true;
};

/// A table at position `x`: the entry at the nearest index, halves away from zero. No index outside [min, max] is
/// read: with `extrapolate` an index beyond either bound is replaced by that bound's entry continued along its slope;
/// without, the index is limited to the bounds. A position that is not a number is index 0 limited to the bounds, with
/// no slope.
template <class Entry>
float Lookup(const Entry* table, float x, int min, int max, bool extrapolate, float slope_low, float slope_high) {
  // The index saturates to 32 bits, so even an infinite position gives an integer that can be
  // compared with the bounds below.
  const int32_t index = RoundSaturate<int32_t>(x);
  // A position that is not a number must skip this branch: were its index 0 outside the bounds,
  // the slope term would carry the NaN into the result.
  if (extrapolate && !std::isnan(x)) {
    // The slope starts where rounding leaves the table, not at the bound itself. With min 0,
    // position -0.4 rounds to 0 and gives the plain entry, while -2 gives table[0] - 2 *
    // slope_low.
    if (index < min) return float(table[min]) + (x - float(min)) * slope_low;
    if (index > max) return float(table[max]) + (x - float(max)) * slope_high;
    return float(table[index]);
  }
  return float(table[Clamp(index, min, max)]);
}

struct Vector4 {
  float c[4];
};

/// M * (c0, c1, c2, c3), all four rows.
inline Vector4 Product(const float* m, float c0, float c1, float c2, float c3) {
  Vector4 out;
  // Matrices are stored by columns: entry (row r, column k) is m[4 * k + r].
  for (int r = 0; r < 4; ++r) out.c[r] = m[r] * c0 + m[4 + r] * c1 + m[8 + r] * c2 + m[12 + r] * c3;
  return out;
}

/// The RGB conversions: the three colour rows, with constant offsets.
inline void Convert(const float* m, float (&c)[3]) {
  // The inputs are copied first because the loop overwrites c while later rows still need the old
  // values.
  const float c0 = c[0], c1 = c[1], c2 = c[2];
  for (int r = 0; r < 3; ++r) c[r] = m[r] * c0 + m[4 + r] * c1 + m[8 + r] * c2 + m[12 + r];
}

/// The low bound when the value is not above it, else the smaller of the value and the high bound.
inline float ClipValue(float value, float low, float high) { return low >= value ? low : std::fmin(high, value); }

/// The two bilinear forms of the secondary tables, which round differently. RGBA images nest the terms.
inline float BilinearNested(const float* t, int n, int r0, int c0, int r1, int c1, float fu, float fv) {
  const float t00 = t[r0 * n + c0], t01 = t[r0 * n + c1], t10 = t[r1 * n + c0], t11 = t[r1 * n + c1];
  // fu moves between rows r0 and r1, fv between columns c0 and c1. The order of operations decides
  // the last bits of a float result, so rearranging the terms can change the output.
  return t00 + fu * (t10 - t00) + fv * ((t01 - t00) + fu * ((t11 - t01) - (t10 - t00)));
}
/// 4:2:2 images sum four terms.
inline float BilinearSum(const float* t, int n, int r0, int c0, int r1, int c1, float fu, float fv) {
  const float t00 = t[r0 * n + c0], t01 = t[r0 * n + c1], t10 = t[r1 * n + c0], t11 = t[r1 * n + c1];
  return t00 + fu * (t10 - t00) + fv * (t01 - t00) + fu * fv * (t11 - t10 - t01 + t00);
}

/// Where chroma (cb, cr) falls in the secondary tables.
struct SecondaryCell {
  // Rows follow cb and columns follow cr. On the last row or column both indices of the pair are
  // equal.
  int r0, c0, r1, c1;
  float fu, fv;
};

inline SecondaryCell CellOf(const ColorCorrectionParams& p, float cb, float cr) {
  const float max = float(p.SecondaryTableMaxIndex);
  const auto position = [&](float chroma) {
    const float at = chroma * p.SecondaryIndexScale + p.SecondaryIndexCentre;
    // A chroma that is not a number fails the comparison and lands on 0, so the conversions to int
    // below only see values from 0 to the last index.
    return at > 0 ? std::fmin(at, max) : 0.0f;
  };
  const float u = position(cb), v = position(cr);
  SecondaryCell cell;
  cell.r0 = int(std::floor(u));
  cell.c0 = int(std::floor(v));
  // The neighbour is limited to the table. With a last index of 32, a position of 32 gives r0 = r1
  // = 32 and fu = 0, so nothing past the end is read.
  cell.r1 = std::min(cell.r0 + 1, p.SecondaryTableMaxIndex);
  cell.c1 = std::min(cell.c0 + 1, p.SecondaryTableMaxIndex);
  cell.fu = u - float(cell.r0);
  cell.fv = v - float(cell.c0);
  return cell;
}

/// What the rows of a run share.
template <class Policy>
struct Context {
  const ColorCorrectionParams& p;
  // Must stay declared before extrapolate_channels, whose initialiser reads it; members are
  // initialised in the order of declaration.
  bool extrapolate_luma;
  bool extrapolate_channels;
  float span;  ///< White minus black, in levels.
  float black;

  explicit Context(const ColorCorrectionParams& params)
      : p(params),
        extrapolate_luma(Policy::kExtrapolates || params.ExtrapolateLuts),
        extrapolate_channels(extrapolate_luma || (params.FloatLevelMatrix && params.FloatPostMatrix)),
        span(float(params.LutWhiteLevel - params.LutBlackLevel)),
        black(float(params.LutBlackLevel)) {}

  // Maps luma 0 to the black level and 1 to the white level. With levels 16 and 235, luma 0.5
  // falls at 125.5, which Lookup rounds to entry 126.
  float Position(float luma) const { return luma * span + black; }

  float LutLuma(float luma) const {
    if (!p.FloatLumaLut) return luma;
    return Lookup(p.FloatLumaLut, Position(luma), p.LumaLutMinIndex, p.LumaLutMaxIndex, extrapolate_luma,
                  p.LumaLutSlopeLow, p.LumaLutSlopeHigh);
  }

  // Takes luma that has already been through the luma table. Callers check that the offsets exist,
  // since this does not.
  float LevelAlphaOffset(float lut_luma) const {
    return Lookup(p.FloatLevelAlphaOffsets, Position(lut_luma), p.LumaLutMinIndex, p.LumaLutMaxIndex, extrapolate_luma,
                  p.LevelAlphaSlopeLow, p.LevelAlphaSlopeHigh);
  }

  float ThroughAlphaLut(float alpha) const {
    if (!p.FloatAlphaLut) return alpha;
    // Alpha 1 falls on the last entry. With a last index of 255, alpha 0.5 is position 127.5 and
    // reads entry 128.
    return Lookup(p.FloatAlphaLut, alpha * float(p.AlphaLutMaxIndex), 0, p.AlphaLutMaxIndex, extrapolate_luma,
                  p.AlphaLutSlopeLow, p.AlphaLutSlopeHigh);
  }

  const float* LevelMatrixOf(float lut_luma) const {
    if (!p.PerLevelMatrices) return p.FloatLevelMatrix;
    // The level is limited to the bounds even when tables extrapolate, because a matrix has no
    // slopes to continue along. Each level owns 16 floats, so level 128 starts at float 2048.
    const int32_t level = Clamp(RoundSaturate<int32_t>(Position(lut_luma)), p.LumaLutMinIndex, p.LumaLutMaxIndex);
    return p.FloatLevelMatrix + 16 * ptrdiff_t{level};
  }

  /// The level matrix, the channel tables and the post-LUT matrix.
  void MatricesAndLuts(float (&c)[3], float lut_luma) const {
    // The fourth component stays 1 without a level matrix, so the last column of the post matrix
    // then acts as a constant offset.
    float w = 1;
    if (p.FloatLevelMatrix) {
      // The luma input is lut_luma, as c[0] still holds the value from before the luma table.
      const Vector4 v = Product(LevelMatrixOf(lut_luma), lut_luma, c[1], c[2], 1);
      c[0] = v.c[0], c[1] = v.c[1], c[2] = v.c[2], w = v.c[3];
    } else {
      c[0] = lut_luma;
    }
    for (int k = 0; k < 3; ++k) {
      if (const uint16_t* lut = p.ChannelLut(k)) {
        // The channel value is itself the table position, with no scaling as for luma and alpha,
        // so the stage before has to deliver it in table units.
        c[k] = Lookup(lut, c[k], p.ChannelLutMinIndex, p.ChannelLutMaxIndex, extrapolate_channels, p.ChannelSlopeLow[k],
                      p.ChannelSlopeHigh[k]);
      }
    }
    if (p.FloatPostMatrix) {
      const Vector4 v = Product(p.FloatPostMatrix, c[0], c[1], c[2], w);
      c[0] = v.c[0], c[1] = v.c[1], c[2] = v.c[2];
    }
  }

  void Clip(float (&c)[3], bool chroma) const {
    if (p.LumaClipOn) c[0] = ClipValue(c[0], p.FloatLumaClipMin, p.FloatLumaClipMax);
    if (p.ChromaClipOn && chroma) {
      c[1] = ClipValue(c[1], p.FloatChromaClipMin, p.FloatChromaClipMax);
      c[2] = ClipValue(c[2], p.FloatChromaClipMin, p.FloatChromaClipMax);
    }
  }
};

template <class Policy>
void RgbaRow(const Row& row, const ColorCorrectionParams& p) {
  using Sample = typename Policy::Sample;
  const Context<Policy> context(p);
  const Sample* in = row.In<Sample>();
  Sample* out = row.Out<Sample>();
  for (int x = 0; x < row.width; ++x, in += 4, out += 4) {
    // Without a mask each pixel counts as fully selected.
    const float mask = row.mask ? Policy::Load(row.mask.At<Sample>(x)) : 1.0f;
    // Unselected pixels are copied as raw samples and so stay bit-exact. A float mask that is not
    // a number passes this test and later counts as 1, since fmin returns its other operand.
    if (mask <= 0) {
      for (int k = 0; k < 4; ++k) out[k] = in[k];
      continue;
    }
    float old[4];
    for (int k = 0; k < 4; ++k) old[k] = Policy::Load(in[k]);
    float c[3] = {old[0], old[1], old[2]};
    if (p.FloatRGBToYCC) Convert(p.FloatRGBToYCC, c);
    const float lut_luma = context.LutLuma(c[0]);

    // Alpha goes through gain, offset, per-level offset and table in this order, and is clipped
    // further down. The per-level offset is why lut_luma is worked out first.
    float alpha = old[3] * p.FloatAlphaGain + p.FloatAlphaOffset;
    if (p.FloatLevelAlphaOffsets) alpha += context.LevelAlphaOffset(lut_luma);
    alpha = context.ThroughAlphaLut(alpha);

    context.MatricesAndLuts(c, lut_luma);
    if (p.ScaleChromaWithLuma) {
      float base = std::fmax(0.0f, lut_luma);
      // The floor avoids a division by zero. For lut_luma 0 and a corrected luma of 0.1 the ratio
      // is about a million, which is then capped at 2.
      if (base < 1e-7f) base = 1e-7f;
      float ratio = c[0] / base;
      ratio = ratio <= 0 ? 0.0f : std::fmin(ratio, 2.0f);
      c[1] *= ratio;
      c[2] *= ratio;
    }
    // This has to follow the chroma scaling, which needs the corrected luma; restoring it earlier
    // would lose the ratio.
    if (p.PreserveLuma) c[0] = lut_luma;
    context.Clip(c, true);
    if (p.FloatSecondaryCb) {
      // The cell is found once, from chroma before either table replaces it, so all three tables
      // are read at the same place.
      const SecondaryCell cell = CellOf(p, c[1], c[2]);
      const auto value = [&](const float* table) {
        return BilinearNested(table, p.SecondaryTableDim, cell.r0, cell.c0, cell.r1, cell.c1, cell.fu, cell.fv);
      };
      c[1] = value(p.FloatSecondaryCb);
      if (p.FloatSecondaryCr) c[2] = value(p.FloatSecondaryCr);
      // The change of luma comes after the clip, so the sum may leave the clip range.
      if (p.FloatSecondaryDeltaLuma) c[0] += value(p.FloatSecondaryDeltaLuma);
    }
    if (p.FloatYCCToRGB) Convert(p.FloatYCCToRGB, c);
    if (p.FloatAlphaClipOn) alpha = ClipValue(alpha, p.FloatAlphaClipMin, p.FloatAlphaClipMax);

    const float result[4] = {c[0], c[1], c[2], alpha};
    const float share = std::fmin(mask, 1.0f);
    for (int k = 0; k < 4; ++k) {
      // Bit k of Channels enables channel k, with bit 3 for alpha: a value of 7 corrects the
      // colours and copies alpha.
      if (!(p.Channels >> k & 1)) {
        out[k] = in[k];
      } else {
        // The mix is made after the conversion back, between source and result: 0.2 and 0.6 at a
        // mask of 0.5 give 0.4. Without a mask the result is stored directly, free of the rounding
        // of the mix.
        out[k] = Policy::Store(row.mask ? old[k] + (result[k] - old[k]) * share : result[k]);
      }
    }
  }
}

/// The factor of chroma in 4:2:2 rows.
inline float PairChromaScale(float new_luma, float old_luma) {
  const float base = std::fmax(old_luma, 0.0f);
  const float ratio = new_luma / (base < 1e-7f ? 1e-7f : base);
  // A ratio that is not a number fails both comparisons and gives 0.
  if (ratio > 2) return 2;
  return ratio > 0 ? ratio : 0.0f;
}

// Corrects two pixels that share one chroma sample pair. The mask, Channels and the RGB
// conversions play no part here.
template <class Policy>
void PairsRow(const Row& row, const ColorCorrectionParams& p) {
  using Sample = typename Policy::Sample;
  const Context<Policy> context(p);
  const PairLayout layout = p.CbCrFirst ? kChromaFirst : kLumaFirst;
  const int pairs = row.width / 2;
  const bool delta = p.FloatSecondaryCb && p.FloatSecondaryDeltaLuma;
  // With luma preserved and no change-of-luma table, the second pixel only contributes its table
  // luma, so its matrices can be skipped.
  const bool second_pixel = !p.PreserveLuma || p.FloatSecondaryDeltaLuma;
  // The last pair has no right neighbour and keeps its own chroma; -1 turns the interpolation off
  // for the whole row.
  const int last = second_pixel ? pairs - 1 : -1;
  const Sample* in = row.In<Sample>();
  Sample* out = row.Out<Sample>();
  for (int pair = 0; pair < pairs; ++pair, in += 4, out += 4) {
    const float cb = Policy::Load(in[layout.cb]), cr = Policy::Load(in[layout.cr]);
    float cb1 = cb, cr1 = cr;
    if (pair < last) {
      // The second pixel lies midway between two chroma samples: 0.2 here and 0.4 in the next pair
      // give 0.3.
      cb1 = 0.5f * (cb + Policy::Load(in[4 + layout.cb]));
      cr1 = 0.5f * (cr + Policy::Load(in[4 + layout.cr]));
    }
    const float lut_luma[2] = {context.LutLuma(Policy::Load(in[layout.y0])),
                               context.LutLuma(Policy::Load(in[layout.y1]))};
    float first[3] = {lut_luma[0], cb, cr};
    float second[3] = {lut_luma[1], cb1, cr1};
    context.MatricesAndLuts(first, lut_luma[0]);
    if (second_pixel) context.MatricesAndLuts(second, lut_luma[1]);
    if (p.ScaleChromaWithLuma) {
      const float scale = PairChromaScale(first[0], lut_luma[0]);
      first[1] *= scale;
      first[2] *= scale;
      // The second pixel's chroma is never written. It only selects the cell for its change of
      // luma, so without that table scaling it would be wasted.
      if (p.FloatSecondaryDeltaLuma) {
        const float scale1 = PairChromaScale(second[0], lut_luma[1]);
        second[1] *= scale1;
        second[2] *= scale1;
      }
    }
    if (p.PreserveLuma) {
      first[0] = lut_luma[0];
      second[0] = lut_luma[1];
    }
    context.Clip(first, true);
    context.Clip(second, p.FloatSecondaryDeltaLuma != nullptr);
    if (p.FloatSecondaryCb) {
      const int n = p.SecondaryTableMaxIndex + 1;
      const SecondaryCell cell = CellOf(p, first[1], first[2]);
      const auto value = [&](const float* table, const SecondaryCell& at) {
        return BilinearSum(table, n, at.r0, at.c0, at.r1, at.c1, at.fu, at.fv);
      };
      const float new_cb = value(p.FloatSecondaryCb, cell);
      if (p.FloatSecondaryCr) first[2] = value(p.FloatSecondaryCr, cell);
      if (delta) {
        first[0] += value(p.FloatSecondaryDeltaLuma, cell);
        // The second luma uses a cell of its own, from the interpolated chroma.
        second[0] += value(p.FloatSecondaryDeltaLuma, CellOf(p, second[1], second[2]));
      }
      first[1] = new_cb;
    }
    out[layout.y0] = Policy::Store(first[0]);
    out[layout.cb] = Policy::Store(first[1]);
    out[layout.y1] = Policy::Store(second[0]);
    out[layout.cr] = Policy::Store(first[2]);
  }
}

template <class Policy>
void AlphaRow(const Row& row, const ColorCorrectionParams& p) {
  using Sample = typename Policy::Sample;
  const Context<Policy> context(p);
  const PairLayout layout = p.CbCrFirst ? kChromaFirst : kLumaFirst;
  const Sample* color = row.In<Sample>();
  const Sample* in_alpha = row.InAlpha<Sample>();
  Sample* out_alpha = row.OutAlpha<Sample>();
  for (int x = 0; x + 1 < row.width; x += 2) {
    for (int k = 0; k < 2; ++k) {
      float alpha = Policy::Load(in_alpha[x + k]) * p.FloatAlphaGain + p.FloatAlphaOffset;
      if (p.FloatLevelAlphaOffsets) {
        // Colour holds two samples a pixel and x is even, so 2 * x is the start of the pair: x = 6
        // starts at sample 12.
        const float luma = Policy::Load(color[2 * x + (k == 0 ? layout.y0 : layout.y1)]);
        alpha += context.LevelAlphaOffset(context.LutLuma(luma));
      }
      alpha = context.ThroughAlphaLut(alpha);
      if (p.FloatAlphaClipOn) alpha = Clamp(alpha, p.FloatAlphaClipMin, p.FloatAlphaClipMax);
      out_alpha[x + k] = Policy::Store(alpha);
    }
  }
}

}  // namespace

// The flag must match the samples the row really holds, as it alone decides the type they are read
// and written as.
void AdvancedRgbaNormalisedRow(const Row& row, const ColorCorrectionParams& params, bool is_float) {
  is_float ? RgbaRow<Float>(row, params) : RgbaRow<S2_14>(row, params);
}

void AdvancedPairsNormalisedRow(const Row& row, const ColorCorrectionParams& params, bool is_float) {
  is_float ? PairsRow<Float>(row, params) : PairsRow<S2_14>(row, params);
}

void AdvancedAlphaNormalisedRow(const Row& row, const ColorCorrectionParams& params, bool is_float) {
  is_float ? AlphaRow<Float>(row, params) : AlphaRow<S2_14>(row, params);
}

}  // namespace kojx::grade
