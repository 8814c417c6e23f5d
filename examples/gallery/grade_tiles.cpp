#include "gallery/gallery.h"
#include "jx/grade/color_correction.h"

namespace gallery {
namespace {

Image WarmerAndBrighter() {
  koJXColorCorrectionImg correction;
  correction.m_dHue = -20;
  correction.m_dSaturation = 160;
  correction.m_dBrightness = 8;
  return AppliedMasked(correction, Picture());
}

const Section kSection("grade", {{"Colour correction: hue, saturation, masked", WarmerAndBrighter}});

}  // namespace
}  // namespace gallery
