// 4:2:2 to RGB where either side has more than 8 bits, in floats. Raw codes go in: the gains hold all levels.

#include "convert/ycc/chroma.h"
#include "convert/ycc/rgb_routines.h"
#include "convert/ycc/rgb_row.h"
#include "convert/ycc/to_rgb/ycc_to_rgb_coefficients.h"

namespace kojx::convert {
namespace {

using DestinationLayouts =
    ByteLayouts::And<SpecFormatRGBA_S2_14, SpecFormatBGRA_S2_14, SpecFormatRGBA_FLOAT, SpecFormatRGB_FLOAT>;

struct Settings : PairSettings {
  FloatRgbGains gains;
};

/// Blocks of `width` pixels are taken while `reach` pixels remain. They round differently from the rest of a
/// row, so these bounds are part of the result.
struct BlockBounds {
  int width;
  int reach;

  constexpr int PixelsIn(int row_width) const {
    return row_width < reach ? 0 : ((row_width - reach) / width + 1) * width;
  }
};

template <class In, class Out>
constexpr BlockBounds BoundsOfRoute(bool alpha_plane) {
  constexpr bool kToFloat = std::is_floating_point_v<Out>;
  if (std::is_same_v<In, uint8_t>) return {kToFloat ? 2 : 8, alpha_plane ? 16 : 10};
  if (std::is_floating_point_v<In>) return kToFloat ? BlockBounds{2, 4} : BlockBounds{4, 6};
  if (kToFloat) return {2, 8};
  return {4, std::is_same_v<Out, uint8_t> && alpha_plane ? 8 : 6};
}

/// Stands for the ErrorCarryLanes of pixels that are not dithered.
struct NoDither {
  __m128 operator()(__m128 pixel) const { return pixel; }
};

/// The alpha of output pixel `x`, not yet rounded.
template <class In, class Destination>
inline float AlphaAt(const Row& row, int x, const FloatRgbGains& gains) {
  return row.in_alpha ? gains.alpha * row.InAlpha<In>()[x] : Destination::kOpaque;
}

// ---- Pair by pair

/// Converts the row from its even pixel `first` on. The last pixel of an odd width is never dithered.
template <class Coding, class Destination, class Dither>
void ConvertPairs(const Row row, int first, const Settings settings, Dither dither) {
  using In = typename Coding::Sample;
  const FloatRgbGains& gains = settings.gains;
  // A lone pixel at the image's edge does not look left of the region for its Cr.
  const PairReader<In, float> source = {row.In<In>(), settings.layout, {0, settings.columns.last}};
  const auto rgba_at = [&](int x, Chroma<float> chroma) {
    const float luma = gains.luma * source.Luma(x);
    const float red = luma + gains.chroma.cr_in_red * chroma.cr + gains.offsets.red;
    const float green =
        luma + gains.chroma.cb_in_green * chroma.cb + gains.chroma.cr_in_green * chroma.cr + gains.offsets.green;
    const float blue = luma + gains.chroma.cb_in_blue * chroma.cb + gains.offsets.blue;
    return _mm_setr_ps(red, green, blue, AlphaAt<In, Destination>(row, x, gains));
  };

  int x = first;
  for (; x + 1 < row.width; x += 2) {
    const Chroma<float> even = source.Even(x);
    const Chroma<float> odd = settings.filter ? source.Odd(x) : even;
    StoreRgba<Destination>(row.out, x, dither(rgba_at(x, even)));
    StoreRgba<Destination>(row.out, x + 1, dither(rgba_at(x + 1, odd)));
  }
  if (x < row.width) StoreRgba<Destination>(row.out, x, rgba_at(x, source.Unpaired(x, Coding::kChroma.zero)));
}

// ---- Blocks, for outputs with alpha

/// What the chroma of a pair and the offsets add to the luma of a pixel, in the lanes of the output's components.
template <bool kBlueFirst>
class ChromaTerms {
 public:
  explicit ChromaTerms(const FloatRgbGains& set)
      : gains_(
            InOutputOrder(set.chroma.cr_in_red, set.chroma.cb_in_green, set.chroma.cb_in_blue, set.chroma.cr_in_green)),
        offsets_(InOutputOrder(set.offsets.red, set.offsets.green, set.offsets.blue, 0)) {}

  /// `pair` is Cb, Y, Cr, Y. Green has two terms, and the lane of alpha computes the second.
  __m128 Of(__m128 pair) const {
    const __m128 terms = (kBlueFirst ? sse2::Shuffle<0, 0, 2, 2>(pair) : sse2::Shuffle<2, 0, 0, 2>(pair)) * gains_;
    return terms + _mm_and_ps(sse2::SplatLane<3>(terms), sse2::LaneMask(0b0010)) + offsets_;
  }

 private:
  static __m128 InOutputOrder(float red, float green, float blue, float last) {
    return kBlueFirst ? _mm_setr_ps(blue, green, red, last) : _mm_setr_ps(red, green, blue, last);
  }

  __m128 gains_;
  __m128 offsets_;
};

/// Converts the first `count` pixels, beyond which the row has another pair.
template <class In, class Destination, class Dither>
void ConvertBlocks(const Row row, int count, const Settings settings, Dither dither) {
  using namespace sse2;
  if (count == 0) return;
  const ChromaTerms<Destination::kOrder == order::kBgra> chroma(settings.gains);
  const bool luma_first = std::is_same_v<In, uint8_t> && settings.layout == kLumaFirst;
  const auto pair_at = [&](int x) {
    const __m128 pair = LoadAsFloats(row.In<In>() + 2 * ptrdiff_t{x});
    return luma_first ? Shuffle<1, 0, 3, 2>(pair) : pair;
  };
  const auto alpha_at = [&](int x) { return Splat(AlphaAt<In, Destination>(row, x, settings.gains)); };

  __m128 pair = pair_at(0);
  __m128 even = chroma.Of(pair);
  for (int x = 0; x < count; x += 2) {
    const __m128 luma = pair * Splat(settings.gains.luma);
    pair = pair_at(x + 2);
    const __m128 next = chroma.Of(pair);
    const __m128 odd = settings.filter ? (even + next) * Splat(0.5f) : even;
    const Floats<8> pixels = {dither(WithAlpha(SplatLane<1>(luma) + even, alpha_at(x))),
                              dither(WithAlpha(SplatLane<3>(luma) + odd, alpha_at(x + 1)))};
    StoreBlock(row.Out<typename Destination::Sample>() + 4 * ptrdiff_t{x}, pixels);
    even = next;
  }
}

// ---- Whole rows

template <class Coding, class Destination>
void ConvertBlocksThenPairs(const Row& row, const Settings& settings, auto block_dither, auto pair_dither) {
  using In = typename Coding::Sample;
  int done = 0;
  if constexpr (Destination::kHasAlpha) {
    const BlockBounds bounds = BoundsOfRoute<In, typename Destination::Sample>(row.in_alpha != nullptr);
    if (settings.use_sse2) done = bounds.PixelsIn(row.width);
    ConvertBlocks<In, Destination>(row, done, settings, block_dither);
  }
  ConvertPairs<Coding, Destination>(row, done, settings, pair_dither);
}

/// Blocks take their starting errors by place in the pixel, and the pairs after them start again, by colour.
template <class Coding, class Destination>
void ConvertRow(const Row& row, const Settings& settings, const RowDither& dither) {
  if constexpr (std::is_same_v<typename Destination::Sample, uint8_t>) {
    if (dither) {
      std::array<ErrorCarry, 4> carries = dither.Carries();
      if (!row.in_alpha) carries.back() = {};
      return ConvertBlocksThenPairs<Coding, Destination>(row, settings, ErrorCarryLanes<Rounding::kTiesToEven>(carries),
                                                         ErrorCarryLanes<Rounding::kHalfAway>(carries));
    }
  }
  ConvertBlocksThenPairs<Coding, Destination>(row, settings, NoDither(), NoDither());
}

template <class Coding, class Destination>
RowRoutine RoutineFor(const Conversion& conversion) {
  if constexpr (sizeof(typename Coding::Sample) == 1 && sizeof(typename Destination::Sample) == 1) {
    return {};
  } else {
    const Settings settings = {PairSettingsOf(conversion), FloatRgbGainsFor<Coding>(conversion.from, conversion.to)};
    return
        [settings](const Row& row, const RowDither& dither) { ConvertRow<Coding, Destination>(row, settings, dither); };
  }
}

}  // namespace

RowRoutine DeepYcc422ToRgbRoutine(const Conversion& conversion) {
  if (!conversion.from.HasPixelPairs()) return {};
  return DestinationLayouts::With(conversion.to, [&]<class Destination>(Destination) {
    return WithYccCoding(conversion.from.kind,
                         [&]<class Coding>(Coding) { return RoutineFor<Coding, Destination>(conversion); });
  });
}

}  // namespace kojx::convert
