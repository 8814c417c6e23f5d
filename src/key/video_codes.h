// The fixed-point conversions of the keyers between full-range 8-bit RGB and video-level YCbCr codes.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "jx/base/rounding.h"

namespace kojx::key {

/// Y, Cb and Cr codes: Y 16 to 235, chroma 16 to 240 about 128. The sums carry 16.5 and 128.5 in 16.16.
inline std::array<int32_t, 3> VideoYccOf(int32_t red, int32_t green, int32_t blue, bool rec709) {
  if (rec709) {
    return {(11966 * red + 40254 * green + 4064 * blue + 1081344) >> 16,
            (-6596 * red - 22189 * green + 28784 * blue + 8421376) >> 16,
            (28784 * red - 26145 * green - 2639 * blue + 8421376) >> 16};
  }
  return {(16829 * red + 33039 * green + 6416 * blue + 1081344) >> 16,
          (-9714 * red - 19071 * green + 28784 * blue + 8421376) >> 16,
          (28784 * red - 24103 * green - 4681 * blue + 8421376) >> 16};
}

/// Cb and Cr codes of 16-bit RGB at video levels, about 32896 (128 * 257), rounded with halves up.
inline std::array<int32_t, 2> VideoChroma16Of(int64_t red, int64_t green, int64_t blue, bool rec709) {
  const int64_t cb = rec709 ? 14392 * blue - 11093 * green - 3297 * red : 14392 * blue - 9534 * green - 4856 * red;
  const int64_t cr = rec709 ? 14392 * red - 13072 * green - 1319 * blue : 14392 * red - 12051 * green - 2339 * blue;
  return {int32_t(32896 + ShiftHalfUp(cb, 15)), int32_t(32896 + ShiftHalfUp(cr, 15))};
}

/// A 16.16 sum as a byte: 0 when negative, 255 from 2^24 on.
inline int32_t ByteOf16_16(int64_t sum) { return int32_t(std::clamp<int64_t>(sum, 0, (int64_t{1} << 24) - 1) >> 16); }

/// Full-range red, green and blue of video-level codes, 0 to 255. Words, not bytes: a row of three bytes returned
/// through memory stalls the loads that follow.
inline std::array<int32_t, 3> RgbOfVideoYcc(int32_t y, int32_t cb, int32_t cr, bool rec709) {
  const int64_t luma = int64_t{76309} * y;
  if (rec709) {
    return {ByteOf16_16(luma + 117489 * cr - 16226779), ByteOf16_16(luma - 13975 * cb - 34925 * cr + 5071050),
            ByteOf16_16(luma + 138438 * cb - 18908287)};
  }
  return {ByteOf16_16(luma + 104597 * cr - 14576620), ByteOf16_16(luma - 25675 * cb - 53279 * cr + 8917902),
          ByteOf16_16(luma + 132201 * cb - 18109946)};
}

}  // namespace kojx::key
