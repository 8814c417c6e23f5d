// The kernels of interpolate.h for four 8-bit channels. Each channel gets exactly what a mono image would, so they
// serve whether or not the SSE2 switch is on.
#pragma once

#include <emmintrin.h>

#include <array>
#include <bit>
#include <cstdint>

#include "jx/pixel/sse2.h"
#include "transform/one_pass/interpolate.h"

namespace kojx::transform {

using ByteQuad = koJXFormat4Channel<koJXTransFormatUByte>;
using FourPixels = std::array<PixelOf<ByteQuad>, 4>;

/// The lowest four 16-bit lanes, clamped to bytes.
inline PixelOf<ByteQuad> PixelFromWords(__m128i words) {
  return std::bit_cast<PixelOf<ByteQuad>>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

/// LerpFraction on 8-bit samples in 16-bit lanes, by fractions of 14 bits. The high half of the product keeps one bit
/// for the rounding.
inline __m128i LerpByteWords(__m128i from, __m128i to, __m128i fractions) {
  const __m128i doubled = _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(to, from), 3), fractions);
  return _mm_avg_epu16(_mm_add_epi16(_mm_add_epi16(from, from), doubled), _mm_setzero_si128());
}

template <FloatForm kForm>
struct Bilinear<ByteQuad, kForm> : LinearWeighing<ByteQuad> {
  static PixelOf<ByteQuad> Apply(const Window<ByteQuad>& square, Weights across, Weights down) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i columns =
        _mm_unpacklo_epi32(sse2::Load<8>(square.Address(0, 0)), sse2::Load<8>(square.Address(0, 1)));
    const __m128i rows =
        LerpByteWords(_mm_unpacklo_epi8(columns, zero), _mm_unpackhi_epi8(columns, zero), _mm_set1_epi16(across));
    return PixelFromWords(LerpByteWords(rows, _mm_srli_si128(rows, 8), _mm_set1_epi16(down)));
  }

  static FourPixels ApplyFour(const Window<ByteQuad>* squares, const Fraction* across, const Fraction* down) {
    const Neighbors top = LoadRow(squares, 0), bottom = LoadRow(squares, 1);
    const __m128i across_lanes = PerPixel(across), down_lanes = PerPixel(down);
    const auto blend = [&](auto channels) {
      return LerpByteWords(LerpByteWords(channels(top.left), channels(top.right), across_lanes),
                           LerpByteWords(channels(bottom.left), channels(bottom.right), across_lanes), down_lanes);
    };
    const __m128i even = blend([](__m128i pixels) { return sse2::EvenBytes(pixels); });
    const __m128i odd = blend([](__m128i pixels) { return sse2::OddBytes(pixels); });
    return std::bit_cast<FourPixels>(_mm_or_si128(even, _mm_slli_epi16(odd, 8)));
  }

 private:
  /// One row of four squares.
  struct Neighbors {
    __m128i left, right;
  };

  static Neighbors LoadRow(const Window<ByteQuad>* squares, int y) {
    const auto two_rows = [&](int first) {
      const __m128 low = _mm_castsi128_ps(sse2::Load<8>(squares[first].Address(0, y)));
      return _mm_movelh_ps(low, _mm_castsi128_ps(sse2::Load<8>(squares[first + 1].Address(0, y))));
    };
    const __m128 front = two_rows(0), back = two_rows(2);
    return {_mm_castps_si128(sse2::EvenLanes(front, back)), _mm_castps_si128(sse2::OddLanes(front, back))};
  }

  /// Each of four fractions in both halves of a 32-bit lane.
  static __m128i PerPixel(const Fraction* fractions) {
    const __m128i four = sse2::Load<8>(fractions);
    return _mm_unpacklo_epi16(four, four);
  }
};

/// The cubic weights along one axis: a pixel's in each 32-bit lane, as two 16-bit halves. Those of the two inner pixels
/// have 17 bits, and are held as four times a high part plus a low part.
struct CubicLanes {
  __m128i inner_high, inner_low, outer;

  /// The weights of one pixel, in all lanes.
  template <int kLane>
  CubicLanes Splat() const {
    constexpr int kOrder = _MM_SHUFFLE(kLane, kLane, kLane, kLane);
    return {_mm_shuffle_epi32(inner_high, kOrder), _mm_shuffle_epi32(inner_low, kOrder),
            _mm_shuffle_epi32(outer, kOrder)};
  }

  /// The weighted sum of each lane's inner and outer two samples, shifted half up.
  __m128i Sum(__m128i inner_samples, __m128i outer_samples, int shift) const {
    const __m128i high = _mm_slli_epi32(_mm_madd_epi16(inner_samples, inner_high), 2);
    const __m128i low = _mm_add_epi32(_mm_madd_epi16(inner_samples, inner_low), _mm_madd_epi16(outer_samples, outer));
    return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(high, _mm_set1_epi32(1 << (shift - 1))), low), shift);
  }
};

/// FixedCubicWeighing::Weigh for four pixels: the first four 16-bit lanes hold the fractions across, the others down.
class FourCubicWeights {
 public:
  explicit FourCubicWeights(__m128i t) : t_(t) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_avg_epu16(t, zero);
    const __m128i first = _mm_sub_epi16(zero, Down<16>(_mm_add_epi16(From(32768, t), Down<16>(half).Whole())).Whole());
    const __m128i fourth = _mm_sub_epi16(zero, Down<16>(Down<16>(From(32768, half)).Whole()).Whole());

    // t + half has 17 bits, so the slopes start from half of it, and from a part of their constants.
    const __m128i mean = _mm_avg_epu16(t, half);
    const __m128i mean_down = _mm_sub_epi16(mean, _mm_and_si128(_mm_xor_si128(t, half), sse2::SplatWords(1)));
    const __m128i second_slope = _mm_add_epi16(_mm_srli_epi16(From(49155, mean_down), 3), sse2::SplatWords(4096));
    const Product second = Down<14>(Down<14>(second_slope).Whole());
    const __m128i third_slope = _mm_add_epi16(_mm_srli_epi16(From(49153, mean), 1), sse2::SplatWords(8192));
    const Product third =
        Up<14>(_mm_srli_epi16(_mm_avg_epu16(Up<14>(third_slope).Whole(), sse2::SplatWords(32769)), 1));

    const __m128i second_high = From(16384, second.high), second_low = _mm_sub_epi16(zero, second.carry);
    across = {_mm_unpacklo_epi16(second_high, third.high), _mm_unpacklo_epi16(second_low, third.carry),
              _mm_unpacklo_epi16(first, fourth)};
    down = {_mm_unpackhi_epi16(second_high, third.high), _mm_unpackhi_epi16(second_low, third.carry),
            _mm_unpackhi_epi16(first, fourth)};
  }

  CubicLanes across, down;

 private:
  /// A product with t, rounded to some fewer bits: high * 2^spare_bits + carry.
  struct Product {
    __m128i high, carry;
    int spare_bits;

    __m128i Whole() const { return _mm_add_epi16(_mm_slli_epi16(high, spare_bits), carry); }
  };

  static __m128i From(uint16_t value, __m128i subtrahend) { return _mm_sub_epi16(sse2::SplatWords(value), subtrahend); }

  Product Times(__m128i factor, int bits, int bias) const {
    const __m128i halved_low = _mm_avg_epu16(_mm_mullo_epi16(factor, t_), sse2::SplatWords(bias - 1));
    return {_mm_mulhi_epu16(factor, t_), _mm_srli_epi16(halved_low, bits - 1), 16 - bits};
  }
  /// factor * t / 2^kBits, with halves rounded up or down.
  template <int kBits>
  Product Up(__m128i factor) const {
    return Times(factor, kBits, 1 << (kBits - 1));
  }
  template <int kBits>
  Product Down(__m128i factor) const {
    return Times(factor, kBits, (1 << (kBits - 1)) - 1);
  }

  __m128i t_;
};

template <>
struct Bicubic<ByteQuad> : FixedCubicWeighing {
  /// The weights are worked out with the pixels.
  using Weights = Fraction;
  static Weights Weigh(Fraction fraction) { return fraction; }

  static PixelOf<ByteQuad> Apply(const Window<ByteQuad>& square, Fraction across, Fraction down) {
    const FourCubicWeights weights(_mm_setr_epi32(across, 0, down, 0));
    const __m128i sums = Sums<0>(square, weights);
    return PixelFromWords(_mm_packs_epi32(sums, sums));
  }

  static FourPixels ApplyFour(const Window<ByteQuad>* squares, const Fraction* across, const Fraction* down) {
    const FourCubicWeights weights(_mm_unpacklo_epi64(sse2::Load<8>(across), sse2::Load<8>(down)));
    const __m128i front = _mm_packs_epi32(Sums<0>(squares[0], weights), Sums<1>(squares[1], weights));
    const __m128i back = _mm_packs_epi32(Sums<2>(squares[2], weights), Sums<3>(squares[3], weights));
    return std::bit_cast<FourPixels>(_mm_packus_epi16(front, back));
  }

 private:
  /// The four channels of one pixel, not yet clamped.
  template <int kPixel>
  static __m128i Sums(const Window<ByteQuad>& square, const FourCubicWeights& weights) {
    const auto row = [&](int y) { return sse2::Load(square.Address(0, y)); };
    const __m128i zero = _mm_setzero_si128();
    const __m128i inner_left = _mm_unpacklo_epi8(row(1), row(2)), inner_right = _mm_unpackhi_epi8(row(1), row(2));
    const __m128i outer_left = _mm_unpacklo_epi8(row(0), row(3)), outer_right = _mm_unpackhi_epi8(row(0), row(3));

    const CubicLanes down = weights.down.Splat<kPixel>();
    const __m128i columns[] = {
        down.Sum(_mm_unpacklo_epi8(inner_left, zero), _mm_unpacklo_epi8(outer_left, zero), kColumnShift),
        down.Sum(_mm_unpackhi_epi8(inner_left, zero), _mm_unpackhi_epi8(outer_left, zero), kColumnShift),
        down.Sum(_mm_unpacklo_epi8(inner_right, zero), _mm_unpacklo_epi8(outer_right, zero), kColumnShift),
        down.Sum(_mm_unpackhi_epi8(inner_right, zero), _mm_unpackhi_epi8(outer_right, zero), kColumnShift)};

    const __m128i left = _mm_packs_epi32(columns[1], columns[0]), right = _mm_packs_epi32(columns[2], columns[3]);
    return weights.across.Splat<kPixel>().Sum(_mm_unpacklo_epi16(left, right), _mm_unpackhi_epi16(left, right),
                                              kRowShift);
  }
};

}  // namespace kojx::transform
