/*
 * Draws tiles from effects that need no input picture: three gradients that share their colours,
 * and a test pattern. Each effect gets only an output image and its settings before it runs.
 */
#include "gallery/gallery.h"
#include "jx/generate/gradient.h"
#include "jx/generate/test_pattern.h"

namespace gallery {
namespace {

Image Gradient(koJXRampType type, koJXVector2l start, koJXVector2l vector, double ratio = 1) {
  const koJXColor colors[] = {{1, 0.9, 0.4}, {0.85, 0.25, 0.3}, {0.1, 0.1, 0.35}};
  // One weight belongs to each colour, in the same order, and the count of 3 given to SetColors
  // must match both arrays.
  const int weights[] = {0, 45, 99};
  Image result = NewImage();
  koJXColorGradeImg gradient;
  // Applied always sets an input image, which a generator does not have, so the output is set and
  // Run called directly.
  gradient.SetOutputImg(result);
  gradient.SetType(type);
  gradient.SetColors(colors, weights, 3);
  gradient.SetVector(start.x, start.y, vector.x, vector.y);
  gradient.SetRatio(ratio);
  Run(gradient);
  return result;
}

Image Linear() { return Gradient(koJXRampLinear, {20, 10}, {200, 120}); }
// The gradient starts at the middle of the tile, and it is the only one of the three to replace
// the default ratio of 1.
Image Radial() { return Gradient(koJXRampRadial, {kTileWidth / 2, kTileHeight / 2}, {130, 0}, 1.6); }
Image Square() { return Gradient(koJXRampSquare, {0, 0}, {kTileWidth, kTileHeight}); }

Image Spectrum() {
  Image result = NewImage();
  koJXPatternGeneratorImg pattern;
  pattern.SetOutputImg(result);
  pattern.m_nPattern = koJXPatternSpectrum;
  pattern.m_dfLevel = 0.5;
  Run(pattern);
  return result;
}

const Section kSection("generate", {{"Gradient, linear", Linear},
                                    {"Gradient, radial", Radial},
                                    {"Gradient, four corners", Square},
                                    {"Test pattern, spectrum", Spectrum}});

}  // namespace
}  // namespace gallery
