// 8-bit 4:2:2 to 8-bit RGB, in integers.

#include <algorithm>

#include "convert/ycc/chroma.h"
#include "convert/ycc/rgb_routines.h"
#include "convert/ycc/rgb_row.h"
#include "convert/ycc/to_rgb/ycc_to_rgb_coefficients.h"

namespace kojx::convert {
namespace {

struct Settings : PairSettings {
  ByteRgbGains gains;
};

// ---- Scalar code

/// From 16.16. Written as a minimum and a maximum, so that it needs no branches.
inline uint8_t ToByte(int fixed) { return static_cast<uint8_t>(std::min(std::max(fixed >> 16, 0), 255)); }

/// Converts the row from its even pixel `first` on.
template <class Destination>
void ConvertPairs(const Row row, int first, const Settings settings) {
  const IntegerRgbGains& gains = settings.gains.integer;
  const PairReader<uint8_t, int> source = {row.in, settings.layout, settings.columns};
  const auto store = [&](int x, Chroma<int> chroma) {
    const int luma = source.Luma(x) * gains.luma;
    const auto code = [luma](int added, int offset) { return ToByte(luma + added + offset); };
    const int green = chroma.cb * gains.chroma.cb_in_green + chroma.cr * gains.chroma.cr_in_green;
    Destination::Store(PixelAt<Destination>(row.out, x),
                       {code(chroma.cr * gains.chroma.cr_in_red, gains.offsets_and_half.red),
                        code(green, gains.offsets_and_half.green),
                        code(chroma.cb * gains.chroma.cb_in_blue, gains.offsets_and_half.blue),
                        row.in_alpha ? row.in_alpha[x] : Destination::kOpaque});
  };

  int x = first;
  for (; x + 1 < row.width; x += 2) {
    store(x, source.Even(x));
    store(x + 1, settings.filter ? source.Odd(x) : source.Even(x));
  }
  if (x < row.width) store(x, source.Unpaired(x, coding::Video8::kChroma.zero));
}

// ---- Vector code, for blocks of four pixels of four bytes. It takes two blocks at a time where it can.

constexpr int kBlockWidth = 4;

/// The operands of a block. Each 32-bit lane is a pixel.
struct Operands {
  __m128i luma;    ///< Y, and the factor of the offset.
  __m128i chroma;  ///< Cb and Cr.
};

/// One of red, green and blue, arranged for multiply-adds.
template <int kFractionBits>
class BlockChannel {
 public:
  BlockChannel(int16_t luma, int16_t offset, int16_t cb, int16_t cr)
      : luma_gains_(sse2::AlternateWords(luma, offset)), chroma_gains_(sse2::AlternateWords(cb, cr)) {}

  /// The results for two blocks, in 16-bit lanes.
  __m128i Apply(const Operands& first, const Operands& second) const {
    return _mm_packs_epi32(Apply(first), Apply(second));
  }

 private:
  __m128i Apply(const Operands& block) const {
    const __m128i luma = _mm_madd_epi16(block.luma, luma_gains_);
    return _mm_srai_epi32(_mm_add_epi32(luma, _mm_madd_epi16(block.chroma, chroma_gains_)), kFractionBits);
  }

  __m128i luma_gains_;
  __m128i chroma_gains_;
};

/// Stores four or eight pixels of bytes from their four planes in 16-bit lanes, saturated.
template <int kPixels>
inline void StorePlanes(uint8_t* out, const __m128i (&planes)[4]) {
  const __m128i planes_02 = _mm_packus_epi16(planes[0], planes[2]);
  const __m128i planes_13 = _mm_packus_epi16(planes[1], planes[3]);
  const __m128i bytes_01 = _mm_unpacklo_epi8(planes_02, planes_13);
  const __m128i bytes_23 = _mm_unpackhi_epi8(planes_02, planes_13);
  sse2::Store(out, _mm_unpacklo_epi16(bytes_01, bytes_23));
  if constexpr (kPixels > kBlockWidth) sse2::Store(out + 4 * kBlockWidth, _mm_unpackhi_epi16(bytes_01, bytes_23));
}

template <class Destination, bool kChromaIsFirst>
class BlockConverter {
 public:
  BlockConverter(const PackedRgbGains& set, bool filter)
      : red_(set.luma, set.offsets.red, 0, set.chroma.cr_in_red),
        green_(set.luma, set.offsets.green, set.chroma.cb_in_green, set.chroma.cr_in_green),
        blue_(set.luma_in_blue, set.offsets.blue, set.chroma.cb_in_blue, 0),
        bytes_to_partner_(filter ? 4 : 0) {}

  /// Converts four or eight pixels from column `x` on.
  template <int kPixels>
  void Convert(const Row& row, int x) const {
    const uint8_t* in = row.in + 2 * ptrdiff_t{x};
    const __m128i pairs = sse2::Load<2 * kPixels>(in);
    const __m128i partners = sse2::Load<2 * kPixels>(in + bytes_to_partner_);
    const __m128i luma = BytesAt<kLumaPlace>(pairs);
    const __m128i even = BytesAt<kChromaPlace>(pairs);
    const __m128i odd = BytesAt<kChromaPlace>(_mm_avg_epu8(pairs, partners));
    const __m128i factor = _mm_set1_epi16(PackedRgbGains::kOffsetFactor);
    const Operands first = {_mm_unpacklo_epi16(luma, factor), _mm_unpacklo_epi32(even, odd)};
    const Operands second = {_mm_unpackhi_epi16(luma, factor), _mm_unpackhi_epi32(even, odd)};

    __m128i planes[4];
    planes[Destination::kOrder.red] = red_.Apply(first, second);
    planes[Destination::kOrder.green] = green_.Apply(first, second);
    planes[Destination::kOrder.blue] = blue_.Apply(first, second);
    planes[Destination::kOrder.alpha] = row.in_alpha ? sse2::WidenLow<uint8_t>(sse2::Load<kPixels>(row.in_alpha + x))
                                                     : _mm_set1_epi16(Destination::kOpaque);
    StorePlanes<kPixels>(PixelAt<Destination>(row.out, x), planes);
  }

 private:
  static constexpr int kLumaPlace = kChromaIsFirst ? 1 : 0;
  static constexpr int kChromaPlace = 1 - kLumaPlace;

  /// The first or the second byte of each 16-bit lane.
  template <int kPlace>
  static __m128i BytesAt(__m128i words) {
    return kPlace == 0 ? sse2::EvenBytes(words) : sse2::OddBytes(words);
  }

  BlockChannel<PackedRgbGains::kFractionBits> red_;
  BlockChannel<PackedRgbGains::kFractionBits> green_;
  BlockChannel<PackedRgbGains::kBlueFractionBits> blue_;
  int bytes_to_partner_;  ///< An odd pixel gets the mean of its pair and this one: the next, or the pair itself.
};

/// The pixels of a row that blocks convert. With the filter, the image must have a whole block beyond them.
int PixelsInBlocks(int width, const Settings& settings) {
  const int count = width - width % kBlockWidth;
  const bool at_edge = settings.filter && count > 0 && settings.columns.last - count < kBlockWidth - 1;
  return at_edge ? count - kBlockWidth : count;
}

template <class Destination, bool kChromaIsFirst>
void ConvertBlocks(const Row row, int count, const Settings& settings) {
  const BlockConverter<Destination, kChromaIsFirst> converter(settings.gains.packed, settings.filter);
  int x = 0;
  for (; x + 2 * kBlockWidth <= count; x += 2 * kBlockWidth) converter.template Convert<2 * kBlockWidth>(row, x);
  if (x < count) converter.template Convert<kBlockWidth>(row, x);
}

// ---- Whole rows

template <class Destination>
void ConvertRow(const Row& row, const Settings& settings) {
  int done = 0;
  if constexpr (Destination::kHasAlpha) {
    if (settings.use_sse2) done = PixelsInBlocks(row.width, settings);
    const bool chroma_first = settings.layout == kChromaFirst;
    (chroma_first ? ConvertBlocks<Destination, true> : ConvertBlocks<Destination, false>)(row, done, settings);
  }
  ConvertPairs<Destination>(row, done, settings);
}

}  // namespace

RowRoutine Ycc422ToRgb8Routine(const Conversion& conversion) {
  const FormatInfo& from = conversion.from;
  const FormatInfo& to = conversion.to;
  const auto kernel = ByteLayouts::With(to, []<class Destination>(Destination) { return &ConvertRow<Destination>; });
  if (!kernel || !from.HasPixelPairs() || from.kind != ChannelKind::k8Bit) return {};
  const Settings settings = {PairSettingsOf(conversion), ByteRgbGainsFor(from, to)};
  return [kernel, settings](const Row& row, const RowDither&) { kernel(row, settings); };
}

}  // namespace kojx::convert
