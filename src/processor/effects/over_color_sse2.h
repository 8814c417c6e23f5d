// The vector kernels of koJXImgOverColor. Except in 8-bit RGBA they round differently from the scalar ones, which
// finish each row, so the size of a block is part of the result.
#pragma once

#include <cstdint>

#include "jx/pixel/alpha_rows.h"
#include "jx/pixel/sample_mix_sse2.h"
#include "jx/pixel/sse2.h"
#include "processor/effects/over_color_rgba.h"
#include "processor/effects/over_color_ycc.h"

namespace kojx::processor {

// ---- S2.14 and float. A vector holds an RGBA pixel or a 4:2:2 pair, with 1.0 as unity.

/// Brings the alphas into [0, 1], and a premultiplied colour along with them.
inline void ClampAlphas(__m128& color, __m128& alphas, bool premultiplied) {
  const __m128 clamped = sse2::ClampUnit(alphas);
  // With no alpha out of range the division is skipped and the colour keeps its exact value. The
  // divisors come from the alphas as they were, so these may be replaced only afterwards.
  if (premultiplied && _mm_movemask_ps(_mm_cmpneq_ps(clamped, alphas)) != 0)
    color = color / sse2::AlphaDivisors(alphas, 1);
  alphas = clamped;
}

/// The float parameters, held in registers for the length of a row.
struct OverColorLanes {
  explicit OverColorLanes(const OverColorConstants& constants)
      : background(sse2::LoadFloats(constants.In<float>().background.data())),
        background_alpha(sse2::Splat(constants.In<float>().background_alpha)),
        opacity(sse2::Splat(constants.In<float>().opacity)),
        premultiplied(constants.premultiplied),
        clamp_alpha(constants.clamp_alpha) {}

  /// A premultiplied `front` with its `alphas`, over `back`.
  __m128 Over(__m128 front, __m128 alphas, __m128 back) const {
    // At opacity 0.5, a front of 0.4 with alpha 0.5 over a back of 1 gives 0.2 + (1 - 0.25) * 1 =
    // 0.95.
    return front * opacity + (1.0f - alphas * opacity) * back;
  }

  __m128 ClampedPixel(__m128 pixel, float mask) const {
    __m128 color = pixel;
    __m128 alpha = sse2::SplatAlpha(pixel);
    ClampAlphas(color, alpha, premultiplied);
    // Multiplying a straight pixel by its alpha also multiplies the alpha lane by itself, so
    // WithAlpha puts the clamped alpha back there.
    const __m128 result = Over(sse2::WithAlpha(premultiplied ? color : color * alpha, alpha), alpha, background);
    // A mask above 1 needs no clamp here, as it takes the result whole; masks of 0 and below are
    // turned away in Pixel.
    return mask >= 1 ? result : sse2::Lerp(pixel, result, sse2::Splat(mask));
  }

  __m128 UnclampedPixel(__m128 pixel, float mask) const {
    const OverWeights weights(sse2::SplatAlpha(pixel), sse2::Splat(std::min(mask, 1.0f)), opacity, premultiplied);
    // Colour and alpha lanes have different weights for a straight input. With alpha 0.5 and full
    // opacity and mask, the background weighs 0.5, the colour 0.5 and the alpha 1, so over an
    // opaque background the alpha comes to 0.5 + 0.5 = 1.
    return weights.background * background + pixel * sse2::WithAlpha(weights.color, weights.alpha);
  }

  __m128 Pixel(__m128 pixel, float mask) const {
    if (mask <= 0) return pixel;
    return clamp_alpha ? ClampedPixel(pixel, mask) : UnclampedPixel(pixel, mask);
  }

  __m128 background;
  __m128 background_alpha;
  __m128 opacity;
  bool premultiplied;
  bool clamp_alpha;
};

/// The columns of an RGBA row that take the vector arithmetic.
template <class Sample>
int VectorColumns(const Row& row, const OverColorConstants& constants) {
  // What is left over goes to the scalar kernel and takes its rounding. Of 7 columns, the clamped
  // arithmetic does 6 in vectors; the unclamped does 6 in float but only 4 in S2.14.
  if (constants.clamp_alpha) return row.width / 2 * 2;
  // In the unclamped arithmetic, a mask whose step differs from that of an RGBA pixel sends the
  // whole row to the scalar kernel.
  if (row.mask && row.mask.step != 4 * sizeof(Sample)) return 0;
  const int block = std::is_floating_point_v<Sample> ? 2 : 4;
  return row.width / block * block;
}

template <class Sample>
void CompositeOverColorRGBA_SSE2(const Row& row, const OverColorConstants& constants) {
  using Format = koJXFormat<Sample>;
  const OverColorLanes lanes(constants);
  const __m128 enabled = sse2::LaneMask(constants.mode);
  const int columns = VectorColumns<Sample>(row, constants);
  const MaskRow mask = row.mask;
  const Sample* in = row.In<Sample>();
  Sample* out = row.Out<Sample>();

  if (!mask && lanes.clamp_alpha && HasAll(constants.mode, koJXModeAllChannels)) {
    // The usual case, without the tests for the others.
#pragma GCC unroll 4
    for (int x = 0; x < columns; ++x, in += 4, out += 4) {
      sse2::PrefetchAhead(in);
      sse2::PrefetchAhead(out);
      sse2::StoreNormalized(out, lanes.ClampedPixel(sse2::LoadNormalized(in), 1));
    }
  } else {
    for (int x = 0; x < columns; ++x, in += 4, out += 4) {
      const __m128 pixel = sse2::LoadNormalized(in);
      const __m128 result = lanes.Pixel(pixel, mask.AtOr(x, Format::kUnity) * Format::kNormalization);
      // Channels that the mode leaves out are written too, with the input's samples, so the output
      // does not keep its former content there.
      sse2::StoreNormalized(out, sse2::Select(enabled, result, pixel));
    }
  }
  // Continues at the first column that the vectors did not write, which is the start of the row
  // when `columns` is 0.
  CompositeOverColorRGBA<Sample>(row.From<Sample, 4>(columns), constants);
}

template <class Sample>
void CompositeOverColorYCC_SSE2(const Row& row, const OverColorConstants& constants) {
  if (row.mask) return CompositeYccPixels<Sample>(row, constants);
  // Without alpha in the format, the background's share is the same at every pixel, so it is
  // worked out once and the loop only scales each sample and adds it.
  const __m128 background = sse2::LoadFloats(FadedBackground<Sample>(constants).data());
  const __m128 opacity = sse2::Splat(constants.In<float>().opacity);
  const int columns = row.width / 4 * 4;

  // `i` counts samples, two to a pixel: a step of 8 is four pixels, or two pairs.
  for (ptrdiff_t i = 0; i < 2 * ptrdiff_t{columns}; i += 8) {
    const sse2::Floats<8> pairs = sse2::LoadAsFloats<8>(row.In<Sample>() + i);
    sse2::StoreRounded(row.Out<Sample>() + i,
                       sse2::Floats<8>{pairs[0] * opacity + background, pairs[1] * opacity + background});
  }
  CompositeOverColorYCC<Sample>(row.From<Sample, 2>(columns), constants);
}

template <class Sample>
void CompositeOverColorYCCA_SSE2(const Row& row, const OverColorConstants& constants) {
  if (row.mask) return CompositeOverColorYCCA<Sample>(row, constants);
  const OverColorLanes lanes(constants);
  const int columns = row.width / 4 * 4;
  // Spread for the whole row before the loop writes any output alpha; the tail at the end uses
  // them as well.
  Sample* alphas = SpreadAlphas<Sample>(row, constants, true);

  // Filtered alphas are clamped as samples, a row at a time; plain ones as floats, below.
  const Sample* color = row.In<Sample>();
  if (constants.clamp_alpha && constants.filter_alpha && !koJXIsAlphaClamped(true, alphas, 2 * columns)) {
    Sample* clamped = row.Scratch<Sample>(kClampedColor);
    // The alphas are clamped in place, but the colour goes to a scratch row of its own so that the
    // input is not written. Only the vector columns are covered; the tail's alphas reach
    // CompositeYccaFrom as they were spread.
    koJXClampAlphaCbYCrYA4228(true, alphas, alphas, color, clamped, columns, constants.premultiplied);
    color = clamped;
  }

  // Writes one pair, and returns its alphas.
  const auto composite_pair = [&](ptrdiff_t x) {
    __m128 pair = sse2::LoadNormalized(color + 2 * x);
    __m128 coverage = sse2::LoadNormalized(alphas + 2 * x);
    if (lanes.clamp_alpha) ClampAlphas(pair, coverage, lanes.premultiplied);
    if (!lanes.premultiplied) pair = pair * coverage;
    sse2::StoreNormalized(row.Out<Sample>() + 2 * x, lanes.Over(pair, coverage, lanes.background));
    return coverage;
  };
  for (int x = 0; x < columns; x += 4) {
    const __m128 first = composite_pair(x);
    // In CbYCrY order the lumas lie in the odd lanes. Each pixel has its own luma, so those lanes
    // of the two coverages are the alphas of the four pixels, while the even lanes belong to the
    // shared chroma.
    const __m128 of_lumas = sse2::OddLanes(first, composite_pair(x + 2));
    // The alpha is composited like a colour whose value is the alpha itself: 0.5 at full opacity
    // over a background alpha of 0.5 gives 0.5 + 0.5 * 0.5 = 0.75. If the mode leaves alpha out,
    // the input's plane is carried over.
    const __m128 alpha = HasAll(constants.mode, koJXModeAlpha) ? lanes.Over(of_lumas, of_lumas, lanes.background_alpha)
                                                               : sse2::LoadNormalized(row.InAlpha<Sample>() + x);
    sse2::StoreNormalized(row.OutAlpha<Sample>() + x, alpha);
  }
  CompositeYccaFrom(columns, row, alphas, constants);
}

// ---- 8-bit RGBA, in blocks of four pixels

/// A masked row is left to the scalar kernel.
inline void CompositeOverColor8_SSE2(const Row& row, const OverColorConstants& constants) {
  const __m128i background = sse2::WidenLow<uint8_t>(sse2::Repeat(constants.In<uint8_t>().background));
  const __m128i opacity = _mm_set1_epi16(constants.In<uint8_t>().opacity);
  const __m128i unity = _mm_set1_epi16(UByte::kUnity);
  // Shifting by three words leaves 255 in the alpha word of each pixel and 0 in its colour words.
  const __m128i opaque = _mm_slli_epi64(unity, 16 * kAlpha);
  const bool premultiplied = constants.premultiplied;

  const auto two_pixels = [&](__m128i front) {
    const __m128i coverage = sse2::Mul8Words(sse2::ShuffleWords<kAlpha, kAlpha, kAlpha, kAlpha>(front), opacity);
    // For a straight pixel the alpha word is forced to 255 before the multiplication, so it comes
    // out as the coverage. Left as it was, it would be the alpha multiplied by itself.
    const __m128i faded =
        premultiplied ? sse2::Mul8Words(front, opacity) : sse2::Mul8Words(_mm_or_si128(front, opaque), coverage);
    // The sum may exceed 255 when a premultiplied colour is above its alpha. A word has room for
    // that, and the pack below saturates it.
    return _mm_add_epi16(faded, sse2::Mul8Words(background, _mm_sub_epi16(unity, coverage)));
  };

  const __m128i enabled = sse2::ChannelMask<uint8_t>(constants.mode);

  const int columns = row.mask ? 0 : row.width / 4 * 4;
  const uint8_t* in = row.in;
  uint8_t* out = row.out;
  for (int x = 0; x < columns; x += 4, in += 16, out += 16) {
    const __m128i pixels = sse2::Load(in);
    const __m128i result =
        _mm_packus_epi16(two_pixels(sse2::WidenLow<uint8_t>(pixels)), two_pixels(sse2::WidenHigh<uint8_t>(pixels)));
    sse2::Store(out, sse2::Select(enabled, result, pixels));
  }
  CompositeOverColor8(row.From<uint8_t, 4>(columns), constants);
}

// ---- 8-bit 4:2:2, in blocks of eight pixels

inline void CompositeOverColorYCC422_SSE2(const Row& row, const OverColorConstants& constants) {
  const __m128i background = sse2::Repeat(constants.In<uint8_t>().background);
  const __m128i opacity = sse2::SplatBytes(constants.In<uint8_t>().opacity);
  const int columns = row.width / 8 * 8;
  for (ptrdiff_t i = 0; i < 2 * ptrdiff_t{columns}; i += 16) {
    // Sixteen bytes hold four repeats of the background pair, so luma meets luma and chroma meets
    // chroma. There is no alpha, hence one weight for all bytes.
    sse2::Store(row.out + i, sse2::LerpMinMax(background, sse2::Load(row.in + i), opacity));
  }
  CompositeOverColorYCC422(row.From<uint8_t, 2>(columns), constants);
}

/// Works in 16-bit lanes, in which a colour is its code times 64 and an alpha its code times 257.
class OverColorWords {
 public:
  explicit OverColorWords(const OverColorConstants& constants)
      : premultiplied_(constants.premultiplied),
        opaque_(oxelRnd(65536 * constants.opacity) == 65536),
        opacity_(sse2::SplatWords(oxelRnd(65536 * constants.opacity))),
        background_(_mm_slli_epi16(sse2::WidenLow<uint8_t>(sse2::Repeat(constants.In<uint8_t>().background)), 6)),
        background_alpha_(sse2::SplatWords(oxelRnd(65280 * constants.background_alpha))) {
    // The opacity scales the input's black level along with its colour.
    const __m128i black =
        premultiplied_ ? sse2::AlternateWords(oxelRnd(8192 * constants.opacity), oxelRnd(1024 * constants.opacity))
                       : _mm_setzero_si128();
    // Gathers the terms that do not depend on the pixel. The 32 is half of the 64 by which Color
    // divides at the end, and makes that shift round.
    offset_ = _mm_add_epi16(_mm_sub_epi16(background_, black), sse2::SplatWords(32));
  }

  /// Two pairs and the alpha beside each sample, all as codes.
  __m128i Color(__m128i codes, __m128i alpha_codes) const {
    const __m128i alphas = Coverage(alpha_codes);
    const __m128i color = _mm_slli_epi16(codes, 6);
    // A premultiplied colour carries its black level unscaled by alpha, so black is taken out with
    // the opacity, through `offset_`, and returned in proportion to the coverage. Luma 100 at
    // alpha 0.5 and full opacity, over a premultiplied background of 50, gives 100 - 16 + 8 + 50 *
    // 0.5 = 117.
    const __m128i front = premultiplied_ ? _mm_adds_epu16(Faded(color), BlackUnder(alphas)) : High(color, alphas);
    // The difference can be negative, so the subtraction and the shift are signed; the caller's
    // pack limits the codes to 0 to 255.
    return _mm_srai_epi16(_mm_adds_epi16(_mm_subs_epi16(front, High(background_, alphas)), offset_), 6);
  }

  /// Eight alphas, as codes.
  __m128i Alpha(__m128i alpha_codes) const {
    const __m128i alphas = Coverage(alpha_codes);
    // Computes a + b - a * b, with 65280 standing for 1, so that the final shift by 8 yields a
    // code. Alpha 128 at full opacity over a background alpha of 0.5 gives 32767 - 16383 + 32640 =
    // 49024, and with 128 added for rounding, 192.
    const __m128i gain = _mm_subs_epu16(High(alphas, sse2::SplatWords(65280)), High(alphas, background_alpha_));
    return _mm_srli_epi16(_mm_adds_epu16(_mm_adds_epu16(gain, background_alpha_), sse2::SplatWords(128)), 8);
  }

 private:
  // Keeps the upper half of the 32-bit product, so `b` acts as a fraction of 65536 and the result
  // is truncated.
  static __m128i High(__m128i a, __m128i b) { return _mm_mulhi_epu16(a, b); }

  /// The black level, 128 for chroma and 16 for luma, times the alpha.
  static __m128i BlackUnder(__m128i alphas) {
    // One step of the product takes 8 units of alpha for chroma and 64 for luma. Adding half of
    // that first, 4 and 32, offsets the truncation, and the saturating sum keeps a full alpha from
    // wrapping to 0.
    return High(_mm_adds_epu16(alphas, sse2::AlternateWords(4, 32)), sse2::AlternateWords(8192, 1024));
  }

  __m128i Faded(__m128i words) const { return opaque_ ? words : High(words, opacity_); }
  // The largest code gives 255 * 257 = 65535, so the low half of the product is the whole of it.
  __m128i Coverage(__m128i alpha_codes) const { return Faded(_mm_mullo_epi16(alpha_codes, sse2::SplatWords(257))); }

  bool premultiplied_;
  bool opaque_;
  __m128i opacity_;
  __m128i background_;
  __m128i background_alpha_;
  __m128i offset_;
};

inline void CompositeOverColorYUVA422_SSE2(const Row& row, const OverColorConstants& constants) {
  const OverColorWords words(constants);
  const uint8_t* alphas = SpreadAlphas<uint8_t>(row, constants, true);
  const int columns = row.width / 8 * 8;

  for (ptrdiff_t x = 0; x < columns; x += 8) {
    const __m128i color = sse2::Load(row.in + 2 * x);
    const __m128i beside = sse2::Load(alphas + 2 * x);
    const __m128i low = words.Color(sse2::WidenLow<uint8_t>(color), sse2::WidenLow<uint8_t>(beside));
    const __m128i high = words.Color(sse2::WidenHigh<uint8_t>(color), sse2::WidenHigh<uint8_t>(beside));
    sse2::Store(row.out + 2 * x, _mm_packus_epi16(low, high));

    __m128i plane = sse2::LoadBytesAsWords(row.in_alpha + x);
    // Without alpha in the mode, the input's plane is written out unchanged.
    if (HasAll(constants.mode, koJXModeAlpha)) plane = words.Alpha(plane);
    sse2::StoreWordsAsBytes(row.out_alpha + x, plane);
  }
  const Row tail = row.From<uint8_t, 2>(columns);
  // The spread alphas are a row of their own, apart from `tail`, so they are advanced here, by two
  // for each column already done.
  CompositePairs(tail, tail.in, alphas + 2 * ptrdiff_t{columns}, constants);
}

}  // namespace kojx::processor
