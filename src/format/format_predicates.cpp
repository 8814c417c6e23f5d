/*
 * Answers yes-or-no questions about a format by looking up its row with FindFormat and testing one
 * or two properties, with 1 for yes and 0 for no. The combined questions are built from the simple
 * ones, so a change to a simple one reaches them as well. A UID that is not in the format table is
 * judged by the row of OXELUID_GENERIC.
 */
#include "jx/format/format_predicates.h"

#include "jx/format/format_info.h"
#include "jx/format/format_uids.h"

using kojx::ComponentOrder;
using kojx::FindFormat;
using kojx::FormatInfo;
using kojx::LevelRange;
using enum kojx::ChannelKind;
using enum kojx::ModelCode;

// Colour model.

int oxelIsFormatMono(const _hmwUID& format) { return FindFormat(format).IsMono(); }

int oxelIsFormatRGB(const _hmwUID& format) { return FindFormat(format).IsRgb(); }

int oxelIsFormatBGR(const _hmwUID& format) { return FindFormat(format).model == kBlueFirst; }

// Row direction plays no part, so the top-down BGRA_RAW_32 passes as well as the bottom-up
// DIB_RAW_32.
int oxelIsFormatDIB(const _hmwUID& format) { return oxelIsFormatBGR(format); }

int oxelIsFormatYCC(const _hmwUID& format) { return FindFormat(format).IsYcc(); }

int oxelIsFormatYCCA(const _hmwUID& format) {
  const FormatInfo& info = FindFormat(format);
  return info.IsYcc() && info.HasAlpha();
}

int oxelIsFormatYCCA4444(const _hmwUID& format) { return FindFormat(format).IsYcc4444(); }

int oxelIsFormatYCC422(const _hmwUID& format) { return FindFormat(format).IsYcc422(); }

int oxelIsFormatAlternateYUV(const _hmwUID& format) {
  const FormatInfo& info = FindFormat(format);
  // Passes each YCC order except kYCbYCr, which takes in kYCbCrA as well as kCbYCrY.
  return info.IsYcc() && info.order != ComponentOrder::kYCbYCr;
}

int oxelIsFormat601(const _hmwUID& format) { return FindFormat(format).Is601(); }

int oxelIsFormat709(const _hmwUID& format) { return FindFormat(format).Is709(); }

// Layout and levels.

int oxelIsFormatWithAlpha(const _hmwUID& format) { return FindFormat(format).HasAlpha(); }

// Tells alpha stored in a plane of its own from alpha inside each pixel: RGBA_10LE passes,
// RGBA_RAW_32 does not.
int oxelIsFormatWithSeparateAlpha(const _hmwUID& format) { return FindFormat(format).HasAlphaPlane(); }

int oxelIsFormatTopDown(const _hmwUID& format) { return FindFormat(format).IsTopDown(); }

int oxelIsFormatSplitField(const _hmwUID& format) { return FindFormat(format).IsSplitField(); }

int oxelIsFormatSplitFieldEven(const _hmwUID& format) {
  // The formats are listed by name because the field layout cannot answer this: in the format
  // table the two YCC formats here have kSplitA and the two CbYCrY ones kSplitB. A new split-field
  // format has to be added by hand.
  return format == OXELUID_YCC_422_16_SF_NTSC || format == OXELUID_YCC709_422_16_SF_EVEN ||
         format == OXELUID_CbYCrY_16_SF_TFL || format == OXELUID_CbYCrY709_16_SF_TFL;
}

// kQtVideo is a separate range and does not count, so RGBA_16_QTVIDEO gives 0 here and 1 in the
// next function.
int oxelIsFormatVideoLevels(const _hmwUID& format) { return FindFormat(format).levels == LevelRange::kVideo; }

int oxelIsFormatQtVideoLevels(const _hmwUID& format) { return FindFormat(format).levels == LevelRange::kQtVideo; }

// Sample type.

int oxelIsFormat8Bit(const _hmwUID& format) { return FindFormat(format).kind == k8Bit; }

int oxelIsFormat16(const _hmwUID& format) {
  const FormatInfo& info = FindFormat(format);
  // Takes both byte orders but not k10_6, although oxelGetChannelTypeFromFormat reports that kind
  // as OXEL_CHANNEL_16BIT.
  return info.kind == k16Bit || info.kind == k16BE;
}

int oxelIsFormatS2_14(const _hmwUID& format) { return FindFormat(format).kind == kS2_14; }

int oxelIsFormat10_6(const _hmwUID& format) { return FindFormat(format).kind == k10_6; }

int oxelIsFormatFloat(const _hmwUID& format) { return FindFormat(format).IsFloat(); }

int oxelIsFormatV210(const _hmwUID& format) { return FindFormat(format).kind == kV210; }

int oxelIsFormat10BE(const _hmwUID& format) { return FindFormat(format).kind == k10BE; }

int oxelIsFormat10LE(const _hmwUID& format) { return FindFormat(format).kind == k10LE; }

// Sample type and colour model together.

int oxelIsFormat8BitYCC422(const _hmwUID& format) { return oxelIsFormat8Bit(format) && oxelIsFormatYCC422(format); }

int oxelIsFormatS2_14YCC422(const _hmwUID& format) { return oxelIsFormatS2_14(format) && oxelIsFormatYCC422(format); }

int oxelIsFormat10_6YCC422(const _hmwUID& format) { return oxelIsFormat10_6(format) && oxelIsFormatYCC422(format); }

int oxelIsFormatFloatYCC422(const _hmwUID& format) { return oxelIsFormatFloat(format) && oxelIsFormatYCC422(format); }

int oxelIsFormatV210YCC422(const _hmwUID& format) { return oxelIsFormatV210(format) && oxelIsFormatYCC422(format); }

int oxelIsFormat8BitYCCA4444(const _hmwUID& format) { return oxelIsFormat8Bit(format) && oxelIsFormatYCCA4444(format); }

int oxelIsFormat10_6YCCA4444(const _hmwUID& format) { return oxelIsFormat10_6(format) && oxelIsFormatYCCA4444(format); }

int oxelIsFormatFloatYCCA4444(const _hmwUID& format) {
  return oxelIsFormatFloat(format) && oxelIsFormatYCCA4444(format);
}

// Alpha is not tested, so RGB_RAW_24 passes too, unlike in oxelIsFormatRGBA10_6, which does ask
// for alpha.
int oxelIsFormat8BitRGBA(const _hmwUID& format) { return oxelIsFormat8Bit(format) && oxelIsFormatRGB(format); }

int oxelIsFormatRGB10(const _hmwUID& format) {
  const FormatInfo& info = FindFormat(format);
  return info.IsRgb() && info.IsPacked();
}

int oxelIsFormatRGB16(const _hmwUID& format) { return oxelIsFormatRGB(format) && oxelIsFormat16(format); }

int oxelIsFormatRGBS2_14(const _hmwUID& format) { return oxelIsFormatRGB(format) && oxelIsFormatS2_14(format); }

int oxelIsFormatRGB10_6(const _hmwUID& format) { return oxelIsFormatRGB(format) && oxelIsFormat10_6(format); }

int oxelIsFormatRGBA10_6(const _hmwUID& format) { return oxelIsFormatRGB10_6(format) && oxelIsFormatWithAlpha(format); }

// MONO_V210 and MONO_RAW_10 have other kinds and give 0.
int oxelIsFormatMono10(const _hmwUID& format) { return format == OXELUID_MONO_10BE || format == OXELUID_MONO_10LE; }
