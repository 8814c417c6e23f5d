// YCbCr 4:2:2 to 4:4:4:4 within one matrix.
#include <array>
#include <type_traits>

#include "convert/ycc/chroma.h"
#include "convert/ycc/sample_rows.h"
#include "convert/ycc/to_ycc/layout_routines.h"

namespace kojx::convert {
namespace {

// Vector code takes this many pixels at a time. As it is even, the scalar code that follows the
// blocks always starts on the first pixel of a pair.
constexpr int kBlockWidth = 4;

/// Repeats chroma over the first `width` pixels, a multiple of the block.
template <class From, class To>
void UpsampleBlocks(const Row& row, int width, PairLayout order) {
  using namespace sse2;
  using Source = typename From::Sample;
  using Destination = typename To::Sample;
  // Four pixels take eight input samples and give sixteen output samples, hence the steps of 2 * x
  // and 4 * x below.
  const Source* const in = row.In<Source>();
  const Source* const in_alpha = row.InAlpha<Source>();
  Destination* const out = row.Out<Destination>();

  // One register holds a whole pair, both lumas and the shared Cb and Cr, so a single multiply and
  // add scales all four. Reorder comes first because the gains and offsets are laid out for one
  // fixed order.
  const auto scaled = [order](__m128 pair) {
    return Reorder<Source>(pair, order) * LoadFloats(kPairGains<From, To>.data()) +
           LoadFloats(kPairOffsets<From, To>.data());
  };
  // The last lane of a scaled pair is the second luma. The even pixel only has it replaced by
  // alpha, while the shuffle <0, 3, 2, 3> first copies it to the place of the first luma for the
  // odd pixel. The fourth pixel needs no SplatLane, as its alpha already lies in the last lane.
  for (ptrdiff_t x = 0; x < width; x += kBlockWidth) {
    const Floats<8> pairs = LoadAsFloats<8>(in + 2 * x);
    const __m128 first = scaled(pairs[0]);
    const __m128 second = scaled(pairs[1]);
    const __m128 alpha =
        in_alpha ? LoadAsFloats(in_alpha + x) * Splat(kFullRangeGain<Source, Destination>) : Splat(To::kOpaque);
    StoreBlock(
        out + 4 * x,
        Floats<16>{{WithAlpha(first, SplatLane<0>(alpha)), WithAlpha(Shuffle<0, 3, 2, 3>(first), SplatLane<1>(alpha)),
                    WithAlpha(second, SplatLane<2>(alpha)), WithAlpha(Shuffle<0, 3, 2, 3>(second), alpha)}});
  }
}

/// Two pixels of Cb Y Cr A from S2.14 to byte codes, not yet saturated. It works in 16-bit fixed point, with gains in
/// 2^-20 and offsets in sixteenths.
inline __m128i ToByteCodes(__m128i pixels) {
  using coding::Video8;
  // The lanes repeat Cb Y Cr A twice, so chroma fills two places of each pixel. The casts hold
  // because the gains below stay under 2^14 for spans up to 255.
  const auto per_sample = [](auto value_for) {
    const auto chroma = static_cast<int16_t>(value_for(Video8::kChroma));
    const auto luma = static_cast<int16_t>(value_for(Video8::kLuma));
    const auto alpha = static_cast<int16_t>(value_for(Video8::kAlpha));
    return _mm_setr_epi16(chroma, luma, chroma, alpha, chroma, luma, chroma, alpha);
  };
  // The high half of the product is the code in sixteenths, and the 8 makes the final shift round.
  // Luma 1.0 is 16384: with span 219 the gain is 14016, the product gives 3504, adding 16 * 16 + 8
  // gives 3768, and the shift by 4 gives 235.
  const __m128i gains = per_sample([](Levels levels) { return levels.span * ((1 << 20) / coding::S2_14::kOpaque); });
  const __m128i offsets_and_half = per_sample([](Levels levels) { return 16 * levels.zero + 8; });
  return _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(pixels, gains), offsets_and_half), 4);
}

// Chosen over the general template for S2.14 to bytes. The pair order is ignored: the shuffles
// below take the input as Cb Y Cr Y.
template <>
void UpsampleBlocks<coding::S2_14, coding::Video8>(const Row& row, int width, PairLayout) {
  using namespace sse2;
  const int16_t* const in = row.In<int16_t>();
  const int16_t* const in_alpha = row.InAlpha<int16_t>();
  uint8_t* const out = row.out;
  for (ptrdiff_t x = 0; x < width; x += kBlockWidth) {
    const __m128i pairs = Load<16>(in + 2 * x);
    const __m128i alpha = in_alpha ? Load<8>(in_alpha + x) : SplatWords(coding::S2_14::kOpaque);
    const __m128i chroma = ShuffleWords<0, 2, 0, 2>(pairs);
    // Luma is the upper word of each 32-bit lane. The arithmetic shift keeps its sign, so the pack
    // cannot change a value, and negative samples survive until the final unsigned pack clamps
    // them to 0.
    const __m128i luma = _mm_packs_epi32(_mm_srai_epi32(pairs, 16), _mm_setzero_si128());
    const __m128i luma_and_alpha = _mm_unpacklo_epi16(luma, alpha);
    const __m128i front = ToByteCodes(_mm_unpacklo_epi16(chroma, luma_and_alpha));
    const __m128i back = ToByteCodes(_mm_unpackhi_epi16(chroma, luma_and_alpha));
    Store<16>(out + 4 * x, _mm_packus_epi16(front, back));
  }
}

/// The scalar kernel, which interpolates and dithers.
template <class From, class To>
class Upsampler {
 public:
  using Source = typename From::Sample;
  using Destination = typename To::Sample;

  // A float destination gets the carries of a default RowDither, whatever dither the caller
  // passes.
  Upsampler(const Row& row, const LayoutConversion& conversion, const RowDither& dither)
      : in_{row.In<Source>(), conversion.InputOrder(), conversion.columns},
        in_alpha_(row.InAlpha<Source>()),
        out_(row.Out<Destination>()),
        filter_(conversion.filter),
        carries_(kToFloat ? RowDither().Carries() : dither.Carries()) {}

  // `x` must be even. The order within a pair matters: WritePixel rounds the even pixel and
  // updates the carries, and only then does OddChroma read the new errors.
  void Run(int x, int width) {
    for (; x + 1 < width; x += 2) {
      const Chroma<float> even = Scaled(in_.Even(x));
      WritePixel(x, even);
      WritePixel(x + 1, OddChroma(x, even));
    }
    if (x < width) WritePixel(x, Scaled(in_.Unpaired(x, From::kChroma.zero)));
  }

 private:
  static constexpr bool kToFloat = std::is_floating_point_v<Destination>;
  static constexpr LevelMap kLuma = kLumaMap<From, To>;
  static constexpr LevelMap kChroma = kChromaMap<From, To>;

  float Scaled(float sample, LevelMap map, DitherChannel channel) const {
    // The carried error is added here, before Round sees the value. The brackets fix the order of
    // the float additions, which can decide the last bit of the result.
    return (sample * map.gain + carries_[channel].Error()) + map.offset;
  }

  Chroma<float> Scaled(Chroma<float> chroma) const {
    return {Scaled(chroma.cb, kChroma, kCbChannel), Scaled(chroma.cr, kChroma, kCrChannel)};
  }

  // Both forms halve the same sum and differ only in the order of additions, hence in float
  // rounding. With 100 scaled, a product of 20 and an offset of 128, each gives 124.
  static float MeanWithNext(float scaled, float next_sample) {
    const float product = next_sample * kChroma.gain;
    return kToFloat ? AverageOfTwo(scaled, product + kChroma.offset) : AverageOfTwo(scaled + product, kChroma.offset);
  }

  /// `chroma` is that of the even pixel, and still holds the error that was carried into it.
  Chroma<float> OddChroma(int x, Chroma<float> chroma) const {
    // Cb is stored with the first pixel of the next pair and Cr with the second, so each has its
    // own limit. With x = 4 and a last column of 6, Cb is averaged with the next pair while Cr is
    // repeated.
    if (filter_ && x + 2 <= in_.columns.last) chroma.cb = MeanWithNext(chroma.cb, in_.At(x + 2, in_.layout.cb));
    if (filter_ && x + 3 <= in_.columns.last) chroma.cr = MeanWithNext(chroma.cr, in_.At(x + 2, in_.layout.cr));
    return {chroma.cb + carries_[kCbChannel].Error(), chroma.cr + carries_[kCrChannel].Error()};
  }

  void WritePixel(int x, Chroma<float> chroma) {
    Destination* const pixel = out_ + 4 * ptrdiff_t{x};
    pixel[0] = carries_[kCbChannel].Round<Destination>(chroma.cb);
    pixel[1] = carries_[kLumaChannel].Round<Destination>(Scaled(in_.Luma(x), kLuma, kLumaChannel));
    pixel[2] = carries_[kCrChannel].Round<Destination>(chroma.cr);
    // Without an alpha plane the constant is written directly and the alpha carry stays unused.
    pixel[3] = in_alpha_ ? carries_[kAlphaChannel].Next<Destination>(in_alpha_[x] * kFullRangeGain<Source, Destination>)
                         : To::kOpaque;
  }

  PairReader<Source, float> in_;
  const Source* in_alpha_;
  Destination* out_;
  bool filter_;
  std::array<ErrorCarry, 4> carries_;
};

template <class From, class To>
void Upsample(const Row& row, const LayoutConversion& conversion, const RowDither& dither) {
  // Blocks neither interpolate nor carry errors, so the filter or a dither sends the whole row to
  // the scalar code. Otherwise a width of 11 gives blocks up to 8, a scalar pair at 8 and a lone
  // pixel at 10.
  const bool blocks = conversion.use_sse2 && !conversion.filter && !dither;
  const int block_end = blocks ? row.width - row.width % kBlockWidth : 0;
  UpsampleBlocks<From, To>(row, block_end, conversion.InputOrder());
  Upsampler<From, To>(row, conversion, dither).Run(block_end, row.width);
}

}  // namespace

RowRoutine UpsampleRoutine(const LayoutConversion& conversion) {
  return WithCodings(conversion, [&]<class From, class To>(From, To) -> RowRoutine {
    if constexpr (kIsV210<From> || kIsV210<To> || std::is_same_v<To, coding::S2_14>) {
      return {};
    } else {
      // The conversion is captured by value, so the routine does not depend on the caller's object
      // after this function returns.
      return [conversion](const Row& row, const RowDither& dither) { Upsample<From, To>(row, conversion, dither); };
    }
  });
}

}  // namespace kojx::convert
