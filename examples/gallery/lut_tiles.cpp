#include <cmath>
#include <vector>

#include "gallery/gallery.h"
#include "jx/lut/lut_1d.h"
#include "jx/lut/lut_3d.h"

namespace gallery {
namespace {

/// An S-curve on red, a lift on green, a crushed blue: the look of cross-processed film.
Image CrossProcessed() {
  std::vector<float> red(64), green(64), blue(64);
  for (int i = 0; i < 64; ++i) {
    const float x = float(i) / 63;
    red[i] = x * x * (3 - 2 * x);
    green[i] = 0.1f + 0.9f * std::sqrt(x);
    blue[i] = 0.2f + 0.6f * x * x;
  }
  const float min[4] = {0, 0, 0, 0}, max[4] = {1, 1, 1, 1};
  koJX1DLUT lut(red.data(), green.data(), blue.data(), nullptr, 64, min, max);
  return Applied(lut, Picture());
}

/// Four steps for each channel, read by the nearest entry.
Image Stepped() {
  const std::vector<float> steps = {0, 0.33f, 0.67f, 1};
  const float min[4] = {0, 0, 0, 0}, max[4] = {1, 1, 1, 1};
  koJX1DLUT lut(steps.data(), steps.data(), steps.data(), nullptr, 4, min, max);
  lut.m_Interpolation = koJXLUTNearestNeighbor;
  lut.m_Extrapolation = koJXLUTClamp;
  return Applied(lut, OtherPicture());
}

/// A cube that warms the highlights and cools the shadows, keeping luma roughly.
std::vector<float> GradeCube(int size) {
  std::vector<float> cube;
  for (int r = 0; r < size; ++r) {
    for (int g = 0; g < size; ++g) {
      for (int b = 0; b < size; ++b) {
        const float red = float(r) / float(size - 1), green = float(g) / float(size - 1);
        const float blue = float(b) / float(size - 1);
        const float luma = 0.3f * red + 0.59f * green + 0.11f * blue;
        const float warmth = 0.25f * (luma - 0.5f);
        cube.insert(cube.end(), {red + warmth, green + 0.3f * warmth, blue - warmth});
      }
    }
  }
  return cube;
}

Image Warmed() {
  const std::vector<float> cube = GradeCube(17);
  koJX3DLUT lut(cube.data(), 17, 0, 1, koJX3LUTTrilinear);
  return Applied(lut, Picture());
}

Image SwappedTetrahedral() {
  // Red, green and blue go round: each lattice point gives the colour of its neighbour axis.
  std::vector<float> cube;
  for (int r = 0; r < 3; ++r) {
    for (int g = 0; g < 3; ++g) {
      for (int b = 0; b < 3; ++b) cube.insert(cube.end(), {float(g) / 2, float(b) / 2, float(r) / 2});
    }
  }
  koJX3DLUT lut(cube.data(), 3, 0, 1, koJX3LUTTetrahedral);
  return Applied(lut, OtherPicture());
}

const Section kSection("lut", {{"Curves per channel, cross-processed", CrossProcessed},
                               {"Curves of four steps, nearest entry", Stepped},
                               {"Colour cube, warm highlights", Warmed},
                               {"Colour cube rotating RGB, tetrahedral", SwappedTetrahedral}});

}  // namespace
}  // namespace gallery
