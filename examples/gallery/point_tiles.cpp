#include "gallery/gallery.h"
#include "jx/point/foreground_suppress.h"
#include "jx/point/grayscale.h"

namespace gallery {
namespace {

/// Runs an effect in place, within the mask.
Image Masked(koJXMonadicPixelProc& effect, Image picture) {
  Image mask = Mask();
  effect.SetInputImg(picture);
  effect.SetOutputImg(picture);
  effect.SetMask({0, 0, kTileWidth, kTileHeight}, mask, koJXImageChannelMono);
  Run(effect);
  return picture;
}

Image Gray() {
  koJXGrayscaleImg grayscale;
  return Masked(grayscale, Picture());
}

Image BlueSuppressed() {
  koJXFGSurpress suppress;
  suppress.SetKeyType(koJXModeChannel2);
  return Masked(suppress, OtherPicture());
}

const Section kSection("point", {{"Grayscale, masked", Gray}, {"Blue suppressed, masked", BlueSuppressed}});

}  // namespace
}  // namespace gallery
