// All the arithmetic of line sizes, pitches and addresses, in 64 bits.
#pragma once

#include <algorithm>
#include <cstdint>

#include "jx/base/api.h"
#include "jx/base/uid.h"
#include "jx/image/image_interfaces.h"

namespace kojx {

/// Packed 10-bit samples lie three to a word of this many bytes.
inline constexpr int64_t kPackedWordSize = 4;
/// The video pitch of a V210 4:2:2 image is a multiple of this.
inline constexpr int64_t kV210PitchMultiple = 128;

/// The first multiple of `unit` at or after a `size` that is not negative.
constexpr int64_t RoundUpToMultiple(int64_t size, int64_t unit) { return (size + unit - 1) / unit * unit; }

/// An address `bytes` further on. It may lie outside any object, as that of a line beyond the image does.
inline unsigned char* OffsetAddress(unsigned char* address, uint64_t bytes) {
  return reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(address) + bytes);
}

/// How tightly the pixels of one plane lie: `bytes` for every `pixels`.
struct Packing {
  uint32_t bytes = 0;
  uint32_t pixels = 1;

  /// True when pixels share words, so that not every pixel has an address.
  constexpr bool IsPacked() const { return pixels > 1; }

  /// The offset of column `x` in its line, rounded up to a byte.
  constexpr int64_t Offset(int x) const {
    const int64_t scaled = int64_t{x} * bytes;
    if (!IsPacked()) return scaled;
    return scaled / pixels + (scaled % pixels > 0 ? 1 : 0);
  }

  constexpr int64_t LineSize(int width) const { return Offset(std::max(width, 0)); }

  /// True when a pixel takes the same number of bytes in both.
  constexpr bool SameDensity(const Packing& other) const {
    return uint64_t{bytes} * other.pixels == uint64_t{other.bytes} * pixels;
  }
};

/// How a pixel is shared between the two planes. Without a separate alpha plane, `alpha` takes no bytes.
struct PixelPacking {
  Packing video;
  Packing alpha;

  /// From the pixel size (both planes together) and the channel size, each with its alignment.
  static constexpr PixelPacking Of(Packing pixel, Packing channel, bool separate_alpha) {
    if (!separate_alpha) return {pixel, {}};
    const uint64_t alpha_share = uint64_t{channel.bytes} * pixel.pixels / std::max(channel.pixels, 1u);
    const auto video_bytes = static_cast<uint32_t>(pixel.bytes - std::min<uint64_t>(alpha_share, pixel.bytes));
    return {{video_bytes, pixel.pixels}, channel};
  }
  JX_API static PixelPacking Of(const _hmwUID& format);
  JX_API static PixelPacking Of(IWGImage2& image);
};

/// Whether a pixel takes the same number of bytes in the video planes of both formats.
inline bool HaveSamePixelSize(const _hmwUID& a, const _hmwUID& b) {
  return PixelPacking::Of(a).video.SameDensity(PixelPacking::Of(b).video);
}

/// The shape of one plane in memory. A negative width or height counts as 0.
struct PlaneLayout {
  Packing packing;
  int width = 0;
  int height = 0;
  uint32_t padding = 0;
  bool top_down = false;

  constexpr int64_t LineSize() const { return packing.LineSize(width); }
  constexpr int64_t Pitch() const { return LineSize() + padding; }
  /// The bytes of all lines with their padding.
  constexpr uint64_t Size() const { return Lines() * Pitch(); }
  /// The bytes of all lines without their padding.
  constexpr uint64_t UnpaddedSize() const { return Lines() * LineSize(); }

  /// The pitch must fit a signed line jump.
  constexpr bool HasValidPitch() const { return Pitch() <= INT32_MAX; }
  /// True when an image can describe the plane in its 32-bit sizes.
  constexpr bool IsValid() const { return width >= 0 && height >= 0 && HasValidPitch() && Size() <= UINT32_MAX; }

  /// The address of pixel (x, y), which may lie outside the plane; null for a null `plane`.
  unsigned char* Address(unsigned char* plane, int x, int y) const {
    if (!plane) return nullptr;
    const int64_t memory_line = top_down ? int64_t{height} - 1 - y : y;
    return OffsetAddress(plane, static_cast<uint64_t>(memory_line) * Pitch() + packing.Offset(x));
  }

 private:
  constexpr uint64_t Lines() const { return std::max(height, 0); }
};

}  // namespace kojx
