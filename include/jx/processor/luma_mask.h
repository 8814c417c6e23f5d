// The luma of a 4:2:2 image as a mask.
#pragma once

#include <cstdint>
#include <type_traits>

#include "jx/pixel/level_maps.h"
#include "jx/processor/row.h"

namespace kojx {

struct LumaMaskOptions {
  bool invert = false;    ///< Black is the full mask. For 8 bits and S2.14.
  bool dv_1_254 = false;  ///< 8-bit luma runs from 1 to 254 instead of from 16 to 235.
};

/// `row`, whose mask channel is koJXImageChannelLuma, with a mask that runs from 0 to unity. Where the luma has to be
/// converted for that, the mask is the row's first scratch row, which must hold `row.width` samples of T.
template <class T>
Row WithLumaMask(Row row, const LumaMaskOptions& options = {}) {
  if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t>) {
    const bool is_luma = row.mask.step == 2 * sizeof(T);
    const bool in_range = std::is_signed_v<T> && !options.invert;
    if (!is_luma || in_range) return row;

    auto convert = koJXConvertYxYxToMono<T, T>;
    if constexpr (std::is_same_v<T, uint8_t>) {
      if (options.dv_1_254) convert = koJXConvertYxYxDV_1_254ToMono<T, T>;
    }
    convert(reinterpret_cast<const T*>(row.mask.samples), row.Scratch<T>(), row.width, options.invert);
    row.mask = {row.scratch, sizeof(T)};
  }
  return row;
}

}  // namespace kojx
