#include "gallery/gallery.h"
#include "jx/crop/crop.h"
#include "jx/crop/crop_border.h"

namespace gallery {
namespace {

Image Cropped() {
  Image picture = Picture();
  koJXCropImg crop;
  crop.SetInputImg(picture);
  crop.SetOutputImg(picture);
  crop.SetCropBox({40, 30, 176, 100});
  crop.SetDefaultColor({0.1, 0.1, 0.15});
  Run(crop);
  return picture;
}

/// The result is premultiplied, so it is laid on an opaque default colour.
Image Framed(const std::function<void(koJXCropBorderImg&)>& set_up) {
  Image picture = Picture();
  koJXCropBorderImg crop;
  crop.SetInputImg(picture);
  crop.SetOutputImg(picture);
  crop.SetProcessingMode(koJXModeAllChannels);
  crop.SetDefaultColor({0.1, 0.1, 0.15});
  crop.SetCropping(20.5, 20.5, 10.5, 10.5);
  set_up(crop);
  Run(crop);
  return picture;
}

Image SoftBorder() {
  return Framed([](koJXCropBorderImg& crop) {
    crop.SetBorderColor({1, 0.95, 0.8});
    crop.SetBorderSize(12, 12, 12, 12);
    crop.SetBorderSoftness(8, 8, 8, 8);
  });
}

Image Falloff() {
  return Framed([](koJXCropBorderImg& crop) { crop.SetOpacityFalloff(50, 50, 30, 30); });
}

const Section kSection("crop",
                       {{"Crop", Cropped}, {"Crop with a soft border", SoftBorder}, {"Opacity fall-off", Falloff}});

}  // namespace
}  // namespace gallery
