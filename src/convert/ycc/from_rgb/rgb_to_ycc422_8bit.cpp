// 8-bit RGB to 8-bit 4:2:2, in integers.

#include <array>
#include <cstring>

#include "convert/ycc/from_rgb/rgb_to_ycc422_8bit_avx2.h"
#include "convert/ycc/from_rgb/rgb_to_ycc422_8bit_sse2.h"
#include "convert/ycc/from_rgb/rgb_to_ycc_coefficients.h"
#include "convert/ycc/rgb_routines.h"
#include "convert/ycc/rgb_row.h"
#include "jx/base/globals.h"
#include "jx/base/memory.h"
#include "jx/convert/rgb_to_ycc.h"
#include "jx/image/image_view.h"

namespace kojx::convert {
namespace {

// Converts rows of 8-bit RGB to packed 4:2:2 with weights in 1/65536, either rounding or carrying
// the dropped fraction along the row. Rgb8ToYcc422Routine chooses the kernels for a source layout
// once and returns a routine to run per row; the host's line functions reach the same kernels with
// weights of their own. Undithered rows of four-byte pixels can begin in vector blocks, which
// return the column they stopped at, and ConvertPairs goes on from there. Dithered rows stay
// scalar, since a sample needs the remainder of the one before it.
struct LineSettings : PairSettings {
  IntegerYccWeights weights;
};

// ---- Scalar code

/// Y, Cb or Cr along a row: adds an offset and a fraction to each weighted sum, and drops the 16 low bits.
template <bool kDither>
struct Channel {
  // Must be called in pixel order when dithering, because it updates `fraction`. A steady sum of
  // 100.25 * 65536 that starts from fraction 0 gives 100, 100, 100, 101; without dither the
  // fraction stays a half and each result is 100.
  int64_t Next(const Rgb<int>& color) {
    const int64_t sum = Sum(color) + fraction;
    // The mask matches the floor of the shift below for negative sums too: -1 gives the sample -1
    // and the remainder 65535, which add up to -1 again.
    if constexpr (kDither) fraction = sum & 0xFFFF;
    return sum >> 16;
  }

  /// The last pixel of an odd width gets no rounding half.
  int64_t Last(const Rgb<int>& color) { return kDither ? Next(color) : Sum(color) >> 16; }

  // Each product is widened first, so neither it nor the total can overflow 32 bits.
  int64_t Sum(const Rgb<int>& color) const {
    return int64_t{weights.red} * color.red + int64_t{weights.green} * color.green +
           int64_t{weights.blue} * color.blue + offset;
  }

  Rgb<int32_t> weights;
  int32_t offset;
  int64_t fraction;  ///< A half, or what the previous result dropped.
};

template <bool kDither>
struct Channels {
  Channel<kDither> luma;
  Channel<kDither> cb;
  Channel<kDither> cr;
};

// Takes the half out of the combined offset and keeps it apart, because Last needs the offset
// without it.
Channels<false> RoundingChannels(const IntegerYccWeights& set) {
  const int64_t luma_half = int64_t{set.luma_offset_and_half} - set.luma_offset;
  const int64_t chroma_half = int64_t{set.chroma_offset_and_half} - set.chroma_offset;
  return {{set.luma, set.luma_offset, luma_half},
          {set.cb, set.chroma_offset, chroma_half},
          {set.cr, set.chroma_offset, chroma_half}};
}

/// `randoms` are for Y, Cb and Cr.
Channels<true> DitheringChannels(const IntegerYccWeights& set, const std::array<float, 3>& randoms) {
  // Maps [0, 1) to a starting remainder of 0 to 65535, in place of the fixed half: 0.25 gives
  // 16383.75, so 16384. The mask holds other inputs to 16 bits.
  const auto fraction = [](float random) { return oxelRnd(random * 65535.0f) & 0xFFFF; };
  return {{set.luma, set.luma_offset, fraction(randoms[0])},
          {set.cb, set.chroma_offset, fraction(randoms[1])},
          {set.cr, set.chroma_offset, fraction(randoms[2])}};
}

/// Converts the row from its even pixel `first` on.
template <class Source, bool kDither>
void ConvertPairs(const Row row, int first, const LineSettings settings, Channels<kDither> channels) {
  // `channels` is a copy, so the remainders end with the row. `first` must be even, or luma and
  // chroma would pair up wrongly.
  const RgbReader<Source, int> source = {row.in, settings.columns};
  const PairLayout layout = settings.layout;
  for (int x = first; x < row.width; x += 2) {
    const Rgb<int> even = source.Color(x);
    // Only chroma takes the filtered colour; luma keeps the full resolution of its own pixel.
    const Rgb<int> shared = settings.filter ? source.Filtered(x) : even;
    uint8_t* pair = row.out + 2 * ptrdiff_t{x};
    // An odd width leaves two bytes for the last pixel, enough for Y and Cb. Writing y1 or Cr here
    // would run past the row.
    if (x + 1 == row.width) {
      // Wrap keeps just the low byte, so luma relies on weights and offset that hold it within 0
      // to 255. Chroma is saturated, as the filter's negative taps can overshoot: 0, 255, 255,
      // 255, 0 filters to 319.
      pair[layout.y0] = Wrap<uint8_t>(channels.luma.Last(even));
      pair[layout.cb] = Saturate<uint8_t>(channels.cb.Last(shared));
      break;
    }
    pair[layout.y0] = Wrap<uint8_t>(channels.luma.Next(even));
    pair[layout.y1] = Wrap<uint8_t>(channels.luma.Next(source.Color(x + 1)));
    pair[layout.cb] = Saturate<uint8_t>(channels.cb.Next(shared));
    pair[layout.cr] = Saturate<uint8_t>(channels.cr.Next(shared));
  }
  // Alpha also starts at `first`, as the vector blocks have already written it for the columns
  // before.
  if (!row.out_alpha) return;
  for (int x = first; x < row.width; ++x) row.out_alpha[x] = Wrap<uint8_t>(source.Alpha(x));
}

// ---- Vector code

int ConvertBlocks(const Row& row, const LineSettings& settings, const rgb8_to_ycc422::BlockMatrix& matrix,
                  bool use_avx2) {
  // Returns the first column that the blocks did not convert, which is where the scalar code must
  // resume.
  const rgb8_to_ycc422::BlockSettings blocks = {settings.columns, settings.filter, settings.layout == kChromaFirst};
  if (use_avx2) return rgb8_to_ycc422::ConvertBlocksAvx2(row, blocks, matrix);
  return rgb8_to_ycc422::ConvertBlocks(row, 0, blocks, matrix);
}

// ---- Whole rows

/// The ways to convert a row of one layout.
struct LineKernels {
  void Rounded(const Row& row, const LineSettings& settings, int first = 0) const {
    rounding_pairs(row, first, settings, RoundingChannels(settings.weights));
  }
  void Dithered(const Row& row, const LineSettings& settings, const std::array<float, 3>& randoms) const {
    dithering_pairs(row, 0, settings, DitheringChannels(settings.weights, randoms));
  }
  // The blocks use `packed`, the remaining pixels `settings.weights`, so both must describe the
  // same conversion or the end of the row would differ in colour.
  void Vectorized(const Row& row, const LineSettings& settings, const PackedYccWeights& packed,
                  bool use_avx2 = false) const {
    Rounded(row, settings, ConvertBlocks(row, settings, rgb8_to_ycc422::BlockMatrix(packed, places), use_avx2));
  }

  void (*rounding_pairs)(Row, int first, LineSettings, Channels<false>);
  void (*dithering_pairs)(Row, int first, LineSettings, Channels<true>);
  ComponentPlaces places;
};

template <class Source>
constexpr LineKernels kLineKernels = {ConvertPairs<Source, false>, ConvertPairs<Source, true>, Source::kOrder};

// `has_alpha` decides between four and three bytes a pixel, whether or not alpha is written out.
const LineKernels& KernelsFor(bool has_alpha, bool bgr) {
  if (has_alpha) return bgr ? kLineKernels<SpecFormatBGRA_RAW_32> : kLineKernels<SpecFormatRGBA_RAW_32>;
  return bgr ? kLineKernels<SpecFormatBGR_RAW_24> : kLineKernels<SpecFormatRGB_RAW_24>;
}

LineSettings HostSettings(const int* integer_set, ColumnLimits columns, bool alternate, bool filter) {
  LineSettings settings = {{columns, alternate ? kChromaFirst : kLumaFirst, filter}, {}};
  // The host's array must hold a whole IntegerYccWeights, in the form that InitCoeff copies out.
  std::memcpy(static_cast<void*>(&settings.weights), integer_set, sizeof settings.weights);
  return settings;
}

}  // namespace

RowRoutine Rgb8ToYcc422Routine(const Conversion& conversion) {
  const FormatInfo& from = conversion.from;
  const FormatInfo& to = conversion.to;
  const LineKernels* kernels = ByteLayouts::With(from, []<class Source>(Source) { return &kLineKernels<Source>; });
  // An empty routine means that this pair of formats is not handled here.
  if (!kernels || !to.HasPixelPairs() || to.kind != ChannelKind::k8Bit) return {};

  const ByteYccWeights& weights = ByteYccWeightsFor(from, to);
  const LineSettings settings = {PairSettingsOf(conversion), weights.integer};
  // The blocks load four bytes a pixel, so 24-bit sources stay scalar.
  const bool vectorized = settings.use_sse2 && from.HasAlpha();
  const bool use_avx2 = vectorized && UseAvx2();
  // Settings and weights are captured by value, so the routine needs nothing from `conversion`
  // later.
  return [kernels, settings, vectorized, use_avx2, packed = weights.packed](const Row& row, const RowDither& dither) {
    // Tested first, so dither overrides the vector code. The numbers go in as they are, in [0, 1),
    // rather than shifted by a half as in Carries, because Channel takes the floor.
    if (dither) {
      kernels->Dithered(row, settings, {dither.Number(0), dither.Number(1), dither.Number(2)});
    } else if (vectorized) {
      kernels->Vectorized(row, settings, packed, use_avx2);
    } else {
      kernels->Rounded(row, settings);
    }
  };
}

}  // namespace kojx::convert

using namespace kojx::convert;

// The column limits count from `source`, like the pixels. A null `alpha` skips the alpha output.
void koJXRGBAORDIB2YCCA::Convert8_RGBA2YCCA422_Line(const unsigned char* source, int first_source_column,
                                                    int last_source_column, unsigned char* destination,
                                                    unsigned char* alpha, int width, const int* integer_set,
                                                    int has_alpha, int alternate, int bgr, int filter) {
  const LineSettings settings = HostSettings(integer_set, {first_source_column, last_source_column}, alternate, filter);
  const kojx::Row row = {.width = width, .in = source, .out = destination, .out_alpha = alpha};
  KernelsFor(has_alpha, bgr).Rounded(row, settings);
}

// The random numbers are expected in [0, 1). No remainder is handed back, so each call starts its
// channels from these alone.
void koJXRGBAORDIB2YCCA::Convert8_RGBA2YCCA422_Line_Dithering(const unsigned char* source, int first_source_column,
                                                              int last_source_column, unsigned char* destination,
                                                              unsigned char* alpha, int width, const int* integer_set,
                                                              int has_alpha, int alternate, int bgr, int filter,
                                                              float random_y, float random_cb, float random_cr) {
  const LineSettings settings = HostSettings(integer_set, {first_source_column, last_source_column}, alternate, filter);
  const kojx::Row row = {.width = width, .in = source, .out = destination, .out_alpha = alpha};
  KernelsFor(has_alpha, bgr).Dithered(row, settings, {random_y, random_cb, random_cr});
}

void koJXRGBAORDIB2YCCA::Convert8_RGBA2YCCA422_Line_SSE2(const unsigned char* source, int first_source_column,
                                                         int last_source_column, unsigned char* destination,
                                                         unsigned char* alpha, int width, const int* integer_set,
                                                         const long long* packed_set, int alternate, int bgr,
                                                         int filter) {
  const LineSettings settings = HostSettings(integer_set, {first_source_column, last_source_column}, alternate, filter);
  const kojx::Row row = {.width = width, .in = source, .out = destination, .out_alpha = alpha};
  // The host's array need not have the alignment of a vector type.
  const auto packed = kojx::LoadUnaligned<PackedYccWeights>(packed_set);
  // Runs the SSE2 blocks even where AVX2 is available, since `use_avx2` keeps its default.
  KernelsFor(/*has_alpha=*/true, bgr).Vectorized(row, settings, packed);
}
