/*
 * Makes the gallery's toolbox tiles: each tile function builds its inputs, passes them to a jx
 * free function, has Check look at the result code and returns the image. Panned is the one tile
 * that works in other pixel formats, so it goes through Converted on the way in and again on the
 * way out. The functions are local to the file and leave it only through the table at the end,
 * where a new tile needs an entry.
 */
#include "gallery/gallery.h"
#include "jx/base/globals.h"
#include "jx/convert/convert_image.h"
#include "jx/toolbox/dyadic_pan.h"
#include "jx/toolbox/effect_wrappers.h"
#include "jx/toolbox/perspective_entry.h"
#include "jx/toolbox/scale_render.h"

namespace gallery {
namespace {

/// The image in another format, as a new image.
Image Converted(IHMWUnknown* image, const _hmwUID& format) {
  Image converted;
  Check(koJXConvertImage(image, IID_IWGImage2, converted.Receive(), format, koJXGetAllFlags(), koJXModeAllChannels),
        "koJXConvertImage");
  return converted;
}

Image RegionScaled() {
  const Image other = OtherPicture();
  Image scaled;
  Check(koJXScaleRegion(other, IID_IWGImage2, scaled.Receive(), kTileWidth, kTileHeight,
                        koJXBbox2l(0, 0, kTileWidth / 2, kTileHeight / 2), koJXBbox2l(32, 16, 192, 112),
                        koJXInterpolationBicubic, 0, 0, 0, 0.0, 0),
        "koJXScaleRegion");
  return scaled;
}

Image Rendered() {
  const Image picture = Picture();
  // The rectangle rendered below is the middle only of a picture laid out at 256 by 144: 64 + 128
  // + 64 = 256 and 36 + 72 + 36 = 144. Its numbers are fixed, so they must change if the tile size
  // does.
  picture->SetPos(0, 0);
  picture->SetSize(kTileWidth, kTileHeight);
  Image rendered;
  // The middle of the picture, at twice its size.
  Check(koJXRenderImage(picture, IID_IWGImage2, rendered.Receive(), 64, 36, 128, 72, kTileWidth, kTileHeight,
                        koJXInterpolationTwoPassCatmullRom, 0, 0, 0, 0.0, nullptr, 0),
        "koJXRenderImage");
  return rendered;
}

Image Panned() {
  const Image base = Converted(Picture(), OXELUID_CbYCrYA_24);
  const Image title = Title();
  Image premultiplied = NewImage();
  // Premultiplied before the change of format, so the colours are already scaled by alpha when
  // they become Cb, Y and Cr.
  Check(koJXPremultiplyImage(title, premultiplied, koJXModeAllChannels, nullptr, nullptr), "koJXPremultiplyImage");
  const Image panned = Converted(premultiplied, OXELUID_CbYCrA_8_4444);
  Image output = NewImage(OXELUID_CbYCrYA_24);
  // The margins are the pan rounded up to whole pixels, 30.5 to 31 and 12.25 to 13, on all four
  // sides.
  const koJXBbox2l roi(31, 13, kTileWidth - 31, kTileHeight - 13);
  Check(koJXDyadicPan(base, panned, output, 30.5, 12.25, koJXModeAllChannels, &roi), "koJXDyadicPan");
  return Converted(output, OXELUID_RGBA_RAW_32);
}

Image Perspective() {
  const Image back = Picture();
  const Image front = OtherPicture();
  Image output = NewImage();
  // Zeroed first, so a field that is not set below is 0 and not indeterminate.
  koJXPerspectiveTransformInfo info = {};
  info.rotationX = 15;
  info.rotationY = 40;
  info.rotationZ = -10;
  info.scaleX = info.scaleY = 0.7;
  info.centerX = kTileWidth / 2.0;
  info.centerY = kTileHeight / 2.0;
  info.distance = info.focalLength = 300;
  Check(koJXPerspectiveTransformImage(front, back, output, info, koJXInterpolationTwoPassCatmullRom,
                                      koJXClipModeBothSides, nullptr, koJXImageChannelAlpha, nullptr, nullptr,
                                      koJXModeAllChannels),
        "koJXPerspectiveTransformImage");
  return output;
}

const Section kSection("toolbox", {{"Scale a region, bicubic", RegionScaled},
                                   {"Render the middle, twice the size", Rendered},
                                   {"Pan over 4:2:2 by a fraction", Panned},
                                   {"Perspective in one call", Perspective}});

}  // namespace
}  // namespace gallery
