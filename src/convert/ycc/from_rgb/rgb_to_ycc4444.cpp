// RGBA to 4:4:4:4, whose pixels are Cb, Y, Cr and alpha.

#include "convert/ycc/from_rgb/rgb_to_ycc_coefficients.h"
#include "convert/ycc/rgb_routines.h"
#include "convert/ycc/rgb_row.h"

namespace kojx::convert {
namespace {

using SourceLayouts = Layouts<SpecFormatRGBA_RAW_32, SpecFormatBGRA_RAW_32, SpecFormatRGBA_S2_14, SpecFormatBGRA_S2_14,
                              SpecFormatRGBA_FLOAT>;

constexpr int kBlockWidth = 4;

// Each channel has a carry of its own, which takes the rounding error from one pixel to the next,
// so pixels must be converted in order. ConvertRow passes 0 as `first` whenever it dithers, so the
// carries start at the row's first pixel.
template <class Source, class Sample>
void ConvertPixels(const Row row, int first, const FloatYccWeights weights, const RowDither& dither) {
  const RgbReader<Source, float> source = {row.in};
  auto [luma, cb, cr, alpha] = std::is_same_v<Sample, uint8_t> ? dither.Carries() : RowDither().Carries();
  for (int x = first; x < row.width; ++x) {
    const auto next = [color = source.Color(x)](ErrorCarry& carry, const FloatYccWeights::Channel& channel) {
      // The carried error enters the sum inside Apply, right after the red product. Float sums
      // depend on their order, so adding it later could change a rounded code.
      return carry.Round<Sample>(channel.Apply(color, carry.Error()));
    };
    Sample* pixel = row.Out<Sample>() + 4 * ptrdiff_t{x};
    pixel[0] = next(cb, weights.cb);
    pixel[1] = next(luma, weights.luma);
    pixel[2] = next(cr, weights.cr);
    pixel[3] = alpha.template Next<Sample>(weights.alpha * source.Alpha(x));
  }
}

/// Converts one pixel in a vector. Each lane meets all three components as the pixel is rotated past it.
class PixelMatrix {
 public:
  // Vector `turn` holds, for lanes Cb, Y and Cr, the weights of the components found there after
  // `turn` rotations: place (lane + turn) % 3. In turn 2 the Y lane meets place 3 % 3 = 0. Colours
  // must lie at places 0 to 2 and alpha at 3, which the rotations leave alone.
  PixelMatrix(const FloatYccWeights& set, ComponentPlaces places)
      : offsets_(_mm_setr_ps(set.cb.offset, set.luma.offset, set.cr.offset, 0)) {
    const auto weight = [places](const FloatYccWeights::Channel& channel, int place) {
      if (place % 3 == places.green) return channel.weights.green;
      return place % 3 == places.red ? channel.weights.red : channel.weights.blue;
    };
    for (int turn = 0; turn < 3; ++turn) {
      weights_[turn] =
          _mm_setr_ps(weight(set.cb, turn), weight(set.luma, turn + 1), weight(set.cr, turn + 2), set.alpha);
    }
  }

  __m128 Apply(__m128 pixel) const {
    const __m128 unturned = pixel * weights_[0];
    const __m128 turned_once = sse2::Shuffle<1, 2, 0, 3>(pixel) * weights_[1];
    const __m128 turned_twice = sse2::Shuffle<2, 0, 1, 3>(pixel) * weights_[2];
    // All three products scale lane 3 by the alpha weight, so the sum there counts alpha three
    // times. `unturned` holds it once.
    return sse2::WithAlpha((unturned + turned_once) + (turned_twice + offsets_), unturned);
  }

 private:
  __m128 weights_[3];
  __m128 offsets_;
};

/// Converts the whole blocks of a row, and returns the number of their pixels.
template <class Source, class Sample>
int ConvertBlocks(const Row row, const FloatYccWeights& weights) {
  const PixelMatrix matrix(weights, Source::kOrder);
  int x = 0;
  // A width of 10 gives blocks at 0 and 4 and returns 8, leaving pixels 8 and 9 to ConvertPixels.
  // Under four pixels there is no block and the result is 0.
  for (; x <= row.width - kBlockWidth; x += kBlockWidth) {
    sse2::Floats<16> pixels = sse2::LoadAsFloats<16>(row.In<typename Source::Sample>() + 4 * ptrdiff_t{x});
    for (__m128& pixel : pixels.vectors) pixel = matrix.Apply(pixel);
    StoreBlock(row.Out<Sample>() + 4 * ptrdiff_t{x}, pixels);
  }
  return x;
}

/// The dithering switch turns the blocks off at every depth, though only bytes are dithered.
template <class Source, class Sample>
void ConvertRow(const Row& row, const FloatYccWeights& weights, bool use_sse2, const RowDither& dither) {
  const int done = use_sse2 && !dither ? ConvertBlocks<Source, Sample>(row, weights) : 0;
  ConvertPixels<Source, Sample>(row, done, weights, dither);
}

}  // namespace

RowRoutine RgbToYcc4444Routine(const Conversion& conversion) {
  if (!conversion.to.IsYcc4444() || *conversion.from.uid == OXELUID_DIB_RAW_32) return {};
  const auto kernel = SourceLayouts::With(conversion.from, [&]<class Source>(Source) {
    return WithYccCoding(conversion.to.kind,
                         []<class Coding>(Coding) { return &ConvertRow<Source, typename Coding::Sample>; });
  });
  if (!kernel) return {};
  const FloatYccWeights weights(conversion.from, conversion.to);
  // The captures are copies, so the routine keeps no reference to `conversion`, and the weights
  // are worked out once for all rows.
  return [kernel, weights, use_sse2 = conversion.use_sse2](const Row& row, const RowDither& dither) {
    kernel(row, weights, use_sse2, dither);
  };
}

}  // namespace kojx::convert
