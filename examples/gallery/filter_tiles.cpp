/*
 * Draws the filter tiles, most of them by setting up one spatial filter and passing it to a shared
 * helper that fixes the edge mode and runs it on the picture. Where several tiles use one kind of
 * filter, a function with parameters builds it anew for each draw. The minimum mask and the
 * two-tap filter bypass the helper and arrange their own runs.
 */
#include "gallery/gallery.h"
#include "jx/filter/blur.h"
#include "jx/filter/despeckle.h"
#include "jx/filter/edge_detectors.h"
#include "jx/filter/min_mask.h"
#include "jx/filter/optic_glow.h"
#include "jx/filter/rank_filters.h"
#include "jx/filter/sharpen.h"
#include "jx/filter/two_tap_iir.h"

namespace gallery {
namespace {

Image Filtered(koJXMonadicSpatialProc& filter) {
  // This comes after the caller's own settings, so an edge mode chosen by a caller would be
  // overwritten here.
  filter.SetEdgeMode(koJXEdgeModeRepeat);
  return Applied(filter, Picture());
}

Image Relief() {
  // Read as three rows of three, the weights are positive towards the upper right, negative
  // towards the lower left, and add up to 0. A flat area of 90 therefore gives 3 * 90 - 3 * 90 =
  // 0, which the offset shows as 128, and negative sums at edges stay visible as darker greys.
  float kernel[] = {0, 1, 1, -1, 0, 1, -1, -1, 0};
  koJXConvolveImg convolve;
  convolve.SetKernel(kernel, 1);
  convolve.SetOffset(128);
  return Filtered(convolve);
}

auto Blurred(koJXBlurType type, float radius_x, float radius_y, float degree = 1) {
  // The settings are captured by value because the returned function runs after Blurred has ended,
  // when references to its parameters would dangle.
  return [=] {
    koJXBlurImg blur;
    blur.SetType(type);
    blur.SetRadius(radius_x, radius_y);
    blur.SetDegree(degree);
    return Filtered(blur);
  };
}

Image Roberts(koJXEdgeDetectType type) {
  koJXRobertsImg roberts;
  roberts.SetType(type);
  roberts.SetEdgeSensitivity(0.9);
  return Filtered(roberts);
}

Image Laplace() {
  koJXLaplaceImg laplace;
  laplace.SetType(koJXLaplaceEightNeighbours);
  laplace.SetBias(0.1);
  return Filtered(laplace);
}

Image Gradient() {
  koJXGradientImg gradient;
  // Directions are combined with a bitwise or, so a single run covers both.
  gradient.SetDirection(koJXDirectionN | koJXDirectionE);
  gradient.SetBias(0.2);
  return Filtered(gradient);
}

Image Emboss() {
  koJXEmbossImg emboss;
  emboss.SetDirection(koJXDirectionNE);
  return Filtered(emboss);
}

template <class Filter>
Image Ranked(float radius) {
  // The filter type cannot be deduced from the radius, so callers must name it. It has to derive
  // from koJXMonadicSpatialProc to be accepted by Filtered.
  Filter filter;
  filter.SetRadius(radius);
  return Filtered(filter);
}

Image Sharpened(koJXSharpenType type) {
  // Both sharpening tiles share this radius and degree, so the type alone accounts for the
  // difference between them.
  koJXSharpenImg sharpen;
  sharpen.SetType(type);
  sharpen.SetRadius(2);
  sharpen.SetDegree(0.6f);
  return Filtered(sharpen);
}

Image Despeckled() {
  koJXDespeckleImg despeckle;
  despeckle.SetEdgeSensitivity(0.6);
  despeckle.SetSpeckleReduction(4);
  return Filtered(despeckle);
}

Image Glowing() {
  koJXOpticGlowImg glow;
  glow.SetDiffusionLevel(8);
  glow.SetThresholds(0.3, 0.8);
  glow.SetDiffusionPresence(1);
  return Filtered(glow);
}

Image MinimumMask() {
  koJXMinMaskImg min_mask;
  min_mask.SetProcessingMode(koJXModeAllChannels);
  // This run goes through the mask and not through Filtered, so no edge mode is set.
  return AppliedMasked(min_mask, Picture());
}

Image Recursive() {
  koJX2TapIIR filter;
  filter.SetAlphas(0.15, 0.15);
  Image result = NewImage();
  // Both images are held in local variables until Run returns, so they outlive the filter's use of
  // them.
  const Image input = Picture();
  filter.SetInputImg(input);
  filter.SetOutputImg(result);
  Run(filter);
  return result;
}

// Blurred is called while this table is built and returns the function to store, whereas the
// lambdas call theirs only when a tile is drawn. The box blur's vertical radius of 0 keeps it to
// the horizontal direction.
const Section kSection("filter", {{"Convolution, with an offset", Relief},
                                  {"Blur, disc", Blurred(koJXBlurTypeDisc, 5, 5)},
                                  {"Blur, Gaussian", Blurred(koJXBlurTypeGaussian, 8, 8, 0.35f)},
                                  {"Blur, box, sideways", Blurred(koJXBlurTypeBox, 12, 0)},
                                  {"Blur, exponential window", Blurred(koJXBlurTypeExponential, 12, 12, 0.35f)},
                                  {"Blur, flat window", Blurred(koJXBlurTypeFlat, 12, 12, 0.35f)},
                                  {"Blur, recursive, upright", Blurred(koJXBlurTypeRecursive, 1, 8)},
                                  {"Edges, Roberts", [] { return Roberts(koJXEdgeDetectMagnitude); }},
                                  {"Edges, Roberts, direction", [] { return Roberts(koJXEdgeDetectAngle); }},
                                  {"Edges, Laplace, eight neighbours", Laplace},
                                  {"Gradient, north and east", Gradient},
                                  {"Emboss, north-east", Emboss},
                                  {"Median, radius 4", [] { return Ranked<koJXMedianRankImg>(4); }},
                                  {"Maximum, radius 3", [] { return Ranked<koJXMaxRankImg>(3); }},
                                  {"Minimum, radius 3", [] { return Ranked<koJXMinRankImg>(3); }},
                                  {"Sharpen", [] { return Sharpened(koJXSharpenPlain); }},
                                  {"Sharpen, edges only", [] { return Sharpened(koJXSharpenEdges); }},
                                  {"Despeckle", Despeckled},
                                  {"Optic glow", Glowing},
                                  {"Minimum mask", MinimumMask},
                                  {"Two-tap recursive smoothing", Recursive}});

}  // namespace
}  // namespace gallery
