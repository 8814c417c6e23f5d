// YCbCr 4:4:4:4 to 4:2:2 within one matrix.
#include <array>
#include <type_traits>

#include "convert/ycc/chroma.h"
#include "convert/ycc/sample_rows.h"
#include "convert/ycc/to_ycc/layout_routines.h"
#include "jx/image/image_view.h"

namespace kojx::convert {
namespace {

/// The places within a 4:4:4:4 pixel.
enum Place { kCb, kY, kCr, kA };

/// 10.6 to S2.14, the one pair that has vector blocks. Returns the number of pixels done.
int DownsampleBlocks(const Row& row, const LayoutConversion& conversion) {
  using namespace sse2;
  using From = coding::Video10_6;
  using To = coding::S2_14;
  // Four pixels make two output pairs, which are eight 16-bit samples.
  constexpr int kBlockWidth = 4;

  const auto pixel_at = [in = row.In<uint16_t>()](ptrdiff_t x) { return LoadAsFloats(in + 4 * x); };
  const auto pair_at = [&](int x) {
    const __m128 even = pixel_at(x);
    // The filter is centred on the even pixel, the one whose column the pair's chroma belongs to.
    // Without it that pixel's chroma is taken as it is, and the odd pixel's is dropped.
    const __m128 chroma = conversion.filter ? LowPassAt(x, conversion.columns, pixel_at) : even;
    // The shuffle gives Y0, Y0, Y1, Y1. Putting chroma into lanes 0 and 2 then leaves Cb, Y0, Cr,
    // Y1, the lane order of the gain tables.
    const __m128 luma = _mm_shuffle_ps(even, pixel_at(x + 1), _MM_SHUFFLE(kY, kY, kY, kY));
    const __m128 pair = Select(LaneMask(1 << kCb | 1 << kCr), chroma, luma);
    return pair * LoadFloats(kPairGains<From, To>.data()) + LoadFloats(kPairOffsets<From, To>.data());
  };

  int x = 0;
  // Blocks start at multiples of four, so the scalar code that takes over always begins on a whole
  // pair. A width of 7 returns 4.
  for (; row.width - x >= kBlockWidth; x += kBlockWidth) {
    StoreBlock(row.Out<int16_t>() + 2 * ptrdiff_t{x}, Floats<8>{{pair_at(x), pair_at(x + 2)}});
    if (!row.out_alpha) continue;
    // Alpha is interleaved with the colour, so its samples lie four apart in the input, while the
    // output plane is dense.
    const uint16_t* const alpha = row.In<uint16_t>() + 4 * ptrdiff_t{x} + kA;
    const Floats<4> alphas = {{_mm_setr_ps(alpha[0], alpha[4], alpha[8], alpha[12])}};
    StoreBlock(row.OutAlpha<int16_t>() + x, alphas * kFullRangeGain<uint16_t, int16_t>);
  }
  return x;
}

/// The scalar kernel, which also dithers.
template <class From, class To>
class Downsampler {
 public:
  using Source = typename From::Sample;
  using Destination = typename To::Sample;

  // Float output gets the carries of an empty RowDither, whatever dither was passed, since it has
  // no coarse steps whose error could be spread.
  Downsampler(const Row& row, const LayoutConversion& conversion, const RowDither& dither)
      : in_(row.In<Source>()),
        out_(row.Out<Destination>()),
        out_alpha_(row.OutAlpha<Destination>()),
        order_(conversion.OutputOrder()),
        columns_(conversion.columns),
        filter_(conversion.filter),
        carries_(std::is_floating_point_v<Destination> ? RowDither().Carries() : dither.Carries()) {}

  void Run(int first, int width) {
    // Both lumas of a pair share this carry, so the error of Y0 reaches Y1 and then the next pair.
    // Cb and Cr have carries of their own.
    ErrorCarry& luma = carries_[kLumaChannel];
    for (int x = first; x < width; x += 2) {
      Destination* const pair = out_ + 2 * ptrdiff_t{x};
      pair[order_.cb] = PairChroma(x, kCb, carries_[kCbChannel]);
      // The error is added before the offset. Float sums depend on their order, so regrouping the
      // terms can change the rounded result.
      pair[order_.y0] = luma.Round<Destination>((At(x, kY) * kLuma.gain + luma.Error()) + kLuma.offset);
      // The last pixel of an odd width gets its Cb and Y, and the loop stops before Cr and Y1,
      // which would lie past the row. With a width of 5 this happens at x = 4.
      if (x + 1 == width) break;
      pair[order_.cr] = PairChroma(x, kCr, carries_[kCrChannel]);
      pair[order_.y1] = luma.Next<Destination>(At(x + 1, kY) * kLuma.gain + kLuma.offset);
    }
    if (!out_alpha_) return;
    for (int x = first; x < width; ++x) {
      out_alpha_[x] = carries_[kAlphaChannel].Next<Destination>(At(x, kA) * kFullRangeGain<Source, Destination>);
    }
  }

 private:
  static constexpr LevelMap kLuma = kLumaMap<From, To>;
  static constexpr LevelMap kChroma = kChromaMap<From, To>;

  // The index is widened before it is multiplied, so four samples to a pixel cannot overflow an
  // int.
  float At(int x, Place place) const { return in_[4 * ptrdiff_t{x} + place]; }

  // The carry belongs to the channel that is asked for, so a caller must not mix up place and
  // carry.
  Destination PairChroma(int x, Place place, ErrorCarry& carry) const {
    const auto sample_at = [&](int column) { return At(column, place); };
    const float chroma = filter_ ? LowPassAt(x, columns_, sample_at) : sample_at(x);
    return carry.Round<Destination>((carry.Error() + kChroma.offset) + chroma * kChroma.gain);
  }

  const Source* in_;
  Destination* out_;
  Destination* out_alpha_;
  PairLayout order_;
  ColumnLimits columns_;
  bool filter_;
  std::array<ErrorCarry, 4> carries_;
};

template <class From, class To>
void Downsample(const Row& row, const LayoutConversion& conversion, const RowDither& dither) {
  // The blocks neither dither nor look at the template's types. Testing From is enough, because
  // kDownsamples pairs 10.6 input with S2.14 output alone.
  const bool blocks = std::is_same_v<From, coding::Video10_6> && conversion.use_sse2 && !dither;
  // The blocks run first, as the argument of Run, and the scalar code goes on from the pixel count
  // they return.
  Downsampler<From, To>(row, conversion, dither).Run(blocks ? DownsampleBlocks(row, conversion) : 0, row.width);
}

// These pairs mirror what AcceptsWithinMatrix takes from 4:4:4:4. A pair added there but not here
// would get an empty routine and be refused when the effect runs.
template <class From, class To>
constexpr bool kDownsamples = (std::is_same_v<From, coding::Float> && !kIsV210<To>) ||
                              (std::is_same_v<From, coding::Video8> && std::is_same_v<To, coding::Video8>) ||
                              (std::is_same_v<From, coding::Video10_6> && std::is_same_v<To, coding::S2_14>);

}  // namespace

RowRoutine DownsampleRoutine(const LayoutConversion& conversion) {
  return WithCodings(conversion, [&]<class From, class To>(From, To) -> RowRoutine {
    if constexpr (kDownsamples<From, To>) {
      return [conversion](const Row& row, const RowDither& dither) { Downsample<From, To>(row, conversion, dither); };
    } else {
      return {};
    }
  });
}

}  // namespace kojx::convert
