// The RGB side of the converters between RGB and YCbCr.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/ycc/chroma.h"
#include "convert/ycc/ycc_samples.h"
#include "jx/image/image_view.h"

namespace kojx::convert {

/// The address of pixel `x` in a row of `Format`.
template <class Format, class Byte>
Byte* PixelAt(Byte* row, int x) {
  return row + x * ptrdiff_t{sizeof(typename Format::pixel_type)};
}

/// Reads the raw codes of a row of `Format` as `Value`: int or float.
template <class Format, class Value>
struct RgbReader {
  Rgb<Value> Color(int x) const { return {Code(x, 0), Code(x, 1), Code(x, 2)}; }
  Value Alpha(int x) const { return Code(x, 3); }

  /// The colour from which a pair with the even pixel `x` gets its filtered chroma.
  Rgb<Value> Filtered(int x) const {
    const auto filtered = [&](int component) {
      return LowPassAt(x, columns, [&](int column) { return Code(column, component); });
    };
    return {filtered(0), filtered(1), filtered(2)};
  }

  Value Code(int x, int component) const {
    return static_cast<Value>(Format::Load(PixelAt<Format>(pixels, x))[component]);
  }

  const uint8_t* pixels;
  ColumnLimits columns = {};  ///< For the filter.
};

/// Stores red, green, blue and alpha as pixel `x` of a row of `Format`. Each sample is that of ToSample.
template <class Format>
inline void StoreRgba(uint8_t* row, int x, __m128 rgba) {
  typename Format::Codes codes;
  StoreBlock<Rounding::kHalfAway>(codes.data(), sse2::Floats<4>{rgba});
  Format::Store(PixelAt<Format>(row, x), codes);
}

}  // namespace kojx::convert
