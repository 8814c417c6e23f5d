// The AVX2 twin of RgbaOver8Sse2: the same 16-bit lanes, eight pixels at a time. Each half of a vector is one of the
// SSE2 kernel's blocks; the block that is left at the end of a row goes to the SSE2 kernel itself. Where the SSE2
// kernel widens bytes to fractions or spreads the alpha words, the twin makes the same words with one shuffle of bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "composite/over/over_sse2_8bit.h"
#include "jx/pixel/avx2.h"

namespace kojx::composite {

class RgbaOver8Avx2 {
 public:
  static constexpr int kBlock = RgbaOver8Sse2::kBlock;

  explicit RgbaOver8Avx2(const OverSettings& settings) : sse2_(settings) {}

  /// Composites the first `columns` pixels, a whole number of blocks.
  JX_AVX2 void Process(const Row& row, int columns) const {
    const auto& s = sse2_;
    if (s.front_.premultiply) {
      s.back_.premultiply ? Choose<true, true>(row, columns) : Choose<true, false>(row, columns);
    } else {
      s.back_.premultiply ? Choose<false, true>(row, columns) : Choose<false, false>(row, columns);
    }
  }

 private:
  /// The SSE2 kernel's constants, in both halves.
  struct Constants {
    JX_AVX2 explicit Constants(const RgbaOver8Sse2& s)
        : mix(avx2::Join(s.mix_, s.mix_)),
          from_result(avx2::Join(s.from_result_, s.from_result_)),
          from_dominant(avx2::Join(s.from_dominant_, s.from_dominant_)),
          fixed_bytes(avx2::Join(s.fixed_bytes_, s.fixed_bytes_)),
          takes_mix(s.front_.takes_mix) {}

    __m256i mix;
    __m256i from_result;
    __m256i from_dominant;
    __m256i fixed_bytes;
    bool takes_mix;
  };

  /// Eight pixels in 16-bit lanes, as in RgbaOver8Sse2::Pixels.
  struct Pixels {
    __m256i red_blue;
    __m256i green_alpha;
  };

  template <bool kStraightFront, bool kStraightBack>
  JX_AVX2 void Choose(const Row& row, int columns) const {
    sse2_.selects_ ? Loop<kStraightFront, kStraightBack, true>(row, columns)
                   : Loop<kStraightFront, kStraightBack, false>(row, columns);
  }

  template <bool kStraightFront, bool kStraightBack, bool kSelects>
  JX_AVX2 void Loop(const Row& row, int columns) const {
    const Constants constants(sse2_);
    // Copies, which no store can alias, so that they stay in registers.
    const uint8_t* const front = row.in_b;
    const uint8_t* const back = row.in;
    const uint8_t* const dominant = sse2_.back_is_dominant_ ? back : front;
    uint8_t* const out = row.out;
    const ptrdiff_t end = ptrdiff_t{4} * columns;
    ptrdiff_t i = 0;
    for (; i + ptrdiff_t{sizeof(__m256i)} <= end; i += sizeof(__m256i)) {
      const __m256i result =
          Over<kStraightFront, kStraightBack>(constants, avx2::Load(front + i), avx2::Load(back + i));
      avx2::Store(out + i, kSelects ? WithChannels(constants, result, avx2::Load(dominant + i)) : result);
    }
    if (i < end) sse2_.Process(row.From<uint8_t, 4>(int(i / 4)), columns - int(i / 4));
  }

  template <bool kStraightFront, bool kStraightBack>
  JX_AVX2 static __m256i Over(const Constants& constants, __m256i front_bytes, __m256i back_bytes) {
    Pixels front = Values(front_bytes);
    if (constants.takes_mix) front = ScaledBy(front, constants.mix);
    const __m256i front_alphas = Alphas(front);
    if (kStraightFront) front = ScaledBy(Fractions(Opaque(front_bytes)), front_alphas);

    Pixels back = Fractions(kStraightBack ? Opaque(back_bytes) : back_bytes);
    if (!constants.takes_mix) back = ScaledBy(back, constants.mix);
    __m256i back_weights = _mm256_subs_epu16(_mm256_set1_epi16(static_cast<int16_t>(UByte::kUnity << 8)), front_alphas);
    if (kStraightBack) back_weights = _mm256_mulhi_epu16(back_weights, AlphaFractions(back_bytes));
    return RoundedSum(front, ScaledBy(back, back_weights));
  }

  JX_AVX2 static __m256i WithChannels(const Constants& constants, __m256i result, __m256i dominant) {
    return _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(result, constants.from_result),
                                           _mm256_and_si256(dominant, constants.from_dominant)),
                           constants.fixed_bytes);
  }

  JX_AVX2 static Pixels ScaledBy(const Pixels& pixels, __m256i fractions) {
    return {_mm256_mulhi_epu16(pixels.red_blue, fractions), _mm256_mulhi_epu16(pixels.green_alpha, fractions)};
  }
  /// The alpha word of each pixel in both of its words, as RgbaOver8Sse2::Pixels::Alphas, in one shuffle of bytes.
  JX_AVX2 static __m256i Alphas(const Pixels& pixels) {
    return _mm256_shuffle_epi8(pixels.green_alpha, EachHalf(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15));
  }
  /// Alphas(Fractions(bytes)), straight from the bytes.
  JX_AVX2 static __m256i AlphaFractions(__m256i bytes) {
    return _mm256_shuffle_epi8(bytes, EachHalf(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15));
  }
  JX_AVX2 static Pixels Values(__m256i bytes) {
    return {_mm256_slli_epi16(bytes, 8), _mm256_and_si256(bytes, _mm256_set1_epi16(static_cast<int16_t>(0xFF00)))};
  }
  /// As RgbaOver8Sse2::Fractions: a byte times kFractionPerCode, 257, is the word with that byte in both of its bytes,
  /// which one shuffle makes.
  JX_AVX2 static Pixels Fractions(__m256i bytes) {
    static_assert(kFractionPerCode == 0x101);
    return {_mm256_shuffle_epi8(bytes, EachHalf(0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14)),
            _mm256_shuffle_epi8(bytes, EachHalf(1, 1, 3, 3, 5, 5, 7, 7, 9, 9, 11, 11, 13, 13, 15, 15))};
  }
  /// The indices of a shuffle of bytes, the same in both halves.
  template <class... Index>
  JX_AVX2 static __m256i EachHalf(Index... indices) {
    const __m128i half = _mm_setr_epi8(static_cast<char>(indices)...);
    return avx2::Join(half, half);
  }
  JX_AVX2 static __m256i Opaque(__m256i bytes) {
    const __m128i alpha = sse2::ChannelMask<uint8_t>(koJXModeAlpha);
    return _mm256_or_si256(bytes, avx2::Join(alpha, alpha));
  }
  JX_AVX2 static __m256i RoundedSum(const Pixels& x, const Pixels& y) {
    const __m256i half = _mm256_set1_epi16(0x80);
    const __m256i red_blue = _mm256_adds_epu16(_mm256_adds_epu16(x.red_blue, half), y.red_blue);
    const __m256i green_alpha = _mm256_adds_epu16(_mm256_adds_epu16(x.green_alpha, half), y.green_alpha);
    return _mm256_or_si256(_mm256_srli_epi16(red_blue, 8),
                           _mm256_and_si256(green_alpha, _mm256_set1_epi16(static_cast<int16_t>(0xFF00))));
  }

  RgbaOver8Sse2 sse2_;
};

}  // namespace kojx::composite
