#include <cmath>
#include <vector>

#include "gallery/gallery.h"
#include "jx/convert/convert_image.h"
#include "jx/flow/motion_tools.h"
#include "jx/flow/warp_tools.h"
#include "jx/format/format_aliases.h"

namespace gallery {
namespace {

/// The picture with its middle swirled a few pixels about the centre: a second frame with known motion.
Image Moved() {
  std::vector<double> x, y;
  for (int row = 0; row < kTileHeight; ++row) {
    for (int column = 0; column < kTileWidth; ++column) {
      const double dx = column - kTileWidth / 2.0, dy = row - kTileHeight / 2.0;
      const double turn = 6 * std::exp(-(dx * dx + dy * dy) / 1800) / 40;
      x.push_back(-dy * turn);
      y.push_back(dx * turn);
    }
  }
  Image moved = NewImage();
  Check(koJXWarpImage(Picture(), x.data(), y.data(), 1, 0, koJXInterpolationBicubic, 0, 0, 0, 0, moved, nullptr,
                      nullptr, nullptr, koJXModeAllChannels),
        "koJXWarpImage");
  return moved;
}

Image MotionMap() {
  const Image map = NewImage(QWIF_MONO_FLOAT);
  Check(koJXEstimateMotion(Picture(), Moved(), map, 0, 3, 0), "koJXEstimateMotion");
  Image shown = NewImage();
  Check(koJXConvertImage(map, shown, OXELUID_NULL, 0, nullptr, nullptr, koJXModeAllChannels, 0), "koJXConvertImage");
  return shown;
}

Image InBetween() {
  Image between = NewImage();
  Check(koJXMotionBasedInterpolateImages(Picture(), Moved(), between, 0.5, 0), "koJXMotionBasedInterpolateImages");
  return between;
}

const Section kSection("flow", {{"Motion map, gradient flow", MotionMap}, {"In-between frame, grid flow", InBetween}});

}  // namespace
}  // namespace gallery
