#include "gallery/gallery.h"
#include "jx/point/foreground_suppress.h"
#include "jx/point/grayscale.h"

namespace gallery {
namespace {

Image Gray() {
  koJXGrayscaleImg grayscale;
  return AppliedMasked(grayscale, Picture());
}

Image BlueSuppressed() {
  koJXFGSurpress suppress;
  suppress.SetKeyType(koJXModeChannel2);
  return AppliedMasked(suppress, OtherPicture());
}

const Section kSection("point", {{"Greyscale, masked", Gray}, {"Suppress blue, masked", BlueSuppressed}});

}  // namespace
}  // namespace gallery
