// The scalar arithmetic of Over on bytes, done in vectors and equal to it in every bit. It is what makes a mask or an
// opacity cheap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "composite/over/over_settings.h"
#include "composite/over/over_sse2_8bit.h"
#include "composite/over/over_ycca.h"
#include "jx/pixel/sample_mix.h"
#include "jx/pixel/sample_mix_sse2.h"
#include "jx/pixel/sse2.h"
#include "jx/processor/masked_rows.h"
#include "jx/processor/row.h"

namespace kojx::composite {

/// The twin of RgbaOver<uint8_t>.
class RgbaOver8Exact {
 public:
  static constexpr int kBlock = 4;

  explicit RgbaOver8Exact(const OverSettings& settings)
      : settings_(settings),
        front_mix_(settings.MixOf<uint8_t>(settings.front)),
        back_mix_(settings.MixOf<uint8_t>(settings.back)),
        opacity_(FromUnit<uint8_t>(settings.opacity)),
        fixed_alpha_(FixedAlpha<uint8_t>(settings.alpha_mode)) {}

  /// Composites the first `columns` pixels.
  void Process(const Row row, int columns) const {
    const __m128i enabled = sse2::ChannelMask<uint8_t>(settings_.mode);
    const uint8_t* const dominant = settings_.back_is_dominant ? row.in : row.in_b;
    for (int x = 0; x < columns; x += kBlock) {
      const ptrdiff_t i = ptrdiff_t{4} * x;
      const __m128i kept = sse2::Load(dominant + i);
      __m128i result = Composite(sse2::Load(row.in_b + i), sse2::Load(row.in + i));
      if (row.mask) result = sse2::LerpNormBytes(kept, result, sse2::LoadRgbaMask(row.mask, x));
      sse2::Store(row.out + i, sse2::Select(enabled, result, kept));
    }
  }

 private:
  __m128i Composite(__m128i stored_front, __m128i stored_back) const {
    const __m128i front = Prepare(stored_front, settings_.front, front_mix_);
    const __m128i back = Prepare(stored_back, settings_.back, back_mix_);
    __m128i result = _mm_adds_epu8(front, sse2::Mul8Bytes(back, sse2::Not(SplatAlphas(front))));
    if (fixed_alpha_) result = sse2::Select(AlphaBytes(), sse2::SplatBytes(*fixed_alpha_), result);
    return opacity_ == UByte::kUnity ? result : sse2::LerpNormBytes(back, result, sse2::SplatBytes(opacity_));
  }

  static __m128i Prepare(__m128i pixels, const OverLayer& layer, uint8_t mix) {
    if (layer.premultiply) pixels = sse2::Mul8Bytes(pixels, SplatAlphas(pixels) | AlphaBytes());
    return mix == UByte::kUnity ? pixels : sse2::Mul8Bytes(pixels, sse2::SplatBytes(mix));
  }

  static __m128i AlphaBytes() { return sse2::ChannelMask<uint8_t>(koJXModeAlpha); }

  /// Each pixel's alpha in all four of its bytes.
  static __m128i SplatAlphas(__m128i pixels) {
    const __m128i words = sse2::ShuffleWords<1, 1, 3, 3>(_mm_srli_epi16(pixels, 8));
    return words | _mm_slli_epi16(words, 8);
  }

  OverSettings settings_;
  uint8_t front_mix_;
  uint8_t back_mix_;
  uint8_t opacity_;
  std::optional<uint8_t> fixed_alpha_;
};

/// The twin of YccaOver<uint8_t>.
class YccaOver8Exact {
 public:
  static constexpr int kBlock = 8;

  explicit YccaOver8Exact(const OverSettings& settings)
      : front_{settings.front.premultiply, settings.MixOf<uint8_t>(settings.front)},
        back_{settings.back.premultiply, settings.MixOf<uint8_t>(settings.back)},
        opacity_(FromUnit<uint8_t>(settings.opacity)),
        fixed_alpha_(FixedAlpha<uint8_t>(settings.alpha_mode)) {}

  /// Composites the first `columns` pixels.
  void Process(const YccaRows<uint8_t> rows, int columns) const {
    const YccaOver8Exact self = *this;  // No store can alias a copy, so it stays in registers.
    for (ptrdiff_t x = 0; x < columns; x += kBlock) self.ProcessBlock(rows, x);
  }

 private:
  struct Layer {
    bool premultiply;
    uint8_t mix;
  };

  void ProcessBlock(const YccaRows<uint8_t>& rows, ptrdiff_t x) const {
    const YccaBlock front = Load(rows.front, x, front_);
    const YccaBlock back = Load(rows.back, x, back_);
    const __m128i luma = _mm_add_epi16(Color(front.luma, back.luma), SplatWords(UByte::kLumaBlack));
    const __m128i chroma = _mm_add_epi16(Color(front.chroma, back.chroma), SplatWords(UByte::kNeutralChroma));
    sse2::Store(rows.color + 2 * x, InterleavedBytes(chroma, luma));
    if (rows.alphas) sse2::Store<8>(rows.alphas + x, AlphaBytes(front.luma.alphas, back.luma.alphas));
  }

  /// Its samples are premultiplied, and count from black.
  static YccaBlock Load(const PairRow<uint8_t>& row, ptrdiff_t x, const Layer& layer) {
    const YccaBlock stored = LoadYccaBlock(row, x);
    return {.luma = Prepare(stored.luma, UByte::kLumaBlack, layer),
            .chroma = Prepare(stored.chroma, UByte::kNeutralChroma, layer)};
  }

  static YccaLanes Prepare(const YccaLanes& stored, int black, const Layer& layer) {
    __m128i samples = _mm_sub_epi16(stored.samples, SplatWords(black));
    if (layer.premultiply) samples = Mul8Signed(samples, stored.alphas);
    if (layer.mix == UByte::kUnity) return {samples, stored.alphas};
    return {Mul8Signed(samples, SplatWords(layer.mix)), sse2::Mul8Words(stored.alphas, SplatWords(layer.mix))};
  }

  __m128i Color(const YccaLanes& front, const YccaLanes& back) const {
    const __m128i behind = Mul8Signed(back.samples, Complement(front.alphas));
    return WithOpacity(back.samples, _mm_add_epi16(front.samples, behind));
  }

  /// The eight alphas of the result, in the low half.
  __m128i AlphaBytes(__m128i front, __m128i back) const {
    const __m128i over = _mm_add_epi16(front, sse2::Mul8Words(back, Complement(front)));
    const __m128i alphas = WithOpacity(back, fixed_alpha_ ? SplatWords(*fixed_alpha_) : over);
    return _mm_packus_epi16(alphas, alphas);
  }

  /// The difference is the front less the covered part of the back, so it lies within +-255.
  __m128i WithOpacity(__m128i back, __m128i result) const {
    return _mm_add_epi16(back, Mul8Signed(_mm_sub_epi16(result, back), SplatWords(opacity_)));
  }

  static __m128i Complement(__m128i alphas) { return alphas ^ SplatWords(UByte::kUnity); }

  /// Mul8 for values within +-255. It takes the floor of a negative product, which is to round its magnitude with a
  /// bias of 127 instead of 128.
  static __m128i Mul8Signed(__m128i values, __m128i weights) {
    const __m128i signs = _mm_srai_epi16(values, 15);
    const auto negated_where_negative = [=](__m128i words) { return _mm_sub_epi16(words ^ signs, signs); };
    const __m128i products = _mm_mullo_epi16(negated_where_negative(values), weights);
    const __m128i biases = _mm_add_epi16(SplatWords(128), signs);
    return negated_where_negative(_mm_mulhi_epu16(_mm_add_epi16(products, biases), SplatWords(257)));
  }

  Layer front_;
  Layer back_;
  uint8_t opacity_;
  std::optional<uint8_t> fixed_alpha_;
};

}  // namespace kojx::composite
