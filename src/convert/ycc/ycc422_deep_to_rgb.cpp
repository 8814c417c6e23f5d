// 4:2:2 to RGB where either side has more than 8 bits, in floats. Raw codes go in: the gains hold all levels.

#include "convert/ycc/chroma.h"
#include "convert/ycc/rgb_routines.h"
#include "convert/ycc/ycc_to_rgb_coefficients.h"

namespace kojx::convert {
namespace {

using DestinationLayouts =
    ByteLayouts::And<SpecFormatRGBA_S2_14, SpecFormatBGRA_S2_14, SpecFormatRGBA_FLOAT, SpecFormatRGB_FLOAT>;

struct Settings {
  FloatRgbGains gains;
  ColumnSpan columns;
  PairLayout layout;
  bool use_sse2;
  bool filter;
};

/// Vector code takes `width` pixels at a time while `reach` pixels remain. It rounds differently from the rest of a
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

using Carries = std::array<ErrorCarry, 4>;

// ---- Scalar code

/// Converts the row from its even pixel `first` on. The last pixel of an odd width is never dithered.
template <class Coding, class Destination>
void ConvertPairs(const Row row, int first, const Settings settings, Carries carries) {
  using In = typename Coding::Sample;
  using Out = typename Destination::Sample;
  const FloatRgbGains& gains = settings.gains;
  // A lone pixel at the image's edge does not look left of the region for its Cr.
  const PairReader<In, float> source = {row.In<In>(), settings.layout, {0, settings.columns.last}};
  const auto store = [&](int x, Chroma<float> chroma) {
    const float luma = gains.luma * source.Luma(x);
    const float red = luma + gains.chroma.cr_in_red * chroma.cr + gains.offsets.red;
    const float green =
        luma + gains.chroma.cb_in_green * chroma.cb + gains.chroma.cr_in_green * chroma.cr + gains.offsets.green;
    const float blue = luma + gains.chroma.cb_in_blue * chroma.cb + gains.offsets.blue;
    const float alpha = row.in_alpha ? gains.alpha * row.InAlpha<In>()[x] : Destination::kOpaque;
    Destination::Store(PixelAt<Destination>(row.out, x), {carries[0].Next<Out>(red), carries[1].Next<Out>(green),
                                                          carries[2].Next<Out>(blue), carries[3].Next<Out>(alpha)});
  };

  int x = first;
  for (; x + 1 < row.width; x += 2) {
    store(x, source.Even(x));
    store(x + 1, settings.filter ? source.Odd(x) : source.Even(x));
  }
  carries = {};
  if (x < row.width) store(x, source.Unpaired(x, Coding::kChroma.zero));
}

// ---- Vector code, for outputs with alpha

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

/// Converts the first `count` pixels, beyond which the row has another pair. `adjust` sees each pixel before its store.
template <class In, class Destination, class Adjust>
void ConvertBlocks(const Row row, int count, const Settings settings, Adjust adjust) {
  using namespace sse2;
  if (count == 0) return;
  const ChromaTerms<Destination::kOrder == order::kBgra> chroma(settings.gains);
  const bool luma_first = std::is_same_v<In, uint8_t> && settings.layout == kLumaFirst;
  const auto pair_at = [&](int x) {
    const __m128 pair = LoadAsFloats<4>(row.In<In>() + 2 * ptrdiff_t{x})[0];
    return luma_first ? Shuffle<1, 0, 3, 2>(pair) : pair;
  };
  const auto alpha_at = [&](int x) {
    return Splat(row.in_alpha ? settings.gains.alpha * row.InAlpha<In>()[x] : Destination::kOpaque);
  };

  __m128 pair = pair_at(0);
  __m128 even = chroma.Of(pair);
  for (int x = 0; x < count; x += 2) {
    const __m128 luma = pair * Splat(settings.gains.luma);
    pair = pair_at(x + 2);
    const __m128 next = chroma.Of(pair);
    const __m128 odd = settings.filter ? (even + next) * Splat(0.5f) : even;
    const Floats<8> pixels = {adjust(WithAlpha(SplatLane<1>(luma) + even, alpha_at(x))),
                              adjust(WithAlpha(SplatLane<3>(luma) + odd, alpha_at(x + 1)))};
    StoreBlock(row.Out<typename Destination::Sample>() + 4 * ptrdiff_t{x}, pixels);
    even = next;
  }
}

// ---- Whole rows

/// Blocks take their starting errors by place in the pixel, and the pairs after them start again, by colour.
template <class Coding, class Destination>
void ConvertRow(const Row& row, const Settings& settings, const RowDither& dither) {
  using In = typename Coding::Sample;
  using Out = typename Destination::Sample;
  const bool dithers = std::is_same_v<Out, uint8_t> && dither;
  Carries carries = dithers ? dither.Carries() : Carries{};
  if (!row.in_alpha) carries[3] = {};

  int done = 0;
  if constexpr (Destination::kHasAlpha) {
    if (settings.use_sse2) done = BoundsOfRoute<In, Out>(row.in_alpha != nullptr).PixelsIn(row.width);
    if (dithers) {
      ErrorCarryLanes lanes(carries);
      ConvertBlocks<In, Destination>(row, done, settings, [&lanes](__m128 pixel) { return lanes.Next(pixel); });
    } else {
      ConvertBlocks<In, Destination>(row, done, settings, [](__m128 pixel) { return pixel; });
    }
  }
  ConvertPairs<Coding, Destination>(row, done, settings, carries);
}

template <class Coding, class Destination>
RowRoutine RoutineFor(const Conversion& conversion) {
  if constexpr (sizeof(typename Coding::Sample) == 1 && sizeof(typename Destination::Sample) == 1) {
    return {};
  } else {
    const auto& [from, to, columns, use_sse2, filter] = conversion;
    const Settings settings = {FloatRgbGainsFor<Coding>(from, to), columns, PairOrder(from, to), use_sse2, filter};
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
