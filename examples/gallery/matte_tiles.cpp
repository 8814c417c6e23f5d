#include "gallery/gallery.h"
#include "jx/matte/generate_alpha.h"
#include "jx/matte/wand_fill.h"

namespace gallery {
namespace {

Image ThroughLumaMatte() {
  Image picture = Picture(), matte = OtherPicture();
  koJXGenerateAlphaImg generate;
  generate.SetInputImgA(picture);
  generate.SetInputImgB(matte);
  generate.SetOutputImg(picture);
  generate.SetMode(koJXGenerateAlphaModeLuma);
  generate.SetColorModel(oxelColorModelYCC709);
  Run(generate);
  return picture;
}

const Section kAlphaSection("matte: alpha", {{"The luma of the rings as alpha", ThroughLumaMatte}});

/// The picture, with the selection as its alpha.
Image Selected(koJXFillOption option) {
  Image picture = Picture(), selection = NewImage(OXELUID_MONO_RAW_8);
  koJXFillImg wand;
  wand.SetInputImg(picture);
  wand.SetOutputImg(selection);
  wand.SetSeed(20, 100);
  wand.SetLevel(0.25f);
  wand.SetOption(option);
  Run(wand);
  for (int y = 0; y < kTileHeight; ++y) {
    for (int x = 0; x < kTileWidth; ++x) picture->GetPixelPtr(x, y)[3] = *selection->GetPixelPtr(x, y);
  }
  return picture;
}

const Section kWandSection("matte: wand",
                           {{"What the magic wand selects", [] { return Selected(koJXFillOptionWand); }}});

}  // namespace
}  // namespace gallery
