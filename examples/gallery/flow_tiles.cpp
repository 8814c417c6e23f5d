#include <cmath>
#include <stdexcept>
#include <vector>

#include "gallery/gallery.h"
#include "jx/convert/convert_image.h"
#include "jx/flow/field_flow.h"
#include "jx/flow/flow_estimator.h"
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

/// The field-aware flow between the picture and its swirled copy, as colour over the picture's brightness.
Image FlowColors() {
  const Image first = Picture(), second = Moved();
  std::vector<double> x(kTileWidth * kTileHeight), y(x.size());
  koJXOpticalFlowZarn flow;
  flow.SetInputImages(first, second);
  flow.SetFlow(x.data(), y.data());
  Run(flow);
  OpticalFlowEstimator colours(kTileWidth, kTileHeight, OF_FRAME, false, false, nullptr);
  std::vector<float> u(x.size()), v(x.size());
  for (size_t k = 0; k < x.size(); ++k) {
    u[k] = static_cast<float>(x[k]);
    v[k] = static_cast<float>(y[k]);
  }
  // The colour map reads and writes packed rows in memory order, blue first; the tile's red and blue come out
  // exchanged, which only turns the hues.
  Image shown = NewImage();
  void* out = nullptr;
  void* in = nullptr;
  shown->GetPixelArray(&out, nullptr);
  first->GetPixelArray(&in, nullptr);
  if (shown->GetVideoPitch() != 4u * kTileWidth || first->GetVideoPitch() != 4u * kTileWidth) {
    throw std::runtime_error("the tiles' rows are padded");
  }
  colours.generateColorMap(static_cast<unsigned char*>(out), static_cast<unsigned char*>(in), u.data(), v.data(), 0, 1,
                           1, false);
  unsigned char* pixel = static_cast<unsigned char*>(out);
  for (int k = 0; k < kTileWidth * kTileHeight; ++k, pixel += 4) pixel[3] = 255;
  return shown;
}

const Section kSection("flow", {{"Motion map, gradient flow", MotionMap},
                                {"In-between frame, grid flow", InBetween},
                                {"Flow as colour, field-aware", FlowColors}});

}  // namespace
}  // namespace gallery
