// Ways to name the channels of an image, and questions about a processing mode.
#pragma once

#include <bit>
#include <cstdint>

#include "jx/image/processing_mode.h"

/// A channel of an image, such as the one that acts as a mask. The first five share their values with the mode bits.
enum koJXImageChannel : int32_t {
  koJXImageChannel0 = 0x1,  ///< The first sample of a pixel in memory.
  koJXImageChannel1 = 0x2,
  koJXImageChannel2 = 0x4,
  koJXImageChannelAlpha = 0x8,
  koJXImageChannelAll = 0xF,
  koJXImageChannelMono = 0x10,  ///< The only sample of a mono image.
  koJXImageChannelLuma = 0x40,  ///< The luma of a YCbCr 4:2:2 image.
};

/// What an effect writes into the alpha of its output.
enum koJXAlphaMode : int32_t {
  koJXAlphaModeZero = 1,
  koJXAlphaModeOpaque = 2,
  koJXAlphaModeComputed = 3,  ///< The value that the effect itself arrives at.
};

namespace kojx {

/// Whether `mode` has every one of `bits`.
constexpr bool HasAll(unsigned mode, unsigned bits) { return (mode & bits) == bits; }

/// Whether `mode` has at least one of `bits`.
constexpr bool HasAny(unsigned mode, unsigned bits) { return (mode & bits) != 0; }

/// Whether `mode` enables sample `index`, 0 to 3, of a pixel.
constexpr bool IsChannelEnabled(unsigned mode, int index) { return HasAny(mode, koJXModeChannel0 << index); }

/// Whether `channel` names one sample of a pixel of four.
constexpr bool IsOneOfFour(koJXImageChannel channel) {
  return channel == koJXImageChannel0 || channel == koJXImageChannel1 || channel == koJXImageChannel2 ||
         channel == koJXImageChannelAlpha;
}

/// The place of that sample in the pixel, and 0 for any other channel.
constexpr int SampleIndex(koJXImageChannel channel) {
  return IsOneOfFour(channel) ? std::countr_zero(unsigned(channel)) : 0;
}

/// Channel bits that mean red, green, blue and alpha, as bits for the samples of a pixel in memory.
constexpr unsigned ChannelsInMemoryOrder(unsigned channels, bool blue_first) {
  if (!blue_first) return channels;
  const unsigned others = channels & ~unsigned{koJXModeChannel0 | koJXModeChannel2};
  return others | (channels & koJXModeChannel0) << 2 | (channels & koJXModeChannel2) >> 2;
}

}  // namespace kojx
