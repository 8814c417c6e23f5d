// 8-bit 4:2:2 to 8-bit RGB, in integers.

#include <algorithm>

#include "convert/ycc/chroma.h"
#include "convert/ycc/rgb_routines.h"
#include "convert/ycc/rgb_row.h"
#include "convert/ycc/to_rgb/ycc422_8bit_to_rgb_avx2.h"
#include "convert/ycc/to_rgb/ycc422_8bit_to_rgb_sse2.h"
#include "convert/ycc/to_rgb/ycc_to_rgb_coefficients.h"
#include "jx/base/globals.h"

namespace kojx::convert {
namespace {

// ConvertPairs reads the integer gains, while ConvertBlocks hands the packed ones to the vector
// code.
struct Settings : PairSettings {
  ByteRgbGains gains;
  bool use_avx2 = false;  ///< Where the SSE2 code would run.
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
    // The shift in ToByte rounds down, so the offset brings the rounding half with it: 1.5 is
    // 98304 in 16.16, and adding 32768 gives 131072, which shifts to 2.
    const auto code = [luma](int added, int offset) { return ToByte(luma + added + offset); };
    const int green = chroma.cb * gains.chroma.cb_in_green + chroma.cr * gains.chroma.cr_in_green;
    Destination::Store(PixelAt<Destination>(row.out, x),
                       {code(chroma.cr * gains.chroma.cr_in_red, gains.offsets_and_half.red),
                        code(green, gains.offsets_and_half.green),
                        code(chroma.cb * gains.chroma.cb_in_blue, gains.offsets_and_half.blue),
                        row.in_alpha ? row.in_alpha[x] : Destination::kOpaque});
  };

  // Pairs start at even columns, so `first` must be even; ConvertRow passes 0 or a multiple of
  // four.
  int x = first;
  for (; x + 1 < row.width; x += 2) {
    store(x, source.Even(x));
    store(x + 1, settings.filter ? source.Odd(x) : source.Even(x));
  }
  // An odd width leaves one pixel without its partner, and so without half of its chroma samples.
  if (x < row.width) store(x, source.Unpaired(x, coding::Video8::kChroma.zero));
}

// ---- Vector code

/// The pixels of a row that blocks convert. With the filter, the image must have a whole block beyond them.
int PixelsInBlocks(int width, const Settings& settings) {
  using ycc422_to_rgb8::kBlockWidth;
  // Rounds down to whole blocks: a width of 10 gives 8, and the last two pixels are left to
  // ConvertPairs.
  const int count = width - width % kBlockWidth;
  // The filter reads the pair after a block, which must still lie in the image. With a count of 8,
  // a last column of 11 leaves columns 8 to 11 and keeps both blocks; a last column of 7 drops
  // one, and ConvertPairs takes over from pixel 4.
  const bool at_edge = settings.filter && count > 0 && settings.columns.last - count < kBlockWidth - 1;
  return at_edge ? count - kBlockWidth : count;
}

// The byte order is a template argument, so it is chosen once per row and not for each block.
template <class Destination, bool kChromaIsFirst>
void ConvertBlocks(const Row row, int count, const Settings& settings) {
  const ycc422_to_rgb8::BlockConverter<Destination, kChromaIsFirst> converter(settings.gains.packed, settings.filter);
  if (settings.use_avx2) {
    ycc422_to_rgb8::ConvertBlocksAvx2(row, count, converter);
  } else {
    ycc422_to_rgb8::ConvertBlocks(row, 0, count, converter);
  }
}

// ---- Whole rows

template <class Destination>
void ConvertRow(const Row& row, const Settings& settings) {
  // Stays 0 without SSE2 or without an alpha byte in the output, and then ConvertPairs converts
  // the whole row.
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
  // AVX2 requires `use_sse2` as well, so the single test in ConvertRow governs both vector paths.
  const Settings settings = {PairSettingsOf(conversion), ByteRgbGainsFor(from, to), conversion.use_sse2 && UseAvx2()};
  // The settings are captured by value, so the routine does not refer back to `conversion`.
  // Dithering is ignored here.
  return [kernel, settings](const Row& row, const RowDither&) { kernel(row, settings); };
}

}  // namespace kojx::convert
