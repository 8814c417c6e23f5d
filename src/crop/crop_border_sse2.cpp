/*
 * Premultiplies and shades lines of 8-bit RGBA and 4:2:2 pixels with SSE2. The premultiplying
 * functions read the input line and write the output line, while the shading ones work in place on
 * the output line, so it must hold its samples before they run. Shading combines a row's weights
 * with those of the columns, spreads them so that each sample's lane has a weight, and blends in
 * 16-bit lanes that are packed back to bytes.
 */
#include "crop/crop_border_sse2.h"

#include <algorithm>
#include <cstddef>

#include "jx/pixel/alpha_rows.h"
#include "jx/pixel/sse2.h"

namespace kojx::crop {
namespace {

using sse2::Load, sse2::ShuffleWords, sse2::SplatWords, sse2::Store;
using Color = ByteJob::Color;

constexpr int kOne = koJXCropBorderFormatUByte::kOne;

// Samples and weights are in 16-bit lanes, and 4:2:2 samples in the order Cb Y0 Cr Y1.

__m128i Low(__m128i bytes) { return sse2::WidenLow<uint8_t>(bytes); }
__m128i High(__m128i bytes) { return sse2::WidenHigh<uint8_t>(bytes); }

/// Two copies of the four components of `color` that `order` names.
__m128i Lanes(const Color& color, std::array<int, 4> order) {
  const auto [a, b, c, d] = order;
  return _mm_setr_epi16(color[a], color[b], color[c], color[d], color[a], color[b], color[c], color[d]);
}

constexpr std::array<int, 4> kRgbaLanes = {0, 1, 2, kAlpha};
constexpr std::array<int, 4> kPairLanes = {kCb, kLuma, kCr, kLuma};
constexpr std::array<int, 4> kAlphaLanes = {kAlpha, kAlpha, kAlpha, kAlpha};

/// Between the job's order of samples and Cb Y0 Cr Y1, either way.
__m128i Reorder(const ByteJob& job, __m128i pairs) { return job.layout == kLumaFirst ? sse2::SwapBytes(pairs) : pairs; }

/// The weights of eight lanes.
struct LaneWeights {
  __m128i border;
  __m128i opacity;
};

template <int kColumns>
LaneWeights LoadColumns(const ByteJob& job, int x) {
  return {Load<2 * kColumns>(&job.columns.border[x]), Load<2 * kColumns>(&job.columns.opacity[x])};
}

/// (a * b + 128) >> 8 for weights up to 256, whose product does not fit in a lane.
__m128i ScaleWeights(__m128i a, __m128i b) {
  // The shifts make the high half of the product (a * b) >> 7, and averaging with zero adds 1 and
  // halves. With both weights at 256, 32768 * 1024 gives 512 and then 256, so full weight stays
  // full.
  return _mm_avg_epu16(_mm_mulhi_epu16(_mm_slli_epi16(a, 7), _mm_slli_epi16(b, 2)), _mm_setzero_si128());
}

// Borders join as row + (1 - row) * column, which cannot pass kOne, and opacities multiply. Row
// and column borders of 128 give 128 + 64 = 192.
LaneWeights Combine(ByteWeights row, LaneWeights columns) {
  return {_mm_add_epi16(SplatWords(row.border), ScaleWeights(SplatWords(kOne - row.border), columns.border)),
          ScaleWeights(SplatWords(row.opacity), columns.opacity)};
}

/// Applies one rearrangement of lanes to both weights.
template <class Spread>
LaneWeights Map(LaneWeights weights, Spread spread) {
  return {spread(weights.border), spread(weights.opacity)};
}

__m128i DoubleLow(__m128i words) { return _mm_unpacklo_epi16(words, words); }
__m128i DoubleHigh(__m128i words) { return _mm_unpackhi_epi16(words, words); }
__m128i FirstTwoPixels(__m128i columns) { return sse2::Shuffle<0, 0, 1, 1>(DoubleLow(columns)); }
__m128i NextTwoPixels(__m128i columns) { return sse2::Shuffle<2, 2, 3, 3>(DoubleLow(columns)); }
// Gives c0 c0 c0 c1 c2 c2 c2 c3, in step with Cb Y0 Cr Y1: both chroma samples take the weight of
// the pair's even column, and only Y1 takes the odd one.
__m128i FirstTwoPairs(__m128i columns) { return ShuffleWords<0, 0, 0, 2>(DoubleLow(columns)); }
__m128i NextTwoPairs(__m128i columns) { return ShuffleWords<0, 0, 0, 2>(DoubleHigh(columns)); }

__m128i Blend(__m128i from, __m128i to, __m128i weight) {
  const __m128i sum =
      _mm_add_epi16(_mm_mullo_epi16(from, _mm_sub_epi16(SplatWords(kOne), weight)), _mm_mullo_epi16(to, weight));
  // The sum is at most 255 * 256 + 128 = 65408, which fits only an unsigned lane, hence the
  // logical shift. From 100 to 200 at weight 64 it gives (19200 + 12800 + 128) >> 8 = 125.
  return _mm_srli_epi16(_mm_add_epi16(sum, SplatWords(kOne / 2)), 8);
}

/// Shades eight lanes that hold the components named by `order`.
class Shader {
 public:
  // In a premultiplied job every lane fades toward the default colour. Otherwise only lanes that
  // hold alpha fade, toward 0.
  Shader(const ByteJob& job, std::array<int, 4> order)
      : border_(Lanes(job.border_color, order)),
        faded_(job.premultiplied ? Lanes(job.default_color, order) : _mm_setzero_si128()),
        fades_(job.premultiplied ? SplatWords(-1) : _mm_cmpgt_epi16(Lanes({0, 0, 0, 1}, order), _mm_setzero_si128())) {}

  __m128i operator()(__m128i samples, LaneWeights weights) const {
    const __m128i fade = _mm_and_si128(_mm_sub_epi16(SplatWords(kOne), weights.opacity), fades_);
    // The border is blended in first so that the fade acts on it too. Where fades_ has cleared the
    // weight, the outer blend returns its first operand exactly.
    return Blend(Blend(samples, border_, weights.border), faded_, fade);
  }

 private:
  __m128i border_;
  __m128i faded_;  ///< What is left at no opacity.
  __m128i fades_;  ///< All ones in the lanes that opacity acts on.
};

__m128i PremultiplyTwoPixels(__m128i pixels) {
  // The OR turns the factor in the alpha lane into 255, so that alpha is not multiplied by itself.
  const __m128i keep_alpha = Lanes({0, 0, 0, 255}, kRgbaLanes);
  return sse2::Mul8CoarseWords(_mm_or_si128(ShuffleWords<3, 3, 3, 3>(pixels), keep_alpha), pixels);
}

// Scales the distance from `zero` by alpha / 255, in lanes with 8 fraction bits. Alpha times 257
// fills 16 bits, so 255 becomes 65535 and its complement 0. Sample 200, alpha 128 and zero 16 give
// (25700 + 128 + 2039) >> 8 = 108.
__m128i PremultiplyTwoPairs(__m128i samples, __m128i alphas, __m128i zero) {
  const __m128i alphas16 = _mm_or_si128(alphas, _mm_slli_epi16(alphas, 8));
  const __m128i kept = _mm_mulhi_epu16(_mm_slli_epi16(samples, 8), alphas16);
  const __m128i rest = _mm_mulhi_epu16(_mm_slli_epi16(zero, 8), sse2::Not(alphas16));
  return _mm_srli_epi16(_mm_adds_epu16(_mm_adds_epu16(kept, SplatWords(kOne / 2)), rest), 8);
}

/// The alpha that goes with each sample of `count` pixels from column `x` on.
void SpreadAlphas(const ByteJob& job, const uint8_t* alphas, int x, int count, uint8_t* quads) {
  if (job.filter_chroma_alpha) {
    // The pointer already starts at column x, so the input's first and last columns are passed
    // relative to it.
    koJXFilterA0A1ToAfA0AfA1(1, alphas + x, quads, count, job.input_columns.first - x, job.input_columns.last - x);
    return;
  }
  for (int i = 0; i < count; i += kYccGroup) {
    // Unfiltered, both chroma samples take the alpha of the pair's even column. Each step stores
    // 16 bytes, so `count` must be a multiple of kYccGroup.
    const __m128i own = sse2::LoadBytesAsWords(alphas + x + i);
    Store(quads + 2 * i, _mm_packus_epi16(FirstTwoPairs(own), NextTwoPairs(own)));
  }
}

}  // namespace

int PremultiplyRgbaSse2(const ByteJob& job, const Line<uint8_t>& line) {
  const int end = job.width / kRgbaGroup * kRgbaGroup;
  const auto [in, in_alpha, out, out_alpha] = line;
  for (ptrdiff_t x = 0; x < end; x += kRgbaGroup) {
    const __m128i pixels = Load(in + 4 * x);
    Store(out + 4 * x, _mm_packus_epi16(PremultiplyTwoPixels(Low(pixels)), PremultiplyTwoPixels(High(pixels))));
  }
  return end;
}

int ShadeRgbaSse2(const ByteJob& job, const Line<uint8_t>& line, ByteWeights row, Span span) {
  const Shader shade(job, kRgbaLanes);
  int x = span.begin;
  for (; span.end - x >= kRgbaGroup; x += kRgbaGroup) {
    const LaneWeights weights = Combine(row, LoadColumns<kRgbaGroup>(job, x));
    uint8_t* const address = line.out + ptrdiff_t{4} * x;
    const __m128i pixels = Load(address);
    Store(address, _mm_packus_epi16(shade(Low(pixels), Map(weights, FirstTwoPixels)),
                                    shade(High(pixels), Map(weights, NextTwoPixels))));
  }
  return x;
}

int PremultiplyYccSse2(const ByteJob& job, const Line<uint8_t>& line) {
  // Chunks of 512 pixels let the spread alphas fit a fixed buffer at any width, and keep each
  // count a multiple of the group: 1280 columns go as 512, 512 and 256.
  constexpr int kChunk = 64 * kYccGroup;
  uint8_t quads[2 * kChunk];
  const __m128i zero = Lanes(job.zero, kPairLanes);
  const int end = job.width / kYccGroup * kYccGroup;
  for (int x = 0, count = 0; x < end; x += count) {
    count = std::min(kChunk, end - x);
    SpreadAlphas(job, line.in_alpha, x, count, quads);
    for (ptrdiff_t i = 0; i < count; i += kYccGroup) {
      const __m128i pairs = Reorder(job, Load(line.in + 2 * (x + i)));
      const __m128i alphas = Load(quads + 2 * i);
      const __m128i result = _mm_packus_epi16(PremultiplyTwoPairs(Low(pairs), Low(alphas), zero),
                                              PremultiplyTwoPairs(High(pairs), High(alphas), zero));
      Store(line.out + 2 * (x + i), Reorder(job, result));
    }
  }
  return end;
}

// The span must begin at an even column, since only there does the address start a whole Cb Y0 Cr
// Y1 quad.
int ShadeYccSse2(const ByteJob& job, const Line<uint8_t>& line, ByteWeights row, Span span) {
  const Shader shade(job, kPairLanes);
  const Shader shade_alpha(job, kAlphaLanes);
  int x = span.begin;
  for (; span.end - x >= kYccGroup; x += kYccGroup) {
    const LaneWeights weights = Combine(row, LoadColumns<kYccGroup>(job, x));
    uint8_t* const address = line.out + ptrdiff_t{2} * x;
    const __m128i pairs = Reorder(job, Load(address));
    Store(address, Reorder(job, _mm_packus_epi16(shade(Low(pairs), Map(weights, FirstTwoPairs)),
                                                 shade(High(pairs), Map(weights, NextTwoPairs)))));
    if (line.out_alpha) {
      // Alpha has one sample for each column, so the eight combined weights match its lanes
      // without a spread.
      const __m128i alphas = shade_alpha(sse2::LoadBytesAsWords(line.out_alpha + x), weights);
      sse2::StoreWordsAsBytes(line.out_alpha + x, alphas);
    }
  }
  return x;
}

}  // namespace kojx::crop
