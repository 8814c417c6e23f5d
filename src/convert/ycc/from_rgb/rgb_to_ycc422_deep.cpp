// RGB to 4:2:2 where either side has more than 8 bits, in floats. Raw codes go in: the weights hold all levels.

#include "convert/ycc/chroma.h"
#include "convert/ycc/from_rgb/rgb_to_ycc_coefficients.h"
#include "convert/ycc/rgb_routines.h"
#include "convert/ycc/rgb_row.h"

namespace kojx::convert {
namespace {

using SourceLayouts =
    ByteLayouts::And<SpecFormatRGBA_S2_14, SpecFormatBGRA_S2_14, SpecFormatRGBA_FLOAT, SpecFormatRGBA_10_6,
                     SpecFormatBGRA_10_6, SpecFormatRGB_10LE, SpecFormatRGB_10BE, SpecFormatRGB_10_6, SpecFormatRGB_16,
                     SpecFormatRGB_16BE_QTVIDEO, SpecFormatRGB_S2_14, SpecFormatRGB_FLOAT>;

struct Settings : PairSettings {
  FloatYccWeights weights;
};

constexpr int kBlockWidth = 4;

/// How a row of `Source` becomes samples of type `Sample`.
///
/// From sources with alpha, blocks round differently from the rest of a row, so their extent is part of the result.
/// From the others they must give what scalar code gives, which their filter does only for integer samples.
template <class Source, class Sample>
struct Route {
  static constexpr bool kFrom8Bit = std::is_same_v<typename Source::Sample, uint8_t>;
  static constexpr bool kFromS2_14 = std::is_same_v<typename Source::Sample, int16_t>;
  static constexpr bool kFromRgba10_6 = Source::kHasAlpha && std::is_same_v<typename Source::Sample, uint16_t>;
  static constexpr bool kTo8Bit = std::is_same_v<Sample, uint8_t>;

  /// Bytes to bytes have integer rows of their own, and 10.6 with alpha goes to bytes only.
  static constexpr bool kExists = kTo8Bit ? !kFrom8Bit : !kFromRgba10_6;
  static constexpr bool kHasBlocks = Source::kHasAlpha || std::is_integral_v<typename Source::Sample>;
  static constexpr Rounding kBlockRounding = Source::kHasAlpha ? Rounding::kTiesToEven : Rounding::kHalfAway;
  static constexpr bool kDithers = Source::kHasAlpha && kTo8Bit && !kFromRgba10_6;

  /// The pixels of a row that blocks convert. Without the filter, most routes take their blocks two at a time.
  static int PixelsInBlocks(int width, bool filter) {
    const bool singly = filter || kDithers || (std::is_floating_point_v<Sample> && !kFromS2_14);
    return width - width % (singly ? kBlockWidth : 2 * kBlockWidth);
  }
};

// ---- Scalar code

/// Converts the row from its even pixel `first` on. The last pixel of an odd width has no Cr.
template <class Source, class Sample>
void ConvertPairs(const Row row, int first, const Settings settings, const RowDither& dither) {
  const RgbReader<Source, float> source = {row.in, settings.columns};
  const FloatYccWeights& weights = settings.weights;
  const PairLayout layout = settings.layout;
  auto [luma, cb, cr, alpha] = Route<Source, Sample>::kDithers ? dither.Carries() : RowDither().Carries();
  for (int x = first; x < row.width; x += 2) {
    const Rgb<float> even = source.Color(x);
    const Rgb<float> shared = settings.filter ? source.Filtered(x) : even;
    Sample* pair = row.Out<Sample>() + 2 * ptrdiff_t{x};
    pair[layout.y0] = luma.template Next<Sample>(weights.luma.Apply(even));
    pair[layout.cb] = cb.template Next<Sample>(weights.cb.Apply(shared));
    if (x + 1 == row.width) break;
    pair[layout.y1] = luma.template Next<Sample>(weights.luma.Apply(source.Color(x + 1)));
    pair[layout.cr] = cr.template Next<Sample>(weights.cr.Apply(shared));
  }
  if (!row.out_alpha) return;
  for (int x = first; x < row.width; ++x) {
    row.OutAlpha<Sample>()[x] = alpha.template Next<Sample>(weights.alpha * source.Alpha(x));
  }
}

// ---- Vector code, for blocks of four pixels

/// The results of a block, not yet rounded.
struct Block {
  __m128 luma;
  __m128 chroma;  ///< Cb and Cr of the first pair, then of the second.
  __m128 alpha;
};

/// Weighted sums of four colours that are given plane by plane. Even lanes get one channel and odd lanes the other.
struct LaneWeights {
  LaneWeights(const FloatYccWeights::Channel& even, const FloatYccWeights::Channel& odd)
      : red(Alternate(even.weights.red, odd.weights.red)),
        green(Alternate(even.weights.green, odd.weights.green)),
        blue(Alternate(even.weights.blue, odd.weights.blue)),
        offset(Alternate(even.offset, odd.offset)) {}

  static __m128 Alternate(float even, float odd) { return _mm_setr_ps(even, odd, even, odd); }

  __m128 Apply(__m128 reds, __m128 greens, __m128 blues) const {
    return red * reds + green * greens + blue * blues + offset;
  }

  __m128 red;
  __m128 green;
  __m128 blue;
  __m128 offset;
};

/// Component `kPlace` of `first` in lanes 0 and 1, and of `second` in lanes 2 and 3.
template <int kPlace>
inline __m128 Spread(__m128 first, __m128 second) {
  return _mm_shuffle_ps(first, second, _MM_SHUFFLE(kPlace, kPlace, kPlace, kPlace));
}

/// A pixel in the order of its samples, or red first if it has no alpha.
template <class Source>
inline __m128 LoadPixel(const uint8_t* source, int x) {
  const uint8_t* pixel = PixelAt<Source>(source, x);
  if constexpr (Source::kHasAlpha) {
    return sse2::LoadAsFloats(reinterpret_cast<const typename Source::Sample*>(pixel));
  } else {
    const auto [red, green, blue, alpha] = Source::Load(pixel);
    return _mm_cvtepi32_ps(_mm_setr_epi32(red, green, blue, alpha));
  }
}

/// Where LoadPixel puts each component.
template <class Source>
constexpr ComponentPlaces LoadedPlaces() {
  if constexpr (Source::kHasAlpha) return Source::kOrder;
  return order::kRgba;
}

/// Computes the first `count` pixels of a row, and calls `store(x, block)` for each block.
template <class Source, class StoreBlockAt>
void ForEachBlock(const Row row, int count, const Settings settings, StoreBlockAt store) {
  constexpr ComponentPlaces kPlaces = LoadedPlaces<Source>();
  const LaneWeights luma(settings.weights.luma, settings.weights.luma);
  const LaneWeights chroma(settings.weights.cb, settings.weights.cr);
  const auto pixel_at = [&](int x) { return LoadPixel<Source>(row.in, x); };
  const auto neighbor_at = [&](int x) { return pixel_at(settings.columns.Nearest(x)); };

  __m128 far_left = neighbor_at(-2);
  __m128 left = neighbor_at(-1);
  for (int x = 0; x < count; x += kBlockWidth) {
    const sse2::Floats<16> pixels = {pixel_at(x), pixel_at(x + 1), pixel_at(x + 2), pixel_at(x + 3)};
    __m128 first = pixels[0];
    __m128 second = pixels[2];
    if (settings.filter) {
      first = LowPass(pixels[0], left + pixels[1], far_left + pixels[2]);
      second = LowPass(pixels[2], pixels[1] + pixels[3], pixels[0] + neighbor_at(x + kBlockWidth));
      far_left = pixels[2];
      left = pixels[3];
    }
    const sse2::Floats<16> planes = sse2::Transpose(pixels);
    store(x, Block{luma.Apply(planes[kPlaces.red], planes[kPlaces.green], planes[kPlaces.blue]),
                   chroma.Apply(Spread<kPlaces.red>(first, second), Spread<kPlaces.green>(first, second),
                                Spread<kPlaces.blue>(first, second)),
                   planes[kPlaces.alpha] * sse2::Splat(settings.weights.alpha)});
  }
}

template <class Source, class Sample>
void ConvertBlocks(const Row row, int count, const Settings& settings) {
  constexpr Rounding kRounding = Route<Source, Sample>::kBlockRounding;
  const bool chroma_first = settings.layout == kChromaFirst;
  ForEachBlock<Source>(row, count, settings, [=](int x, const Block& block) {
    const __m128 first = chroma_first ? block.chroma : block.luma;
    const __m128 second = chroma_first ? block.luma : block.chroma;
    const sse2::Floats<8> pairs = {_mm_unpacklo_ps(first, second), _mm_unpackhi_ps(first, second)};
    StoreBlock<kRounding>(row.Out<Sample>() + 2 * ptrdiff_t{x}, pairs);
    if (row.out_alpha) StoreBlock<kRounding>(row.OutAlpha<Sample>() + x, sse2::Floats<4>{block.alpha});
  });
}

/// Each result waits for the error of the one before, so the lanes are rounded one by one.
template <class Source>
void ConvertDitheredBlocks(const Row row, int count, const Settings& settings, const RowDither& dither) {
  enum { kLuma, kCb, kCr, kAlpha };
  const PairLayout layout = settings.layout;
  std::array<ErrorCarry, 4> carries = dither.Carries();
  const auto next = [&carries](int channel, float value) {
    return carries[channel].template Next<uint8_t, Rounding::kTiesToEven>(value);
  };
  ForEachBlock<Source>(row, count, settings, [&](int x, const Block& block) {
    for (int lane = 0; lane < kBlockWidth; lane += 2) {
      uint8_t* pair = row.out + 2 * ptrdiff_t{x + lane};
      pair[layout.y0] = next(kLuma, block.luma[lane]);
      pair[layout.y1] = next(kLuma, block.luma[lane + 1]);
      pair[layout.cb] = next(kCb, block.chroma[lane]);
      pair[layout.cr] = next(kCr, block.chroma[lane + 1]);
    }
    if (!row.out_alpha) return;
    for (int lane = 0; lane < kBlockWidth; ++lane) row.out_alpha[x + lane] = next(kAlpha, block.alpha[lane]);
  });
}

// ---- Whole rows

/// After the blocks, a dither starts again from the row's first errors.
template <class Source, class Sample>
void koJXConvertRowRGBToYCC422(const Row& row, const Settings& settings, const RowDither& dither) {
  using Policy = Route<Source, Sample>;
  int done = 0;
  if constexpr (Policy::kHasBlocks) {
    if (settings.use_sse2) done = Policy::PixelsInBlocks(row.width, settings.filter);
    if (Policy::kDithers && dither) {
      ConvertDitheredBlocks<Source>(row, done, settings, dither);
    } else {
      ConvertBlocks<Source, Sample>(row, done, settings);
    }
  }
  ConvertPairs<Source, Sample>(row, done, settings, dither);
}

using Kernel = void (*)(const Row&, const Settings&, const RowDither&);

template <class Source>
Kernel KernelFor(ChannelKind output) {
  return WithYccCoding(output, []<class Coding>(Coding) -> Kernel {
    using Sample = typename Coding::Sample;
    if constexpr (Route<Source, Sample>::kExists) return koJXConvertRowRGBToYCC422<Source, Sample>;
    return nullptr;
  });
}

}  // namespace

RowRoutine DeepRgbToYcc422Routine(const Conversion& conversion) {
  const Kernel kernel =
      SourceLayouts::With(conversion.from, [&]<class Source>(Source) { return KernelFor<Source>(conversion.to.kind); });
  if (!kernel || !conversion.to.HasPixelPairs()) return {};
  const Settings settings = {PairSettingsOf(conversion), FloatYccWeights(conversion.from, conversion.to)};
  return [kernel, settings](const Row& row, const RowDither& dither) { kernel(row, settings, dither); };
}

}  // namespace kojx::convert
