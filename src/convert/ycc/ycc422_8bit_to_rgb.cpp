// 8-bit 4:2:2 to 8-bit RGB, in integers.

#include "convert/ycc/chroma.h"
#include "convert/ycc/rgb_routines.h"
#include "convert/ycc/ycc_to_rgb_coefficients.h"

namespace kojx::convert {
namespace {

// What a row needs besides its pointers. The routine keeps one copy for all its rows, and the
// kernels only read it.
struct Settings {
  ByteRgbGains gains;
  ColumnSpan columns;
  PairLayout layout;
  bool use_sse2;
  bool filter;
};

// ---- Scalar code

/// Converts the row from its even pixel `first` on.
template <class Destination>
void ConvertPairs(const Row row, int first, const Settings settings) {
  const IntegerRgbGains& gains = settings.gains.integer;
  const PairReader<uint8_t, int> source = {row.in, settings.layout, settings.columns};
  const auto store = [&](int x, Chroma<int> chroma) {
    const int luma = source.Luma(x) * gains.luma;
    // The sum has 16 fraction bits. The half within the offset turns the flooring shift into
    // rounding: 100.6 becomes 101.1 and gives 101. Saturation follows the shift, so a negative sum
    // is still negative there and ends at 0.
    const auto code = [luma](int added, int offset) { return Saturate<uint8_t>((luma + added + offset) >> 16); };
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
  // An odd width leaves a pixel without its partner, which would have held the other chroma
  // sample. The reader is therefore also given the neutral chroma code.
  if (x < row.width) store(x, source.Unpaired(x, coding::Video8::kChroma.zero));
}

// ---- Vector code, for blocks of four pixels of four bytes

constexpr int kBlockWidth = 4;

/// One of red, green and blue, arranged for multiply-adds.
template <int kFractionBits>
class BlockChannel {
 public:
  // The offset takes the place of a second factor beside luma, so one multiply-add covers both.
  // Multiplied by the factor in the luma lanes, it can reach values that 16 bits could not hold.
  BlockChannel(int16_t luma, int16_t offset, int16_t cb, int16_t cr)
      : luma_gains_(Repeat(luma, offset)), chroma_gains_(Repeat(cb, cr)) {}

  /// Each 32-bit lane is a pixel: its Y and the factor of the offset in `luma`, its Cb and Cr in `chroma`.
  __m128i Apply(__m128i luma, __m128i chroma) const {
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(luma, luma_gains_), _mm_madd_epi16(chroma, chroma_gains_));
    return _mm_srai_epi32(sum, kFractionBits);
  }

 private:
  static __m128i Repeat(int16_t a, int16_t b) { return _mm_setr_epi16(a, b, a, b, a, b, a, b); }

  __m128i luma_gains_;
  __m128i chroma_gains_;
};

/// Four pixels of bytes from their four planes in 32-bit lanes, saturated.
inline __m128i Interleave(__m128i first, __m128i second, __m128i third, __m128i fourth) {
  // The first plane is packed with the third and the second with the fourth, so that the two
  // unpacks end in the order first, second, third, fourth within each pixel. Pairing neighbours
  // instead would swap the middle components.
  const __m128i planes = _mm_packus_epi16(_mm_packs_epi32(first, third), _mm_packs_epi32(second, fourth));
  const __m128i halves = _mm_unpacklo_epi8(planes, _mm_srli_si128(planes, 8));
  return _mm_unpacklo_epi16(halves, _mm_srli_si128(halves, 8));
}

// Gives one alpha in each 32-bit lane, the shape Interleave expects. Just four bytes are read, so
// a block never reads alpha beyond its own pixels.
inline __m128i LoadAlpha(const uint8_t* alpha, int x) {
  if (!alpha) return _mm_set1_epi32(coding::Full8::kOpaque);
  return sse2::WidenLow<uint16_t>(sse2::WidenLow<uint8_t>(sse2::Load<4>(alpha + x)));
}

/// The pixels of a row that blocks convert. With the filter, the image must have a whole block beyond them.
int PixelsInBlocks(int width, const Settings& settings) {
  // A filtered block loads 16 bytes, which is eight pixels for four results. With a width of 8 and
  // a last column of 7, the count falls from 8 to 4. With a last column of 11 it stays 8. One step
  // back is enough, as the block given up then lies beyond the rest.
  const int count = width - width % kBlockWidth;
  const bool at_edge = settings.filter && count > 0 && settings.columns.last - count < kBlockWidth - 1;
  return at_edge ? count - kBlockWidth : count;
}

// `count` must come from PixelsInBlocks, or be 0, which converts nothing.
template <class Destination, bool kFilter>
void ConvertBlocks(const Row row, int count, const Settings& settings) {
  using Packed = PackedRgbGains;
  const Packed& set = settings.gains.packed;
  const BlockChannel<Packed::kFractionBits> red(set.luma, set.offsets.red, 0, set.chroma.cr_in_red);
  const BlockChannel<Packed::kFractionBits> green(set.luma, set.offsets.green, set.chroma.cb_in_green,
                                                  set.chroma.cr_in_green);
  // Blue has its own number of fraction bits, so it needs its own luma gain at that scale;
  // `set.luma` would not fit the shift.
  const BlockChannel<Packed::kBlueFractionBits> blue(set.luma_in_blue, set.offsets.blue, set.chroma.cb_in_blue, 0);
  const bool chroma_first = settings.layout == kChromaFirst;

  for (int x = 0; x < count; x += kBlockWidth) {
    const __m128i pairs = sse2::Load<(kFilter ? 16 : 8)>(row.in + 2 * ptrdiff_t{x});
    // Each 16-bit word holds one luma and one chroma byte. The layout decides which is the low
    // one, and both are split off as unsigned words.
    const __m128i low_bytes = _mm_and_si128(pairs, _mm_set1_epi16(0xFF));
    const __m128i high_bytes = _mm_srli_epi16(pairs, 8);
    const __m128i even = chroma_first ? low_bytes : high_bytes;
    // Shifting by four bytes lines up each Cb and Cr with those of the next pair. The average
    // rounds halves up, so 100 and 103 give 102. Without the filter the odd pixel repeats the
    // chroma of its pair.
    const __m128i odd = kFilter ? _mm_avg_epu16(even, _mm_srli_si128(even, 4)) : even;
    // Interleaving 32-bit units keeps Cb and Cr together and gives the chroma of pixels 0 to 3:
    // even, odd, even, odd.
    const __m128i chroma = _mm_unpacklo_epi32(even, odd);
    const __m128i luma =
        _mm_unpacklo_epi16(chroma_first ? high_bytes : low_bytes, _mm_set1_epi16(Packed::kOffsetFactor));

    __m128i planes[4];
    // The planes are filed by their place in the output pixel, so the same code serves each
    // component order.
    planes[Destination::kOrder.red] = red.Apply(luma, chroma);
    planes[Destination::kOrder.green] = green.Apply(luma, chroma);
    planes[Destination::kOrder.blue] = blue.Apply(luma, chroma);
    planes[Destination::kOrder.alpha] = LoadAlpha(row.in_alpha, x);
    sse2::Store(PixelAt<Destination>(row.out, x), Interleave(planes[0], planes[1], planes[2], planes[3]));
  }
}

// ---- Whole rows

template <class Destination>
void ConvertRow(const Row& row, const Settings& settings) {
  // Only four-byte pixels have vector code. `done` stays 0 without SSE2 and is otherwise a
  // multiple of four, so the scalar code resumes on an even pixel.
  int done = 0;
  if constexpr (Destination::kHasAlpha) {
    if (settings.use_sse2) done = PixelsInBlocks(row.width, settings);
    (settings.filter ? ConvertBlocks<Destination, true> : ConvertBlocks<Destination, false>)(row, done, settings);
  }
  ConvertPairs<Destination>(row, done, settings);
}

}  // namespace

RowRoutine Ycc422ToRgb8Routine(const Conversion& conversion) {
  const auto& [from, to, columns, use_sse2, filter] = conversion;
  const auto kernel = ByteLayouts::With(to, []<class Destination>(Destination) { return &ConvertRow<Destination>; });
  // An unlisted destination gives a null kernel. The checks come before the gains are computed,
  // and an empty routine tells the caller that this conversion is not handled here.
  if (!kernel || !from.HasPixelPairs() || from.kind != ChannelKind::k8Bit) return {};
  const Settings settings = {ByteRgbGainsFor(from, to), columns, PairOrder(from, to), use_sse2, filter};
  return [kernel, settings](const Row& row, const RowDither&) { kernel(row, settings); };
}

}  // namespace kojx::convert
