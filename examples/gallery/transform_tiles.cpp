/*
 * Makes the gallery's transform tiles by setting up an effect's coefficients and interpolation,
 * then running it on the sample pictures. One-input effects go through Transformed, which adds the
 * region and the colour they share; PictureInPicture has two inputs and sets its own region, and
 * Flopped calls a free function instead.
 */
#include <array>

#include "gallery/gallery.h"
#include "jx/transform/affine/affine_transform.h"
#include "jx/transform/affine/bilinear_transform.h"
#include "jx/transform/flip_flop.h"
#include "jx/transform/pan_zoom/pan_zoom_transform.h"
#include "jx/transform/perspective/perspective_transform.h"

namespace gallery {
namespace {

/// Runs a one-input transform on the picture.
Image Transformed(koJXMonadicTransformProc& effect) {
  effect.SetROI(kWholeTile);
  effect.SetDefaultColor({0.1, 0.1, 0.15, 1});
  return Applied(effect, Picture());
}

Image Rotated() {
  koJXAffineTransform rotate;
  // The array is a temporary, so its pointer holds only for this call. Read as two rows of three,
  // the numbers turn by about 20 degrees, scale by about 0.7 and keep the middle in place: (128,
  // 72) gives 0.66 * 128 - 0.24 * 72 + 60.5 = 127.7 and 71.9.
  rotate.SetCoefficients(std::array{0.66, -0.24, 60.5, 0.24, 0.66, -6.3}.data());
  rotate.SetInterpolationType(koJXInterpolationBicubic);
  return Transformed(rotate);
}

Image Stretched() {
  koJXBilinearTransform stretch;
  stretch.SetCoefficients(std::array{-0.0018, 0.9, 0.3, 10.0, 0.0013, -0.06, 0.55, 25.0}.data());
  stretch.SetInterpolationType(koJXInterpolationPixelSummingBilinear);
  return Transformed(stretch);
}

Image Receding() {
  koJXPerspectiveTransform lean;
  // The last row makes the divisor 1 + 0.014 y: 1 at y = 0 and about 3 at y = 144, where a row 256
  // wide shrinks to about 85.
  lean.SetCoefficients(std::array{1.0, 1.78, 0.0, 0.0, 2.5, 4.0, 0.0, 0.014, 1.0}.data());
  lean.SetInterpolationType(koJXInterpolationBilinearPrefiltered);
  return Transformed(lean);
}

Image PictureInPicture() {
  koJXDyaPerspectiveTransform place;
  place.SetROI(kWholeTile);
  place.SetCoefficients(std::array{1.25, 0.0, 36.0, 0.2, 0.85, 10.0, 0.0025, 0.0, 1.0}.data());
  place.SetInterpolationType(koJXInterpolationTwoPassCatmullRom);
  place.SetBorderSize(8, 8, 8, 8);
  place.SetBorderSoftness(3, 3, 3, 3);
  place.SetBorderColor({1, 1, 1, 1});
  place.SetOpacity(0.9);
  return Applied(place, OtherPicture(), Picture());
}

Image Zoomed() {
  koJXPanZoomTransform zoom;
  // Scale and offset of x, then of y. The tile shows the picture from 1.1 / 2.5 = 0.44 to 2.1 /
  // 2.5 = 0.84 of its width.
  zoom.SetCoefficients(std::array{2.5, -1.1 * kTileWidth, 2.5, -0.9 * kTileHeight}.data());
  zoom.SetInterpolationType(koJXInterpolationTwoPassCatmullRom);
  return Transformed(zoom);
}

Image Flopped() {
  Image picture = Picture();
  // Source and destination are the same image, so the flop happens in place.
  Check(koJXFlipFlopImage(picture, picture, koJXFlipFlopModeFlop, nullptr, nullptr, koJXModeAllChannels),
        "koJXFlipFlopImage");
  return picture;
}

const Section kSection("transform", {{"Flop", Flopped},
                                     {"Pan and zoom, two passes", Zoomed},
                                     {"Rotate, bicubic", Rotated},
                                     {"Bilinear warp, pixel summing", Stretched},
                                     {"Perspective, mipmaps", Receding},
                                     {"Perspective, with a border, over", PictureInPicture}});

}  // namespace
}  // namespace gallery
