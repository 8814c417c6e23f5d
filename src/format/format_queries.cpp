/*
 * Reports sizes, channel counts, channel type and colour model from a format's table row, and
 * ranks two formats by bytes per sample. Sizes come with an alignment because packed formats have
 * no whole number of bytes per sample.
 */
#include "jx/format/format_queries.h"

#include "jx/format/format_info.h"
#include "jx/format/format_uids.h"

using kojx::FindFormat;
using kojx::FormatInfo;
using enum kojx::ChannelKind;

namespace {

/// Compares bytes per sample, a fraction for the packed formats, by cross-multiplication.
int PrecisionDifference(const _hmwUID& first, const _hmwUID& second) {
  // Plain integer division would lose the fraction. A size of 4 with alignment 3 against a size of
  // 1 with alignment 1 gives 4 * 1 - 1 * 3 = 1, so the first ranks higher, whereas 4 / 3 would
  // round down to a tie.
  return oxelGetChannelSizeFromFormat(first) * oxelGetChannelSizeAlignmentFromFormat(second) -
         oxelGetChannelSizeFromFormat(second) * oxelGetChannelSizeAlignmentFromFormat(first);
}

}  // namespace

// Not always the size of one pixel: CbYCrY_V210 has 8, as v210 puts 6 pixels into 16 bytes, or 3
// into 8.
int oxelGetPixelSizeFromFormat(const _hmwUID& format) { return FindFormat(format).pixel_size; }

int oxelGetPixelSizeAlignmentFromFormat(const _hmwUID& format) {
  return format == OXELUID_NULL ? 0 : FindFormat(format).PixelGroup();
}

int oxelGetChannelSizeFromFormat(const _hmwUID& format) { return FindFormat(format).SampleSize(); }

int oxelGetChannelSizeAlignmentFromFormat(const _hmwUID& format) {
  if (format == OXELUID_NULL) return 0;
  return FindFormat(format).IsPacked() ? 3 : 1;
}

int oxelGetNumOfChannelsFromFormat(const _hmwUID& format) {
  if (format == OXELUID_NULL) return 0;
  const FormatInfo& info = FindFormat(format);
  if (info.IsMono() || info.storage != kojx::PixelStorage::kSamples) return 1;
  // V210 counts 2, so CbYCrY_V210 has 2 and CbYCrYA_V210 has 3, while CbYCrY_16 has 3.
  const int color_channels = info.kind == kV210 ? 2 : 3;
  return info.HasAlpha() ? color_channels + 1 : color_channels;
}

oxelChannelType oxelGetChannelTypeFromFormat(const _hmwUID& format) {
  switch (FindFormat(format).kind) {
    case k8Bit:
      return OXEL_CHANNEL_8BIT;
    case kS2_14:
      return OXEL_CHANNEL_S2_14;
    case k16Bit:
    case k10_6:
      return OXEL_CHANNEL_16BIT;
    case k32Bit:
      return OXEL_CHANNEL_32BIT;
    case kFloat:
      return OXEL_CHANNEL_FLOAT;
    case kHalf:
      return OXEL_CHANNEL_HALF;
    case kV210:
      return OXEL_CHANNEL_V210;
    case k10BE:
      return OXEL_CHANNEL_10BE;
    case k10LE:
      return OXEL_CHANNEL_10LE;
    case k16BE:
      return OXEL_CHANNEL_16BE;
    // k10Bit ends here, so CbYCrY_20 has no channel type.
    default:
      return OXEL_CHANNEL_NONE;
  }
}

oxelColorModel oxelGetColorModelFromFormat(const _hmwUID& format) {
  const FormatInfo& info = FindFormat(format);
  // Only kVideo selects the video model; kQtVideo formats report plain oxelColorModelRGB.
  if (info.IsRgb()) return info.levels == kojx::LevelRange::kVideo ? oxelColorModelRGBVideo : oxelColorModelRGB;
  if (info.Is601()) return oxelColorModelYCC;
  if (info.Is709()) return oxelColorModelYCC709;
  if (info.IsMono()) return oxelColorModelMono;
  return info.model == kojx::ModelCode::kHls ? oxelColorModelHLS : oxelColorModelNone;
}

int oxelIsLowerPrecisionFormat(const _hmwUID& first, const _hmwUID& second) {
  return PrecisionDifference(first, second) < 0;
}

int oxelIsEqualPrecisionFormat(const _hmwUID& first, const _hmwUID& second) {
  return PrecisionDifference(first, second) == 0;
}
