#include "gallery/gallery.h"
#include "jx/composite/blend_modes.h"
#include "jx/composite/color_composite.h"
#include "jx/composite/copy_over.h"
#include "jx/composite/fade_over.h"
#include "jx/composite/general_blend.h"
#include "jx/composite/over.h"

namespace gallery {
namespace {

template <class Composite>
Image Blended(const Image& front, const Image& back, unsigned mode, Composite&& composite = {}) {
  Image result = NewImage();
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

Image TitleOverPicture() { return Blended<koJXOverImage>(Title(), Picture(), koJXModeAllChannels); }

Image TitleFadedToBlue() {
  koJXFadeOverImage fade;
  fade.SetFadeColor({0, 0.4, 1});
  fade.SetFadeAmount(0.7);
  fade.SetFadeChannels(koJXModeColor);
  return Blended(Title(), Picture(), koJXModeAllChannels, fade);
}

Image RingsThroughMask() {
  const Image mask = Mask();
  koJXCopyOverImg copy;
  copy.SetMask({0, 0, kTileWidth, kTileHeight}, mask, koJXImageChannelMono);
  return Blended(OtherPicture(), Picture(), koJXModeAllChannels, copy);
}

Image WeightedSum() {
  koJXGeneralBlendImage blend;
  blend.SetAlphas(1, 0.4);
  return Blended(OtherPicture(), Picture(), koJXModeColor, blend);
}

Image TintedSepia() {
  const Image picture = Picture();
  Image result = NewImage();
  koJXColorCompImg composite;
  composite.SetInputImg(picture);
  composite.SetOutputImg(result);
  composite.SetProcessingMode(koJXModeColor);
  composite.SetColor({0.6, 0.45, 0.25});
  composite.SetBlendingMode(koJXBlendingModeColor);
  Run(composite);
  return result;
}

const Section kOverSection("composite", {{"Over", TitleOverPicture},
                                         {"Fade over", TitleFadedToBlue},
                                         {"Copy over, through a mask", RingsThroughMask},
                                         {"General blend", WeightedSum},
                                         {"Colour composite", TintedSepia}});

}  // namespace
}  // namespace gallery
