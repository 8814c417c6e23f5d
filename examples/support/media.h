// Stands in for a host's decoder and titler. It knows nothing of jx.
#pragma once

#include <cstdint>
#include <vector>

namespace examples {

/// Pixels in rows without padding.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bytes;
};

/// 1280 by 720 pixels of 8-bit Cb Y Cr Y, top row first: an evening sky over hills.
Bitmap VideoFrame();

/// A caption on a translucent band, in 8-bit RGBA with straight alpha, bottom row first.
Bitmap SmallTitle();

}  // namespace examples
