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
  Image result = NewImage(format);
  Converter converter;
  converter.SetInputImg(source);
  converter.SetOutputImg(result);
  converter.SetDoDithering(dither);
  Run(converter);
  return result;
}

/// Shows the bytes of another 32-bit format as if they were RGBA.
Image AsRgba(const Image& source) {
  Image result = NewImage();
  for (int y = 0; y < kTileHeight; ++y)
    std::memcpy(result->GetPixelPtr(0, y), source->GetPixelPtr(0, y), 4 * kTileWidth);
  return result;
}

Image ThroughPackedRgb() {
  const Image packed = Converted<koJXRGBA2RGBA>(Picture(), OXELUID_RGBA_10BE_VIDEO);
  return Converted<koJXRGBA2RGBA>(packed, OXELUID_RGBA_RAW_32, true);
}

Image VideoLevels() { return AsRgba(Converted<koJXRGBA2RGBA>(Picture(), OXELUID_RGBA_RAW_32_VIDEO)); }

Image HueLightnessSaturation() { return AsRgba(Converted<koJXRGBA2HLSA>(Picture(), OXELUID_HLSA_RAW_32)); }

Image LumaAsAlpha() {
  Image picture = Picture();
  koJXRGBA2Alpha effect;
  effect.SetInputImg(picture);
  effect.SetOutputImg(picture);
  Run(effect);
  return picture;
}

Image ThroughHls() {
  return Converted<koJXHLSA2RGBA>(Converted<koJXRGBA2HLSA>(Picture(), OXELUID_HLSA_RAW_32), OXELUID_RGBA_RAW_32);
}

const Section kRgbSection("convert: RGB", {{"Through 10-bit video RGB, dithered", ThroughPackedRgb},
                                           {"Video levels, shown as full range", VideoLevels},
                                           {"HLS, shown as RGB", HueLightnessSaturation},
                                           {"Through HLS", ThroughHls},
                                           {"Luma as alpha", LumaAsAlpha}});

Image ThroughYcc(const _hmwUID& format) {
  return Converted<koJXYCCA2RGBA>(Converted<koJXRGBAORDIB2YCCA>(Picture(), format), OXELUID_RGBA_RAW_32);
}

const Section kYccSection("convert: RGB and YCbCr",
                          {{"Through 8-bit 4:2:2", [] { return ThroughYcc(OXELUID_CbYCrY709_16); }},
                           {"Through 10.6 4:2:2", [] { return ThroughYcc(OXELUID_CbYCrYA_10_6); }},
                           {"Through float 4:4:4:4", [] { return ThroughYcc(OXELUID_CbYCrA_FLOAT_4444); }}});

/// `image` in each of `formats` in turn, and then in RGBA.
Image Through(Image image, std::vector<_hmwUID> formats) {
  formats.push_back(OXELUID_RGBA_RAW_32);
  for (const _hmwUID& format : formats) {
    Check(koJXConvertImage(image, image, format, koJXConvertFilter, nullptr, nullptr, koJXModeAllChannels),
          "koJXConvertImage");
  }
  return image;
}

Image SplitOffAlpha() {
  const Image title = Converted<koJXRGBAORDIB2YCCA>(Title(), OXELUID_CbYCrYA_24);
  const Image grey = NewImage(OXELUID_CbYCrY_16);
  koJXYCCA2YCCYCC splitter;
  splitter.SetInputImg(title);
  splitter.SetOutputImgB(grey);
  Run(splitter);
  return Through(grey, {});
}

const Section kOneCallSection("convert: in one call",
                              {{"Through V210 with alpha", [] { return Through(Title(), {OXELUID_CbYCrY709A_V210}); }},
                               {"Through Rec. 601, then 709",
                                [] {
                                  return Through(Picture(), {OXELUID_CbYCrY_16, OXELUID_CbYCrY709_16});
                                }},
                               {"Through 16-bit mono", [] { return Through(Picture(), {OXELUID_MONO_RAW_16}); }},
                               {"An alpha plane, split off", SplitOffAlpha}});

}  // namespace
}  // namespace gallery
