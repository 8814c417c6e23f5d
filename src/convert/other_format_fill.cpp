// The fill of the formats that have no packing of a colour: the colour goes through the converters' own rows, so that
// it comes out as those formats store it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "convert/ycc/v210_words.h"
#include "jx/convert/convert_image.h"
#include "jx/convert/rgba_to_hlsa.h"
#include "jx/format/format.h"
#include "jx/image/image_tools.h"
#include "jx/image/image_view.h"
#include "jx/image/region_fill.h"
#include "jx/processor/fill.h"

using namespace kojx;

namespace {

/// The float format of the same colour model in which a colour is first written, with alpha.
_hmwUID FloatFormatFor(const FormatInfo& info) {
  if (info.IsMono()) return OXELUID_MONO_FLOAT;
  if (info.IsYcc() && info.IsPacked()) return info.Is709() ? OXELUID_CbYCrY709A_FLOAT : OXELUID_CbYCrYA_FLOAT;
  if (info.IsYcc()) return info.Is709() ? OXELUID_CbYCr709A_FLOAT_4444 : OXELUID_CbYCrA_FLOAT_4444;
  return OXELUID_RGBA_FLOAT;
}

/// An image of `format` whose `width` x `height` pixels all have the colour.
iptr<IWGImage> Painted(const _hmwUID& format, int width, int height, const koJXColor& color) {
  iptr<IWGImage> image = MakeImage(width, height, format);
  if (image && FillRegionWithColor(image, {0, 0, width, height}, color, koJXModeAllChannels) != oxelResultOk) {
    image.Reset();
  }
  return image;
}

/// Converts all of `source` into `destination` at its origin, with the converter that the pair needs.
int ConvertWhole(IWGImage* source, IWGImage* destination, const koJXVector2l& offset, unsigned mode) {
  const koJXBbox2l whole = koJXImageHelper(source).Bounds();
  const int64_t depth = FindFormat(FormatOf(destination)).SampleSize();
  if (oxelGetColorModelFromFormat(FormatOf(destination)) != oxelColorModelHLS) {
    return koJXConvertHelper(source, destination, 0, whole, offset, mode, 1);
  }
  // The dispatcher has no route into HLS: its converter takes RGBA of the same depth.
  const iptr<IWGImage> rgba =
      MakeImage(whole.size.x, whole.size.y, depth == 1 ? OXELUID_RGBA_RAW_32 : OXELUID_RGBA_RAW_64);
  if (!rgba) return oxelResultOutOfMemory;
  if (const int result = koJXConvertHelper(source, rgba, 0, whole, {}, koJXModeAllChannels, 1); result < 0)
    return result;
  koJXRGBA2HLSA converter;
  converter.SetInputImg(rgba);
  converter.SetOutputImg(destination);
  converter.SetROI(whole);
  converter.SetOutputOffset(offset);
  converter.SetProcessingMode(mode | koJXModeAllChannels);
  return converter.Execute() == oxelSuccess ? oxelResultOk : oxelResultFailed;
}

/// Whole pixels: one pixel, or a pair, is converted once, and its bytes are the value that koJXFillRegion repeats.
int FillPixels(IHMWUnknown* image, const koJXBbox2l& region, const koJXColor& color, unsigned mode) {
  const _hmwUID format = koJXImageHelper(image).m_Format;
  const iptr<IWGImage> source = Painted(FloatFormatFor(FindFormat(format)), 2, 1, color);
  const iptr<IWGImage> pair = MakeImage(2, 1, format);
  if (!source || !pair) return oxelResultOutOfMemory;
  // A converter that does not take the pair may leave it as it was: two unlike starts show that.
  const koJXImageHelper view(pair);
  const size_t pixel_size = view.m_PixelStep;
  const size_t alpha_size = view.HasAlphaPlane() ? size_t(view.m_AlphaStep) : 0;
  unsigned char value[2][64] = {};
  for (const unsigned char start : {0x00, 0xFF}) {
    std::memset(view.GetPixelPtr(0, 0), start, 2 * pixel_size);
    if (alpha_size) std::memset(view.GetAlphaPtr(0, 0), start, alpha_size);
    if (const int result = ConvertWhole(source, pair, {}, koJXModeAllChannels); result < 0) return result;
    unsigned char* out = value[start & 1];
    std::memcpy(out, view.GetPixelPtr(0, 0), 2 * pixel_size);
    if (alpha_size) std::memcpy(out + 2 * pixel_size, view.GetAlphaPtr(0, 0), alpha_size);
  }
  if (std::memcmp(value[0], value[1], sizeof value[0]) != 0) return oxelResultFailed;
  koJXFillRegion(image, region, value[0], mode);
  return oxelResultOk;
}

/// Packed samples share words with their neighbours, and V210 groups of six pixels: each band of rows is read into
/// float over whole groups, painted there in the chosen channels, and written back. The converters' rows keep the
/// neighbours' codes through the round trip.
int FillPackedRows(IHMWUnknown* image, const koJXBbox2l& region, const koJXColor& color, unsigned mode) {
  const koJXImageHelper view(image);
  const FormatInfo& info = FindFormat(view.m_Format);
  const int group = oxelIsFormatV210(view.m_Format) ? 6 : 1;
  const int left = region.offset.x - region.offset.x % group;
  const int right =
      int(std::min<int64_t>(view.m_Width, (int64_t{region.offset.x} + region.size.x + group - 1) / group * group));
  constexpr int kBandRows = 64;
  const iptr<IWGImage> band = MakeImage(right - left, std::min(kBandRows, region.size.y), FloatFormatFor(info));
  if (!band) return oxelResultOutOfMemory;

  const int end = region.offset.y + region.size.y;
  for (int top = region.offset.y; top < end; top += kBandRows) {
    const koJXBbox2l rows(left, top, right - left, std::min(kBandRows, end - top));
    const koJXBbox2l in_band(0, 0, rows.size.x, rows.size.y);
    const koJXBbox2l painted(region.offset.x - left, 0, region.size.x, rows.size.y);
    int result = koJXConvertHelper(image, band, 0, rows, {}, koJXModeAllChannels, 1);
    // The field bits count where the band is written back.
    const unsigned channels = mode & ~unsigned{koJXModeSkipAllLines};
    if (result >= 0) result = koJXFillImageWithColor(band, color, channels, &painted, nullptr, 1);
    if (result >= 0) result = koJXConvertHelper(band, image, 0, in_band, rows.offset, mode, 1);
    if (result < 0) return result;
  }
  return oxelResultOk;
}

/// Mono V210, which no converter writes, is the alpha plane of V210 video on its own: a cut first word is read, and
/// its other codes are written back as they were.
int FillMonoV210(IHMWUnknown* image, const koJXBbox2l& region, const koJXColor& color, unsigned mode) {
  const koJXImageHelper view(image);
  float value = 0;
  color.GetColorAsMonoFloat(&value, oxelColorModelMono);
  constexpr int kCodesPerWord = 3;
  const int first = region.offset.x - region.offset.x % kCodesPerWord;
  std::vector<uint16_t> codes(size_t(region.EndX() - first));
  for (int y = region.offset.y; y < region.EndY(); ++y) {
    if (koJXImageHelper::SkipLine(y, mode)) continue;
    uint8_t* const words = view.GetPixelPtr(first, y);
    convert::UnpackV210(words, codes.data(), region.offset.x - first);
    std::fill(codes.begin() + (region.offset.x - first), codes.end(), convert::V210Alpha(value));
    convert::PackV210Alpha(codes.data(), words, int(codes.size()), convert::TailAfter(region.EndX(), view.m_Width));
  }
  return oxelResultOk;
}

int FillOtherFormat(IHMWUnknown* image, const koJXBbox2l& region, const koJXColor& color, unsigned mode) {
  const FormatInfo& info = FindFormat(koJXImageHelper(image).m_Format);
  if (info.storage != PixelStorage::kSamples || info.pixel_size == 0) return oxelResultFailed;
  if (info.IsMono() && info.kind == ChannelKind::kV210) return FillMonoV210(image, region, color, mode);
  if (info.IsPacked()) return FillPackedRows(image, region, color, mode);
  // koJXFillRegion repeats whole pixels.
  const koJXImageHelper view(image);
  if (view.m_pImage->GetPixelSizeAlignment() != 1) return oxelResultFailed;
  return FillPixels(image, region, color, mode);
}

const bool kRegistered = (SetFillOfOtherFormats(FillOtherFormat), true);

}  // namespace
