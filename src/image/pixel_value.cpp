/*
 * Reads one pixel of an image as a color in the image's own color model. koJXGetPixelValue checks
 * the planes, the format and the coordinates, then picks the sample type from the channel type.
 * Read gathers three color samples, from a pixel pair or from a whole pixel, and adds alpha. The
 * samples reach the color in one order, R, G, B or Y, Cb, Cr, whatever their order in memory.
 */
#include "jx/image/pixel_value.h"

#include <array>
#include <type_traits>
#include <utility>

#include "jx/base/memory.h"
#include "jx/format/format.h"
#include "jx/image/image_view.h"
#include "jx/pixel/sample_mix.h"

namespace {

/// The codes of one sample type that a pixel may lack.
template <class Sample>
struct Defaults {
  Sample neutral_chroma;
  Sample opaque;
};

template <class Sample>
Sample Load(const unsigned char* samples, int index) {
  return kojx::LoadUnaligned<Sample>(samples + index * sizeof(Sample));
}

/// Y, Cb and Cr of a 4:2:2 pixel. Even columns hold the Cb of their pair and odd columns its Cr.
template <class Sample>
std::array<Sample, 3> ReadFromPair(const koJXImageHelper& view, int x, int y, Sample neutral_chroma) {
  const int chroma_index = oxelIsFormatAlternateYUV(view.m_Format) ? 0 : 1;
  const auto chroma = [&](int column) { return Load<Sample>(view.GetPixelPtr(column, y), chroma_index); };
  const Sample luma = Load<Sample>(view.GetPixelPtr(x, y), 1 - chroma_index);
  // Columns to the right of x, which bound how far the chroma reads below may reach.
  const int columns_after = view.m_Width - 1 - x;

  if (x % 2 == 0) {
    if (columns_after > 0) return {luma, chroma(x), chroma(x + 1)};
    // An odd width leaves the last column without its Cr, so the previous pair's serves; an image
    // one column wide has none.
    return {luma, chroma(x), x > 0 ? chroma(x - 1) : neutral_chroma};
  }
  // An odd column lies between two chroma sites, so it takes the mean of both. In a width of 4, x
  // = 1 averages Cb from columns 0 and 2 and Cr from 1 and 3, while x = 3 repeats columns 2 and 3.
  const Sample cb = columns_after >= 1 ? kojx::AverageOfTwo(chroma(x - 1), chroma(x + 1)) : chroma(x - 1);
  const Sample cr = columns_after >= 2 ? kojx::AverageOfTwo(chroma(x), chroma(x + 2)) : chroma(x);
  return {luma, cb, cr};
}

/// R, G and B, or Y, Cb and Cr, of a pixel that has all three.
template <class Sample>
std::array<Sample, 3> ReadWhole(const koJXImageHelper& view, int x, int y) {
  auto samples = kojx::LoadUnaligned<std::array<Sample, 3>>(view.GetPixelPtr(x, y));
  if (oxelIsFormatBGR(view.m_Format)) std::swap(samples[0], samples[2]);
  if (oxelIsFormatYCCA4444(view.m_Format)) std::swap(samples[0], samples[1]);
  return samples;
}

template <class Sample>
std::array<Sample, 4> Read(const koJXImageHelper& view, int x, int y, Defaults<Sample> defaults) {
  const std::array<Sample, 3> color = kojx::FindFormat(view.m_Format).HasPixelPairs()
                                          ? ReadFromPair(view, x, y, defaults.neutral_chroma)
                                          : ReadWhole<Sample>(view, x, y);
  const Sample alpha = oxelIsFormatWithAlpha(view.m_Format) ? Load<Sample>(view.GetAlphaPtr(x, y), 0) : defaults.opaque;
  return {color[0], color[1], color[2], alpha};
}

}  // namespace

int koJXGetPixelValue(IHMWUnknown* image, int x, int y, koJXColor& color) {
  const koJXImageHelper view(image);
  // Checked first because Read loads alpha through GetAlphaPtr.
  if (!view.HasPixels() || (view.m_bSepAlpha && !view.HasAlphaPlane())) return oxelResultNullPointer;
  const _hmwUID& format = view.m_Format;
  const kojx::FormatInfo& info = kojx::FindFormat(format);
  const bool is_color = (info.IsRgb() || info.IsYcc()) && info.storage == kojx::PixelStorage::kSamples;
  if (!is_color || !view.Bounds().Contains(x, y)) return oxelResultInvalidArgument;

  const oxelColorModel model = oxelGetColorModelFromFormat(format);
  switch (oxelGetChannelTypeFromFormat(format)) {
    case OXEL_CHANNEL_8BIT:
      color.SetColorAs32(Read<uint8_t>(view, x, y, {.neutral_chroma = 128, .opaque = 255}).data(), model);
      return oxelResultOk;
    case OXEL_CHANNEL_S2_14:
      // With 14 fraction bits, 1 << 14 = 16384 is 1.0; signed chroma is neutral at 0.
      color.SetColorAsS2_14(Read<int16_t>(view, x, y, {.neutral_chroma = 0, .opaque = 1 << 14}).data(), model);
      return oxelResultOk;
    case OXEL_CHANNEL_FLOAT:
      color.SetColorAsFloat(Read<float>(view, x, y, {.neutral_chroma = 0, .opaque = 1}).data(), model);
      return oxelResultOk;
    default:
      return oxelResultInvalidArgument;
  }
}
