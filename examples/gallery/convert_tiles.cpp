/*
 * Draws the conversion tiles by taking pictures into other pixel formats and bringing the result
 * back as 32-bit RGBA, the form a tile must have. Some tiles run one or two converter objects
 * through a shared template, while others send a single image through a list of formats. Where the
 * values of another 32-bit format are themselves the point, the bytes are copied unconverted into
 * an RGBA image. The global section at the end puts the tiles on the sheet when it is constructed.
 */
#include <cstring>
#include <vector>

#include "gallery/gallery.h"
#include "jx/convert/convert_image.h"
#include "jx/convert/hls_to_rgb.h"
#include "jx/convert/rgb_to_ycc.h"
#include "jx/convert/rgba_to_alpha.h"
#include "jx/convert/rgba_to_hlsa.h"
#include "jx/convert/rgba_to_rgba.h"
#include "jx/convert/ycc_to_rgb.h"
#include "jx/convert/ycca_splitter.h"

namespace gallery {
namespace {

template <class Converter>
Image Converted(const Image& source, const _hmwUID& format, bool dither = false) {
  // Each call builds its own converter, so no setting carries over from one conversion to the
  // next.
  Converter converter;
  converter.SetDoDithering(dither);
  return Applied(converter, source, format);
}

/// Shows the bytes of another 32-bit format as if they were RGBA.
Image AsRgba(const Image& source) {
  Image result = NewImage();
  for (int y = 0; y < kTileHeight; ++y) {
    // Going row by row through GetPixelPtr keeps the copy right even if the two images have
    // different pitches. The source must be at least a tile in size with four bytes a pixel, or
    // the copy would run past its rows.
    std::memcpy(result->GetPixelPtr(0, y), source->GetPixelPtr(0, y), 4 * kTileWidth);
  }
  return result;
}

Image ThroughPackedRgb() {
  // Only the way back is dithered, because that is the step that drops from 10 bits a channel to
  // 8.
  const Image packed = Converted<koJXRGBA2RGBA>(Picture(), OXELUID_RGBA_10BE_VIDEO);
  return Converted<koJXRGBA2RGBA>(packed, OXELUID_RGBA_RAW_32, true);
}

Image VideoLevels() { return AsRgba(Converted<koJXRGBA2RGBA>(Picture(), OXELUID_RGBA_RAW_32_VIDEO)); }

Image HueLightnessSaturation() { return AsRgba(Converted<koJXRGBA2HLSA>(Picture(), OXELUID_HLSA_RAW_32)); }

Image LumaAsAlpha() {
  Image picture = Picture();
  koJXRGBA2Alpha effect;
  // The picture is both input and output, so the effect writes into the image it reads. Applied
  // would put the result in a separate new image instead.
  effect.SetInputImg(picture);
  effect.SetOutputImg(picture);
  Run(effect);
  return picture;
}

Image ThroughHls() {
  return Converted<koJXHLSA2RGBA>(Converted<koJXRGBA2HLSA>(Picture(), OXELUID_HLSA_RAW_32), OXELUID_RGBA_RAW_32);
}

Image ThroughYcc(const _hmwUID& format) {
  // `format` exists only between the two conversions, so tiles that differ in it show what each
  // format loses.
  return Converted<koJXYCCA2RGBA>(Converted<koJXRGBAORDIB2YCCA>(Picture(), format), OXELUID_RGBA_RAW_32);
}

/// `image` in each of `formats` in turn, and then in RGBA.
Image Through(Image image, std::vector<_hmwUID> formats) {
  // The list is a by-value copy, so the caller's stays as it was. RGBA goes last, which means an
  // empty list still gives one conversion and a list of two gives three.
  formats.push_back(OXELUID_RGBA_RAW_32);
  for (const _hmwUID& format : formats) {
    // Source and destination are the same image, so each step starts from the result of the one
    // before and rounding losses add up.
    Check(koJXConvertImage(image, image, format, koJXConvertFilter, nullptr, nullptr, koJXModeAllChannels),
          "koJXConvertImage");
  }
  return image;
}

Image SplitOffAlpha() {
  const Image title = Converted<koJXRGBAORDIB2YCCA>(Title(), OXELUID_CbYCrYA_24);
  const Image gray = NewImage(OXELUID_CbYCrY_16);
  koJXYCCA2YCCYCC splitter;
  splitter.SetInputImg(title);
  // Only output B is connected, and it receives the alpha plane as a 4:2:2 image. The empty list
  // below then takes it straight to RGBA.
  splitter.SetOutputImgB(gray);
  Run(splitter);
  return Through(gray, {});
}

Image Through601And709() { return Through(Picture(), {OXELUID_CbYCrY_16, OXELUID_CbYCrY709_16}); }

// The title must match a name in JX_MODULE_ORDER for the section to be sorted into its module's
// place. Functions that need arguments are wrapped in lambdas, since a tile's draw function takes
// none.
const Section kSection("convert",
                       {{"Round trip, 10-bit video RGB, dithered", ThroughPackedRgb},
                        {"Video levels, shown as full range", VideoLevels},
                        {"HLS, shown as RGB", HueLightnessSaturation},
                        {"Round trip, HLS", ThroughHls},
                        {"Luma as alpha", LumaAsAlpha},
                        {"Round trip, 8-bit 4:2:2", [] { return ThroughYcc(OXELUID_CbYCrY709_16); }},
                        {"Round trip, 10.6 4:2:2", [] { return ThroughYcc(OXELUID_CbYCrYA_10_6); }},
                        {"Round trip, float 4:4:4:4", [] { return ThroughYcc(OXELUID_CbYCrA_FLOAT_4444); }},
                        {"Round trip, V210 with alpha", [] { return Through(Title(), {OXELUID_CbYCrY709A_V210}); }},
                        {"Round trip, Rec. 601 then 709", Through601And709},
                        {"Round trip, 16-bit mono", [] { return Through(Picture(), {OXELUID_MONO_RAW_16}); }},
                        {"Alpha plane, split off", SplitOffAlpha}});

}  // namespace
}  // namespace gallery
