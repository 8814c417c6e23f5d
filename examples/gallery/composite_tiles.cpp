/*
 * Draws the tiles of the composite section. Modes that need no settings share the template
 * RingsOnPicture, and the others have a function that sets channels, colours or weights first.
 * Applied takes the background before the foreground, so the order of the pictures decides which
 * lies on top.
 */
#include "gallery/gallery.h"
#include "jx/composite/blend_modes.h"
#include "jx/composite/color_composite.h"
#include "jx/composite/copy_over.h"
#include "jx/composite/fade_over.h"
#include "jx/composite/general_blend.h"
#include "jx/composite/over.h"

namespace gallery {
namespace {

// Serves any composite that can be default-constructed and run on two inputs as it stands.
template <class Composite>
Image RingsOnPicture() {
  Composite composite;
  return Applied(composite, Picture(), OtherPicture());
}

Image TitleOverPicture() {
  koJXOverImage over;
  over.SetProcessingMode(koJXModeAllChannels);
  return Applied(over, Picture(), Title());
}

Image PictureInTitle() {
  // The title comes first here, the reverse of TitleOverPicture, so that the picture is the
  // foreground and the title what it is held in.
  koJXInImage in;
  in.SetProcessingMode(koJXModeAllChannels);
  return Applied(in, Title(), Picture());
}

Image TitleFadedToBlue() {
  koJXFadeOverImage fade;
  fade.SetProcessingMode(koJXModeAllChannels);
  fade.SetFadeColor({0, 0.4, 1});
  fade.SetFadeAmount(0.7);
  fade.SetFadeChannels(koJXModeColor);
  return Applied(fade, Picture(), Title());
}

// Goes through AppliedMasked, unlike the other tiles of this section.
Image RingsThroughMask() {
  koJXCopyOverImg copy;
  return AppliedMasked(copy, Picture(), OtherPicture());
}

Image WeightedSum() {
  koJXGeneralBlendImage blend;
  // The weights add up to 1.4 rather than 1, so this is a sum and not a dissolve.
  blend.SetAlphas(1, 0.4);
  return Applied(blend, Picture(), OtherPicture());
}

Image TintedSepia() {
  koJXColorCompImg composite;
  // The colour stands in for a second picture, so Applied gets a single input.
  composite.SetColor({0.6, 0.45, 0.25});
  composite.SetBlendingMode(koJXBlendingModeColor);
  return Applied(composite, Picture());
}

const Section kSection("composite", {{"Over", TitleOverPicture},
                                     {"Fade over", TitleFadedToBlue},
                                     {"Copy over, masked", RingsThroughMask},
                                     {"General blend", WeightedSum},
                                     {"In", PictureInTitle},
                                     {"Multiply", RingsOnPicture<koJXMultImage>},
                                     {"Difference", RingsOnPicture<koJXDiffImage>},
                                     {"Overlay", RingsOnPicture<koJXCompOverlay>},
                                     {"Soft light", RingsOnPicture<koJXCompSoftlightImage>},
                                     {"Colour dodge", RingsOnPicture<koJXCompColorDodgeImage>},
                                     {"Non-additive mix", RingsOnPicture<koJXNonAddImage>},
                                     {"Hue", RingsOnPicture<koJXCompHueImage>},
                                     {"Colour composite", TintedSepia}});

}  // namespace
}  // namespace gallery
