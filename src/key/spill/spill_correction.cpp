/*
 * Takes a key colour's tint out of a picture by one of six methods, on RGBA pixels or on groups of
 * two pixels that share one Cb and Cr. Verify checks the parameters, PrepareData turns them into
 * prepared_ and two pass-through flags, and DoEffect either copies input A or runs the driver of
 * the format on the rows. A driver copies what lies outside the crop window and hands the rest to
 * a kernel. Methods 1 to 3 mix by a weight, 4 rewrites channels, 5 and 6 move chroma. PrepareData
 * has to run before DoEffect, whose kernels only read prepared_.
 */
#include "jx/key/spill_correction.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "jx/base/globals.h"
#include "jx/base/rounding.h"
#include "jx/base/uid_list.h"
#include "jx/composite/copy_over.h"
#include "jx/format/format_predicates.h"
#include "jx/format/format_uids.h"
#include "jx/key/keyer_effect.h"
#include "jx/pixel/pair_layout.h"
#include "jx/pixel/sample_math.h"
#include "key/spill/chroma_spill_avx2.h"
#include "key/spill/chroma_spill_sse2.h"
#include "key/video_codes.h"
#include "processor/stage_settings.h"

using namespace kojx;
using namespace kojx::key;
using Prepared = koJXSpillCorrection::Prepared;

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---- How each number format stores, weighs and mixes (the three rows of its table)

template <class T>
struct SpillMath;

// A weight of 255 keeps b and 0 gives a: Mix(100, 200, 128) is 100 + 50 = 150. The result lies
// between a and b, so the cast to a byte loses nothing.
template <>
struct SpillMath<uint8_t> {
  using Value = int32_t;
  static constexpr float kUnity = 255;
  static Value Store(double value) { return RoundSaturate<uint8_t>(value); }
  static Value Weight(float key) { return RoundSaturate<uint8_t>(key * 255); }
  static Value Mix(Value a, Value b, Value weight) { return uint8_t(a + Mul8(weight, b - a)); }
};

// 16384 stands for 1, and samples may lie below 0 or above 1, up to the int16 limits, where Store
// and Mix saturate.
template <>
struct SpillMath<int16_t> {
  using Value = int32_t;
  static constexpr float kUnity = 16384;
  static Value Store(double value) { return RoundSaturate<int16_t>(value); }
  static Value Weight(float key) { return RoundSaturate<int32_t>(key * 16384.0f); }
  static Value Mix(Value a, Value b, Value weight) { return Saturate<int16_t>(a + Mul14(int64_t{b} - a, weight)); }
};

template <>
struct SpillMath<float> {
  using Value = float;
  static constexpr float kUnity = 1;
  static Value Store(double value) { return float(value); }
  static Value Weight(float key) { return key; }
  static Value Mix(Value a, Value b, Value weight) { return a + (b - a) * weight; }
};

// ---- The fixed conversions of methods 1 to 3 on RGBA

template <class T>
struct Ycc {
  typename SpillMath<T>::Value y, cb, cr;
};

// Bytes give video codes with their offsets, Y from 16 and chroma about 128; the other two formats
// give Y from 0 and chroma about 0. NormalisedChroma and the rows that PrepareData makes for
// ScreenKey allow for this difference, so a change here has to be made there too.
template <class T>
Ycc<T> FixedYccOf(const T* pixel, bool rec709) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    const auto [y, cb, cr] = VideoYccOf(pixel[0], pixel[1], pixel[2], rec709);
    return {y, cb, cr};
  } else if constexpr (std::is_same_v<T, int16_t>) {
    // The weights are multiples of 2^-16, and those of Y add up to 65536, so that r, g and b of
    // 16384 give a Y of 16384.
    const int64_t r = pixel[0], g = pixel[1], b = pixel[2];
    const auto sum = [](int64_t value) { return int32_t(ShiftSignedBias(value, 16)); };
    if (rec709) {
      return {sum(13933 * r + 46871 * g + 4732 * b), sum(-7508 * r - 25258 * g + 32768 * b),
              sum(32768 * r - 29762 * g - 3004 * b)};
    }
    return {sum(19595 * r + 38470 * g + 7471 * b), sum(-11058 * r - 21708 * g + 32768 * b),
            sum(32768 * r - 27438 * g - 5328 * b)};
  } else {
    const float r = pixel[0], g = pixel[1], b = pixel[2];
    if (rec709) {
      return {0.2126f * r + 0.7152f * g + 0.0722f * b, -0.11457211f * r - 0.3854279f * g + 0.5f * b,
              0.5f * r - 0.4541529f * g - 0.04584709f * b};
    }
    return {0.299f * r + 0.587f * g + 0.114f * b, -0.16874f * r - 0.33126f * g + 0.5f * b,
            0.5f * r - 0.41869f * g - 0.08131f * b};
  }
}

template <class T>
void StoreFixedRgb(const Ycc<T>& ycc, bool rec709, T* out) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    const auto rgb = RgbOfVideoYcc(ycc.y, ycc.cb, ycc.cr, rec709);
    out[0] = uint8_t(rgb[0]), out[1] = uint8_t(rgb[1]), out[2] = uint8_t(rgb[2]);
  } else if constexpr (std::is_same_v<T, int16_t>) {
    // The weights are multiples of 2^-13, hence y shifted by 13: 12901 / 8192 is 1.5748, the
    // factor of the float branch.
    const int64_t y = int64_t{ycc.y} << 13, cb = ycc.cb, cr = ycc.cr;
    const auto store = [](int64_t value) { return Saturate<int16_t>(ShiftSignedBias(value, 13)); };
    if (rec709) {
      out[0] = store(y + 12901 * cr), out[1] = store(y - 1534 * cb - 3834 * cr), out[2] = store(y + 15201 * cb);
    } else {
      out[0] = store(y + 11485 * cr), out[1] = store(y - 2818 * cb - 5849 * cr), out[2] = store(y + 14516 * cb);
    }
  } else {
    if (rec709) {
      out[0] = ycc.y + 1.5748f * ycc.cr;
      out[1] = ycc.y - 0.18732427f * ycc.cb - 0.46812427f * ycc.cr;
      out[2] = ycc.y + 1.8556f * ycc.cb;
    } else {
      out[0] = ycc.y + 1.402f * ycc.cr;
      out[1] = ycc.y - 0.34414f * ycc.cb - 0.71414f * ycc.cr;
      out[2] = ycc.y + 1.772f * ycc.cb;
    }
  }
}

// ---- The colour matrices of methods 5 and 6 (and of method 2 on float RGBA)

struct Centred {
  float y, cb, cr;
};

// The table is float for Rec. 709 and double otherwise, so the sums round at each step in the one
// case and once at the end in the other. MatrixRgbOf has it the other way round. Exchanging a
// table for its twin of the other type can change the last bits.
Centred MatrixYccOf(float r, float g, float b, bool rec709) {
  if (rec709) {
    const auto& m = koJXColor::s_fArrayRGBAtoYCCA709;
    return {r * m[0][0] + g * m[1][0] + b * m[2][0], r * m[0][1] + g * m[1][1] + b * m[2][1],
            r * m[0][2] + g * m[1][2] + b * m[2][2]};
  }
  const auto& m = koJXColor::s_dfArrayRGBAtoYCCA;
  return {float(r * m[0][0] + g * m[1][0] + b * m[2][0]), float(r * m[0][1] + g * m[1][1] + b * m[2][1]),
          float(r * m[0][2] + g * m[1][2] + b * m[2][2])};
}

std::array<float, 3> MatrixRgbOf(const Centred& c, bool rec709) {
  if (rec709) {
    const auto& m = koJXColor::s_dfArrayYCCA709toRGBA;
    return {float(c.y * m[0][0] + c.cb * m[1][0] + c.cr * m[2][0]),
            float(c.y * m[0][1] + c.cb * m[1][1] + c.cr * m[2][1]),
            float(c.y * m[0][2] + c.cb * m[1][2] + c.cr * m[2][2])};
  }
  const auto& m = koJXColor::s_fArrayYCCAtoRGBA;
  return {c.y * m[0][0] + c.cb * m[1][0] + c.cr * m[2][0], c.y * m[0][1] + c.cb * m[1][1] + c.cr * m[2][1],
          c.y * m[0][2] + c.cb * m[1][2] + c.cr * m[2][2]};
}

/// What every kernel of a run reads.
struct SpillRun {
  const Prepared* p;
  int method;
  bool rec709;
  bool video;  ///< BGRA_RAW_32_VIDEO: blue first, black 16 and white 235.
  PairLayout at;
  int channel_mode;
  bool use_sse2;
  bool use_avx2;  ///< The SSE2 kernels' AVX2 twins may run in their place.
};

/// An RGBA pixel of methods 5 and 6, normalised, and its chroma by the matrices.
template <class T>
struct NormalisedPixel {
  Centred ycc;
  float alpha;
};

template <class T>
NormalisedPixel<T> Normalise(const SpillRun& run, const T* pixel) {
  constexpr float kUnity = SpillMath<T>::kUnity;
  float r, g, b;
  if (std::is_same_v<T, uint8_t> && run.video) {
    // Code 16 gives 0 and 235 gives 1; codes outside go below 0 or above 1 and aren't cut off.
    // Alpha has no such offset and is divided by 255 below.
    r = (float(pixel[2]) - 16) / 219, g = (float(pixel[1]) - 16) / 219, b = (float(pixel[0]) - 16) / 219;
  } else {
    r = float(pixel[0]) / kUnity, g = float(pixel[1]) / kUnity, b = float(pixel[2]) / kUnity;
  }
  return {MatrixYccOf(r, g, b, run.rec709), float(pixel[3]) / kUnity};
}

template <class T>
void StoreNormalised(const SpillRun& run, const Centred& ycc, float alpha, T* out) {
  using Math = SpillMath<T>;
  const auto rgb = MatrixRgbOf(ycc, run.rec709);
  if (std::is_same_v<T, uint8_t> && run.video) {
    // Red goes back to the third byte and blue to the first. Store saturates at 0 and 255, not at
    // 16 and 235, so 1.05 gives 245.95 and is stored as 246.
    for (int i = 0; i < 3; ++i) out[2 - i] = T(Math::Store(double{219 * rgb[i]} + 16));
  } else {
    for (int i = 0; i < 3; ++i) out[i] = T(Math::Store(double{rgb[i] * Math::kUnity}));
  }
  out[3] = T(Math::Store(double{alpha * Math::kUnity}));
}

// ---- Methods 1 to 3: the key, then the mix to the replacement chroma and adjusted luma

template <class T>
float NormalisedChroma(typename SpillMath<T>::Value c) {
  // The three branches bring the same chroma to the same value, (2 c - 255) / 255 of its byte
  // code: half scale is 240 as a byte, 8192 in S2_14 and 0.5 as a float, and each gives 225 / 255
  // = 0.882. Neutral gives 1 / 255, not 0.
  if constexpr (std::is_same_v<T, uint8_t>) {
    return float(2 * c - 255) * 0.003921569f;
  } else if constexpr (std::is_same_v<T, int16_t>) {
    return float(448 * c + 16384) * 2.3935357e-7f;
  } else {
    return (448 * c + 1) * 0.003921569f;
  }
}

float Clipped(const Prepared& p, float key) {
  return p.clip ? Clamp((key - p.clip_low) * p.clip_scale, 0.0f, 1.0f) : key;
}

/// Method 1's key of a chroma sample.
template <class T>
float ChromaKey(const Prepared& p, float cb, float cr) {
  return Clipped(p, koJXKeyBase::CalculateKeyByLiftAndGain(p.key_x, p.key_y, cb, cr, p.slope, p.lift, p.gain));
}

/// Method 3's key of a pixel.
template <class T>
float ScreenKey(const Prepared& p, float y, float cb, float cr) {
  constexpr float kUnity = SpillMath<T>::kUnity;
  const auto channel = [&](const float* row) {
    return Clamp(row[0] * y + row[1] * cb + row[2] * cr + row[3], 0.0f, kUnity);
  };
  const float screen = channel(p.screen_row);
  const float limit = std::max(channel(p.other_row), channel(p.red_row)) - p.threshold;
  float key = 1;
  // The key falls from 1 at limit to 0 at limit + soft: with limit 100 and soft 20 a screen value
  // of 105 gives 15 / 20 = 0.75. With soft 0 the comparison fails and the key is 0, so nothing is
  // divided by zero.
  if (screen > limit) {
    const float end = limit + p.soft;
    key = screen < end ? (end - screen) / (end - limit) : 0.0f;
  }
  return Clipped(p, key);
}

/// Y' = Mix(Ya, Y, w) and the chroma likewise; method 3 adjusts the luma in double.
template <class T>
typename SpillMath<T>::Value AdjustedLuma(const Prepared& p, typename SpillMath<T>::Value y, bool in_double) {
  // In double the product and the sum aren't rounded to float before Store, which can tip a value
  // to the neighbouring code; the two forms can't be merged without changing results.
  if (in_double) return SpillMath<T>::Store(double(y) * double(p.luma_gain) + double(p.luma_offset));
  return SpillMath<T>::Store(float(y) * p.luma_gain + p.luma_offset);
}

/// ChromaJXSpill, ChromaJXReplace and BGCorrection on one RGBA pixel.
template <class T>
void KeyRgbaPixel(const SpillRun& run, const T* a, const T* b, T* out) {
  using Math = SpillMath<T>;
  const Prepared& p = *run.p;
  // Method 2 on floats goes through the matrices both ways: the conversion to YCbCr here and the
  // one back at the end have to stay a pair.
  const bool matrices = std::is_same_v<T, float> && run.method == 2;
  Ycc<T> ycc = FixedYccOf(a, run.rec709);
  if constexpr (std::is_same_v<T, float>) {
    if (matrices) {
      const Centred c = MatrixYccOf(a[0], a[1], a[2], run.rec709);
      ycc = {c.y, c.cb, c.cr};
    }
  }
  // Full scale keeps the pixel's own colour, 0 gives the replacement chroma and the adjusted luma.
  // Method 2 takes the weight from input A's alpha; outside 0 to full scale it would carry the mix
  // past its ends, hence the clamp, which a byte doesn't need.
  typename Math::Value weight;
  if (run.method == 1) {
    weight = Math::Weight(ChromaKey<T>(p, NormalisedChroma<T>(ycc.cb), NormalisedChroma<T>(ycc.cr)));
  } else if (run.method == 2) {
    weight =
        std::is_same_v<T, uint8_t> ? typename Math::Value(a[3]) : Clamp<typename Math::Value>(a[3], 0, Math::kUnity);
  } else {
    weight = Math::Store(double{ScreenKey<T>(p, float(ycc.y), float(ycc.cb), float(ycc.cr)) * Math::kUnity});
  }
  const Ycc<T> mixed{Math::Mix(AdjustedLuma<T>(p, ycc.y, run.method == 3), ycc.y, weight),
                     Math::Mix(typename Math::Value(p.replace_cb), ycc.cb, weight),
                     Math::Mix(typename Math::Value(p.replace_cr), ycc.cr, weight)};
  if (matrices) {
    const auto rgb = MatrixRgbOf({float(mixed.y), float(mixed.cb), float(mixed.cr)}, run.rec709);
    for (int i = 0; i < 3; ++i) out[i] = T(rgb[i]);
  } else {
    StoreFixedRgb(mixed, run.rec709, out);
  }
  // Alpha comes from input B, also in method 2, where A's alpha has served as the weight.
  out[3] = b[3];
}

/// The same on one group of two pixels. The second pixel's key is from the chroma averaged with the next group's,
/// except in the last group.
template <class T>
void KeyPair(const SpillRun& run, const T* a, const T* a_alpha, bool last, T* out) {
  using Math = SpillMath<T>;
  using Value = typename Math::Value;
  const Prepared& p = *run.p;
  const PairLayout& at = run.at;
  // The group's four samples are read before the first write, so a group can be written in place.
  // The next group's chroma, read below, is still untouched then, as the driver goes from left to
  // right.
  const Value y0 = a[at.y0], y1 = a[at.y1], cb = a[at.cb], cr = a[at.cr];
  Value w0 = 0, w1 = 0;
  if (run.method == 1) {
    const float ncb = NormalisedChroma<T>(cb), ncr = NormalisedChroma<T>(cr);
    const float k0 = ChromaKey<T>(p, ncb, ncr);
    // The shared chroma counts as the first pixel's, so the second pixel lies halfway to the next
    // group. In the last group there is nothing further to read, and the first key serves twice.
    const float k1 = last ? k0
                          : ChromaKey<T>(p, (ncb + NormalisedChroma<T>(a[at.cb + 4])) * 0.5f,
                                         (ncr + NormalisedChroma<T>(a[at.cr + 4])) * 0.5f);
    w0 = Math::Weight(k0), w1 = Math::Weight(k1);
  } else if (run.method == 2) {
    w0 = a_alpha ? Value(a_alpha[0]) : Value(Math::kUnity);
    w1 = a_alpha ? Value(a_alpha[1]) : Value(Math::kUnity);
  } else {
    const float k0 = ScreenKey<T>(p, float(y0), float(cb), float(cr));
    // In the last group the second pixel takes the first one's key as it is, so its own luma has
    // no part in its weight.
    float k1 = k0;
    if (!last) {
      const auto mean = [](Value c, Value next) {
        if constexpr (std::is_floating_point_v<Value>) {
          return (c + next) * 0.5f;
        } else {
          // The byte mean rounds down and the S2_14 mean towards zero: a sum of -3 halves to -1,
          // where a shift would give -2.
          return std::is_same_v<T, uint8_t> ? (c + next) >> 1 : (c + next) / 2;
        }
      };
      k1 = ScreenKey<T>(p, float(y1), float(mean(cb, a[at.cb + 4])), float(mean(cr, a[at.cr + 4])));
    }
    w0 = Math::Store(double{k0 * Math::kUnity}), w1 = Math::Store(double{k1 * Math::kUnity});
  }
  const bool in_double = run.method == 3;
  out[at.y0] = T(Math::Mix(AdjustedLuma<T>(p, y0, in_double), y0, w0));
  out[at.y1] = T(Math::Mix(AdjustedLuma<T>(p, y1, in_double), y1, w1));
  // The group's one chroma follows the first pixel's weight; the second weight acts on the second
  // luma alone.
  out[at.cb] = T(Math::Mix(Value(p.replace_cb), cb, w0));
  out[at.cr] = T(Math::Mix(Value(p.replace_cr), cr, w0));
}

// ---- Method 5: the disc about the replacement colour's chroma

/// The new chroma, or false where the pixel is left as it is.
bool DiscChroma(const Prepared& p, float& cb, float& cr) {
  const float db = cb - p.center_cb, dr = cr - p.center_cr;
  const float distance2 = db * db + dr * dr;
  // Squares are compared, so that a root is taken only in the soft band. With softness 0 the two
  // radii are equal and no pixel gets as far as the band or its edge_scale.
  if (distance2 <= p.radius_in2) {
    cb = p.target_cb, cr = p.target_cr;
    return true;
  }
  if (distance2 >= p.radius_out2) return false;
  const float distance = distance2 < 1e-7f ? 0.0f : std::sqrt(distance2);
  // The factor runs from 0 at the inner radius to 1 at the outer one: radii of 0.1 and 0.3 give a
  // scale of 5, and a distance of 0.2 gives 0.5, halfway between the pixel's chroma and the
  // target.
  const float m = (distance - p.radius_in) * p.edge_scale;
  cb = m * cb + (1 - m) * p.target_cb;
  cr = m * cr + (1 - m) * p.target_cr;
  return true;
}

// ---- Method 6: the wedge about the key's direction

bool WedgeChroma(const Prepared& p, float& x, float& y) {
  float nx = 0, ny = 0;
  // The cross product tells the side of the key's axis: edge a bounds the half turned by a
  // positive angle, edge b the other. A point past its border is left alone, and because the tests
  // are negated, so is a NaN.
  if (y * p.key_cb > x * p.key_cr) {
    if (!(p.dir_a_y * (x - p.apex_x) >= p.dir_a_x * (y - p.apex_y))) return false;
    // The second line runs through the point in the key's direction, so the point moves parallel
    // to the key until it meets the border.
    koJXSpillCorrection::LineIntersectionWithReduction(p.apex_x, p.apex_y, p.edge_a_x, p.edge_a_y, x, y, x + p.key_cb,
                                                       y + p.key_cr, nx, ny);
  } else {
    if (!(p.dir_b_x * (y - p.apex_y) > p.dir_b_y * (x - p.apex_x))) return false;
    koJXSpillCorrection::LineIntersectionWithReduction(p.apex_x, p.apex_y, p.edge_b_x, p.edge_b_y, x, y, x + p.key_cb,
                                                       y + p.key_cr, nx, ny);
  }
  x = Clamp(nx, -0.5f, 0.5f);
  y = Clamp(ny, -0.5f, 0.5f);
  return true;
}

/// Methods 5 and 6 on an RGBA pixel.
template <class T>
void MoveRgbaChroma(const SpillRun& run, const T* a, T* out) {
  NormalisedPixel<T> pixel = Normalise(run, a);
  const bool moved = run.method == 5 ? DiscChroma(*run.p, pixel.ycc.cb, pixel.ycc.cr)
                                     : WedgeChroma(*run.p, pixel.ycc.cb, pixel.ycc.cr);
  if (!moved) {
    // A plain copy, so that an untouched pixel doesn't go through the conversion and its rounding.
    // Alpha is input A's in both branches, unlike in KeyRgbaPixel.
    std::copy_n(a, 4, out);
    return;
  }
  StoreNormalised(run, pixel.ycc, pixel.alpha, out);
}

/// Methods 5 and 6 on a group.
template <class T>
void MovePairChroma(const SpillRun& run, const T* a, T* out) {
  constexpr float kUnity = SpillMath<T>::kUnity;
  const PairLayout& at = run.at;
  const auto centred = [&](T c) {
    if constexpr (std::is_same_v<T, uint8_t>) {
      // The two methods scale byte chroma differently: 240 is 0.5 in method 5 and 112 / 255 =
      // 0.439 in method 6. The lambda that stores the result has to undo the same scale.
      return run.method == 5 ? (float(c) - 16) / 224 - 0.5f : (float(c) - 128) / kUnity;
    } else {
      return float(c) / kUnity;
    }
  };
  float cb = centred(a[at.cb]), cr = centred(a[at.cr]);
  const bool moved = run.method == 5 ? DiscChroma(*run.p, cb, cr) : WedgeChroma(*run.p, cb, cr);
  if (!moved) {
    std::copy_n(a, 4, out);
    return;
  }
  const auto stored = [&](float c) -> T {
    if constexpr (std::is_same_v<T, uint8_t>) {
      // A target colour outside the unit cube moves chroma past the byte, which saturates rather than wraps.
      return run.method == 5 ? Saturate<uint8_t>(int64_t{RoundSaturate<int>((c + 0.5f) * 224)} + 16)
                             : RoundSaturate<uint8_t>(c * kUnity + 127.5f);
    } else if constexpr (std::is_same_v<T, int16_t>) {
      return TruncSaturate<int16_t>(c * kUnity);
    } else {
      return c * kUnity;
    }
  };
  out[at.y0] = a[at.y0];
  out[at.y1] = a[at.y1];
  out[at.cb] = stored(cb);
  out[at.cr] = stored(cr);
}

// ---- The drivers

/// A run whose prepared values are a local copy: the samples written could alias anything read through a pointer.
struct LocalRun {
  explicit LocalRun(const SpillRun& shared) : prepared(*shared.p), run(shared) { run.p = &prepared; }
  const Prepared prepared;
  // Its pointer leads to the prepared member of the same object, so a copied LocalRun would still
  // read the first one's values.
  SpillRun run;
};

template <class T>
void SpillCorrectionRGBA(const SpillRun& shared, const KeyWindow& window, bool crop_test, const Row& row) {
  const LocalRun local(shared);
  const SpillRun& run = local.run;
  const T* a = row.In<T>();
  const T* b = row.InB<T>();
  T* out = row.Out<T>();
  const bool row_inside = !crop_test || window.ContainsRow(row.y);
  const auto each_pixel = [&](const auto& correct) {
    for (int x = 0; x < row.width; ++x) {
      const ptrdiff_t at = ptrdiff_t{4} * x;
      // Outside the window the pixel is input A's, alpha included, whereas inside it methods 1 to
      // 3 take alpha from B.
      if (!row_inside || (crop_test && !window.ContainsColumn(row.x + x))) {
        std::copy_n(a + at, 4, out + at);
      } else {
        correct(a + at, b + at, out + at);
      }
    }
  };
  switch (run.method) {
    case 1:
      if constexpr (std::is_same_v<T, uint8_t>) {
        // The block kernels have no crop test, so the row and its first and last columns must lie
        // in the window; otherwise the whole row takes the scalar path below.
        if (run.use_sse2 && row_inside &&
            (!crop_test || (window.ContainsColumn(row.x) && window.ContainsColumn(row.x + row.width - 1)))) {
          // For a width of 23 this is 20: the AVX2 blocks do 16 pixels, the SSE2 kernel they hand
          // over to does 4, and the scalar loop below the last 3.
          const int vector = row.width / 4 * 4;
          if (run.use_avx2) {
            ChromaSpillRgbaAvx2(*run.p, run.rec709, a, b, out, vector);
          } else {
            ChromaSpillRgbaSse2(*run.p, run.rec709, a, b, out, vector);
          }
          for (int x = vector; x < row.width; ++x) {
            const ptrdiff_t at = ptrdiff_t{4} * x;
            KeyRgbaPixel(run, a + at, b + at, out + at);
          }
          return;
        }
      }
      [[fallthrough]];
    case 2:
    case 3:
      return each_pixel([&](const T* pa, const T* pb, T* po) { KeyRgbaPixel(run, pa, pb, po); });
    case 4:
      return each_pixel([&](const T* pa, const T*, T* po) {
        // The samples are read before any is written, which allows work in place. Mode 0 has
        // become a pass through in PrepareData, so the else branch is mode 2: (10, 50, 90) becomes
        // (10, 50, 50) in mode 4 and (10, 10, 90) in mode 2.
        const T c0 = pa[0], c1 = pa[1], c2 = pa[2], c3 = pa[3];
        po[0] = c0, po[3] = c3;
        if (run.channel_mode == 4) {
          po[1] = c1, po[2] = std::min(c1, c2);
        } else {
          po[1] = c0, po[2] = c2;
        }
      });
    case 5:
    case 6:
      return each_pixel([&](const T* pa, const T*, T* po) { MoveRgbaChroma(run, pa, po); });
    default:
      return each_pixel([](const T*, const T*, T*) {});
  }
}

template <class T>
void SpillCorrectionYCCA(const SpillRun& shared, const KeyWindow& window, bool crop_test, const Row& row) {
  const LocalRun local(shared);
  const SpillRun& run = local.run;
  const T* a = row.In<T>();
  T* out = row.Out<T>();
  const T* a_alpha = row.InAlpha<T>();
  const bool row_inside = !crop_test || window.ContainsRow(row.y);
  for (int x = 0; x + 1 < row.width; x += 2) {
    const ptrdiff_t at = ptrdiff_t{2} * x;
    // The first column decides for the whole group, since its two pixels share one chroma and
    // can't be treated apart.
    if (!row_inside || (crop_test && !window.ContainsColumn(row.x + x))) {
      std::copy_n(a + at, 4, out + at);
      continue;
    }
    if (run.method <= 3) {
      // The last group has no next one to average with; with an odd width that is the one before the odd column.
      KeyPair(run, a + at, a_alpha ? a_alpha + x : nullptr, x + 3 >= row.width, out + at);
    } else if (run.method == 5 || run.method == 6) {
      MovePairChroma(run, a + at, out + at);
    }
  }
  // The alpha plane is B's for the whole row, outside the crop window too.
  if (row.out_alpha && row.in_b_alpha) std::memcpy(row.out_alpha, row.in_b_alpha, size_t(row.width) * sizeof(T));
}

using Driver = void (*)(const SpillRun&, const KeyWindow&, bool, const Row&);

struct DriverEntry {
  const _hmwUID* format;
  Driver run;
};

// The sample type fixes the driver; what else differs between formats reaches the kernels through
// SpillRun, such as the video flag for blue first and the pair layout for YCC. CheckImages and
// DoEffect both search this table, so a format without an entry is refused.
constexpr DriverEntry kDrivers[] = {
    {&OXELUID_RGBA_RAW_32, SpillCorrectionRGBA<uint8_t>},   {&OXELUID_BGRA_RAW_32_VIDEO, SpillCorrectionRGBA<uint8_t>},
    {&OXELUID_RGBA_S2_14, SpillCorrectionRGBA<int16_t>},    {&OXELUID_RGBA_FLOAT, SpillCorrectionRGBA<float>},
    {&OXELUID_CbYCrYA_24, SpillCorrectionYCCA<uint8_t>},    {&OXELUID_CbYCrY709A_24, SpillCorrectionYCCA<uint8_t>},
    {&OXELUID_CbYCrY_16, SpillCorrectionYCCA<uint8_t>},     {&OXELUID_CbYCrY709_16, SpillCorrectionYCCA<uint8_t>},
    {&OXELUID_CbYCrYA_S2_14, SpillCorrectionYCCA<int16_t>}, {&OXELUID_CbYCrY709A_S2_14, SpillCorrectionYCCA<int16_t>},
    {&OXELUID_CbYCrY_S2_14, SpillCorrectionYCCA<int16_t>},  {&OXELUID_CbYCrY709_S2_14, SpillCorrectionYCCA<int16_t>},
    {&OXELUID_CbYCrYA_FLOAT, SpillCorrectionYCCA<float>},   {&OXELUID_CbYCrY709A_FLOAT, SpillCorrectionYCCA<float>},
    {&OXELUID_CbYCrY_FLOAT, SpillCorrectionYCCA<float>},    {&OXELUID_CbYCrY709_FLOAT, SpillCorrectionYCCA<float>},
};

// False for a NaN, so Verify refuses one.
bool Within(double value, double low, double high) { return value >= low && value <= high; }

}  // namespace

// ---- The class

koJXSpillCorrection::~koJXSpillCorrection() = default;

void koJXSpillCorrection::Init() {
  m_KeyColor = m_ReplaceColor = m_TargetColor = koJXColor(0, 0, 0, 0);
  m_Angle = m_Lift = m_Gain = m_LumaOffset = m_Radius = m_Softness = m_Threshold = 0;
  m_LumaGain = 1;
  m_ClipLow = 0;
  m_ClipHigh = 1;
  m_SpillAngle = m_SpillOffset = m_ApexOffset = m_LumaOffsetScaled = 0;
  m_ChannelPassThrough = m_NeutralKeyPassThrough = 0;
  // Stands for no method: Verify accepts 1 to 6, so one has to be set before a run.
  m_Method = 0;
  m_ChannelMode = 0;
}

int koJXSpillCorrection::Execute() {
  return kojx::ExecuteKeyer(*this, m_pOutput, [this] { return ExecuteWholeRun(); });
}

int koJXSpillCorrection::Verify() {
  const int verified = VerifyWholeRun();
  if (verified != oxelSuccess) return verified;
  if (KeyerVerify(m_pOutput) != oxelSuccess) return oxelFailure;
  const _hmwUID format = OutputFormat();
  if (m_Method == 2 && !oxelIsFormatWithAlpha(format)) return Fail(oxelErrFormatNotSupported);
  if (m_Method < 1 || m_Method > 6) return Fail(oxelErrFormatNotSupported);
  // Methods 1 to 4 read red first and don't look at the video flag; only Normalise and
  // StoreNormalised, which methods 5 and 6 use, handle the blue first order and the 16 to 235
  // range.
  if (format == OXELUID_BGRA_RAW_32_VIDEO && m_Method != 5 && m_Method != 6) return Fail(oxelErrFormatNotSupported);
  const bool valid = Within(m_LumaOffset, -1, 1) && Within(m_LumaGain, 0, 2) && Within(m_Angle, 0, 360) &&
                     m_Radius >= 0 && m_Softness >= 0 && Within(m_ApexOffset, 0, 1) && Within(m_SpillOffset, 0, 1) &&
                     Within(m_ClipLow, 0, 1) && Within(m_ClipHigh, 0, 1) &&
                     (m_ChannelMode == 0 || m_ChannelMode == 2 || m_ChannelMode == 4);
  return valid ? oxelSuccess : Fail(oxelErrSpillParameterOutOfRange);
}

namespace {

void PrepareClip(Prepared& p, double low, double high) {
  // Equal bounds would divide by zero below, so they mean no clipping. A low above high is
  // possible and turns the key over: 1 and 0 give a scale of -1, and so 1 - key.
  if (std::abs(low - high) <= 1e-9) low = 0, high = 1;
  p.clip = low > 1e-7 || high < 0.9999999;
  p.clip_low = float(low);
  p.clip_scale = float(1 / (high - low));
}

/// The Cb and Cr of a colour by the coefficients of the disc.
std::pair<float, float> DiscChromaOf(const koJXColor& color, bool rec709) {
  const double r = color.m_dfRed, g = color.m_dfGreen, b = color.m_dfBlue;
  if (rec709) {
    return {float(-0.11457210779190063 * r - 0.38542789220809937 * g + 0.5 * b),
            float(0.5 * r - 0.454152911901474 * g - 0.0458470918238163 * b)};
  }
  return {float(-0.16873589158058167 * r - 0.33126410841941833 * g + 0.5 * b),
          float(0.5 * r - 0.4186875820159912 * g - 0.08131241053342819 * b)};
}

}  // namespace

int koJXSpillCorrection::PrepareData() {
  int prepared = koJXDyadicPixelProcBase::PrepareData();
  if (prepared != oxelSuccess) return prepared;
  prepared = KeyerPrepareData(m_oHelperOutput, m_ProcessedRegion, m_oROI, m_oOutputOffset);
  if (prepared != oxelSuccess) return prepared;
  window_ = KeyWindow();
  SetAlphaUpperLimit(m_oHelperOutput);
  const float unity = m_AlphaUpperLimit;
  const _hmwUID format = OutputFormat();
  const bool bytes = oxelIsFormat8Bit(format) != 0;
  const bool rec709 = m_ColorModel == oxelColorModelYCC709;
  Prepared& p = prepared_;

  if (m_Method >= 1 && m_Method <= 3) {
    if (bytes) {
      uint8_t samples[4] = {0, 0, 0, 0};
      m_ReplaceColor.GetColorAs32(samples, m_ColorModel);
      p.replace_cb = samples[1], p.replace_cr = samples[2];
      m_LumaOffsetScaled = unity * m_LumaOffset;
    } else {
      float samples[4] = {0, 0, 0, 0};
      m_ReplaceColor.GetColorAsFloat(samples, m_ColorModel);
      const bool s2_14 = oxelIsFormatS2_14(format) != 0;
      p.replace_cb = s2_14 ? float(TruncSaturate<int16_t>(samples[1] * unity)) : samples[1];
      p.replace_cr = s2_14 ? float(TruncSaturate<int16_t>(samples[2] * unity)) : samples[2];
      // Makes the gain act as on byte codes, 16 + 219 y, where the 16 is scaled too: the factors
      // are 16 / 219 and 255 / 219. With gain 1.5 and offset 0, y = 0.5 is code 125.5, which goes
      // to 188.25 and back to 0.7865, the same as 0.75 + 0.0365.
      m_LumaOffsetScaled = unity * (0.0730593607305936 * (m_LumaGain - 1) + 1.1643835616438356 * m_LumaOffset);
    }
    p.luma_gain = float(m_LumaGain);
    p.luma_offset = float(m_LumaOffsetScaled);
  }
  // Cleared before the switch, or a neutral key of an earlier run would still force a copy.
  m_ChannelPassThrough = m_NeutralKeyPassThrough = 0;

  switch (m_Method) {
    case 1: {
      float y = 0, cb = 0, cr = 0;
      if (rec709) {
        m_KeyColor.GetColorAsYCCA709(&y, &cb, &cr, static_cast<float*>(nullptr));
      } else {
        m_KeyColor.GetColorAsYCCA(&y, &cb, &cr, static_cast<float*>(nullptr));
      }
      const float x = cb - 0.5f, yy = cr - 0.5f;
      const float square = x * x + yy * yy;
      const float distance = square < 1e-7f ? 0.0f : std::sqrt(square);
      if (distance > 0.01f) {
        // The angle is negated so that key_x * x - key_y * y measures along the key: a key at (0,
        // 0.5) gives key_x 0 and key_y -1, and thus y itself.
        const float angle = float(-std::atan2(double{yy}, double{x}));
        p.key_x = std::cos(angle), p.key_y = std::sin(angle);
      } else {
        p.key_x = 1, p.key_y = 0;
      }
      // Half the angle in radians, with 1 degree added first so that angle 0 doesn't give a zero
      // tangent: 89 gives tan 45 = 1 and a slope of 1, 0 gives about 114.6. At 359 the tangent
      // vanishes and the fixed large slope is used.
      const double tangent = std::tan((1 + m_Angle) * 0.008726646259971648);
      p.slope = std::abs(tangent) <= 1e-7 ? 10000000.0f : float(1 / tangent);
      PrepareClip(p, m_ClipLow, m_ClipHigh);
      p.lift = float(m_Lift), p.gain = float(m_Gain);
      break;
    }
    case 3: {
      const auto& m = rec709 ? koJXColor::s_dfArrayYCCA709OffsettoRGBA : koJXColor::s_dfArrayYCCAOffsettoRGBA;
      const int screen = float(m_KeyColor.m_dfBlue) > float(m_KeyColor.m_dfGreen) ? 2 : 1;
      const int other = 3 - screen;
      const bool normalised = !bytes;
      const auto row = [&](int column, float* out) {
        const double y = m[0][column], cb = m[1][column], cr = m[2][column];
        double constant = m[3][column] * unity;
        // Samples that aren't bytes have Y from 0 and chroma about 0, while the matrix works on
        // offset video codes. This constant and the factors below bridge the two: a Y of 1 counts
        // as 0.8588 + 0.0627 = 0.9216, which is 235 / 255.
        if (normalised) constant += unity * (0.5019608 * (cb + cr) + 0.0627451 * y);
        out[0] = normalised ? float(y) * 0.85882354f : float(y);
        out[1] = normalised ? float(cb) * 0.8784314f : float(cb);
        out[2] = normalised ? float(cr) * 0.8784314f : float(cr);
        out[3] = float(constant);
      };
      row(screen, p.screen_row);
      row(other, p.other_row);
      row(0, p.red_row);
      p.soft = float(unity * m_Softness);
      p.threshold = float(unity * m_Threshold);
      PrepareClip(p, m_ClipLow, m_ClipHigh);
      break;
    }
    case 4:
      m_ChannelPassThrough = oxelIsFormatYCC(format) || m_ChannelMode == 0;
      break;
    case 5: {
      p.radius_in = float(m_Radius);
      p.radius_out = float(m_Radius + m_Softness);
      p.radius_in2 = p.radius_in * p.radius_in;
      p.radius_out2 = p.radius_out * p.radius_out;
      p.edge_scale = m_Softness > 0 ? 1 / (p.radius_out - p.radius_in) : 1000000.0f;
      std::tie(p.center_cb, p.center_cr) = DiscChromaOf(m_ReplaceColor, rec709);
      std::tie(p.target_cb, p.target_cr) = DiscChromaOf(m_TargetColor, rec709);
      break;
    }
    case 6: {
      const auto& m = rec709 ? koJXColor::s_dfArrayRGBAtoYCCA709Offset : koJXColor::s_dfArrayRGBAtoYCCAOffset;
      const double r = m_KeyColor.m_dfRed, g = m_KeyColor.m_dfGreen, b = m_KeyColor.m_dfBlue;
      p.key_cb = float(double{float(m[0][1])} * r + double{float(m[1][1])} * g + double{float(m[2][1])} * b);
      p.key_cr = float(double{float(m[0][2])} * r + double{float(m[1][2])} * g + double{float(m[2][2])} * b);
      if (std::abs(p.key_cb) < 0.001f && std::abs(p.key_cr) < 0.001f) {
        // A neutral key gives the wedge no axis. The rest of the wedge's values aren't filled
        // then, so DoEffect has to test this flag before it uses prepared_.
        m_NeutralKeyPassThrough = 1;
        break;
      }
      const double half = std::max(0.5 * m_Angle, 0.001);
      const float theta = std::atan2(p.key_cr, p.key_cb);
      const float pull = float(0.25 * m_SpillOffset);
      const float apex = float(m_ApexOffset);
      const float on_axis_x = apex * p.key_cb, on_axis_y = apex * p.key_cr;
      p.apex_x = on_axis_x - pull * std::cos(theta);
      p.apex_y = on_axis_y - pull * std::sin(theta);
      const auto positive = [](float value) { return value >= 0; };
      // If the pull carries a coordinate to the other sign, the apex is put at neutral: 0.1 - 0.25
      // = -0.15 gives (0, 0). Zero counts as positive here.
      if (positive(p.apex_x) != positive(on_axis_x) || positive(p.apex_y) != positive(on_axis_y)) {
        p.apex_x = p.apex_y = 0;
      }
      // Half the key angle plus the whole spill angle, to each side of the axis: angles of 60 and
      // 10 give 40 degrees.
      const float width = float(half * kPi / 180 + m_SpillAngle * kPi / 180);
      p.edge_a_x = p.apex_x + std::cos(theta + width), p.edge_a_y = p.apex_y + std::sin(theta + width);
      p.edge_b_x = p.apex_x + std::cos(theta - width), p.edge_b_y = p.apex_y + std::sin(theta - width);
      // Taken from the rounded edge points, so that WedgeChroma's side test and the intersection,
      // which subtracts the same points, work on one and the same line.
      p.dir_a_x = p.edge_a_x - p.apex_x, p.dir_a_y = p.edge_a_y - p.apex_y;
      p.dir_b_x = p.edge_b_x - p.apex_x, p.dir_b_y = p.edge_b_y - p.apex_y;
      break;
    }
    default:
      break;
  }
  return oxelSuccess;
}

int koJXSpillCorrection::PassThrough() {
  // The picture passes unchanged: input A over itself, so that what the mask leaves and what the mode disables is
  // input A too.
  const koJXImageHelper& dominant = m_oHelperDominant;
  IHMWUnknown* const source = dominant.m_pImage;
  const koJXVector2l dominant_origin{dominant.m_OffsetX, dominant.m_OffsetY};
  koJXCopyOverImg copy;
  copy.SetInputImgA(source);
  copy.SetDominantInput(source);
  copy.SetInputImgB(source);
  copy.SetOutputImg(m_pOutput);
  copy.SetOutputOffset(m_ProcessedRegion.offset);
  copy.SetProcessingMode(m_nProcessingMode);
  copy.SetDefaultColor(m_oDefaultColor);
  copy.SetInputOffset({0, 0});
  copy.SetROI(m_ProcessedRegion.MovedBy(dominant_origin));
  copy.SetInterruptFct(m_pfnInterrupt, m_pnInterrupt);
  processor::HandOnThreads(*this, copy);
  if (m_pMask) {
    const koJXVector2l shift{dominant.m_OffsetX - m_oHelperA.m_OffsetX, dominant.m_OffsetY - m_oHelperA.m_OffsetY};
    copy.SetMask(m_oMaskBox.MovedBy(shift), m_pMask, m_eMaskChannel);
  }
  const int result = copy.Execute();
  // The copy is an object of its own, so its error code has to be carried over for callers that
  // ask this one.
  if (result != oxelSuccess) SetLastError(copy.GetLastError());
  return result;
}

int koJXSpillCorrection::CheckImages() {
  if (koJXDyadicPixelProcBase::CheckImages() != oxelSuccess) return oxelFailure;
  const bool runs = FindKernel(kDrivers, OutputFormat()) && m_Method >= 1 && m_Method <= 6;
  return runs ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

int koJXSpillCorrection::DoEffect() {
  if (m_ChannelPassThrough || m_NeutralKeyPassThrough) return PassThrough();
  const _hmwUID format = OutputFormat();
  const auto* driver = FindKernel(kDrivers, format);
  if (!driver) return Fail(oxelErrFormatNotSupported);
  if (m_Method < 1 || m_Method > 6) return Fail(oxelErrFormatNotSupported);
  // Shared by the rows, which may run in parallel, so the drivers only read it. The initialisers
  // have to follow the order of the members in SpillRun.
  const SpillRun run{.p = &prepared_,
                     .method = m_Method,
                     .rec709 = m_ColorModel == oxelColorModelYCC709,
                     .video = oxelIsFormatVideoLevels(format) && oxelIsFormatRGB(format),
                     .at = oxelIsFormatRGB(format) ? kChromaFirst : PairLayoutOf(format),
                     .channel_mode = m_ChannelMode,
                     .use_sse2 = m_bUseSSE2 != 0,
                     .use_avx2 = m_bUseSSE2 != 0 && UseAvx2()};
  // An empty crop box means no cropping, and one equal to the region needs no test per pixel.
  const bool crop_test = !m_AdjustedCropBox.IsEmpty() && !(m_AdjustedCropBox == m_ProcessedRegion);
  return ForEachRow({.poll = Poll::kAfterEachRow, .parallel_unless_observed = true},
                    [&](const Row& row) { driver->run(run, window_, crop_test, row); });
}

void koJXSpillCorrection::LineIntersectionWithReduction(float x1, float y1, float x2, float y2, float x3, float y3,
                                                        float x4, float y4, float& x, float& y) {
  const float dx1 = x2 - x1, dx2 = x4 - x3;
  const auto tiny = [](float value) { return std::abs(value) <= 1e-7f; };
  // A vertical line has no slope, so its x is the answer and the other line gives y. If both are
  // vertical the result is the first point.
  if (tiny(dx1)) {
    x = x1;
    y = tiny(dx2) ? y1 : y3 + (x1 - x3) * (y4 - y3) / dx2;
    return;
  }
  if (tiny(dx2)) {
    x = x3;
    y = y1 + (x3 - x1) * (y2 - y1) / dx1;
    return;
  }
  float m1 = (y2 - y1) / dx1;
  const float m2 = (y4 - y3) / dx2;
  if (std::abs(m1 - m2) <= 1e-7f) m1 += 1e-7f;
  // Sets the two slope forms equal: (0, 0) to (1, 1) and (0, 1) to (1, 0) have slopes 1 and -1 and
  // meet at (0.5, 0.5).
  x = (y3 - y1 - x3 * m2 + x1 * m1) / (m1 - m2);
  y = y1 + (x - x1) * m1;
}

float koJXSpillCorrection::Cross2D(const CXNVector2<float>& a, const CXNVector2<float>& b) {
  // Positive when b is turned counter-clockwise from a: (1, 0) and (0, 1) give 1.
  return a[0] * b[1] - a[1] * b[0];
}
