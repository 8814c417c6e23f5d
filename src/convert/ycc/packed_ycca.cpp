// YCCA_RAW_32 and YCCA_RAW_64, whose pixels pass through a koJXColor one at a time.

#include "convert/ycc/rgb_routines.h"
#include "convert/ycc/rgb_row.h"
#include "jx/base/uid_list.h"
#include "jx/color/color.h"
#include "jx/format/format_queries.h"

namespace kojx::convert {
namespace {

// Y, Cb, Cr and alpha lie where these have red, green, blue and alpha.
using PackedYcca8 = SpecFormatRGBA_RAW_32;
using PackedYcca16 = SpecFormatRGBA_16;

// Converts the codes in place. The color must take them in before it gives them back, as the
// result overwrites the input. The size of one code chooses between the 32-bit and 64-bit calls.
template <class Codes>
void Recode(Codes& codes, oxelColorModel from, oxelColorModel to) {
  koJXColor color;
  if constexpr (sizeof(codes[0]) == 1) {
    color.SetColorAs32(codes.data(), from);
    color.GetColorAs32(codes.data(), to);
  } else {
    color.SetColorAs64(codes.data(), from);
    color.GetColorAs64(codes.data(), to);
  }
}

// One array holds the codes before and after Recode, so both layouts need samples of the same
// size. The color models are looked up once, not per row. The dither is ignored.
template <class Source, class Destination>
RowRoutine ThroughColor(const Conversion& conversion) {
  const oxelColorModel from = oxelGetColorModelFromFormat(*conversion.from.uid);
  const oxelColorModel to = oxelGetColorModelFromFormat(*conversion.to.uid);
  return [from, to](const Row& row, const RowDither&) {
    for (int x = 0; x < row.width; ++x) {
      auto codes = Source::Load(PixelAt<Source>(row.in, x));
      Recode(codes, from, to);
      Destination::Store(PixelAt<Destination>(row.out, x), codes);
    }
  };
}

bool IsFullRangeRgba16(const FormatInfo& format) {
  return Lists({&OXELUID_RGBA_RAW_64, &OXELUID_RGBA_16}, *format.uid);
}

}  // namespace

// YCCA_RAW_64 is paired only with the two 16-bit RGBA formats. With another source it fails the
// next test too, and the routine comes back empty.
RowRoutine RgbToPackedYccaRoutine(const Conversion& conversion) {
  if (*conversion.to.uid == OXELUID_YCCA_RAW_64 && IsFullRangeRgba16(conversion.from)) {
    return ThroughColor<SpecFormatRGBA_16, PackedYcca16>(conversion);
  }
  if (*conversion.to.uid != OXELUID_YCCA_RAW_32) return {};
  return ByteLayouts::With(conversion.from, [&]<class Rgb>(Rgb) { return ThroughColor<Rgb, PackedYcca8>(conversion); });
}

// The layouts trade places here, but the color models need no swap, since ThroughColor reads them
// from `conversion`.
RowRoutine PackedYccaToRgbRoutine(const Conversion& conversion) {
  if (*conversion.from.uid == OXELUID_YCCA_RAW_64 && IsFullRangeRgba16(conversion.to)) {
    return ThroughColor<PackedYcca16, SpecFormatRGBA_16>(conversion);
  }
  if (*conversion.from.uid != OXELUID_YCCA_RAW_32) return {};
  return ByteLayouts::With(conversion.to, [&]<class Rgb>(Rgb) { return ThroughColor<PackedYcca8, Rgb>(conversion); });
}

}  // namespace kojx::convert
