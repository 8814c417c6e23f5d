#include <cmath>
#include <vector>

#include "gallery/gallery.h"
#include "jx/warp/vector_warp.h"

namespace gallery {
namespace {

/// The vectors of a grid of `columns` x `rows` nodes, row after row.
struct Vectors {
  std::vector<double> x, y;
};

Image Warped(koJXVectorWarp& warp) {
  warp.SetROI(kWholeTile);
  warp.SetDefaultColor({0.1, 0.1, 0.15, 1});
  return Applied(warp, Picture());
}

/// One vector per pixel, turning about the centre by up to 30 pixels.
Image Swirled() {
  Vectors swirl;
  for (int y = 0; y < kTileHeight; ++y) {
    for (int x = 0; x < kTileWidth; ++x) {
      const double dx = x - kTileWidth / 2.0, dy = y - kTileHeight / 2.0;
      const double turn = 30 * std::exp(-(dx * dx + dy * dy) / 2500) / 50;
      swirl.x.push_back(-dy * turn);
      swirl.y.push_back(dx * turn);
    }
  }
  koJXVectorWarp warp;
  const int natural = koJXVectorWarp::kNaturalSize;
  warp.SetVectors(swirl.x.data(), swirl.y.data(), natural, natural, 1, natural, 1, natural, 0, 0, 1, 1);
  warp.SetWarpFactors(1, 0);
  warp.SetInterpolationType(koJXInterpolationBicubic);
  return Warped(warp);
}

/// A coarse grid over the middle of the tile, pushed along waves; beyond it the vectors are extrapolated.
Image Rippled() {
  constexpr int kColumns = 7, kRows = 4;
  Vectors waves;
  for (int j = 0; j < kRows; ++j) {
    for (int i = 0; i < kColumns; ++i) {
      waves.x.push_back(9 * std::sin(j * 1.7 + i * 0.4));
      waves.y.push_back(7 * std::cos(i * 1.3));
    }
  }
  koJXVectorWarp warp;
  warp.SetVectors(waves.x.data(), waves.y.data(), kColumns, kRows, 1, kColumns, 1, kColumns, 32, 24, 32, 32);
  return Warped(warp);
}

const Section kSection("warp", {{"Vector warp, one vector a pixel, bicubic", Swirled},
                                {"Vector warp, coarse grid, extrapolated", Rippled}});

}  // namespace
}  // namespace gallery
