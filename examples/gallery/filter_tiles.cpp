#include "gallery/gallery.h"
#include "jx/filter/blur.h"

namespace gallery {
namespace {

Image Filtered(koJXConvolveImg& filter) {
  filter.SetEdgeMode(koJXEdgeModeRepeat);
  return Applied(filter, Picture());
}

Image Relief() {
  float kernel[] = {0, 1, 1, -1, 0, 1, -1, -1, 0};
  koJXConvolveImg convolve;
  convolve.SetKernel(kernel, 1);
  convolve.SetOffset(128);
  return Filtered(convolve);
}

auto Blurred(koJXBlurType type, float radius_x, float radius_y, float degree = 1) {
  return [=] {
    koJXBlurImg blur;
    blur.SetType(type);
    blur.SetRadius(radius_x, radius_y);
    blur.SetDegree(degree);
    return Filtered(blur);
  };
}

const Section kSection("filter", {{"Convolution, with an offset", Relief},
                                  {"Blur, disc", Blurred(koJXBlurTypeDisc, 5, 5)},
                                  {"Blur, Gaussian", Blurred(koJXBlurTypeGaussian, 8, 8, 0.35f)},
                                  {"Blur, box, sideways", Blurred(koJXBlurTypeBox, 12, 0)},
                                  {"Blur, exponential window", Blurred(koJXBlurTypeExponential, 12, 12, 0.35f)},
                                  {"Blur, flat window", Blurred(koJXBlurTypeFlat, 12, 12, 0.35f)},
                                  {"Blur, recursive, upright", Blurred(koJXBlurTypeRecursive, 1, 8)}});

}  // namespace
}  // namespace gallery
