// Bytes between video levels (16 to 235) and full range (0 to 255), and luma rows as masks.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "jx/base/rounding.h"
#include "jx/format/format_predicates.h"
#include "jx/pixel/sample_traits.h"

/// Video levels to full range, rounded to the nearest. 16 and below give 0; 235 and above give 255.
constexpr unsigned char koJXConvertY2A(unsigned char luma) {
  constexpr int kGain = 76309;  // 255 / 219 in 16.16
  return kojx::Saturate<uint8_t>(kojx::ShiftHalfUp((luma - 16) * kGain, 16));
}

/// Full range to video levels, rounded to the nearest. 0 gives 16 and 255 gives 235.
constexpr unsigned char koJXConvertA2Y(unsigned char alpha) {
  constexpr int kGain = 56283;  // 219 / 255 in 16.16
  return static_cast<unsigned char>(kojx::ShiftHalfUp(alpha * kGain, 16) + 16);
}

namespace kojx {

/// The black of an RGB format whose samples are stored as T.
template <class T>
T RgbBlackOf(const _hmwUID& format) {
  return oxelIsFormatVideoLevels(format) ? koJXFormat<T>::kLumaBlack : T{0};
}

/// A function of one byte, tabulated.
using ByteMap = std::array<uint8_t, 256>;

template <class Function>
constexpr ByteMap MakeByteMap(Function function) {
  ByteMap map{};
  for (int code = 0; code < 256; ++code) map[code] = static_cast<uint8_t>(function(static_cast<uint8_t>(code)));
  return map;
}

/// koJXConvertY2A, and 255 minus it.
inline constexpr ByteMap s_ubYToMono = MakeByteMap(koJXConvertY2A);
inline constexpr ByteMap s_ubYToMonoInvert = MakeByteMap([](uint8_t luma) { return 255 - s_ubYToMono[luma]; });

/// Luma that runs from 1 to 254 keeps its codes, but the two ends become 0 and 255; and 255 minus that.
inline constexpr ByteMap s_ubY_DV_1_254_ToMono =
    MakeByteMap([](uint8_t luma) { return luma <= 1 ? 0 : (luma >= 254 ? 255 : luma); });
inline constexpr ByteMap s_ubY_DV_1_254_ToMono_Invert =
    MakeByteMap([](uint8_t luma) { return 255 - s_ubY_DV_1_254_ToMono[luma]; });

/// Looks up every second byte of `luma`.
inline void MapLumaRow(const ByteMap& map, const uint8_t* luma, uint8_t* mono, int count) {
  for (int64_t x = 0; x < count; ++x) mono[x] = map[luma[2 * x]];
}

}  // namespace kojx

/// Makes a full-range mono row of the `count` luma samples of a 4:2:2 row, which are every second sample from `luma`
/// on. With `invert`, black gives full scale. Samples are video-level bytes or S2.14.
template <class Source, class Destination>
void koJXConvertYxYxToMono(const Source* luma, Destination* mono, int count, bool invert = false) {
  static_assert(std::is_same_v<Source, Destination>);
  if constexpr (std::is_same_v<Source, uint8_t>) {
    kojx::MapLumaRow(invert ? kojx::s_ubYToMonoInvert : kojx::s_ubYToMono, luma, mono, count);
  } else {
    static_assert(std::is_same_v<Source, int16_t>);
    for (int64_t x = 0; x < count; ++x) mono[x] = invert ? kojx::Saturate<int16_t>(16384 - luma[2 * x]) : luma[2 * x];
  }
}

/// The same for bytes whose luma runs from 1 to 254.
template <class Source, class Destination>
void koJXConvertYxYxDV_1_254ToMono(const Source* luma, Destination* mono, int count, bool invert = false) {
  kojx::MapLumaRow(invert ? kojx::s_ubY_DV_1_254_ToMono_Invert : kojx::s_ubY_DV_1_254_ToMono, luma, mono, count);
}
