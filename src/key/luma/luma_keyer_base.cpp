/*
 * Turns luma into a key through a curve of four positions and three levels, and applies the key to
 * RGBA or 4:2:2 rows of 8-bit, S2.14 or float samples. The setters store the curve in units of 0
 * to 1; DoEffect scales it to the format, puts what the rows share into a LumaRun and walks the
 * rows. A pixel's key passes through gain, curve, rounding, matte map, inversion and the limit by
 * the fill's alpha, in that order. It is then shown as grey, used to mix the fill over a
 * background, or stored as the fill's alpha. For 8-bit 4:2:2 the steps up to the inversion are
 * worked out beforehand for all 256 luma bytes.
 */
#include "jx/key/luma_keyer_base.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "jx/base/globals.h"
#include "jx/base/memory.h"
#include "jx/base/rounding.h"
#include "jx/base/uid_list.h"
#include "jx/format/format_predicates.h"
#include "jx/pixel/pair_layout.h"
#include "jx/pixel/sample_mix.h"
#include "jx/processor/run_plan.h"
#include "key/key_formats.h"
#include "key/key_switches.h"
#include "key/luma/luma_rows_avx2.h"
#include "key/luma/luma_rows_sse2.h"

using namespace kojx;
using namespace kojx::key;
using Params = koJXLumaKeyerBase::LumaKeyerParams;

namespace {

// ---- The curve

/// Inside the span, else at or below x0, else at or above x3, else on the falling edge from x2, else on the rising one.
/// Written as selections, later ones winning, since noisy luma defeats branch prediction.
float CurveKey(const Params& curve, float luma) {
  float key = luma * curve.riseSlope + curve.riseIntercept;
  const float fall = luma * curve.fallSlope + curve.fallIntercept;
  // The order settles the ties. When a soft edge has no width, luma exactly on it takes the outer
  // level: levelBelow where x0 equals x1, levelAbove where x2 equals x3. NaN fails all of these
  // comparisons and stays NaN.
  key = luma >= curve.x2 ? fall : key;
  key = luma >= curve.x3 ? curve.levelAbove : key;
  key = luma <= curve.x0 ? curve.levelBelow : key;
  key = curve.x1 < luma && luma < curve.x2 ? curve.levelInside : key;
  return key;
}

/// A value at or below `low` becomes `low`, any other at most `high`, NaN `high`: the kit's Clamp passes NaN.
float ClampLuma(float value, float low, float high) { return value <= low ? low : std::min(high, value); }

/// The scales of a path: luma = stored * x_scale + x_offset, levels * level_scale.
struct PathScale {
  double x_scale;
  double x_offset;
  double level_scale;
};

/// `offset` is the path's offset after the gain, already in its luma scale.
Params MakeParams(const double (&curve)[7], double gain, double offset, const PathScale& scale) {
  Params params;
  params.gain = float(gain);
  params.offset = float(offset);
  params.x0 = float(curve[0] * scale.x_scale + scale.x_offset);
  params.x1 = float(curve[1] * scale.x_scale + scale.x_offset);
  params.x2 = float(curve[2] * scale.x_scale + scale.x_offset);
  params.x3 = float(curve[3] * scale.x_scale + scale.x_offset);
  params.levelBelow = float(curve[4] * scale.level_scale);
  params.levelAbove = float(curve[5] * scale.level_scale);
  params.levelInside = float(curve[6] * scale.level_scale);
  const auto width = [](float from, float to) {
    const float span = to - from;
    // An edge of no width would divide by zero. With 1e-7 in its place the line is only very
    // steep, and the comparisons in CurveKey pick the levels on both sides of it.
    return span >= -1e-7f && span <= 1e-7f ? 1e-7f : span;
  };
  // Each line passes through the level at the start of its edge. With positions 0.3, 0.4, 0.6, 0.7
  // and levels 1, 1, 0, the rising slope is (0 - 1) / 0.1 = -10 and its intercept 1 + 3 = 4, so
  // luma 0.35 gives 0.5. The other line is 10 * luma - 6, which gives 0.5 at 0.65.
  params.riseSlope = (params.levelInside - params.levelBelow) / width(params.x0, params.x1);
  params.riseIntercept = params.levelBelow - params.x0 * params.riseSlope;
  params.fallSlope = (params.levelAbove - params.levelInside) / width(params.x2, params.x3);
  params.fallIntercept = params.levelInside - params.x2 * params.fallSlope;
  return params;
}

// ---- What differs between the number formats

template <class T>
struct LumaFormat;

template <>
struct LumaFormat<uint8_t> {
  static constexpr float kUnity = 255;
  /// Keys beyond the byte saturate; they would wrap otherwise.
  static uint8_t ToComponent(float raw) { return RoundSaturate<uint8_t>(raw); }
  static uint8_t Map(const void* table, uint8_t key) { return table ? static_cast<const uint8_t*>(table)[key] : key; }
};

template <>
struct LumaFormat<int16_t> {
  static constexpr float kUnity = 16384;
  static int16_t ToComponent(float raw) { return RoundSaturate<int16_t>(raw); }
  static int16_t Map(const void* table, int16_t key) {
    // The table is read at 0 to 16384, so it needs 16385 entries, while a key can be any int16_t.
    // A key of 20000 reads the last entry. Without a table the key passes through unlimited.
    return table ? static_cast<const int16_t*>(table)[Clamp<int>(key, 0, 16384)] : key;
  }
};

template <>
struct LumaFormat<float> {
  static constexpr float kUnity = 1;
  // Float keys are not limited here, so levels outside 0 to 1 reach the later steps.
  static float ToComponent(float raw) { return raw; }
  static float Map(const void* table, float key) {
    return ConvertAlphaUsingMatteMapLUT(static_cast<const float*>(table), key);
  }
};

/// What the rows of a run share.
struct LumaRun {
  Params params;
  bool gain_in_use;
  float luma_low;
  float luma_high;
  KeySwitches switches;
  KeyWindow window;
  bool crop_test;
  // Untyped because its elements follow the sample type of the run: LumaFormat<T>::Map casts it to
  // bytes, int16_t or float.
  const void* matte_map;
  // Limits the key to 0 to unity before a mix over a background. Byte rows don't look at it, since
  // their keys can't leave that range.
  bool clamp_key;
};

/// Matte map and inversion: what follows the raw key.
template <class T>
typename KeyMath<T>::Wide FinishKey(const LumaRun& run, T component) {
  return InvertKey<KeyMath<T>>(run.switches, typename KeyMath<T>::Wide(LumaFormat<T>::Map(run.matte_map, component)));
}

template <class T>
inline __attribute__((always_inline)) typename KeyMath<T>::Wide KeyOfLuma(const LumaRun& run, float luma) {
  // The limits apply only together with the gain. Without it, luma outside the nominal range goes
  // to the curve as it is stored.
  if (run.gain_in_use) luma = ClampLuma(luma * run.params.gain + run.params.offset, run.luma_low, run.luma_high);
  return FinishKey<T>(run, LumaFormat<T>::ToComponent(CurveKey(run.params, luma)));
}

// ---- RGBA rows

struct RgbaRun : LumaRun {
  bool use_sse2;
  int model;
  const koJXImageHelper* key_source;
  const koJXImageHelper* fill;
  const koJXImageHelper* background;  ///< Null without one.
  const koJXImageHelper* dominant;    ///< One of the three.
  unsigned channels;
};

// The result is on a scale where unity is 1, whatever the sample type, so one RGBA curve serves
// all of them. Byte red (255, 0, 0) gives 0.2126 with YCC709, 0.299 with YCC and, in any other
// model, the HLS lightness 0.5.
template <class T>
float LumaOfPixel(int model, const T* pixel) {
  constexpr float kUnity = LumaFormat<T>::kUnity;
  const float c0 = float(pixel[0]), c1 = float(pixel[1]), c2 = float(pixel[2]);
  if (model == oxelColorModelYCC709) return 0.2126f / kUnity * c0 + 0.7152f / kUnity * c1 + 0.0722f / kUnity * c2;
  if (model == oxelColorModelYCC) return 0.299f / kUnity * c0 + 0.587f / kUnity * c1 + 0.114f / kUnity * c2;
  const float rgb[3] = {c0, c1, c2};
  return koJXLumaKeyerBase::ExtractLumaHLSModelFromRGBA(rgb) / kUnity;
}

template <class T>
void KeyRgbaRow(const RgbaRun& run, const Row& row) {
  using Math = KeyMath<T>;
  using Wide = typename Math::Wide;
  const T* key_source = run.key_source->PixelAs<T>(row.x, row.y);
  const T* fill = run.fill->PixelAs<T>(row.x, row.y);
  const T* background = run.background ? run.background->PixelAs<T>(row.x, row.y) : nullptr;
  const T* dominant = run.dominant->PixelAs<T>(row.x, row.y);
  T* out = row.Out<T>();

  int first = 0;
  if constexpr (std::is_same_v<T, uint8_t>) {
    // The vector rows have no crop test, so they run only when both end pixels lie in the window,
    // which stands for the whole row.
    const bool whole_row =
        !run.crop_test || (run.window.Contains(row.x, row.y) && run.window.Contains(row.x + row.width - 1, row.y));
    if (run.use_sse2 && !background && !row.mask && run.channels == koJXModeAllChannels && whole_row) {
      const LumaVectorRun vector{.params = &run.params,
                                 .gain_in_use = run.gain_in_use,
                                 .model = run.model,
                                 .matte_map = static_cast<const uint8_t*>(run.matte_map),
                                 .invert = run.switches.invert,
                                 .min_with_fill = run.switches.min_with_fill,
                                 .max_with_fill = run.switches.max_with_fill,
                                 .show_matte = run.switches.show_matte};
      // The vectors take whole groups of four and the loop below finishes the rest: of 10 pixels,
      // 8 go here and 2 there.
      first = row.width / 4 * 4;
      if (UseAvx2()) {
        KeyRgbaPixelsAvx2(vector, key_source, fill, out, first);
      } else {
        KeyRgbaPixelsSse2(vector, key_source, fill, out, first);
      }
    }
  }
  for (int i = first; i < row.width; ++i) {
    const ptrdiff_t at = ptrdiff_t{4} * i;
    Wide key = 0;
    if (!run.crop_test || run.window.Contains(row.x + i, row.y)) {
      key = KeyOfLuma<T>(run, LumaOfPixel(run.model, key_source + at));
    } else {
      // Outside the crop the raw key is 0, but the matte map and the inversion still apply. With
      // the inversion on and no map, these pixels get a key of unity.
      key = FinishKey<T>(run, T(0));
    }
    key = LimitByFillAlpha<Wide>(run.switches, key, fill[at + 3]);

    // The pixel is completed here before any of it is stored, so an output that lies exactly on an
    // input doesn't overwrite samples that are still to be read.
    T result[4];
    if (run.switches.show_matte) {
      ShowKeyAsGray<Math>(key, result);
    } else if (background) {
      if constexpr (!std::is_same_v<T, uint8_t>) {
        if (run.clamp_key) key = Clamp<Wide>(key, 0, Math::kUnity);
      }
      const Wide back_alpha = background[at + 3];
      for (int c = 0; c < 3; ++c) {
        // With bytes, background 100, fill 200 and key 128, the straight mix gives 100 + 50 = 150.
        // With a background alpha of 128, the other mix first lowers the background to 50 and
        // gives 50 + 75 = 125.
        result[c] = T(MixColor<Math>(run.switches, Wide(background[at + c]), back_alpha, Wide(fill[at + c]), key));
      }
      result[3] = T(MixAlpha<Math>(key, back_alpha));
    } else {
      result[0] = fill[at];
      result[1] = fill[at + 1];
      result[2] = fill[at + 2];
      // No clamp to unity here, even when clamp_key is set: a float key above 1 is stored as it
      // is, and S2.14 saturates only at the limits of int16_t.
      result[3] = Math::Store(key);
    }
    if (!row.mask && run.channels == koJXModeAllChannels) {
      std::copy_n(result, 4, out + at);
    } else {
      // Also taken without a mask when some channel is not selected. The mask weight is then
      // unity.
      StoreMasked(out + at, dominant + at, result, row.mask.AtOr<T>(i, T(Math::kUnity)), run.channels);
    }
  }
}

// ---- 4:2:2 rows

struct PairRun : LumaRun {
  PairLayout layout;
  // Whether the mode selects the alpha channel. When it doesn't, the output's alpha plane receives
  // the fill's alpha instead of the key.
  bool alpha_bit;
  const koJXImageHelper* key_source;
  const koJXImageHelper* fill;
  const koJXImageHelper* background;
};

template <class T>
const T* AlphaRow(const koJXImageHelper* view, const Row& row) {
  // Null tells the rows that there is no alpha to read, for a missing view as for a format without
  // an alpha plane.
  return view && view->HasAlphaPlane() ? view->AlphaAs<T>(row.x, row.y) : nullptr;
}

template <class T>
T ShownLuma(typename KeyMath<T>::Wide key) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    // Maps the key from 0 to 255 onto video luma from 16 to 235, the factor being 219 / 255. A key
    // of 128 is shown as 126.
    const float scaled = float(key) * 0.85882354f + 16.0f;
    return RoundSaturate<uint8_t>(scaled);
  } else {
    return KeyMath<T>::Store(key);
  }
}

template <class T>
void ProcessRowYCCA422(const PairRun& run, const Row& row) {
  using Math = KeyMath<T>;
  using Wide = typename Math::Wide;
  // The chroma value that means no colour: bytes store it with an offset of 128, the signed types
  // as 0.
  constexpr Wide kNeutral = std::is_same_v<T, uint8_t> ? 128 : 0;
  const T* key_source = run.key_source->PixelAs<T>(row.x, row.y);
  const T* fill = run.fill->PixelAs<T>(row.x, row.y);
  const T* background = run.background ? run.background->PixelAs<T>(row.x, row.y) : nullptr;
  const T* fill_alpha = AlphaRow<T>(run.fill, row);
  const T* back_alpha = AlphaRow<T>(run.background, row);
  T* out = row.Out<T>();
  T* out_alpha = row.OutAlpha<T>();
  const int luma_at = run.layout.y0;    // F
  const int chroma_at = run.layout.cb;  // G
  const uint8_t* table = run.params.luma2AlphaLUT;

  if constexpr (std::is_same_v<T, uint8_t>) {
    // Without a background the colour is the fill's, and only the alpha needs the key.
    if (table && !background && !run.switches.show_matte && !run.crop_test) {
      // memmove, since the output may be the fill itself. Two bytes a pixel cover the luma and the
      // chroma.
      std::memmove(out, fill, size_t(row.width) * 2);
      if (!out_alpha) return;
      if (!run.alpha_bit) {
        if (fill_alpha) std::memmove(out_alpha, fill_alpha, size_t(row.width));
        return;
      }
      // Locals, since the alpha bytes written could alias anything that the loop would read through `run`.
      const KeySwitches switches = run.switches;
      const uint8_t* luma = key_source + luma_at;
      // The table already holds gain, curve, matte map and inversion. Only the limit depends on
      // more than the luma byte, so it alone is left for the loop.
      if (!fill_alpha || !(switches.min_with_fill || switches.max_with_fill)) {
        for (int i = 0; i < row.width; ++i) out_alpha[i] = table[luma[ptrdiff_t{2} * i]];
      } else {
        for (int i = 0; i < row.width; ++i) {
          out_alpha[i] = uint8_t(LimitByFillAlpha<Wide>(switches, table[luma[ptrdiff_t{2} * i]], fill_alpha[i]));
        }
      }
      return;
    }
  }

  // The two pixels of a pair share one Cb and one Cr, and both are mixed by the key of the even
  // pixel, kept here for the odd one. Pairs are counted from the row's first pixel, so a row has
  // to start on a pair.
  Wide even_key = 0;
  for (int i = 0; i < row.width; ++i) {
    const ptrdiff_t luma = ptrdiff_t{2} * i + luma_at;
    // The same offset finds Cb at an even pixel and Cr at the odd one after it, since a pixel
    // advances by two samples and a pair by four.
    const ptrdiff_t chroma = ptrdiff_t{2} * i + chroma_at;
    Wide key = 0;
    if (run.crop_test && !run.window.Contains(row.x + i, row.y)) {
      key = FinishKey<T>(run, T(0));
    } else if constexpr (std::is_same_v<T, uint8_t>) {
      key = table ? Wide(table[key_source[luma]]) : KeyOfLuma<T>(run, float(key_source[luma]));
    } else {
      key = KeyOfLuma<T>(run, float(key_source[luma]));
    }
    if (fill_alpha) key = LimitByFillAlpha<Wide>(run.switches, key, fill_alpha[i]);

    const auto write_alpha = [&](Wide value) {
      if (run.alpha_bit) {
        if (out_alpha) out_alpha[i] = Math::Store(value);
      } else if (out_alpha && fill_alpha) {
        out_alpha[i] = fill_alpha[i];
      }
    };
    if (run.switches.show_matte) {
      out[chroma] = T(kNeutral);
      out[luma] = ShownLuma<T>(key);
      write_alpha(Math::kUnity);
      continue;
    }
    if (!background) {
      out[luma] = fill[luma];
      out[chroma] = fill[chroma];
      write_alpha(key);
      continue;
    }
    // The clamp comes before the key is kept for the pair, so that the chroma of both pixels is
    // mixed by the limited key.
    if constexpr (!std::is_same_v<T, uint8_t>) {
      if (run.clamp_key) key = Clamp<Wide>(key, 0, Math::kUnity);
    }
    if (i % 2 == 0) even_key = key;
    const Wide chroma_key = even_key;
    // An odd pixel can have a key of 0 while its pair's chroma key is not 0, or the same at unity.
    // Samples are copied only when both keys agree; otherwise luma and chroma are mixed, each by
    // its own key.
    if (key == 0 && chroma_key == 0) {
      out[luma] = background[luma];
      out[chroma] = background[chroma];
    } else if (key == Math::kUnity && chroma_key == Math::kUnity) {
      out[luma] = fill[luma];
      out[chroma] = fill[chroma];
    } else {
      const bool premultiply = !run.switches.straight_mix && back_alpha;
      const Wide luma_alpha = premultiply ? Wide(back_alpha[i]) : Math::kUnity;
      // Clearing the lowest bit picks the even pixel of the pair, whose key weighs the chroma too:
      // pixel 5 uses the alpha of pixel 4.
      const Wide chroma_alpha = premultiply ? Wide(back_alpha[i & ~1]) : Math::kUnity;
      const auto mix = [&](ptrdiff_t at, Wide back_weight, Wide weight) {
        return premultiply ? MixPremultiplied<Math>(Wide(background[at]), back_weight, Wide(fill[at]), weight)
                           : MixStraight<Math>(Wide(background[at]), Wide(fill[at]), weight);
      };
      out[chroma] = T(mix(chroma, chroma_alpha, chroma_key));
      out[luma] = T(mix(luma, luma_alpha, key));
    }
    if (run.alpha_bit) {
      if (out_alpha && back_alpha) out_alpha[i] = T(MixAlpha<Math>(key, Wide(back_alpha[i])));
    } else if (out_alpha && fill_alpha) {
      out_alpha[i] = fill_alpha[i];
    }
  }
}

// ---- The paths

enum class Layout { kRgba, kPairs };

struct Path {
  Layout layout;
  PathScale scale;
  float luma_low;
  float luma_high;
};

/// Whether `view` lies exactly on the output's pixels over `region`, plane for plane, sample for sample: each row then
/// reads a pixel where it writes it. The rows of both follow each other by the same jumps, so the corners tell of all.
bool OnItsPixels(const koJXImageHelper& view, const koJXImageHelper& output, const koJXBbox2l& region) {
  // Copies, so that the channel index can be cleared for the comparison without changing the
  // caller's views.
  koJXImageHelper read = view, written = output;
  read.m_ChannelIndex = written.m_ChannelIndex = 0;
  if (read.m_PixelStep != written.m_PixelStep || read.m_LineJump != written.m_LineJump ||
      read.m_LineJump2 != written.m_LineJump2 || read.HasAlphaPlane() != written.HasAlphaPlane()) {
    return false;
  }
  const bool alpha = read.HasAlphaPlane();
  if (alpha && (read.m_AlphaStep != written.m_AlphaStep || read.m_AlphaLineJump != written.m_AlphaLineJump)) {
    return false;
  }
  // The last row and column are the ends minus one, which exist only in a region that is not
  // empty. The caller tests for that first.
  for (const int64_t y : {int64_t{region.offset.y}, region.EndY() - 1}) {
    for (const int64_t x : {int64_t{region.offset.x}, region.EndX() - 1}) {
      if (read.GetPixelPtr(int(x), int(y)) != written.GetPixelPtr(int(x), int(y))) return false;
      if (alpha && read.GetAlphaPtr(int(x), int(y)) != written.GetAlphaPtr(int(x), int(y))) return false;
    }
  }
  return true;
}

}  // namespace

// ---- The class

koJXLumaKeyerBase::koJXLumaKeyerBase() = default;

void koJXLumaKeyerBase::SetLumaCurve(double x0, double x1, double x2, double x3, double below, double above,
                                     double inside) {
  // The order is the one that MakeParams reads by index: four positions, then the levels below,
  // above and inside.
  const double curve[7] = {x0, x1, x2, x3, below, above, inside};
  std::copy(std::begin(curve), std::end(curve), m_LumaCurve);
}

void koJXLumaKeyerBase::SetLumaCurve(double low, double high) {
  m_LowClip = low;
  m_HighClip = high;
  const double difference = low - high;
  if (difference >= -1e-9 && difference <= 1e-9) {
    // Equal clips make a step: every luma from 0 up lies at or above x3 and gets the level 1.
    SetLumaCurve(-3, -2, -1, 0, 1, 1, 0);
  } else {
    // The first edge is pushed below 0, out of the way of normal luma, which leaves one ramp. With
    // clips 0.2 and 0.8 the key is 0 up to 0.2, 0.5 at luma 0.5 and 1 from 0.8.
    SetLumaCurve(low - 3, low - 1, low, high, 1, 1, 0);
  }
}

void koJXLumaKeyerBase::SetLumaCurve(double center, double tolerance, double softness) {
  m_KeyLuma = center;
  m_KeyTolerance = tolerance;
  m_KeySoftness = softness;
  // The key is 0 within the tolerance around the centre and climbs to 1 over the softness on both
  // sides. Centre 0.5 with 0.1 for each of the others gives the positions 0.3, 0.4, 0.6 and 0.7.
  SetLumaCurve((center - tolerance) - softness, center - tolerance, center + tolerance, (center + tolerance) + softness,
               1, 1, 0);
}

int koJXLumaKeyerBase::KeyerVerify(IWGImage* output) {
  const int verified = koJXKeyBase::KeyerVerify(output);
  if (verified != oxelSuccess) return verified;
  const auto within = [](double value, double low, double high) { return value >= low && value <= high; };
  // The ranges hold for the setters' arguments, not for the curve positions, which may lie well
  // outside 0 to 1, as low - 3 does. NaN fails the comparisons and is refused.
  const bool valid = within(m_KeyLuma, 0, 1) && within(m_KeyTolerance, 0, kLargestBandWidth) &&
                     within(m_KeySoftness, 0, kLargestBandWidth) && within(m_Gain, 0, 2) && within(m_Offset, -1, 1) &&
                     within(m_LowClip, 0, 1) && within(m_HighClip, 0, 1) && m_LowClip <= m_HighClip;
  return valid ? oxelSuccess : oxelFailure;
}

float koJXLumaKeyerBase::ExtractLumaHLSModelFromRGBA(const float* rgb) {
  const float largest = std::max({rgb[0], rgb[1], rgb[2]});
  const float smallest = std::min({rgb[0], rgb[1], rgb[2]});
  return (smallest + largest) * 0.5f;
}

void koJXLumaKeyerBase::DestroyLuma2AlphaLUT(LumaKeyerParams& params) const {
  if (!params.luma2AlphaLUT) return;
  koJXAlignedFree(params.luma2AlphaLUT);
  // Cleared so that a second call finds nothing to free.
  params.luma2AlphaLUT = nullptr;
}

template <>
float ConvertAlphaUsingMatteMapLUT<float>(const float* table, float key) {
  if (!table) return key;
  // The key becomes a position among 16385 entries, and the two neighbours are interpolated. A key
  // of 0.2500152587890625 gives 4096.25, a quarter of the way from entry 4096 to 4097. At 1 both
  // neighbours are entry 16384, so nothing past the end is read. NaN reads entry 0.
  const double index = Clamp(double{16384 * key}, 0.0, 16384.0);
  const double low = std::isnan(index) ? 0 : std::floor(index);
  const double high = std::isnan(index) ? 0 : std::ceil(index);
  const double from = table[size_t(low)];
  const double to = table[size_t(high)];
  return float(from + ((std::isnan(index) ? 0 : index) - low) * (to - from));
}

int koJXLumaKeyerBase::DoEffect(koJXProcessor* processor, const koJXImageHelper& key_source,
                                const koJXImageHelper& fill, const koJXImageHelper* background,
                                const koJXImageHelper& dominant, koJXImageHelper& output, const koJXImageHelper& mask,
                                const koJXBbox2l& region, unsigned mode, unsigned concurrency, int clamp_key) {
  // The output's format alone sets the sample type and layout with which all the views are read,
  // so the inputs have to match it.
  const _hmwUID format = output.GetFormat();
  if (!Lists(kKeyFormats, format)) {
    if (processor) processor->SetLastError(oxelError(oxelErrFormatNotSupported));
    return oxelFailure;
  }
  // A view without pixels counts as no background, so the rows need to test only the pointer.
  if (background && !background->HasPixels()) background = nullptr;

  const bool s2_14 = oxelIsFormatS2_14(format);
  const bool real = !s2_14 && oxelIsFormatFloat(format);
  const bool rgb = oxelIsFormatRGB(format);
  const double unity = s2_14 ? 16384 : real ? 1 : 255;
  // These defaults serve RGBA of all types, whose luma is divided by unity, and float 4:2:2, which
  // is stored on that scale. The other 4:2:2 formats replace them below.
  Path path{.layout = rgb ? Layout::kRgba : Layout::kPairs, .scale = {1, 0, unity}, .luma_low = 0, .luma_high = 1};
  double offset = m_Offset;
  if (!rgb && s2_14) {
    path.scale = {16384, 0, 16384};
    path.luma_high = 16384;
    offset = m_Offset * 16384;
  } else if (!rgb && !real) {
    // Video luma spans 16 to 235, so the position 0.5 becomes 0.5 * 219 + 16 = 125.5, while the
    // levels are scaled to 255.
    path.scale = {219, 16, 255};
    path.luma_low = 16;
    path.luma_high = 235;
    // The gain has to act around black, which is stored as 16, so the part that it adds there is
    // taken back. A gain of 1.5 and an offset of 0.1 give -8 + 21.9 = 13.9, and Y 100 becomes
    // 163.9.
    offset = (1 - m_Gain) * 16 + m_Offset * 219;
  }

  // The gain step is skipped only when gain and offset are within 1e-7 of 1 and 0. The test is
  // written in the negative, so NaN keeps the step in use. The crop test is dropped when the crop
  // box equals the region.
  LumaRun run{.params = MakeParams(m_LumaCurve, m_Gain, offset, path.scale),
              .gain_in_use = !(std::abs(m_Gain - 1) <= 1e-7 && std::abs(m_Offset) <= 1e-7),
              .luma_low = path.luma_low,
              .luma_high = path.luma_high,
              .switches = KeySwitches::Of(*this),
              .window = KeyWindow(),
              .crop_test = !(m_AdjustedCropBox == region),
              .matte_map = m_pMatteMapLUT,
              .clamp_key = clamp_key != 0};

  RunSettings settings = processor ? processor->GetRunSettings() : RunSettings{};
  // The caller's mode and concurrency replace those of the processor in this copy, which leaves
  // the processor's own settings alone.
  settings.mode = mode;
  settings.concurrency = concurrency;
  const RowImages images{.region = region, .out = &output, .mask = mask.HasPixels() ? &mask : nullptr};
  // Each row reads its pixels of the inputs and the mask before it writes them, so one that lies exactly on the
  // output, as in place, is read as it was on any thread. One that lies over the output's memory otherwise, a few lines
  // or pixels on, or the output masking itself from another place, gives rows that read what other rows wrote: they
  // go on the calling thread, in the order that a run on one thread takes, whose bytes they then are at any
  // concurrency.
  const auto on_or_apart = [&](const koJXImageHelper* view) {
    // Answers for the cases without pixels first, since OnItsPixels looks at the corners of the
    // region.
    if (!view || !view->HasPixels() || region.IsEmpty()) return true;
    return OnItsPixels(*view, output, region) || !ReadsWhatItWrites({.region = region, .out = &output, .in = view});
  };
  const bool apart = on_or_apart(&key_source) && on_or_apart(&fill) && on_or_apart(background) &&
                     on_or_apart(&dominant) && on_or_apart(images.mask);
  const RowOptions options{
      .poll = Poll::kAfterEachRow, .order = apart ? Order::kDefault : Order::kAny, .parallel = apart};

  RunStatus status;
  if (path.layout == Layout::kRgba) {
    const auto same = [](const koJXImageHelper& a, const koJXImageHelper* b) {
      return b && a.m_pImage == b->m_pImage && a.m_OffsetX == b->m_OffsetX && a.m_OffsetY == b->m_OffsetY;
    };
    // Finds which of the three views the dominant is by its image and offsets, and falls back on
    // the key source when none matches.
    const koJXImageHelper* dominant_source = same(dominant, &key_source)  ? &key_source
                                             : same(dominant, &fill)      ? &fill
                                             : same(dominant, background) ? background
                                                                          : &key_source;
    const RgbaRun rgba{run, use_sse2_, int(m_ColorModel), &key_source, &fill, background, dominant_source, mode & 0xF};
    // The argument carries only its type, which picks the row function; its value is never used.
    const auto body = [&](auto sample) {
      using T = decltype(sample);
      return WalkRows(settings, images, options, [&](const Row& row) { KeyRgbaRow<T>(rgba, row); });
    };
    status = s2_14 ? body(int16_t{}) : real ? body(float{}) : body(uint8_t{});
  } else {
    PairRun pairs{run, PairLayoutOf(format), (mode & koJXModeAlpha) != 0, &key_source, &fill, background};
    const auto body = [&](auto sample) {
      using T = decltype(sample);
      return WalkRows(settings, images, options, [&](const Row& row) { ProcessRowYCCA422<T>(pairs, row); });
    };
    if (s2_14) {
      status = body(int16_t{});
    } else if (real) {
      status = body(float{});
    } else {
      // The key of every Y byte, once for the run. Without memory the rows work it out for each pixel.
      pairs.params.luma2AlphaLUT = static_cast<unsigned char*>(koJXAlignedMalloc(256, 16));
      // Frees the table when this block ends, by which time WalkRows has returned and no row reads
      // it. A failed allocation is covered too, since freeing null does nothing.
      struct Release {
        const koJXLumaKeyerBase& keyer;
        Params& params;
        ~Release() { keyer.DestroyLuma2AlphaLUT(params); }
      } release{*this, pairs.params};
      if (pairs.params.luma2AlphaLUT) {
        PairRun spot = pairs;
        spot.params.luma2AlphaLUT = nullptr;
        // With the curve 0.3, 0.4, 0.6, 0.7 and levels 1, 1, 0, and no gain, map or inversion, Y
        // 158 lies 10.6 into an edge 21.9 wide and gets the key 123. The crop and the fill's alpha
        // depend on the pixel and stay with the rows.
        for (int y = 0; y < 256; ++y) pairs.params.luma2AlphaLUT[y] = uint8_t(KeyOfLuma<uint8_t>(spot, float(y)));
      }
      status = body(uint8_t{});
    }
  }
  if (status.error != 0 && processor) {
    processor->SetLastError(oxelError(unsigned(status.error)));
    return oxelFailure;
  }
  return oxelSuccess;
}
