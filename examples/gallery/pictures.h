#pragma once

#include "jx/base/geometry.h"
#include "jx/base/interface_ptr.h"
#include "jx/format/format_uids.h"
#include "jx/image/image_interfaces.h"

// The images that tiles start from. All have a tile's size, and each call gives a new one.

namespace gallery {

constexpr int kTileWidth = 256;
constexpr int kTileHeight = 144;
constexpr koJXBbox2l kWholeTile(0, 0, kTileWidth, kTileHeight);

using Image = iptr<IWGImage2>;

/// An image whose bytes are all 0. Throws `std::runtime_error` if it cannot be allocated.
Image NewImage(const _hmwUID& format = OXELUID_RGBA_RAW_32, int width = kTileWidth, int height = kTileHeight);

/// A lighthouse at sunset, above colour bars and a grey ramp. Opaque `OXELUID_RGBA_RAW_32`.
Image Picture();

/// Rings on a blue grid, for effects that want a second picture. Opaque `OXELUID_RGBA_RAW_32`.
Image OtherPicture();

/// The letters "JX" with a soft shadow, on nothing. `OXELUID_RGBA_RAW_32` with straight alpha.
Image Title();

/// A white ellipse that fades to black. `OXELUID_MONO_RAW_8`.
Image Mask();

}  // namespace gallery
