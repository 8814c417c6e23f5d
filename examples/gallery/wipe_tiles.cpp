/*
 * Makes the gallery's wipe tiles, which differ only in the shape, border, softness and blending
 * that they pass to Wiped. Wiped has the shape fill a pattern of the tile's size, then runs the
 * wipe with it.
 */
#include "gallery/gallery.h"
#include "jx/wipe/wipe.h"
#include "jx/wipe/wipe_patterns.h"

namespace gallery {
namespace {

/// The transition from OtherPicture to Picture, half way, along a pattern built for the tile, its top at the top.
Image Wiped(Wipe& shape, const WipeDesc& desc, double border, double softness, bool blend) {
  // The wipe is given this local's address, so the pattern must outlive the run. Declared before
  // the wipe, it is also destroyed after it.
  WipePattern pattern(kTileWidth, kTileHeight);
  shape.Build(desc, pattern, true);
  koJXWipeImg2 wipe;
  wipe.SetPattern(&pattern);
  wipe.SetTime(0.5);
  wipe.SetControl(border, softness);
  wipe.SetColor(koJXColor(1, 0.85, 0.2, 1));
  wipe.SetBlendColor(koJXColor(0.8, 0.1, 0.3, 1));
  wipe.SetDoBorderBlend(blend);
  return Applied(wipe, Picture(), OtherPicture());
}

Image Circle() { return Wiped(SelWipe::m_wipec, {.m_offsetX = 20}, 0.06, 0.03, true); }
Image Diamond() { return Wiped(SelWipe::m_wipe102, {}, 0.04, 0.02, false); }
Image RaggedDoors() { return Wiped(SelWipe::m_wipe073, {}, 0.05, 0.1, true); }
// With a border of 0, the softness alone sets the width of the edge.
Image Plasma() { return Wiped(SelWipe::m_wipe999, {}, 0, 0.15, false); }

const Section kSection("wipe", {{"Wipe, circle, blended border", Circle},
                                {"Wipe, diamond, border", Diamond},
                                {"Wipe, ragged barn doors, blended border", RaggedDoors},
                                {"Wipe, plasma, soft edge", Plasma}});

}  // namespace
}  // namespace gallery
