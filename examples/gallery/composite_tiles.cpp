#include "gallery/gallery.h"
#include "jx/composite/blend_modes.h"

namespace gallery {
namespace {

template <class Composite>
Image Blended(const Image& front, const Image& back, unsigned mode) {
  Image result = NewImage();
  Composite composite;
  composite.SetInputImgA(back);
  composite.SetInputImgB(front);
  composite.SetOutputImg(result);
  composite.SetProcessingMode(mode);
  Run(composite);
  return result;
}

template <class Composite>
Image RingsOnPicture() {
  return Blended<Composite>(OtherPicture(), Picture(), koJXModeColor);
}

Image PictureInTitle() { return Blended<koJXInImage>(Picture(), Title(), koJXModeAllChannels); }

const Section kBlendSection("composite: blending modes", {{"In", PictureInTitle},
                                                          {"Multiply", RingsOnPicture<koJXMultImage>},
                                                          {"Difference", RingsOnPicture<koJXDiffImage>},
                                                          {"Overlay", RingsOnPicture<koJXCompOverlay>},
                                                          {"Soft light", RingsOnPicture<koJXCompSoftlightImage>},
                                                          {"Colour dodge", RingsOnPicture<koJXCompColorDodgeImage>},
                                                          {"Non-additive mix", RingsOnPicture<koJXNonAddImage>},
                                                          {"Hue", RingsOnPicture<koJXCompHueImage>}});

}  // namespace
}  // namespace gallery
