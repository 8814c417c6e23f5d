/*
 * Answers which image format to use in place of another when precision, colour family, sample
 * type, component order, field layout or alpha has to change. The public functions read the
 * format's properties through FindFormat, choose a candidate from constant tables or from switches
 * over the channel type, and usually hand it to Answer, AlreadySuits or AnswerSplit, which write
 * the output and pick the result code. oxelResultOk means a format was chosen, oxelResultFalse
 * that the input already fits and was copied, oxelResultFailed that there is no match. No state is
 * kept, so calls may come in any order.
 */
#include "jx/format/format_finders.h"

#include <span>

#include "jx/base/error_codes.h"
#include "jx/format/format_info.h"
#include "jx/format/format_queries.h"
#include "jx/format/format_uids.h"

using kojx::FindFormat;
using kojx::FormatInfo;
using enum kojx::ChannelKind;
using enum kojx::ModelCode;

// The relations are irregular, and their gaps decide which formats the effects accept. Inside this file
// OXELUID_NULL stands for "there is none".
namespace {

struct Link {
  const _hmwUID& from;
  const _hmwUID& to;
};

// Each row goes one step down, so repeated calls walk a chain: RGBA_FLOAT gives RGBA_S2_14, then
// RGBA_RAW_32, which has no row and ends it. The packed 10-bit RGB formats land on
// RGBA_RAW_32_VIDEO whatever their own alpha and levels.
constexpr Link kLowerPrecision[] = {
    {OXELUID_RGBA_FLOAT, OXELUID_RGBA_S2_14},
    {OXELUID_MONO_FLOAT, OXELUID_MONO_S2_14},
    {OXELUID_CbYCrY_FLOAT, OXELUID_CbYCrY_S2_14},
    {OXELUID_CbYCrYA_FLOAT, OXELUID_CbYCrYA_S2_14},
    {OXELUID_CbYCrY709_FLOAT, OXELUID_CbYCrY709_S2_14},
    {OXELUID_CbYCrY709A_FLOAT, OXELUID_CbYCrY709A_S2_14},
    {OXELUID_RGBA_S2_14, OXELUID_RGBA_RAW_32},
    {OXELUID_BGRA_S2_14, OXELUID_RGBA_RAW_32},
    {OXELUID_MONO_S2_14, OXELUID_MONO_RAW_8},
    {OXELUID_MONO_V210, OXELUID_MONO_RAW_8},
    {OXELUID_MONO_10BE, OXELUID_MONO_RAW_8},
    {OXELUID_MONO_10LE, OXELUID_MONO_RAW_8},
    {OXELUID_CbYCrY_S2_14, OXELUID_CbYCrY_16},
    {OXELUID_CbYCrY_V210, OXELUID_CbYCrY_16},
    {OXELUID_CbYCrY_10_6, OXELUID_CbYCrY_16},
    {OXELUID_CbYCrYA_S2_14, OXELUID_CbYCrYA_24},
    {OXELUID_CbYCrYA_V210, OXELUID_CbYCrYA_24},
    {OXELUID_CbYCrYA_10_6, OXELUID_CbYCrYA_24},
    {OXELUID_CbYCrY709_S2_14, OXELUID_CbYCrY709_16},
    {OXELUID_CbYCrY709_V210, OXELUID_CbYCrY709_16},
    {OXELUID_CbYCrY709_10_6, OXELUID_CbYCrY709_16},
    {OXELUID_CbYCrY709A_S2_14, OXELUID_CbYCrY709A_24},
    {OXELUID_CbYCrY709A_V210, OXELUID_CbYCrY709A_24},
    {OXELUID_CbYCrY709A_10_6, OXELUID_CbYCrY709A_24},
    {OXELUID_CbYCrA_10_6_4444, OXELUID_CbYCrA_8_4444},
    {OXELUID_CbYCr709A_10_6_4444, OXELUID_CbYCr709A_8_4444},
    {OXELUID_RGB_10BE, OXELUID_RGBA_RAW_32_VIDEO},
    {OXELUID_RGB_10BE_VIDEO, OXELUID_RGBA_RAW_32_VIDEO},
    {OXELUID_RGBA_10BE, OXELUID_RGBA_RAW_32_VIDEO},
    {OXELUID_RGBA_10BE_VIDEO, OXELUID_RGBA_RAW_32_VIDEO},
    {OXELUID_RGB_10LE, OXELUID_RGBA_RAW_32_VIDEO},
    {OXELUID_RGB_10LE_VIDEO, OXELUID_RGBA_RAW_32_VIDEO},
    {OXELUID_RGBA_10LE, OXELUID_RGBA_RAW_32_VIDEO},
    {OXELUID_RGBA_10LE_VIDEO, OXELUID_RGBA_RAW_32_VIDEO},
};

// YCCA_24 and YCC709A_24 are in the same luma-first order but have no row, so a search for their
// twin fails.
constexpr Link kCbFirstTwins[] = {
    {OXELUID_YCC_422_16, OXELUID_CbYCrY_16},
    {OXELUID_YCC_422_16_SF_NTSC, OXELUID_CbYCrY_16_SF_TFL},
    {OXELUID_YCC_422_16_SF_PAL, OXELUID_CbYCrY_16_SF_TFF},
    {OXELUID_YCC709_422_16, OXELUID_CbYCrY709_16},
    {OXELUID_YCC709_422_16_SF_EVEN, OXELUID_CbYCrY709_16_SF_TFL},
    {OXELUID_YCC709_422_16_SF_ODD, OXELUID_CbYCrY709_16_SF_TFF},
};

const _hmwUID& Follow(std::span<const Link> links, const _hmwUID& format) {
  for (const Link& link : links) {
    if (link.from == format) return link.to;
  }
  return OXELUID_NULL;
}

/// A format with alpha, and the formats of its colour and its alpha.
struct AlphaSplit {
  const _hmwUID& whole;
  const _hmwUID& color;
  const _hmwUID& alpha;
};

// Lets callers read color or alpha from the result of SplitOf without testing for a miss.
constexpr AlphaSplit kNoSplit = {OXELUID_NULL, OXELUID_NULL, OXELUID_NULL};

// Where two rows share a colour format, adding alpha gives the first. BGRA_S2_14 can drop its alpha, but not be split.
constexpr AlphaSplit kAlphaSplits[] = {
    {OXELUID_RGBA_RAW_32, OXELUID_RGB_RAW_24, OXELUID_MONO_RAW_8},
    {OXELUID_RGBA_RAW_32_VIDEO, OXELUID_RGB_RAW_24_VIDEO, OXELUID_MONO_RAW_8},
    {OXELUID_BGRA_RAW_32, OXELUID_BGR_RAW_24, OXELUID_MONO_RAW_8},
    {OXELUID_BGRA_RAW_32_VIDEO, OXELUID_BGR_RAW_24_VIDEO, OXELUID_MONO_RAW_8},
    {OXELUID_RGBA_S2_14, OXELUID_RGB_S2_14, OXELUID_MONO_S2_14},
    {OXELUID_BGRA_S2_14, OXELUID_RGB_S2_14, OXELUID_NULL},
    {OXELUID_RGBA_10_6, OXELUID_RGB_10_6, OXELUID_MONO_RAW_16_TD},
    {OXELUID_RGBA_FLOAT, OXELUID_RGB_FLOAT, OXELUID_MONO_FLOAT},
    {OXELUID_RGBA_10BE, OXELUID_RGB_10BE, OXELUID_MONO_10BE},
    {OXELUID_RGBA_10BE_VIDEO, OXELUID_RGB_10BE_VIDEO, OXELUID_MONO_10BE},
    {OXELUID_RGBA_10LE, OXELUID_RGB_10LE, OXELUID_MONO_10LE},
    {OXELUID_RGBA_10LE_VIDEO, OXELUID_RGB_10LE_VIDEO, OXELUID_MONO_10LE},
    {OXELUID_CbYCrYA_24, OXELUID_CbYCrY_16, OXELUID_MONO_RAW_8_TD},
    {OXELUID_CbYCrYA_24_FR, OXELUID_CbYCrY_16_FR, OXELUID_MONO_RAW_8_TD},
    {OXELUID_CbYCrYA_S2_14, OXELUID_CbYCrY_S2_14, OXELUID_MONO_S2_14},
    {OXELUID_CbYCrYA_FLOAT, OXELUID_CbYCrY_FLOAT, OXELUID_MONO_FLOAT},
    {OXELUID_CbYCrYA_V210, OXELUID_CbYCrY_V210, OXELUID_MONO_V210},
    {OXELUID_CbYCrYA_30, OXELUID_CbYCrY_20, OXELUID_MONO_RAW_10},
    {OXELUID_CbYCrYA_30_FR, OXELUID_CbYCrY_20_FR, OXELUID_MONO_RAW_10},
    {OXELUID_CbYCrYA_10_6, OXELUID_CbYCrY_10_6, OXELUID_MONO_RAW_16_TD},
    {OXELUID_CbYCrYA_10_6_FR, OXELUID_CbYCrY_10_6_FR, OXELUID_MONO_RAW_16_TD},
    {OXELUID_CbYCrY709A_24, OXELUID_CbYCrY709_16, OXELUID_MONO_RAW_8_TD},
    {OXELUID_CbYCrY709A_24_FR, OXELUID_CbYCrY709_16_FR, OXELUID_MONO_RAW_8_TD},
    {OXELUID_CbYCrY709A_S2_14, OXELUID_CbYCrY709_S2_14, OXELUID_MONO_S2_14},
    {OXELUID_CbYCrY709A_FLOAT, OXELUID_CbYCrY709_FLOAT, OXELUID_MONO_FLOAT},
    {OXELUID_CbYCrY709A_V210, OXELUID_CbYCrY709_V210, OXELUID_MONO_V210},
    {OXELUID_CbYCrY709A_30, OXELUID_CbYCrY709_20, OXELUID_MONO_RAW_10},
    {OXELUID_CbYCrY709A_30_FR, OXELUID_CbYCrY709_20_FR, OXELUID_MONO_RAW_10},
    {OXELUID_CbYCrY709A_10_6, OXELUID_CbYCrY709_10_6, OXELUID_MONO_RAW_16_TD},
    {OXELUID_CbYCrY709A_10_6_FR, OXELUID_CbYCrY709_10_6_FR, OXELUID_MONO_RAW_16_TD},
    {OXELUID_YCCA_24, OXELUID_YCC_422_16, OXELUID_MONO_RAW_8_TD},
    {OXELUID_YCC709A_24, OXELUID_YCC709_422_16, OXELUID_MONO_RAW_8_TD},
};

// Having alpha does not ensure a row: RGBA_16 and RGBA_HALF have none and get kNoSplit.
const AlphaSplit& SplitOf(const _hmwUID& whole) {
  for (const AlphaSplit& split : kAlphaSplits) {
    if (split.whole == whole) return split;
  }
  return kNoSplit;
}

/// The whole-frame form of a split-field format; any other format itself.
const _hmwUID& WholeFrame(const _hmwUID& format) {
  const FormatInfo& info = FindFormat(format);
  if (!info.IsSplitField()) return format;
  // The split-field formats in the format table are all 8-bit 4:2:2 with video levels and no
  // alpha, so component order and 601 or 709 settle the answer. One of another depth would need
  // its own case.
  if (info.order == kojx::ComponentOrder::kCbYCrY) return info.Is709() ? OXELUID_CbYCrY709_16 : OXELUID_CbYCrY_16;
  return info.Is709() ? OXELUID_YCC709_422_16 : OXELUID_YCC_422_16;
}

// Searches kAlphaSplits from the colour side. A format that has alpha comes back as it is, so the
// result may refer to the argument itself and must not outlive it. RGB_16 has no row and gives
// OXELUID_NULL.
const _hmwUID& WithAlpha(const _hmwUID& format) {
  if (FindFormat(format).HasAlpha()) return format;
  // The table has no split-field rows, so the field layout is dropped first: CbYCrY709_16_SF_TFL
  // becomes CbYCrY709_16, whose row gives CbYCrY709A_24.
  const _hmwUID& color = WholeFrame(format);
  for (const AlphaSplit& split : kAlphaSplits) {
    if (split.color == color) return split.whole;
  }
  return OXELUID_NULL;
}

// Lets the switches below name just the format without alpha and derive the other. A format used
// this way needs a row in kAlphaSplits, or asking for alpha yields OXELUID_NULL.
const _hmwUID& AlphaIf(bool alpha, const _hmwUID& format) { return alpha ? WithAlpha(format) : format; }

// The format of each family that has a given channel type.

const _hmwUID& RedFirstOfType(oxelChannelType type, bool video, bool alpha) {
  switch (type) {
    case OXEL_CHANNEL_8BIT:
      return AlphaIf(alpha, video ? OXELUID_RGB_RAW_24_VIDEO : OXELUID_RGB_RAW_24);
    case OXEL_CHANNEL_10BE:
      return AlphaIf(alpha, video ? OXELUID_RGB_10BE_VIDEO : OXELUID_RGB_10BE);
    case OXEL_CHANNEL_10LE:
      return AlphaIf(alpha, video ? OXELUID_RGB_10LE_VIDEO : OXELUID_RGB_10LE);
    // From this case on, video and alpha are ignored and the answer has alpha: RGB_10BE asked for
    // OXEL_CHANNEL_S2_14 gives RGBA_S2_14.
    case OXEL_CHANNEL_S2_14:
      return OXELUID_RGBA_S2_14;
    case OXEL_CHANNEL_FLOAT:
      return OXELUID_RGBA_FLOAT;
    case OXEL_CHANNEL_HALF:
      return OXELUID_RGBA_HALF;
    default:
      return OXELUID_NULL;
  }
}

// Row direction is not kept: DIB_RAW_32 is bottom-up, yet asked for OXEL_CHANNEL_8BIT it gives
// BGRA_RAW_32, which is top-down.
const _hmwUID& BlueFirstOfType(oxelChannelType type, bool video, bool alpha) {
  if (type == OXEL_CHANNEL_S2_14) return OXELUID_BGRA_S2_14;
  if (type != OXEL_CHANNEL_8BIT) return OXELUID_NULL;
  return AlphaIf(alpha, video ? OXELUID_BGR_RAW_24_VIDEO : OXELUID_BGR_RAW_24);
}

// Answers are Cb-first with video levels even if the input is not: YCC_422_16 and CbYCrY_16_FR
// asked for OXEL_CHANNEL_8BIT both give CbYCrY_16.
const _hmwUID& Ycc422OfType(oxelChannelType type, bool rec709, bool alpha) {
  switch (type) {
    case OXEL_CHANNEL_8BIT:
      return AlphaIf(alpha, rec709 ? OXELUID_CbYCrY709_16 : OXELUID_CbYCrY_16);
    case OXEL_CHANNEL_S2_14:
      return AlphaIf(alpha, rec709 ? OXELUID_CbYCrY709_S2_14 : OXELUID_CbYCrY_S2_14);
    // oxelGetChannelTypeFromFormat reports the 10_6 formats as OXEL_CHANNEL_16BIT, so this type
    // has to lead back to them.
    case OXEL_CHANNEL_16BIT:
      return AlphaIf(alpha, rec709 ? OXELUID_CbYCrY709_10_6 : OXELUID_CbYCrY_10_6);
    case OXEL_CHANNEL_FLOAT:
      return AlphaIf(alpha, rec709 ? OXELUID_CbYCrY709_FLOAT : OXELUID_CbYCrY_FLOAT);
    case OXEL_CHANNEL_V210:
      return AlphaIf(alpha, rec709 ? OXELUID_CbYCrY709_V210 : OXELUID_CbYCrY_V210);
    default:
      return OXELUID_NULL;
  }
}

// Needs no alpha flag, since the 4:4:4:4 formats in the format table all carry alpha.
const _hmwUID& Ycc4444OfType(oxelChannelType type, bool rec709) {
  switch (type) {
    case OXEL_CHANNEL_8BIT:
      return rec709 ? OXELUID_CbYCr709A_8_4444 : OXELUID_CbYCrA_8_4444;
    case OXEL_CHANNEL_S2_14:
      return rec709 ? OXELUID_CbYCr709A_S2_14_4444 : OXELUID_CbYCrA_S2_14_4444;
    case OXEL_CHANNEL_16BIT:
      return rec709 ? OXELUID_CbYCr709A_10_6_4444 : OXELUID_CbYCrA_10_6_4444;
    case OXEL_CHANNEL_FLOAT:
      return rec709 ? OXELUID_CbYCr709A_FLOAT_4444 : OXELUID_CbYCrA_FLOAT_4444;
    default:
      return OXELUID_NULL;
  }
}

const _hmwUID& MonoOfType(oxelChannelType type) {
  switch (type) {
    case OXEL_CHANNEL_8BIT:
      return OXELUID_MONO_RAW_8_TD;
    case OXEL_CHANNEL_S2_14:
      return OXELUID_MONO_S2_14;
    case OXEL_CHANNEL_16BIT:
      return OXELUID_MONO_RAW_16_TD;
    case OXEL_CHANNEL_32BIT:
      return OXELUID_MONO_RAW_32;
    case OXEL_CHANNEL_FLOAT:
      return OXELUID_MONO_FLOAT;
    case OXEL_CHANNEL_V210:
      return OXELUID_MONO_V210;
    case OXEL_CHANNEL_10BE:
      return OXELUID_MONO_10BE;
    case OXEL_CHANNEL_10LE:
      return OXELUID_MONO_10LE;
    default:
      return OXELUID_NULL;
  }
}

// Passes on just what each family distinguishes: levels for RGB, 601 or 709 for YCC, alpha where
// both forms exist. HLS matches no branch and gives OXELUID_NULL.
const _hmwUID& SameFamilyOfType(const FormatInfo& info, oxelChannelType type) {
  const bool video = info.levels == kojx::LevelRange::kVideo;
  if (info.model == kRedFirst) return RedFirstOfType(type, video, info.HasAlpha());
  if (info.model == kBlueFirst) return BlueFirstOfType(type, video, info.HasAlpha());
  if (info.IsYcc422()) return Ycc422OfType(type, info.Is709(), info.HasAlpha());
  if (info.IsYcc4444()) return Ycc4444OfType(type, info.Is709());
  return info.IsMono() ? MonoOfType(type) : OXELUID_NULL;
}

/// The channel type that a format keeps when it changes family. Plain 16-bit samples are among those that fall to 8.
oxelChannelType CarriedType(const FormatInfo& info) {
  if (info.IsFloat()) return OXEL_CHANNEL_FLOAT;
  // Tests the kind because k16Bit and k10_6 share one channel type. Going by that type, plain
  // 16-bit RGB would turn into a 10_6 YCC format.
  const bool kept = info.IsPacked() || info.kind == kS2_14 || info.kind == k10_6;
  return kept ? oxelGetChannelTypeFromFormat(*info.uid) : OXEL_CHANNEL_8BIT;
}

// The last line catches the rest, so this never gives OXELUID_NULL. CbYCrYA_10_6 becomes
// RGBA_S2_14, while CbYCrA_10_6_4444 and MONO_V210 fall through to RGBA_RAW_32.
const _hmwUID& RgbCounterpart(const FormatInfo& info) {
  if (info.IsFloat()) return OXELUID_RGBA_FLOAT;
  if (info.kind == kS2_14 || (info.kind == k10_6 && info.IsYcc422())) return OXELUID_RGBA_S2_14;
  if (info.kind == kV210 && info.IsYcc422()) return info.HasAlpha() ? OXELUID_RGBA_10LE : OXELUID_RGB_10LE;
  if (info.kind == k10LE) return OXELUID_RGB_10LE;
  if (info.kind == k10BE) return OXELUID_RGB_10BE_VIDEO;
  return OXELUID_RGBA_RAW_32;
}

// The results. Each takes its format by value, since the output may be the input's own storage.

int32_t Answer(_hmwUID format, _hmwUID* found) {
  *found = format;
  return format == OXELUID_NULL ? oxelResultFailed : oxelResultOk;
}

int32_t AlreadySuits(_hmwUID format, _hmwUID* found) {
  *found = format;
  return oxelResultFalse;
}

int32_t AnswerSplit(const AlphaSplit& split, _hmwUID* color, _hmwUID* alpha) {
  *color = split.alpha == OXELUID_NULL ? OXELUID_NULL : split.color;
  return Answer(split.alpha, alpha);
}

}  // namespace

int32_t oxelFindAssociateImageFormatWithLowerPrecision(const _hmwUID& format, _hmwUID* found) {
  return Answer(Follow(kLowerPrecision, format), found);
}

int32_t oxelFindAssociateRGBImageFormat(const _hmwUID& format, _hmwUID* found) {
  const FormatInfo& info = FindFormat(format);
  return info.IsRgb() ? AlreadySuits(format, found) : Answer(RgbCounterpart(info), found);
}

// Goes by model and not by the input's own matrix, and never reports that the input already fits:
// CbYCrY709_16 with oxelColorModelYCC gives CbYCrY_16. Packed samples become V210, so RGBA_10LE
// with oxelColorModelYCC709 gives CbYCrY709A_V210.
int32_t oxelFindAssociateYCCImageFormat(const _hmwUID& format, _hmwUID* found, oxelColorModel model) {
  constexpr auto kAnyModel = static_cast<oxelColorModel>(-1);
  const FormatInfo& info = FindFormat(format);
  const oxelChannelType type = info.IsPacked() ? OXEL_CHANNEL_V210 : CarriedType(info);
  const bool rec709 = model != oxelColorModelYCC && model != kAnyModel;
  return Answer(Ycc422OfType(type, rec709, info.HasAlpha()), found);
}

int32_t oxelFindAssociatedMonoImageFormat(const _hmwUID& format, _hmwUID* found) {
  const FormatInfo& info = FindFormat(format);
  if (info.IsMono()) return AlreadySuits(format, found);
  const oxelChannelType type = CarriedType(info);
  // 8-bit RGB gets the bottom-up MONO_RAW_8, not the top-down format MonoOfType would pick.
  // CarriedType has already lowered plain 16-bit samples, so RGBA_16 ends up there as well, while
  // CbYCrY_16 gives MONO_RAW_8_TD.
  return Answer(info.IsRgb() && type == OXEL_CHANNEL_8BIT ? OXELUID_MONO_RAW_8 : MonoOfType(type), found);
}

int32_t oxelFindAssociatedFloatImageFormat(const _hmwUID& format, _hmwUID* found) {
  const FormatInfo& info = FindFormat(format);
  if (info.IsFloat()) return AlreadySuits(format, found);
  // RGB is kept away from SameFamilyOfType, which has no float format for blue-first input.
  if (info.IsYcc() || info.IsMono()) return Answer(SameFamilyOfType(info, OXEL_CHANNEL_FLOAT), found);
  *found = OXELUID_RGBA_FLOAT;
  // HLSA_RAW_32 gets here and fails with RGBA_FLOAT already written, so on this path a failure
  // does not leave OXELUID_NULL in the output.
  return info.IsRgb() ? oxelResultOk : oxelResultFailed;
}

int32_t oxelFindAssociateImageFormatWithoutAlpha(const _hmwUID& format, _hmwUID* found) {
  // A format with alpha but no row, such as RGBA_16, fails instead of coming back unchanged.
  return FindFormat(format).HasAlpha() ? Answer(SplitOf(format).color, found) : AlreadySuits(format, found);
}

int32_t oxelFindAssociateImageFormatWithAlpha(const _hmwUID& format, _hmwUID* found) {
  return FindFormat(format).HasAlpha() ? AlreadySuits(format, found) : Answer(WithAlpha(format), found);
}

int32_t oxelFindAssociateAltYUVImageFormat(const _hmwUID& format, _hmwUID* found) {
  // Looks at the order alone, so RGB and mono formats also come back with oxelResultFalse.
  if (FindFormat(format).order != kojx::ComponentOrder::kYCbYCr) return AlreadySuits(format, found);
  return Answer(Follow(kCbFirstTwins, format), found);
}

int32_t oxelFindAssociateAltYUVNonSFImageFormat(const _hmwUID& format, _hmwUID* found) {
  const int32_t result = oxelFindAssociateAltYUVImageFormat(format, found);
  // Reads what the first call wrote, not format, which may share its storage. CbYCrY_16_SF_TFL
  // first gets oxelResultFalse, then becomes CbYCrY_16 with oxelResultOk.
  return FindFormat(*found).IsSplitField() ? Answer(WholeFrame(*found), found) : result;
}

int32_t oxelSplitYCCAImageFormat(const _hmwUID& format, _hmwUID* color, _hmwUID* alpha) {
  // kAlphaSplits mixes both families, so the family is tested first; an RGB input gets
  // OXELUID_NULL in both outputs and oxelResultFailed.
  return AnswerSplit(FindFormat(format).IsYcc() ? SplitOf(format) : kNoSplit, color, alpha);
}

int32_t koJXSplitRGBAImageFormat(const _hmwUID& format, _hmwUID* color, _hmwUID* alpha) {
  return AnswerSplit(FindFormat(format).IsRgb() ? SplitOf(format) : kNoSplit, color, alpha);
}

int32_t oxelFindAssociateSeparateAlphaFormat(const _hmwUID& format, _hmwUID* found) {
  // Works for inputs that have no alpha yet: RGB_RAW_24 leads to RGBA_RAW_32, whose row names
  // MONO_RAW_8. When WithAlpha finds nothing, SplitOf misses too and the call fails.
  return Answer(FindFormat(format).IsMono() ? format : SplitOf(WithAlpha(format)).alpha, found);
}

int32_t oxelConvertFormatBasedOnChannelType(const _hmwUID& format, oxelChannelType type, _hmwUID* found) {
  // A type the family's switch does not list fails, as RGB_10_6 does when asked for
  // OXEL_CHANNEL_16BIT.
  return Answer(SameFamilyOfType(FindFormat(format), type), found);
}
