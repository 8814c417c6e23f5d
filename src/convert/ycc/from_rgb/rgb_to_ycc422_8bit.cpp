// 8-bit RGB to 8-bit 4:2:2, in integers.

#include <array>
#include <cstring>

#include "convert/ycc/from_rgb/rgb_to_ycc_coefficients.h"
#include "convert/ycc/rgb_routines.h"
#include "convert/ycc/rgb_row.h"
#include "jx/base/memory.h"
#include "jx/convert/rgb_to_ycc.h"
#include "jx/image/image_view.h"

namespace kojx::convert {
namespace {

struct LineSettings : PairSettings {
  IntegerYccWeights weights;
};

// ---- Scalar code

/// Y, Cb or Cr along a row: adds an offset and a fraction to each weighted sum, and drops the 16 low bits.
template <bool kDither>
struct Channel {
  int64_t Next(const Rgb<int>& color) {
    const int64_t sum = Sum(color) + fraction;
    if constexpr (kDither) fraction = sum & 0xFFFF;
    return sum >> 16;
  }

  /// The last pixel of an odd width gets no rounding half.
  int64_t Last(const Rgb<int>& color) { return kDither ? Next(color) : Sum(color) >> 16; }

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

Channels<false> RoundingChannels(const IntegerYccWeights& set) {
  const int64_t luma_half = int64_t{set.luma_offset_and_half} - set.luma_offset;
  const int64_t chroma_half = int64_t{set.chroma_offset_and_half} - set.chroma_offset;
  return {{set.luma, set.luma_offset, luma_half},
          {set.cb, set.chroma_offset, chroma_half},
          {set.cr, set.chroma_offset, chroma_half}};
}

/// `randoms` are for Y, Cb and Cr.
Channels<true> DitheringChannels(const IntegerYccWeights& set, const std::array<float, 3>& randoms) {
  const auto fraction = [](float random) { return oxelRnd(random * 65535.0f) & 0xFFFF; };
  return {{set.luma, set.luma_offset, fraction(randoms[0])},
          {set.cb, set.chroma_offset, fraction(randoms[1])},
          {set.cr, set.chroma_offset, fraction(randoms[2])}};
}

/// Converts the row from its even pixel `first` on.
template <class Source, bool kDither>
void ConvertPairs(const Row row, int first, const LineSettings settings, Channels<kDither> channels) {
  const RgbReader<Source, int> source = {row.in, settings.columns};
  const PairLayout layout = settings.layout;
  for (int x = first; x < row.width; x += 2) {
    const Rgb<int> even = source.Color(x);
    const Rgb<int> shared = settings.filter ? source.Filtered(x) : even;
    uint8_t* pair = row.out + 2 * ptrdiff_t{x};
    if (x + 1 == row.width) {
      pair[layout.y0] = Wrap<uint8_t>(channels.luma.Last(even));
      pair[layout.cb] = Saturate<uint8_t>(channels.cb.Last(shared));
      break;
    }
    pair[layout.y0] = Wrap<uint8_t>(channels.luma.Next(even));
    pair[layout.y1] = Wrap<uint8_t>(channels.luma.Next(source.Color(x + 1)));
    pair[layout.cb] = Saturate<uint8_t>(channels.cb.Next(shared));
    pair[layout.cr] = Saturate<uint8_t>(channels.cr.Next(shared));
  }
  if (!row.out_alpha) return;
  for (int x = first; x < row.width; ++x) row.out_alpha[x] = Wrap<uint8_t>(source.Alpha(x));
}

// ---- Vector code, for blocks of four pixels of four bytes

constexpr int kBlockWidth = 4;

/// Two pixels in 16-bit lanes: the high one of `left` and the low one of `right`.
inline __m128i Straddle(__m128i left, __m128i right) {
  return _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(left), _mm_castsi128_pd(right), 1));
}

/// The low-pass filter, moving along a row from block to block.
class BlockFilter {
 public:
  BlockFilter(const uint8_t* source, ColumnLimits columns)
      : source_(source), columns_(columns), evens_(InBothHalves(-2)), odds_(InBothHalves(-1)) {}

  /// The filtered even pixels of the block at `x`, from its even and its odd pixels. All are in 16-bit lanes.
  __m128i Next(int x, __m128i evens, __m128i odds) {
    const __m128i inner = _mm_add_epi16(Straddle(odds_, odds), odds);
    const __m128i outer = _mm_add_epi16(Straddle(evens_, evens), Straddle(evens, InLowHalf(x + kBlockWidth)));
    evens_ = evens;
    odds_ = odds;
    const __m128i positive = _mm_add_epi16(_mm_mullo_epi16(evens, _mm_set1_epi16(6)), _mm_add_epi16(inner, inner));
    return _mm_srai_epi16(_mm_add_epi16(positive, _mm_sub_epi16(_mm_set1_epi16(4), outer)), 3);
  }

 private:
  __m128i InLowHalf(int column) const {
    return sse2::WidenLow<uint8_t>(sse2::Load<4>(source_ + 4 * ptrdiff_t{columns_.Nearest(column)}));
  }
  __m128i InBothHalves(int column) const { return _mm_unpacklo_epi64(InLowHalf(column), InLowHalf(column)); }

  const uint8_t* source_;
  ColumnLimits columns_;
  __m128i evens_;  ///< Of the previous block.
  __m128i odds_;
};

/// The weights, arranged for multiply-adds. They are named by the place of their byte in a pixel.
class BlockMatrix {
 public:
  BlockMatrix(const PackedYccWeights& set, ComponentPlaces places) {
    const auto by_place = [places](const Rgb<int16_t>& weights) {
      std::array<int16_t, 3> placed;
      placed[places.red] = weights.red;
      placed[places.green] = weights.green;
      placed[places.blue] = weights.blue;
      return placed;
    };
    const auto luma = by_place(set.luma.weights);
    const auto cb = by_place(set.cb.weights);
    const auto cr = by_place(set.cr.weights);
    luma_02_ = Twice(luma[0], luma[2], luma[0], luma[2]);
    luma_13_ = Twice(luma[1], 0, luma[1], 0);
    chroma_01_ = Twice(cb[0], cb[1], cr[0], cr[1]);
    chroma_23_ = Twice(cb[2], 0, cr[2], 0);
    const __m128i factor = _mm_set1_epi32(PackedYccWeights::kOffsetFactor);
    luma_offset_ = _mm_madd_epi16(Twice(set.luma.offset, 0, set.luma.offset, 0), factor);
    chroma_offset_ = _mm_madd_epi16(Twice(set.cb.offset, 0, set.cr.offset, 0), factor);
  }

  /// Y of four pixels of bytes, in 32-bit lanes.
  __m128i Luma(__m128i pixels) const {
    const __m128i bytes_02 = sse2::EvenBytes(pixels);
    const __m128i bytes_13 = sse2::OddBytes(pixels);
    return Total(_mm_madd_epi16(bytes_02, luma_02_), _mm_madd_epi16(bytes_13, luma_13_), luma_offset_);
  }

  /// Cb and Cr of each of two pixels in 16-bit lanes, in 32-bit lanes.
  __m128i CbCr(__m128i pixels) const {
    const __m128i words_01 = sse2::Shuffle<0, 0, 2, 2>(pixels);
    const __m128i words_23 = sse2::Shuffle<1, 1, 3, 3>(pixels);
    return Total(_mm_madd_epi16(words_01, chroma_01_), _mm_madd_epi16(words_23, chroma_23_), chroma_offset_);
  }

 private:
  static __m128i Twice(int16_t a, int16_t b, int16_t c, int16_t d) { return _mm_setr_epi16(a, b, c, d, a, b, c, d); }
  static __m128i Total(__m128i a, __m128i b, __m128i offset) {
    return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(a, b), offset), PackedYccWeights::kFractionBits);
  }

  __m128i luma_02_;
  __m128i luma_13_;
  __m128i luma_offset_;
  __m128i chroma_01_;
  __m128i chroma_23_;
  __m128i chroma_offset_;
};

/// Stores the four lanes of `first` and of `second` in turn, as bytes.
inline void StoreInterleaved(uint8_t* out, __m128i first, __m128i second) {
  const __m128i words = _mm_packs_epi32(first, second);
  const __m128i interleaved = _mm_unpacklo_epi16(words, _mm_srli_si128(words, 8));
  sse2::StoreWordsAsBytes(out, interleaved);
}

/// Converts the whole blocks of a row, and returns the number of their pixels.
int ConvertBlocks(const Row row, const LineSettings settings, const BlockMatrix matrix) {
  if (row.width < kBlockWidth) return 0;
  const bool chroma_first = settings.layout == kChromaFirst;
  // Without the filter, nothing beside the row may be read.
  BlockFilter filter(row.in, settings.filter ? settings.columns : ColumnLimits{0, 0});
  int x = 0;
  for (; x <= row.width - kBlockWidth; x += kBlockWidth) {
    const __m128i pixels = sse2::Load(row.in + 4 * ptrdiff_t{x});
    const __m128i sorted = sse2::Shuffle<0, 2, 1, 3>(pixels);
    const __m128i evens = sse2::WidenLow<uint8_t>(sorted);
    const __m128i shared = settings.filter ? filter.Next(x, evens, sse2::WidenHigh<uint8_t>(sorted)) : evens;
    const __m128i luma = matrix.Luma(pixels);
    const __m128i chroma = matrix.CbCr(shared);
    StoreInterleaved(row.out + 2 * ptrdiff_t{x}, chroma_first ? chroma : luma, chroma_first ? luma : chroma);
    if (row.out_alpha) {
      const __m128i alpha = _mm_packs_epi32(_mm_srli_epi32(pixels, 24), _mm_setzero_si128());
      sse2::Store<4>(row.out_alpha + x, _mm_packus_epi16(alpha, alpha));
    }
  }
  return x;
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
  void Vectorized(const Row& row, const LineSettings& settings, const PackedYccWeights& packed) const {
    Rounded(row, settings, ConvertBlocks(row, settings, BlockMatrix(packed, places)));
  }

  void (*rounding_pairs)(Row, int first, LineSettings, Channels<false>);
  void (*dithering_pairs)(Row, int first, LineSettings, Channels<true>);
  ComponentPlaces places;
};

template <class Source>
constexpr LineKernels kLineKernels = {ConvertPairs<Source, false>, ConvertPairs<Source, true>, Source::kOrder};

const LineKernels& KernelsFor(bool has_alpha, bool bgr) {
  if (has_alpha) return bgr ? kLineKernels<SpecFormatBGRA_RAW_32> : kLineKernels<SpecFormatRGBA_RAW_32>;
  return bgr ? kLineKernels<SpecFormatBGR_RAW_24> : kLineKernels<SpecFormatRGB_RAW_24>;
}

LineSettings HostSettings(const int* integer_set, ColumnLimits columns, bool alternate, bool filter) {
  LineSettings settings = {{columns, alternate ? kChromaFirst : kLumaFirst, filter}, {}};
  std::memcpy(static_cast<void*>(&settings.weights), integer_set, sizeof settings.weights);
  return settings;
}

}  // namespace

RowRoutine Rgb8ToYcc422Routine(const Conversion& conversion) {
  const FormatInfo& from = conversion.from;
  const FormatInfo& to = conversion.to;
  const LineKernels* kernels = ByteLayouts::With(from, []<class Source>(Source) { return &kLineKernels<Source>; });
  if (!kernels || !to.HasPixelPairs() || to.kind != ChannelKind::k8Bit) return {};

  const ByteYccWeights& weights = ByteYccWeightsFor(from, to);
  const LineSettings settings = {PairSettingsOf(conversion), weights.integer};
  const bool vectorized = settings.use_sse2 && from.HasAlpha();
  return [kernels, settings, vectorized, packed = weights.packed](const Row& row, const RowDither& dither) {
    if (dither) {
      kernels->Dithered(row, settings, {dither.Number(0), dither.Number(1), dither.Number(2)});
    } else if (vectorized) {
      kernels->Vectorized(row, settings, packed);
    } else {
      kernels->Rounded(row, settings);
    }
  };
}

}  // namespace kojx::convert

using namespace kojx::convert;

void koJXRGBAORDIB2YCCA::Convert8_RGBA2YCCA422_Line(const unsigned char* source, int first_source_column,
                                                    int last_source_column, unsigned char* destination,
                                                    unsigned char* alpha, int width, const int* integer_set,
                                                    int has_alpha, int alternate, int bgr, int filter) {
  const LineSettings settings = HostSettings(integer_set, {first_source_column, last_source_column}, alternate, filter);
  const kojx::Row row = {.width = width, .in = source, .out = destination, .out_alpha = alpha};
  KernelsFor(has_alpha, bgr).Rounded(row, settings);
}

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
  const auto packed = kojx::LoadUnaligned<PackedYccWeights>(packed_set);
  KernelsFor(/*has_alpha=*/true, bgr).Vectorized(row, settings, packed);
}
