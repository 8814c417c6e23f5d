// The rows of the keys of 8-bit RGBA by the host's tables: the chroma key by hue, lightness and saturation, and the
// lightness key.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "jx/processor/row.h"

namespace kojx::key {

/// The body of a row of such a key. Each pixel is copied from the input; then, where the mask lets it through and
/// (kKeepAlpha) its alpha is not 0, its alpha becomes the key that `key_of` gives its first three samples, through the
/// matte map (kMatteMap), and (kKeepAlpha) no more than the alpha that it had.
template <bool kMatteMap, bool kMask, bool kKeepAlpha, class KeyOf>
auto TableKeyRow(const unsigned char* matte_map, KeyOf key_of) {
  return [matte_map, key_of](const Row& row) {
    const uint8_t* in = row.In<uint8_t>();
    uint8_t* out = row.Out<uint8_t>();
    for (int x = 0; x < row.width; ++x) {
      const ptrdiff_t at = ptrdiff_t{4} * x;
      const uint8_t alpha = in[at + 3];
      std::copy_n(in + at, 4, out + at);
      if constexpr (kMask) {
        if (row.mask && row.mask.At<uint8_t>(x) == 0) continue;
      }
      if (kKeepAlpha && alpha == 0) continue;
      uint8_t key = key_of(in + at);
      if constexpr (kMatteMap) key = matte_map[key];
      out[at + 3] = kKeepAlpha ? std::min(key, alpha) : key;
    }
  };
}

/// Runs the pass of `key` that its three switches choose, by the names that such a key gives its passes.
template <class Key>
void RunTableKeyPass(Key& key, bool matte_map, bool mask, bool keep_alpha) {
  if (matte_map) {
    if (mask) return keep_alpha ? key.ProcessMatteMapMaskKeepAlpha8() : key.ProcessMatteMapMaskNoKeepAlpha8();
    return keep_alpha ? key.ProcessMatteMapNoMaskKeepAlpha8() : key.ProcessMatteMapNoMaskNoKeepAlpha8();
  }
  if (mask) return keep_alpha ? key.ProcessNoMatteMapMaskKeepAlpha8() : key.ProcessNoMatteMapMaskNoKeepAlpha8();
  return keep_alpha ? key.ProcessNoMatteMapNoMaskKeepAlpha8() : key.ProcessNoMatteMapNoMaskNoKeepAlpha8();
}

}  // namespace kojx::key
