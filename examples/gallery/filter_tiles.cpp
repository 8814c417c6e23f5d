#include "gallery/gallery.h"
#include "jx/filter/blur.h"

namespace gallery {
namespace {

Image Filtered(koJXConvolveImg& filter) {
  Image picture = Picture(), result = NewImage();
  filter.SetInputImg(picture);
  filter.SetOutputImg(result);
  filter.SetEdgeMode(koJXEdgeModeRepeat);
  Run(filter);
  return result;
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

const Section kBlurSection("filter: convolution and blur",
                           {{"Convolution with an offset", Relief},
                            {"Disc", Blurred(koJXBlurTypeDisc, 5, 5)},
                            {"Gaussian", Blurred(koJXBlurTypeGaussian, 8, 8, 0.35f)},
                            {"Box, sideways", Blurred(koJXBlurTypeBox, 12, 0)},
                            {"Exponential window", Blurred(koJXBlurTypeExponential, 12, 12, 0.35f)},
                            {"Flat window", Blurred(koJXBlurTypeFlat, 12, 12, 0.35f)},
                            {"Recursive, upright", Blurred(koJXBlurTypeRecursive, 1, 8)}});

}  // namespace
}  // namespace gallery
