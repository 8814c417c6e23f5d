// The pixel functions of the 1-D LUT, one for each set of channels that are looked up, so that a pixel pays one
// indirect call and no test of the channel bits. Bit 0 is red, 1 green, 2 blue and 3 alpha, as in the processing mode.
// A channel that is not looked up passes through, normalised to float where the function converts.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <utility>

#include "jx/pixel/format_traits.h"
#include "lut/interpolated_lut.h"

namespace kojx {

/// The float nearest 1/1023 (bits 0x3A802008): code 1023 gives exactly 1.0.
inline constexpr float kTenBitStep = coding::Full10::kColor.DecodeScale();
/// The float nearest 1/255 (bits 0x3B808081): 255 gives exactly 1.0.
inline constexpr float kByteStep = coding::Full8::kColor.DecodeScale();
static_assert(std::bit_cast<uint32_t>(kTenBitStep) == 0x3A802008 && kTenBitStep * 1023 == 1.0f);
static_assert(std::bit_cast<uint32_t>(kByteStep) == 0x3B808081 && kByteStep * 255 == 1.0f);

constexpr bool LooksUp(unsigned bits, int channel) { return (bits >> channel & 1) != 0; }

/// Replaces each looked-up component of a float pixel by its look-up through `luts[c]`.
template <unsigned kBits, class Lut>
void ProcessPixelWithChannelMask(float* pixel, const Lut* const* luts) {
  // Unrolled, the four look-ups overlap.
  [&]<int... kChannels>(std::integer_sequence<int, kChannels...>) {
    ((LooksUp(kBits, kChannels)
          ? void(pixel[kChannels] = luts[kChannels]->template Lookup<EndSum::kTableFirst>(pixel[kChannels]))
          : void()),
     ...);
  }
  (std::make_integer_sequence<int, 4>{});
}

/// From an 8-bit RGBA pixel and a table whose entry 4k + c is channel c's result for byte k.
template <unsigned kBits>
void ProcessPixelWithChannelMask_RAW_32(const uint8_t* in, float* out, const float* table) {
  for (int c = 0; c < 4; ++c) {
    out[c] = LooksUp(kBits, c) ? table[4 * in[c] + c] : static_cast<float>(in[c]) * kByteStep;
  }
}

/// From three 10-bit codes and a table of 1024 floats for each colour. out[3] is left alone.
template <unsigned kBits>
void ProcessPixelWithChannelMask_RGB10(const uint32_t* in, float* out, const float* const* tables) {
  for (int c = 0; c < 3; ++c) {
    out[c] = LooksUp(kBits, c) ? tables[c][in[c]] : static_cast<float>(in[c]) * kTenBitStep;
  }
}

/// From three 10-bit codes and a table of 1024 codes for each colour, without floats.
template <unsigned kBits>
void ProcessPixelWithChannelMask_RBG10ToRGB10(const uint32_t* in, uint32_t* out, const uint32_t* const* tables) {
  for (int c = 0; c < 3; ++c) out[c] = LooksUp(kBits, c) ? tables[c][in[c]] : in[c];
}

/// `kCount` instances of a family, indexed by their channel bits: `make.template operator()<bits>()` gives each.
template <size_t kCount, class Make>
constexpr auto ByChannelBits(Make make) {
  return [&]<size_t... kBits>(std::index_sequence<kBits...>) {
    return std::array{make.template operator()<static_cast<unsigned>(kBits)>()...};
  }
  (std::make_index_sequence<kCount>{});
}

template <class Lut>
inline constexpr auto kFloatChannelFunctions = ByChannelBits<16>([]<unsigned kBits>() {
  return &ProcessPixelWithChannelMask<kBits, Lut>;
});
inline constexpr auto kByteChannelFunctions =
    ByChannelBits<16>([]<unsigned kBits>() { return &ProcessPixelWithChannelMask_RAW_32<kBits>; });
inline constexpr auto kTenBitChannelFunctions =
    ByChannelBits<8>([]<unsigned kBits>() { return &ProcessPixelWithChannelMask_RGB10<kBits>; });
inline constexpr auto kTenBitCodeFunctions =
    ByChannelBits<8>([]<unsigned kBits>() { return &ProcessPixelWithChannelMask_RBG10ToRGB10<kBits>; });

}  // namespace kojx
