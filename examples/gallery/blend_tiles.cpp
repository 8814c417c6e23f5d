#include "gallery/gallery.h"
#include "jx/blend/anaglyph.h"
#include "jx/blend/blend.h"
#include "jx/blend/checkerboard.h"
#include "jx/blend/color_blend.h"

namespace gallery {
namespace {

Image Combined(koJXDyadicImgProc& effect, const Image& a, const Image& b) {
  Image result = NewImage();
  effect.SetInputImgA(a);
  effect.SetInputImgB(b);
  effect.SetOutputImg(result);
  Run(effect);
  return result;
}

Image Dissolved() {
  koJXBlendImg blend;
  blend.SetAlpha(0.4);
  return Combined(blend, Picture(), OtherPicture());
}

Image Tinted() {
  Image picture = Picture(), mask = Mask();
  koJXColorBlendImg blend;
  blend.SetInputImg(picture);
  blend.SetOutputImg(picture);
  blend.SetMask({0, 0, kTileWidth, kTileHeight}, mask, koJXImageChannelMono);
  blend.SetBlendColor({0.1, 0.9, 0.6});
  blend.SetAlpha(0.6);
  Run(blend);
  return picture;
}

Image RedAndCyan() {
  koJXAnaglyphImg anaglyph;
  anaglyph.SetMonoImages(1);
  anaglyph.SetInputOffset({5, 0});
  return Combined(anaglyph, Picture(), Picture());
}

Image Checkered() {
  koJXCheckerBoard board;
  board.SetSizeX(32);
  board.SetSizeY(36);
  return Combined(board, Picture(), OtherPicture());
}

const Section kSection("blend", {{"Dissolve", Dissolved},
                                 {"Colour blend through a mask", Tinted},
                                 {"Anaglyph", RedAndCyan},
                                 {"Checkerboard", Checkered}});

}  // namespace
}  // namespace gallery
