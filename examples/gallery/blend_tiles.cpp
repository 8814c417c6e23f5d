/*
 * Draws the tiles of the blend section, where each function sets up one effect and returns what
 * Applied or AppliedMasked makes of the gallery's pictures.
 */
#include "gallery/gallery.h"
#include "jx/blend/anaglyph.h"
#include "jx/blend/blend.h"
#include "jx/blend/checkerboard.h"
#include "jx/blend/color_blend.h"

namespace gallery {
namespace {

Image Dissolved() {
  koJXBlendImg blend;
  blend.SetAlpha(0.4);
  return Applied(blend, Picture(), OtherPicture());
}

Image Tinted() {
  koJXColorBlendImg blend;
  blend.SetBlendColor({0.1, 0.9, 0.6});
  blend.SetAlpha(0.6);
  return AppliedMasked(blend, Picture());
}

Image RedAndCyan() {
  koJXAnaglyphImg anaglyph;
  // Both inputs are the same picture, so the offset of 5 in x is what sets the two colours apart.
  anaglyph.SetMonoImages(1);
  anaglyph.SetInputOffset({5, 0});
  return Applied(anaglyph, Picture(), Picture());
}

Image Checkered() {
  koJXCheckerBoard board;
  board.SetSizeX(32);
  board.SetSizeY(36);
  return Applied(board, Picture(), OtherPicture());
}

const Section kSection("blend", {{"Dissolve", Dissolved},
                                 {"Colour blend, masked", Tinted},
                                 {"Anaglyph", RedAndCyan},
                                 {"Checkerboard", Checkered}});

}  // namespace
}  // namespace gallery
