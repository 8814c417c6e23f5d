/*
 * Applies the legalize modes to one band of RGBA rows in 8-bit, S2.14 or float samples.
 * ProcessRGBA sends the safe-colour modes to ProcessRGBA_SafeColorLimiter and works the others
 * itself, copying 8-bit rows and handling S2.14 and float pixel by pixel. The limiter takes each
 * row through float RGBA buffers, limits it there or as Cb, Y and Cr, converts it back, and then
 * restores disabled channels and mixes by the mask. Vector steps come first and hand the index of
 * the first pixel or pair they left to the next narrower step, so their results have to agree with
 * the plain loops.
 */
#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "grade/legal/band_walk.h"
#include "grade/legal/lanes_avx2.h"
#include "grade/legal/rgb_lines_avx2.h"
#include "jx/base/error_codes.h"
#include "jx/base/globals.h"
#include "jx/base/memory.h"
#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/color/color.h"
#include "jx/color/color_matrices.h"
#include "jx/convert/rgb_rows.h"
#include "jx/format/format_predicates.h"
#include "jx/grade/legalize.h"
#include "jx/pixel/sample_mix.h"
#include "jx/pixel/sse2.h"

using namespace kojx;
using namespace kojx::grade::legal;

namespace {

template <class Sample>
constexpr bool kIsFloat = std::is_same_v<Sample, float>;

/// Full scale of a sample: 255, 16384 or 1.
template <class Sample>
constexpr auto kOne = kIsFloat<Sample>                  ? 1.0f
                      : std::is_same_v<Sample, int16_t> ? 16384
                                                        : 255;

// The Rec. 601 matrices of modes 4 and 5: luma and chroma from RGB, and back.
constexpr const auto& kToYcc = koJXColor::s_dfArrayRGBAtoYCCA;
// In both matrices the first index is the source channel, with 3 for the constants, and the second
// is the result, so kToRgb[1][2] is what Cb adds to blue.
constexpr const auto& kToRgb = koJXColor::s_dfArrayYCCAtoRGBA;
constexpr double kBlueCb = kToRgb[1][2], kRedCr = kToRgb[2][0], kGreenCb = kToRgb[1][1], kGreenCr = kToRgb[2][1];

// A NaN fails both comparisons and comes out as it went in, and -0 against a low of 0 gives the
// low limit itself. The lane versions below order their operands to do the same.
float LimitFloat(float value, float low, float high) { return value <= low ? low : std::min(value, high); }

/// The 13-bit tables of the S2.14 member: weights times 8192 and constants times 2^27 plus the rounding term.
struct FixedTable {
  std::array<int32_t, 16> entry{};
  // Entry 4 * i + j is the weight of input i in result j, and entries 12 to 14 are the constants.
  // A constant is scaled by 8192 * 16384 because it joins products of a 13-bit weight and a sample
  // whose full scale is 16384. The 4096 is half of the 8192 that Row divides by.
  explicit FixedTable(const double (&matrix)[4][4]) {
    for (int i = 0; i < 15; ++i) {
      const double value = matrix[i / 4][i % 4];
      entry[i] = i < 12 ? RoundSaturate<int32_t>(value * 8192) : RoundSaturate<int32_t>(value * 134217728.0) + 4096;
    }
  }
  // The shift rounds down, so the 4096 inside the constant makes it round to nearest. With a
  // weight of 0.299, stored as 2449, and a sample of 100, the sum is 244900 + 4096 = 248996, which
  // shifts to 30; without the term it would be 29.
  int32_t Row(int j, int32_t a, int32_t b, int32_t c) const {
    return (a * entry[j] + b * entry[4 + j] + c * entry[8 + j] + entry[12 + j]) >> 13;
  }
};

struct Ycc {
  double luma, cb, cr;
};

/// Mode 4 on normalised values, in `Real`: luma pulled in by `strength`, then chroma scaled into the legal range.
template <class Real>
void AdjustLumaAndSaturation(Real& y, Real& cb, Real& cr, Real strength) {
  const Real blue = static_cast<Real>(kBlueCb), red = static_cast<Real>(kRedCr);
  const Real green_cb = static_cast<Real>(kGreenCb), green_cr = static_cast<Real>(kGreenCr);
  // The terms are worked out once from the unchanged chroma, but each is tested against the luma
  // that the one before may have moved. Strength sets how much of the way to the limit luma goes:
  // y 0.9 with a term of 0.3 has the limit 0.7, and at strength 0.5 it becomes 0.8.
  for (const Real term : {cb / blue, cr / red, cb * green_cb + cr * green_cr}) {
    if (y > 1 - term) {
      y = y - (y - (1 - term)) * strength;
    } else if (y < -term) {
      y = y - (y + term) * strength;
    }
  }
  // Taken after luma has its final value, since the chroma limits below depend on it: a colour
  // term may add up to 1 - y and take away up to y.
  const Real headroom = 1 - y;
  // Brings `value` to its limit and scales `other` by the same factor, which keeps the ratio of Cb
  // to Cr. `other` has to be worked out first, while `value` still holds its old number: 0.6
  // against a high of 0.3 halves both. With y in 0 to 1 the limits lie on either side of zero, so
  // a value beyond one of them is not zero and the division holds.
  const auto bound = [](Real& value, Real& other, Real high, Real low) {
    if (value > high) {
      other = other * high / value;
      value = high;
    } else if (value < low) {
      other = other * low / value;
      value = low;
    }
  };
  bound(cb, cr, headroom / blue, -y / blue);
  bound(cr, cb, headroom / red, -y / red);
  // Green depends on both chroma values, so it is tested last, on the pair as blue and red left
  // it. The factor lies between 0 and 1 while y is in 0 to 1, so shrinking the pair cannot push
  // blue or red back over their limits.
  const Real green = cb * green_cb + cr * green_cr;
  if (green > headroom) {
    cb *= headroom / green;
    cr *= headroom / green;
  } else if (green < -y) {
    cb *= -y / green;
    cr *= -y / green;
  }
}

// ---- Per pixel, modes 1, 4 and 5. Alpha is clamped by mode 1 and left alone by the others.

void ClipPixel(int16_t* p) {
  for (int c = 0; c < 4; ++c) p[c] = static_cast<int16_t>(std::clamp<int>(p[c], 0, 16384));
}
void ClipPixel(float* p) {
  for (int c = 0; c < 4; ++c) p[c] = LimitFloat(p[c], 0.0f, 1.0f);
}

void AdjustPixel(const int16_t* in, int16_t* out, const FixedTable& to_ycc, const FixedTable& to_rgb, double strength) {
  // The three rows are read before `out` is written, so `in` and `out` may be the same pixel. The
  // clamps bring the input into the YCbCr ranges before the adjustment, with chroma centred on 0
  // and reaching 8192 either way.
  const int32_t luma = std::clamp(to_ycc.Row(0, in[0], in[1], in[2]), 0, 16384);
  const int32_t cb = std::clamp(to_ycc.Row(1, in[0], in[1], in[2]), -8192, 8192);
  const int32_t cr = std::clamp(to_ycc.Row(2, in[0], in[1], in[2]), -8192, 8192);
  double y = luma / 16384.0, u = (cb + 8192) / 16384.0 - 0.5, v = (cr + 8192) / 16384.0 - 0.5;
  AdjustLumaAndSaturation(y, u, v, strength);
  // Values are truncated here, not rounded, and chroma is truncated after the offset is taken off
  // again, so towards zero: 100.7 gives 100 and -100.7 gives -100.
  const int32_t y16 = Wrap<int16_t>(TruncSaturate<int32_t>(y * 16384));
  const int32_t cb16 = Wrap<int16_t>(TruncSaturate<int32_t>((u + 0.5) * 16384 - 8192));
  const int32_t cr16 = Wrap<int16_t>(TruncSaturate<int32_t>((v + 0.5) * 16384 - 8192));
  // The results are narrowed without a clamp to 0 to 16384, so this step relies on
  // AdjustLumaAndSaturation for the range.
  for (int j = 0; j < 3; ++j) out[j] = Wrap<int16_t>(to_rgb.Row(j, y16, cb16, cr16));
}

// The float twin takes the level itself and narrows level * 0.01 to float, where the S2.14 one
// gets the finished strength as a double. Its sums run in float, and its output is not clamped
// either.
void AdjustPixel(const float* in, float* out, double level) {
  const auto row = [in](const double(&matrix)[4][4], int j) {
    return in[0] * static_cast<float>(matrix[0][j]) + in[1] * static_cast<float>(matrix[1][j]) +
           in[2] * static_cast<float>(matrix[2][j]) + static_cast<float>(matrix[3][j]);
  };
  float y = LimitFloat(row(kToYcc, 0), 0.0f, 1.0f);
  float cb = LimitFloat(row(kToYcc, 1), -0.5f, 0.5f), cr = LimitFloat(row(kToYcc, 2), -0.5f, 0.5f);
  AdjustLumaAndSaturation(y, cb, cr, static_cast<float>(level * 0.01));
  for (int j = 0; j < 3; ++j) {
    out[j] = y * static_cast<float>(kToRgb[0][j]) + cb * static_cast<float>(kToRgb[1][j]) +
             cr * static_cast<float>(kToRgb[2][j]) + static_cast<float>(kToRgb[3][j]);
  }
}

/// Blue outside the YCbCr ranges; else grey at half luma, with red for RGB above white and green below black.
template <class Sample, class Wide>
void ShowPixel(const Sample* in, Sample* out, Wide luma, Wide cb, Wide cr, Wide half) {
  constexpr Wide kUnit = kOne<Sample>;
  const auto outside = [](Wide value, Wide low, Wide high) { return value < low || value > high; };
  // Both ends of each range count as inside, so chroma of exactly half scale is still legal. A NaN
  // compares false with both ends and so does not turn the pixel blue.
  if (outside(luma, 0, kUnit) || outside(cb, -kUnit / 2, kUnit / 2) || outside(cr, -kUnit / 2, kUnit / 2)) {
    out[0] = out[1] = 0;
    out[2] = static_cast<Sample>(kUnit);
    return;
  }
  // The input is read in full before the grey or marked pixel is written, which lets the mode run
  // in place.
  const Wide largest = std::max<Wide>({in[0], in[1], in[2]}), smallest = std::min<Wide>({in[0], in[1], in[2]});
  const Wide over = largest >= kUnit ? largest - kUnit : 0;
  const Wide under = smallest < 0 ? -smallest : 0;
  const auto limit = [kUnit](Wide value) {
    if constexpr (kIsFloat<Sample>) {
      return LimitFloat(value, 0.0f, 1.0f);
    } else {
      return std::clamp<Wide>(value, 0, kUnit);
    }
  };
  // Above white wins over below black: a pixel with both gets only the red mark. The excess counts
  // double on top of half the luma, so in S2.14 a half of 4000 and an excess of 500 give red 5000,
  // with green and blue left at 4000.
  Wide red = half, green = half;
  if (over > 0) {
    red = limit(half + 2 * over);
  } else if (under > 0) {
    green = limit(half + 2 * under);
  }
  out[0] = static_cast<Sample>(red);
  out[1] = static_cast<Sample>(green);
  out[2] = static_cast<Sample>(half);
}

/// ShowPixel of float pixels from pixel `x`, four at a time in lanes while four are left, with its operations in their
/// order. The alpha of the output stays as it is. Gives the first pixel that it left.
int ShowFloatPixelsSse2(const float* in, float* out, int x, int width) {
  using sse2::Select;
  const auto splat = [](float value) { return _mm_set1_ps(value); };
  const auto row = [&](int j, __m128 red, __m128 green, __m128 blue) {
    const auto weight = [&](int i) { return splat(static_cast<float>(kToYcc[i][j])); };
    const auto add = [](__m128 a, __m128 b) { return AddKeepingFirstNan(a, b); };
    // The additions keep the grouping of the per-pixel loop. Float sums depend on their grouping,
    // so another one could give a pixel different low bits depending on its place in the row.
    return add(add(add(_mm_mul_ps(red, weight(0)), _mm_mul_ps(green, weight(1))), _mm_mul_ps(blue, weight(2))),
               weight(3));
  };
  const auto outside = [](__m128 value, __m128 low, __m128 high) {
    // These comparisons are false for a NaN, as the plain ones in ShowPixel are.
    return _mm_or_ps(_mm_cmplt_ps(value, low), _mm_cmpgt_ps(value, high));
  };
  const __m128 zero = _mm_setzero_ps(), one = splat(1.0f), half_chroma = splat(0.5f);
  // _mm_min_ps gives its second operand when either is a NaN, so `one` has to come first for a NaN
  // to pass through as in LimitFloat.
  const auto limit = [&](__m128 value) { return _mm_min_ps(one, Select(_mm_cmple_ps(value, zero), zero, value)); };
  const __m128 colour = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  for (; x + 4 <= width; x += 4) {
    __m128 red = _mm_loadu_ps(in + 4 * x), green = _mm_loadu_ps(in + 4 * x + 4), blue = _mm_loadu_ps(in + 4 * x + 8),
           alpha = _mm_loadu_ps(in + 4 * x + 12);
    _MM_TRANSPOSE4_PS(red, green, blue, alpha);
    const __m128 luma = row(0, red, green, blue), cb = row(1, red, green, blue), cr = row(2, red, green, blue);
    const __m128 illegal = _mm_or_ps(outside(luma, zero, one), _mm_or_ps(outside(cb, -half_chroma, half_chroma),
                                                                         outside(cr, -half_chroma, half_chroma)));
    // The first largest and the first smallest, as std::max and std::min of a list find them.
    const __m128 largest = _mm_max_ps(blue, _mm_max_ps(green, red));
    // Red stands innermost and second because the second operand is the one given on a tie or a
    // NaN: a NaN in red stays to the end, and one in green or blue is passed over.
    const __m128 smallest = _mm_min_ps(blue, _mm_min_ps(green, red));
    // The mask turns the difference into 0 where the largest is below 1 or a NaN, which is the
    // else branch of ShowPixel.
    const __m128 over = _mm_and_ps(_mm_cmpge_ps(largest, one), _mm_sub_ps(largest, one));
    const __m128 under = _mm_and_ps(_mm_cmplt_ps(smallest, zero), _mm_xor_ps(smallest, splat(-0.0f)));
    const __m128 half = _mm_mul_ps(luma, splat(0.5f));
    // Lanes that are raised are taken out of `lowered`, so red keeps its precedence over green.
    const __m128 raised = _mm_cmpgt_ps(over, zero), lowered = _mm_andnot_ps(raised, _mm_cmpgt_ps(under, zero));
    __m128 marked[4] = {
        _mm_andnot_ps(illegal, Select(raised, limit(_mm_add_ps(half, _mm_mul_ps(splat(2.0f), over))), half)),
        _mm_andnot_ps(illegal, Select(lowered, limit(_mm_add_ps(half, _mm_mul_ps(splat(2.0f), under))), half)),
        Select(illegal, one, half), zero};
    _MM_TRANSPOSE4_PS(marked[0], marked[1], marked[2], marked[3]);
    for (int i = 0; i < 4; ++i) {
      float* pixel = out + 4 * (x + i);
      // The output pixel is loaded again so that its fourth float goes back unchanged. The stores
      // of a block follow its loads, so `in` may equal `out`.
      _mm_storeu_ps(pixel, Select(colour, marked[i], _mm_loadu_ps(pixel)));
    }
  }
  return x;
}

/// Row j of the matrix to luma and chroma, in eight lanes: ShowFloatPixelsSse2's sums.
JX_AVX2 inline __m256 ShowRowAvx2(int j, __m256 red, __m256 green, __m256 blue) {
  const auto weight = [j](int i) { return static_cast<float>(kToYcc[i][j]); };
  using lanes_avx2::AddKeepingFirstNan;
  const __m256 sum =
      AddKeepingFirstNan(_mm256_mul_ps(red, avx2::Splat(weight(0))), _mm256_mul_ps(green, avx2::Splat(weight(1))));
  return AddKeepingFirstNan(AddKeepingFirstNan(sum, _mm256_mul_ps(blue, avx2::Splat(weight(2)))),
                            avx2::Splat(weight(3)));
}

JX_AVX2 inline __m256 OutsideAvx2(__m256 value, __m256 low, __m256 high) {
  return _mm256_or_ps(_mm256_cmp_ps(value, low, _CMP_LT_OQ), _mm256_cmp_ps(value, high, _CMP_GT_OQ));
}

/// LimitFloat to 0 to 1 in eight lanes.
JX_AVX2 inline __m256 LimitUnitAvx2(__m256 value) {
  const __m256 zero = _mm256_setzero_ps();
  // The operand order matters as in the SSE2 version: `value` reaches the minimum as its second
  // operand, and a NaN survives.
  return _mm256_min_ps(avx2::Splat(1.0f), avx2::Select(_mm256_cmp_ps(value, zero, _CMP_LE_OQ), zero, value));
}

/// ShowFloatPixelsSse2 eight pixels at a time, as two of its blocks, while eight are left. Gives the first pixel that
/// it left.
JX_AVX2 int ShowFloatPixelsAvx2(const float* in, float* out, int width) {
  using avx2::Select, avx2::Splat;
  const __m256 zero = _mm256_setzero_ps(), one = Splat(1.0f), high_chroma = Splat(0.5f), low_chroma = Splat(-0.5f);
  const __m256 colour = _mm256_castsi256_ps(_mm256_setr_epi32(-1, -1, -1, 0, -1, -1, -1, 0));
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    __m256 planes[4];
    // Eight pixels are 32 floats, taken apart into one vector per channel. The alpha plane is
    // loaded but not used.
    lanes_avx2::LoadPlanes(in + 4 * x, planes);
    const __m256 red = planes[0], green = planes[1], blue = planes[2];
    const __m256 luma = ShowRowAvx2(0, red, green, blue), cb = ShowRowAvx2(1, red, green, blue),
                 cr = ShowRowAvx2(2, red, green, blue);
    const __m256 illegal =
        _mm256_or_ps(OutsideAvx2(luma, zero, one),
                     _mm256_or_ps(OutsideAvx2(cb, low_chroma, high_chroma), OutsideAvx2(cr, low_chroma, high_chroma)));
    const __m256 largest = _mm256_max_ps(blue, _mm256_max_ps(green, red));
    const __m256 smallest = _mm256_min_ps(blue, _mm256_min_ps(green, red));
    const __m256 over = _mm256_and_ps(_mm256_cmp_ps(largest, one, _CMP_GE_OQ), _mm256_sub_ps(largest, one));
    const __m256 under =
        _mm256_and_ps(_mm256_cmp_ps(smallest, zero, _CMP_LT_OQ), _mm256_xor_ps(smallest, Splat(-0.0f)));
    const __m256 half = _mm256_mul_ps(luma, Splat(0.5f));
    const __m256 raised = _mm256_cmp_ps(over, zero, _CMP_GT_OQ);
    const __m256 lowered = _mm256_andnot_ps(raised, _mm256_cmp_ps(under, zero, _CMP_GT_OQ));
    __m256 marked[4] = {
        _mm256_andnot_ps(illegal,
                         Select(raised, LimitUnitAvx2(_mm256_add_ps(half, _mm256_mul_ps(Splat(2.0f), over))), half)),
        _mm256_andnot_ps(illegal,
                         Select(lowered, LimitUnitAvx2(_mm256_add_ps(half, _mm256_mul_ps(Splat(2.0f), under))), half)),
        Select(illegal, one, half), zero};
    lanes_avx2::Transpose(marked[0], marked[1], marked[2], marked[3]);
    // Plane i holds pixels i and i + 4 after the turn.
    for (int i = 0; i < 4; ++i) {
      float* first = out + 4 * (x + i);
      // Sixteen floats on is the pixel four further along, the one in the high half of the plane.
      float* second = first + 16;
      const __m256 pixels = Select(colour, marked[i], avx2::Join(_mm_loadu_ps(first), _mm_loadu_ps(second)));
      _mm_storeu_ps(first, avx2::Low(pixels));
      _mm_storeu_ps(second, avx2::High(pixels));
    }
  }
  return x;
}

/// Copies the samples of the channels that `enabled` leaves out from `source` into `pixels`, sixteen bytes at a time
/// while a whole vector of pixels is left. Gives the first pixel that it left.
template <class Sample>
int KeepDisabledChannelsSse2(const Sample* source, Sample* pixels, int width, unsigned enabled) {
  // Four pixels in 8 bits, two in S2.14 and one in float.
  constexpr int kPixelsAVector = 16 / (4 * sizeof(Sample));
  alignas(16) uint8_t kept[16];
  // Each byte gets the state of the channel its sample belongs to, with bit 0 of `enabled` for the
  // first channel. For S2.14 with `enabled` at 0b0111, bytes 6, 7, 14 and 15 become 0xFF and so
  // keep the source.
  for (int i = 0; i < 16; ++i) kept[i] = (enabled >> (i / sizeof(Sample) % 4) & 1) != 0 ? 0 : 0xFF;
  const __m128i keep = sse2::Load(kept);
  int x = 0;
  for (; x + kPixelsAVector <= width; x += kPixelsAVector) {
    Sample* out = pixels + 4 * x;
    sse2::Store(out, sse2::Select(keep, sse2::Load(source + 4 * x), sse2::Load(out)));
  }
  return x;
}

// ---- Conversions of the safe-colour limiter, Rec. 601 in float

/// The pairs of an RGBA line as Cb, Y0, Cr and Y1, the chroma of the first pixel of each. With `use_sse2`, four pairs
/// at a time while four are left, with the operations of the rest in their order.
void RgbaToPairs(const float* rgba, float* pairs, int count, bool use_sse2) {
  // `count` is in pixels, and pair k is made of pixels 2k and 2k + 1. A lone last pixel gets no
  // pair, so the limiter passes an even, padded width.
  const LineMatrix& m = kLine601;
  int k = 0;
  if (use_sse2) {
    // The pairs of the eight pixels from `p` as Cb, Y0, Cr and Y1 lanes.
    const auto to_pairs = [&]<bool kKeepFirstNan>(const float* p, __m128(&pair_lanes)[4]) {
      const auto row = [](float a, float b, float c, __m128 red, __m128 green, __m128 blue) {
        return SumLanes<kKeepFirstNan>(
            SumLanes<kKeepFirstNan>(_mm_mul_ps(_mm_set1_ps(a), red), _mm_mul_ps(_mm_set1_ps(b), green)),
            _mm_mul_ps(_mm_set1_ps(c), blue));
      };
      // The first pixels of the four pairs, and the second ones, as planes.
      __m128 red0 = _mm_loadu_ps(p), green0 = _mm_loadu_ps(p + 8), blue0 = _mm_loadu_ps(p + 16),
             alpha0 = _mm_loadu_ps(p + 24);
      // The second pixels give only their luma; their chroma is dropped without being averaged in.
      __m128 red1 = _mm_loadu_ps(p + 4), green1 = _mm_loadu_ps(p + 12), blue1 = _mm_loadu_ps(p + 20),
             alpha1 = _mm_loadu_ps(p + 28);
      _MM_TRANSPOSE4_PS(red0, green0, blue0, alpha0);
      _MM_TRANSPOSE4_PS(red1, green1, blue1, alpha1);
      pair_lanes[0] = row(m.cb_red, m.cb_green, m.cb_blue, red0, green0, blue0);
      pair_lanes[1] = row(m.luma_red, m.luma_green, m.luma_blue, red0, green0, blue0);
      pair_lanes[2] = row(m.cr_red, m.cr_green, m.cr_blue, red0, green0, blue0);
      pair_lanes[3] = row(m.luma_red, m.luma_green, m.luma_blue, red1, green1, blue1);
    };
    // Out of line, so that the plain blocks keep their constants in registers.
    const auto to_pairs_again = [&](const float* p, __m128(&pair_lanes)[4]) __attribute__((noinline, cold)) {
      to_pairs.template operator()<true>(p, pair_lanes);
    };
    const auto block = [&](int k) {
      const float* p = rgba + 8 * k;
      __m128 pair_lanes[4];
      to_pairs.template operator()<false>(p, pair_lanes);
      // The plain sums leave open which NaN survives when two meet, so a block with a NaN in its
      // results is worked again from `p` with the sums that keep the first. That overwrites
      // `pair_lanes` before anything is stored.
      if (AnyNan(pair_lanes)) [[unlikely]]
        to_pairs_again(p, pair_lanes);
      // Turns the four component lanes back into four whole pairs.
      _MM_TRANSPOSE4_PS(pair_lanes[0], pair_lanes[1], pair_lanes[2], pair_lanes[3]);
      float* out = pairs + 4 * k;
      for (int i = 0; i < 4; ++i) _mm_storeu_ps(out + 4 * i, pair_lanes[i]);
    };
    if (UseAvx2()) {
      // The condition asks that the second pixel of the last pair lies within the line. With 26
      // pixels, which are 13 pairs, this loop takes pairs 0 to 7, the four-pair loop 8 to 11 and
      // the last loop pair 12.
      for (; 2 * (k + 7) + 1 < count; k += 8) {
        // On false nothing has been written, so the same eight pairs are simply worked as two
        // blocks.
        if (!rgb_avx2::RgbaToEightPairs(m, rgba + 8 * k, pairs + 4 * k)) [[unlikely]] {
          block(k);
          block(k + 4);
        }
      }
    }
    for (; 2 * (k + 3) + 1 < count; k += 4) block(k);
  }
  for (; 2 * k + 1 < count; ++k) {
    const float* p = rgba + 8 * k;
    float* out = pairs + 4 * k;
    const auto row = [](float a, float b, float c, const float* pixel) {
      return AddKeepingFirstNan(AddKeepingFirstNan(a * pixel[0], b * pixel[1]), c * pixel[2]);
    };
    out[0] = row(m.cb_red, m.cb_green, m.cb_blue, p);
    out[1] = row(m.luma_red, m.luma_green, m.luma_blue, p);
    out[2] = row(m.cr_red, m.cr_green, m.cr_blue, p);
    out[3] = row(m.luma_red, m.luma_green, m.luma_blue, p + 4);
  }
}

// Writes Cb, Y and Cr for each pixel, with no sharing between neighbours. The fourth float is not
// written.
void RgbaToYcc444(const float* rgba, float* ycc, int count) {
  const LineMatrix& m = kLine601;
  for (int x = 0; x < count; ++x) {
    const float* p = rgba + 4 * x;
    float* out = ycc + 4 * x;
    out[0] = m.cb_red * p[0] + m.cb_green * p[1] + m.cb_blue * p[2];
    out[1] = m.luma_red * p[0] + m.luma_green * p[1] + m.luma_blue * p[2];
    out[2] = m.cr_red * p[0] + m.cr_green * p[1] + m.cr_blue * p[2];
  }
}

// Only three floats are written, so when the limiter converts back into the row it came from, the
// alpha there is still the input's.
void Ycc444ToRgba(const float* ycc, float* rgba, int count) {
  const LineMatrix& m = kLine601;
  for (int x = 0; x < count; ++x) {
    const float cb = ycc[4 * x], luma = ycc[4 * x + 1], cr = ycc[4 * x + 2];
    float* out = rgba + 4 * x;
    out[0] = luma + m.red_cr * cr;
    // The green weights of LineMatrix are subtracted, while the ones AdjustLumaAndSaturation takes
    // from kToRgb are added, so the two sets cannot be swapped as they are.
    out[1] = luma - m.green_cb * cb - m.green_cr * cr;
    out[2] = luma + m.blue_cb * cb;
  }
}

}  // namespace

template <class Sample>
int koJXLegalizeImg::ProcessRGBA(const koJXBbox2l& band) {
  // The range test relies on the safe modes standing next to each other in the enum, with these
  // two at the ends.
  if (m_nMode >= koJXLegalizeSafeComposite && m_nMode <= koJXLegalizeSafeRGBAndComposite) {
    return ProcessRGBA_SafeColorLimiter<Sample>(band);
  }
  const int x0 = band.offset.x, width = band.size.x;
  const auto in_row = [&](int y) { return m_oInputView.PixelAs<Sample>(x0, y); };
  const auto out_row = [&](int y) { return m_oOutputView.PixelAs<Sample>(x0, y); };

  if constexpr (std::is_same_v<Sample, uint8_t>) {
    // Modes 1 to 4 leave 8-bit RGBA as it is; mode 5 is a nested effect.
    ForEachBandRow(band, [&](int y) {
      // Rows processed in place are skipped, since memcpy must not be given overlapping memory.
      if (in_row(y) != out_row(y)) std::memcpy(out_row(y), in_row(y), size_t(width) * 4);
    });
    return 0;
  } else {
    using Wide = std::conditional_t<kIsFloat<Sample>, float, int32_t>;
    const FixedTable to_ycc(kToYcc), to_rgb(kToRgb);
    const double strength = m_dfLevel * 0.01;
    ForEachBandRow(band, [&](int y) {
      const Sample* in = in_row(y);
      Sample* out = out_row(y);
      int x = 0;
      if constexpr (kIsFloat<Sample>) {
        if (m_nMode == koJXLegalizeShowIllegal && m_bUseSSE2) {
          // The steps chain through x: for 23 pixels AVX2 takes 16, SSE2 the next 4 and the loop
          // below the last 3. Without AVX2, SSE2 starts at 0.
          if (UseAvx2()) x = ShowFloatPixelsAvx2(in, out, width);
          x = ShowFloatPixelsSse2(in, out, x, width);
        }
      }
      for (; x < width; ++x) {
        const Sample* p = in + 4 * x;
        Sample* q = out + 4 * x;
        switch (m_nMode) {
          case koJXLegalizeRGBClip:
            if (p != q) std::memcpy(q, p, 4 * sizeof(Sample));
            ClipPixel(q);
            break;
          case koJXLegalizeLumaAndSaturation:
            if constexpr (kIsFloat<Sample>) {
              AdjustPixel(p, q, m_dfLevel);
            } else {
              AdjustPixel(p, q, to_ycc, to_rgb, strength);
            }
            break;
          case koJXLegalizeShowIllegal:
            if constexpr (kIsFloat<Sample>) {
              const auto row = [p](int j) {
                const auto add = [](float a, float b) { return AddKeepingFirstNan(a, b); };
                return add(add(add(p[0] * static_cast<float>(kToYcc[0][j]), p[1] * static_cast<float>(kToYcc[1][j])),
                               p[2] * static_cast<float>(kToYcc[2][j])),
                           static_cast<float>(kToYcc[3][j]));
              };
              const float luma = row(0);
              ShowPixel<Sample, Wide>(p, q, luma, row(1), row(2), luma * 0.5f);
            } else {
              // Luma and chroma go in unclamped, unlike in AdjustPixel, because values outside the
              // ranges are what ShowPixel looks for.
              const int32_t luma = to_ycc.Row(0, p[0], p[1], p[2]);
              ShowPixel<Sample, Wide>(p, q, luma, to_ycc.Row(1, p[0], p[1], p[2]), to_ycc.Row(2, p[0], p[1], p[2]),
                                      luma >> 1);
            }
            break;
          default:
            break;
        }
      }
    });
    return 0;
  }
}

// With the default limits, which are the full RGB range, only the composite test changes RGBA: of the corners of
// the cube, full red, green, blue, yellow and cyan lie beyond the composite window, and magenta, white and black
// within it.
template <class Sample>
int koJXLegalizeImg::ProcessRGBA_SafeColorLimiter(const koJXBbox2l& band) {
  const _hmwUID format = InputFormat();
  const int video = oxelIsFormatVideoLevels(format), blue_first = oxelIsFormatDIB(format);
  // Rounds up to whole pairs: 7 becomes 8 and 8 stays 8.
  const int width = band.size.x, padded = (width + 1) / 2 * 2;
  const bool limits_rgb = m_nMode == koJXLegalizeSafeRGB || m_nMode == koJXLegalizeSafeRGBAndComposite;
  const bool interpolated = m_bInterpolatedChroma != 0;
  constexpr size_t kPixelBytes = 4 * sizeof(Sample);

  // One set of line buffers serves the rows of the band in turn, so two rows must not be worked at
  // once with them. They are allocated before the first row, and a failure here returns with the
  // output untouched.
  AlignedBuffer<float> rgba(padded, 4), ycc(padded, 4), rgb_work;
  AlignedBuffer<uint32_t> words;
  if (!rgba || !ycc || (limits_rgb && !rgb_work.Allocate(padded, 4)) || (m_bAnalysis && !words.Allocate(padded))) {
    return Fail(oxelErrOutOfMemory);
  }
  const unsigned enabled = m_nProcessingMode & koJXModeAllChannels;
  // Either case needs the input pixels again after the limited ones have been written.
  const bool mixes = enabled != koJXModeAllChannels || m_pMask != nullptr;
  AlignedBuffer<Sample> spare;  // The output row of a run in place, while the input row is still needed.
  uint32_t* flags = m_bAnalysis ? words.data() : nullptr;
  koJXSCLAnalysisLimit records[10] = {};
  const int use_sse2 = m_bUseSSE2;

  // A return inside the row function ends only that row. The flag makes the remaining rows return
  // at once and turns into the error code at the end.
  bool failed = false;
  ForEachBandRow(band, [&](int y) {
    if (failed) return;
    const Sample* in = m_oInputView.PixelAs<Sample>(band.offset.x, y);
    Sample* out = m_oOutputView.PixelAs<Sample>(band.offset.x, y);
    Sample* destination = out;
    if (mixes && static_cast<const void*>(in) == out) {
      // Allocated by the first row that needs it and then reused by the rows after it.
      if (!spare && !spare.Allocate(width, 4)) {
        failed = true;
        return;
      }
      destination = spare.data();
    }
    // The limit steps OR their bits into the words, so bits of the row before would otherwise
    // count for this one.
    if (flags) words.Fill(0);

    if constexpr (std::is_same_v<Sample, uint8_t>) {
      koJXConvertRGBA8ToRGBAFloat(use_sse2, in, rgba.data(), width, video, blue_first, 1, 1);
    } else if constexpr (std::is_same_v<Sample, int16_t>) {
      koJXConvertRGBAS2_14ToRGBAFloat(use_sse2, in, rgba.data(), width, blue_first, 1);
    } else {
      std::memcpy(rgba.data(), in, size_t(width) * 16);
    }
    // An odd width gets a copy of its last pixel, so the final pair is complete and its chroma is
    // that of a real pixel. A width of 0 has no padding and does not get here.
    if (padded != width) std::memcpy(rgba.data() + 4 * width, rgba.data() + 4 * (width - 1), 16);

    float* row = rgba.data();
    float* line = ycc.data();
    switch (m_nMode) {
      case koJXLegalizeSafeComposite:
        if (interpolated) {
          RgbaToPairs(row, line, padded, use_sse2);
          ProcessYCC422_CompositeLimit_Line(line, line, padded, flags);
          ConvertYCC422FloatToRGBAFloat(line, row, padded, 0, use_sse2);
        } else {
          RgbaToYcc444(row, line, padded);
          ProcessYCCA444_CompositeLimit_Line(line, line, padded, flags);
          Ycc444ToRgba(line, row, padded);
        }
        break;
      case koJXLegalizeSafeRGB:
        if (interpolated) {
          RgbaToPairs(row, line, padded, use_sse2);
          ProcessYCC422_RGBLimit_Line(line, line, padded, flags, 0, 0, rgb_work.data());
          ConvertYCC422FloatToRGBAFloat(line, row, padded, 0, use_sse2);
        } else {
          ProcessRGBALimit_Line(row, row, padded, flags);
        }
        break;
      default:
        if (interpolated) {
          RgbaToPairs(row, line, padded, use_sse2);
          // The composite limit runs first and the RGB limit works on its result, so the RGB limit
          // has the last word. The 4:4:4 branch keeps the same order.
          ProcessYCC422_CompositeLimit_Line(line, line, padded, flags);
          ProcessYCC422_RGBLimit_Line(line, line, padded, flags, 0, 0, rgb_work.data());
          ConvertYCC422FloatToRGBAFloat(line, row, padded, 0, use_sse2);
        } else {
          RgbaToYcc444(row, line, padded);
          ProcessYCCA444_CompositeLimit_Line(line, line, padded, flags);
          Ycc444ToRgba(line, row, padded);
          ProcessRGBALimit_Line(row, row, padded, flags);
        }
        break;
    }
    if (flags) {
      // The analysis works on pairs of the limited row, whichever branch made it. The row is then
      // rebuilt from `line`, so with analysis on the pixels written below have passed through
      // 4:2:2 even when chroma is not interpolated.
      RgbaToPairs(row, line, padded, use_sse2);
      AnalyseLine(line, line, padded, flags, records);
      ConvertYCC422FloatToRGBAFloat(line, row, padded, 0, use_sse2);
    }

    if constexpr (std::is_same_v<Sample, uint8_t>) {
      // Only `width` pixels are converted back, which drops the padding pixel.
      koJXConvertRGBAFloatToRGBA8(use_sse2, row, destination, width, video, blue_first, 1, 1);
    } else if constexpr (std::is_same_v<Sample, int16_t>) {
      koJXConvertRGBAFloatToRGBAS2_14(use_sse2, row, destination, width, blue_first, 1);
    } else {
      std::memcpy(destination, row, size_t(width) * 16);
    }

    if (mixes) {
      int x = 0;
      // With a mask, each pixel needs its own mask value, so the vector step is used only without
      // one.
      if (!m_pMask && use_sse2) x = KeepDisabledChannelsSse2(in, destination, width, enabled);
      for (; x < width; ++x) {
        const Sample* source = in + 4 * x;
        Sample* pixel = destination + 4 * x;
        for (int c = 0; c < 4; ++c) {
          // Disabled channels get their source value before the mask is applied, so the mix below
          // has the source on both sides for them.
          if ((enabled & (1u << c)) == 0) pixel[c] = source[c];
        }
        if (!m_pMask) continue;
        const Sample mask = LoadUnaligned<Sample>(m_oMaskView.GetPixelPtr(band.offset.x + x, y));
        // Written as a negation so that a NaN mask, like zero or a negative one, gives the source
        // pixel. A mask at full scale or above passes both tests and leaves the limited pixel as
        // it is.
        if (!(mask > 0)) {
          std::memcpy(pixel, source, kPixelBytes);
        } else if (mask < kOne<Sample>) {
          for (int c = 0; c < 4; ++c) pixel[c] = LerpNorm(source[c], pixel[c], mask);
        }
      }
      // The input row is no longer needed here, so the finished row can go over it.
      if (destination != out) std::memcpy(out, destination, size_t(width) * kPixelBytes);
    }
  });
  // The records gather over the rows of the band and are handed on once, after the last row.
  if (m_bAnalysis) MergeAnalysis(records);
  return failed ? Fail(oxelErrOutOfMemory) : 0;
}

// The template bodies live in this source file, so the sample types other files call have to be
// instantiated here. ProcessRGBA brings in the matching ProcessRGBA_SafeColorLimiter.
template int koJXLegalizeImg::ProcessRGBA<uint8_t>(const koJXBbox2l&);
template int koJXLegalizeImg::ProcessRGBA<int16_t>(const koJXBbox2l&);
template int koJXLegalizeImg::ProcessRGBA<float>(const koJXBbox2l&);
