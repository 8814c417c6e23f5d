/*
 * Draws the crop tiles: one plain crop to a box, and two bordered crops that share their cropping
 * and default colour and differ only in what a callback adds.
 */
#include "gallery/gallery.h"
#include "jx/crop/crop.h"
#include "jx/crop/crop_border.h"

namespace gallery {
namespace {

Image Cropped() {
  koJXCropImg crop;
  crop.SetCropBox({40, 30, 176, 100});
  crop.SetDefaultColor({0.1, 0.1, 0.15});
  return Applied(crop, Picture());
}

/// The result is premultiplied, so it is laid on an opaque default colour.
Image Framed(const std::function<void(koJXCropBorderImg&)>& set_up) {
  koJXCropBorderImg crop;
  crop.SetProcessingMode(koJXModeAllChannels);
  crop.SetDefaultColor({0.1, 0.1, 0.15});
  crop.SetCropping(20.5, 20.5, 10.5, 10.5);
  // Runs after the shared settings and before the effect executes, so a tile can add to those
  // settings or replace them.
  set_up(crop);
  return Applied(crop, Picture());
}

Image SoftBorder() {
  return Framed([](koJXCropBorderImg& crop) {
    crop.SetBorderColor({1, 0.95, 0.8});
    crop.SetBorderSize(12, 12, 12, 12);
    crop.SetBorderSoftness(8, 8, 8, 8);
  });
}

Image Falloff() {
  // No border is set here, so this tile shows the fall-off alone.
  return Framed([](koJXCropBorderImg& crop) { crop.SetOpacityFalloff(50, 50, 30, 30); });
}

const Section kSection("crop",
                       {{"Crop", Cropped}, {"Crop, soft border", SoftBorder}, {"Crop, opacity fall-off", Falloff}});

}  // namespace
}  // namespace gallery
