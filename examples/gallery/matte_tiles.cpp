/*
 * Builds two tiles about mattes and lists them in a section: one leaves the matte to the effect,
 * the other copies a selection by hand into the picture's alpha.
 */
#include "gallery/gallery.h"
#include "jx/matte/generate_alpha.h"
#include "jx/matte/wand_fill.h"

namespace gallery {
namespace {

Image ThroughLumaMatte() {
  koJXGenerateAlphaImg generate;
  generate.SetMode(koJXGenerateAlphaModeLuma);
  generate.SetColorModel(oxelColorModelYCC709);
  generate.SetProcessingMode(koJXModeAllChannels);
  return Applied(generate, Picture(), OtherPicture());
}

/// The picture, with the selection as its alpha.
Image Selected() {
  koJXFillImg wand;
  wand.SetSeed(20, 100);
  wand.SetLevel(0.25f);
  wand.SetOption(koJXFillOptionWand);
  Image picture = Picture();
  const Image selection = Applied(wand, picture, OXELUID_MONO_RAW_8);
  for (int y = 0; y < kTileHeight; ++y) {
    // The selection has one byte per pixel; it replaces byte 3, the alpha that Picture left at
    // 255.
    for (int x = 0; x < kTileWidth; ++x) picture->GetPixelPtr(x, y)[3] = *selection->GetPixelPtr(x, y);
  }
  return picture;
}

const Section kSection("matte", {{"Luma matte", ThroughLumaMatte}, {"Magic wand", Selected}});

}  // namespace
}  // namespace gallery
