// Over on bytes, in 16-bit lanes. A product is the high half of a 16 by 16-bit multiplication, and a sample is rounded
// once, at the end. There is no mask and no opacity here.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "composite/over/over_settings.h"
#include "composite/over/over_ycca.h"
#include "jx/pixel/sample_mix.h"
#include "jx/pixel/sample_mix_sse2.h"
#include "jx/pixel/sse2.h"
#include "jx/processor/row.h"

namespace kojx::composite {

using sse2::EvenBytes, sse2::OddBytes, sse2::SplatWords;

/// A byte times this is a fraction, of which 65535 is one.
inline constexpr int kFractionPerCode = UShort::kUnity / UByte::kUnity;

/// The reverse of EvenBytes and OddBytes. Signed lanes are limited to a byte.
inline __m128i InterleavedBytes(__m128i even, __m128i odd) {
  const __m128i bytes = _mm_packus_epi16(even, odd);
  return _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 8));
}

/// x * fraction / 65536, truncated.
inline __m128i ScaleWords(__m128i x, __m128i fraction) { return _mm_mulhi_epu16(x, fraction); }

/// Each product is of a value, which is a byte in 8.8 fixed point, and a fraction.
class RgbaOver8Sse2 {
 public:
  static constexpr int kBlock = 4;

  explicit RgbaOver8Sse2(const OverSettings& settings)
      : mix_(SplatWords(oxelRnd(settings.mix * UShort::kUnity))),
        from_dominant_(sse2::Not(sse2::ChannelMask<uint8_t>(settings.mode))),
        front_(settings.front),
        back_(settings.back),
        back_is_dominant_(settings.back_is_dominant),
        selects_(settings.alpha_mode != koJXAlphaModeComputed || !HasAll(settings.mode, koJXModeAllChannels)) {
    const std::optional<uint8_t> fixed_alpha = FixedAlpha<uint8_t>(settings.alpha_mode);
    const unsigned fixed_channels = fixed_alpha ? settings.mode & koJXModeAlpha : 0;
    from_result_ = sse2::ChannelMask<uint8_t>(settings.mode & ~fixed_channels);
    fixed_bytes_ = sse2::ChannelMask<uint8_t>(fixed_alpha == UByte::kUnity ? fixed_channels : 0);
  }

  /// Composites the first `columns` pixels.
  void Process(const Row& row, int columns) const {
    selects_ ? ChooseLoop<true>(row, columns) : ChooseLoop<false>(row, columns);
  }

 private:
  friend class RgbaOver8Avx2;

  /// Four pixels in 16-bit lanes. Both vectors have two lanes to a pixel, so one vector of alphas serves for both.
  struct Pixels {
    Pixels ScaledBy(__m128i fractions) const {
      return {ScaleWords(red_blue, fractions), ScaleWords(green_alpha, fractions)};
    }
    __m128i Alphas() const { return sse2::ShuffleWords<1, 1, 3, 3>(green_alpha); }

    __m128i red_blue;
    __m128i green_alpha;
  };

  template <bool kSelects>
  void ChooseLoop(const Row& row, int columns) const {
    if (front_.premultiply) {
      back_.premultiply ? Loop<true, true, kSelects>(row, columns) : Loop<true, false, kSelects>(row, columns);
    } else {
      back_.premultiply ? Loop<false, true, kSelects>(row, columns) : Loop<false, false, kSelects>(row, columns);
    }
  }

  template <bool kStraightFront, bool kStraightBack, bool kSelects>
  void Loop(const Row row, int columns) const {
    const RgbaOver8Sse2 self = *this;  // No store can alias a copy, so it stays in registers.
    const uint8_t* const dominant = back_is_dominant_ ? row.in : row.in_b;
    for (ptrdiff_t i = 0; i < ptrdiff_t{4} * columns; i += sizeof(__m128i)) {
      const __m128i result = self.Over<kStraightFront, kStraightBack>(sse2::Load(row.in_b + i), sse2::Load(row.in + i));
      sse2::Store(row.out + i, kSelects ? self.WithChannels(result, sse2::Load(dominant + i)) : result);
    }
  }

  template <bool kStraightFront, bool kStraightBack>
  __m128i Over(__m128i front_bytes, __m128i back_bytes) const {
    Pixels front = Values(front_bytes);
    if (front_.takes_mix) front = front.ScaledBy(mix_);
    const __m128i front_alphas = front.Alphas();
    if (kStraightFront) front = Fractions(Opaque(front_bytes)).ScaledBy(front_alphas);

    Pixels back = Fractions(kStraightBack ? Opaque(back_bytes) : back_bytes);
    if (!front_.takes_mix) back = back.ScaledBy(mix_);
    __m128i back_weights = _mm_subs_epu16(SplatWords(UByte::kUnity << 8), front_alphas);
    if (kStraightBack) back_weights = ScaleWords(back_weights, Fractions(back_bytes).Alphas());
    return RoundedSum(front, back.ScaledBy(back_weights));
  }

  __m128i WithChannels(__m128i result, __m128i dominant) const {
    return (result & from_result_) | (dominant & from_dominant_) | fixed_bytes_;
  }

  static Pixels Values(__m128i bytes) { return {_mm_slli_epi16(bytes, 8), bytes & SplatWords(0xFF00)}; }
  Pixels Fractions(__m128i bytes) const {
    return {_mm_mullo_epi16(EvenBytes(bytes), fraction_per_code_),
            _mm_mullo_epi16(OddBytes(bytes), fraction_per_code_)};
  }

  /// Multiplying this by the alpha premultiplies the colour, and leaves the alpha in its own lane.
  static __m128i Opaque(__m128i bytes) { return bytes | sse2::ChannelMask<uint8_t>(koJXModeAlpha); }

  /// As bytes again.
  static __m128i RoundedSum(const Pixels& x, const Pixels& y) {
    const __m128i half = SplatWords(0x80);
    const __m128i red_blue = _mm_adds_epu16(_mm_adds_epu16(x.red_blue, half), y.red_blue);
    const __m128i green_alpha = _mm_adds_epu16(_mm_adds_epu16(x.green_alpha, half), y.green_alpha);
    return _mm_srli_epi16(red_blue, 8) | (green_alpha & SplatWords(0xFF00));
  }

  /// A member, or the compiler would turn each multiplication by it into a slower shift and addition.
  __m128i fraction_per_code_ = SplatWords(kFractionPerCode);
  __m128i mix_;
  __m128i from_result_;
  __m128i from_dominant_;
  __m128i fixed_bytes_;
  OverLayer front_;
  OverLayer back_;
  bool back_is_dominant_;
  bool selects_;  ///< Some channel comes from the dominant input or from the alpha mode.
};

/// Eight samples in 16-bit lanes, and the alpha of each.
struct YccaLanes {
  __m128i samples;
  __m128i alphas;
};

/// Eight pixels of 4:2:2.
struct YccaBlock {
  YccaLanes luma;
  YccaLanes chroma;
};

/// The codes of the block that starts at pixel `x`.
inline YccaBlock LoadYccaBlock(const PairRow<uint8_t>& row, ptrdiff_t x) {
  const __m128i color = sse2::Load(row.color + 2 * x);
  if (row.filtered) {
    const __m128i quads = sse2::Load(row.alphas + 2 * x);
    return {.luma = {OddBytes(color), OddBytes(quads)}, .chroma = {EvenBytes(color), EvenBytes(quads)}};
  }
  const __m128i alphas = sse2::LoadBytesAsWords(row.alphas + x);
  return {.luma = {OddBytes(color), alphas}, .chroma = {EvenBytes(color), sse2::ShuffleWords<0, 0, 2, 2>(alphas)}};
}

/// Samples are in 10.6 fixed point, and alphas are fractions. Lanes are unsigned, so a sample is scaled together with
/// its black level, and the level, scaled alike, is taken off afterwards.
class YccaOver8Sse2 {
 public:
  static constexpr int kBlock = 8;

  explicit YccaOver8Sse2(const OverSettings& settings)
      : mix_(SplatWords(oxelRnd(settings.mix * kMixOne))),
        mixed_luma_black_(SplatWords(oxelRnd(settings.mix * kLumaBlack))),
        mixed_chroma_black_(SplatWords(oxelRnd(settings.mix * kChromaBlack))),
        front_(settings.front),
        back_(settings.back),
        fixed_alpha_(FixedAlpha<uint8_t>(settings.alpha_mode)) {
    if (oxelRnd(settings.mix * kMixOne) == kMixOne) front_.takes_mix = back_.takes_mix = false;
  }

  /// Composites the first `columns` pixels.
  void Process(const YccaRows<uint8_t> rows, int columns) const {
    const YccaOver8Sse2 self = *this;  // No store can alias a copy, so it stays in registers.
    for (ptrdiff_t x = 0; x < columns; x += kBlock) self.ProcessBlock(rows, x);
  }

 private:
  static constexpr int kMixOne = 1 << 16;
  static constexpr int kFractionBits = 6;
  static constexpr unsigned kLumaBlack = UByte::kLumaBlack << kFractionBits;
  static constexpr unsigned kChromaBlack = UByte::kNeutralChroma << kFractionBits;

  /// What one input adds to the result is `samples` - `black`.
  struct Term {
    __m128i samples;
    __m128i black;
  };

  void ProcessBlock(const YccaRows<uint8_t>& rows, ptrdiff_t x) const {
    YccaBlock front = Load(rows.front, x);
    const YccaBlock back = Load(rows.back, x);
    if (front_.takes_mix) {
      front.luma.alphas = ScaleWords(front.luma.alphas, mix_);
      front.chroma.alphas = ScaleWords(front.chroma.alphas, mix_);
    }

    const __m128i luma = Over<kLumaBlack>(front.luma, back.luma);
    const __m128i chroma = Over<kChromaBlack>(front.chroma, back.chroma);
    sse2::Store(rows.color + 2 * x, InterleavedBytes(chroma, luma));
    if (rows.alphas) sse2::Store<8>(rows.alphas + x, AlphaBytes(front.luma.alphas, back.luma.alphas));
  }

  static YccaBlock Load(const PairRow<uint8_t>& row, ptrdiff_t x) {
    const auto scaled = [](const YccaLanes& stored) {
      return YccaLanes{_mm_slli_epi16(stored.samples, kFractionBits),
                       _mm_mullo_epi16(stored.alphas, SplatWords(kFractionPerCode))};
    };
    const YccaBlock stored = LoadYccaBlock(row, x);
    return {scaled(stored.luma), scaled(stored.chroma)};
  }

  /// Gives signed codes that are not yet limited to a byte.
  template <unsigned kBlack>
  __m128i Over(const YccaLanes& front, const YccaLanes& back) const {
    const Term of_front = FrontTerm<kBlack>(front);
    const Term of_back = BackTerm<kBlack>(back, front.alphas);
    const __m128i from_black =
        _mm_sub_epi16(_mm_add_epi16(of_front.samples, of_back.samples), _mm_add_epi16(of_front.black, of_back.black));
    constexpr int kHalf = 1 << (kFractionBits - 1);
    return _mm_srai_epi16(_mm_add_epi16(from_black, SplatWords(kBlack + kHalf)), kFractionBits);
  }

  /// The alphas of `front` include the mix.
  template <unsigned kBlack>
  Term FrontTerm(const YccaLanes& front) const {
    if (front_.premultiply) return Weighted<kBlack>(front.samples, front.alphas);
    if (!front_.takes_mix) return {front.samples, SplatWords(kBlack)};
    return {ScaleWords(front.samples, mix_), kBlack == kLumaBlack ? mixed_luma_black_ : mixed_chroma_black_};
  }

  template <unsigned kBlack>
  Term BackTerm(const YccaLanes& back, __m128i front_alphas) const {
    const __m128i uncovered = sse2::Not(front_alphas);
    const Term term =
        Weighted<kBlack>(back.samples, back_.premultiply ? ScaleWords(uncovered, back.alphas) : uncovered);
    return back_.takes_mix ? Term{ScaleWords(term.samples, mix_), ScaleWords(term.black, mix_)} : term;
  }

  /// The black levels are powers of two, so their products are rounded shifts.
  template <unsigned kBlack>
  static Term Weighted(__m128i samples, __m128i weights) {
    constexpr int kShift = 16 - std::countr_zero(kBlack);
    const __m128i black = _mm_srli_epi16(_mm_adds_epu16(weights, SplatWords(1 << (kShift - 1))), kShift);
    return {ScaleWords(samples, weights), black};
  }

  /// The eight alphas of the result, in the low half.
  __m128i AlphaBytes(__m128i front, __m128i back) const {
    if (fixed_alpha_) return sse2::SplatBytes(*fixed_alpha_);
    __m128i behind = ScaleWords(sse2::Not(front), back);
    if (back_.takes_mix) behind = ScaleWords(behind, mix_);
    const __m128i values = ScaleWords(_mm_adds_epu16(front, behind), SplatWords(UByte::kUnity << 8));
    const __m128i codes = _mm_srli_epi16(_mm_adds_epu16(values, SplatWords(0x80)), 8);
    return _mm_packus_epi16(codes, codes);
  }

  __m128i mix_;
  __m128i mixed_luma_black_;
  __m128i mixed_chroma_black_;
  OverLayer front_;
  OverLayer back_;
  std::optional<uint8_t> fixed_alpha_;
};

}  // namespace kojx::composite
