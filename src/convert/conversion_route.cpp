/*
 * Decides how pixels of one format become another: through one converter, or through a detour over
 * intermediate formats whose steps are routed afresh. FindConversionRoute picks a converter by
 * colour model, asks whether it takes the pair, and lets the packing rules, then the colour rules,
 * put a detour in its place. RouteConverts follows such detours down to their converters and asks
 * whether each has rows for its pair. No pixels are touched here; the answers follow from the two
 * formats.
 */
#include "convert/conversion_route.h"

#include <optional>

#include "convert/mono/mono_levels.h"
#include "convert/ycc/rgb_ycc_converter.h"
#include "convert/ycc/row_routine.h"
#include "convert/ycc/to_ycc/layout_routines.h"
#include "jx/base/uid_list.h"
#include "jx/convert/mono_to_color.h"
#include "jx/convert/rgb_to_ycc.h"
#include "jx/convert/rgba_to_rgba.h"
#include "jx/convert/ycc_to_mono.h"
#include "jx/convert/ycc_to_rgb.h"
#include "jx/convert/ycc_to_ycc.h"
#include "jx/format/format.h"

namespace kojx::convert {
namespace {

using enum ChannelKind;

_hmwUID FloatForm(const _hmwUID& format) {
  _hmwUID found;
  oxelConvertFormatBasedOnChannelType(format, OXEL_CHANNEL_FLOAT, &found);
  return found;
}

_hmwUID AlphaTwin(const FormatInfo& format) {
  _hmwUID found;
  oxelFindAssociateImageFormatWithAlpha(*format.uid, &found);
  return found;
}

/// Whether the two differ in nothing but the alpha plane of `whole`, and in 8 bits the order of samples or lines.
bool DifferInAlphaPlane(const FormatInfo& whole, const FormatInfo& part) {
  if (!whole.HasAlpha() || part.HasAlpha() || whole.Is601() != part.Is601()) return false;
  if (whole.kind != k8Bit && whole.kind != kS2_14 && whole.kind != k10_6 && whole.kind != kFloat) return false;
  return AlphaTwin(part) == *whole.uid || (part.IsSplitField() && *whole.uid == OXELUID_CbYCrYA_24);
}

// The splitter and the joiner are tried before the general YCbCr converter, which would otherwise
// claim their pairs. RGB into mono falls through to kYccToMono, but FindConversionRoute does not
// return that, as DetourForColor takes the pair through float YCbCr.
Converter ChooseConverter(const FormatInfo& from, const FormatInfo& to) {
  using enum Converter;
  if (from.IsRgb() && to.IsYcc()) return kRgbToYcc;
  if ((from.IsRgb() && to.IsRgb()) || (from.IsMono() && to.IsMono())) return kRgbToRgb;
  if (from.IsYcc() && to.IsRgb()) return kYccToRgb;
  if (from.IsYcc() && to.IsYcc() && DifferInAlphaPlane(from, to)) return kSplitter;
  if (from.IsYcc() && to.IsYcc() && DifferInAlphaPlane(to, from)) return kJoiner;
  if (from.IsMono()) return kMonoToColor;
  return to.IsMono() ? kYccToMono : kYccToYcc;
}

bool IsDeepIntegerRgb(const _hmwUID& format) { return oxelIsFormatRGB10_6(format) || oxelIsFormatRGB16(format); }

bool PacksTo10BitsDirectly(const _hmwUID& format) {
  return IsDeepIntegerRgb(format) || oxelIsFormatRGBS2_14(format) ||
         Lists({&OXELUID_RGBA_FLOAT, &OXELUID_RGBA_RAW_32, &OXELUID_RGBA_RAW_32_VIDEO, &OXELUID_BGRA_RAW_32,
                &OXELUID_BGRA_RAW_32_VIDEO},
               format);
}

/// A pair of formats, and whether the converter for their colour models accepts it.
struct Request {
  const _hmwUID& source;
  const _hmwUID& destination;
  const FormatInfo& from;
  const FormatInfo& to;
  bool accepted;
};

/// A packed format that cannot be reached directly goes through its own float form.
std::optional<Detour> DetourForPacking(const Request& request) {
  const auto& [source, destination, from, to, accepted] = request;
  // `second` is already the destination here, so the last step drops out; in pack_last `first` is
  // the source, and the first step drops out.
  const auto unpack_first = [&] { return Detour{FloatForm(request.source), request.destination}; };
  const auto pack_last = [&] { return Detour{request.source, FloatForm(request.destination)}; };
  const bool to_v210 = oxelIsFormatV210YCC422(destination);

  // V210 into V210 is unpacked even if the converter accepts it. V210 into other YCbCr goes
  // directly when accepted, and into RGB or mono it is unpacked first.
  if (oxelIsFormatV210YCC422(source) && (to_v210 || !(to.IsYcc() && accepted))) return unpack_first();
  // RGB10 into mono is left to DetourForColor, which sends RGB through YCbCr.
  if (oxelIsFormatRGB10(source) && (to.IsRgb() || to.IsYcc()) && !accepted) return unpack_first();
  if (to_v210 && !(from.IsYcc() && accepted)) return pack_last();
  // Does not look at `accepted`: a source missing from the list is packed from the destination's
  // float form even if the converter takes the pair.
  if (oxelIsFormatRGB10(destination) && !PacksTo10BitsDirectly(source)) return pack_last();
  if (from.IsMono() && to.IsMono() && !accepted) {
    if (oxelIsFormatMono10(source)) return unpack_first();
    if (oxelIsFormatMono10(destination)) return pack_last();
  }
  return std::nullopt;
}

std::optional<Detour> DetourForColor(const Request& request) {
  const auto& [source, destination, from, to, accepted] = request;
  const bool from_opaque_rgb = from.IsRgb() && !from.HasAlpha();
  const bool to_deep_rgb = IsDeepIntegerRgb(destination) || (oxelIsFormatRGBS2_14(destination) && !to.HasAlpha());

  if (from.IsRgb() && to.IsMono()) return Detour{OXELUID_CbYCrY709_FLOAT, destination};
  // If a pair with deep integers at both ends is refused, the source goes to float first, and the
  // way on to the destination is found when that step is routed again.
  if (IsDeepIntegerRgb(source) && !accepted) return Detour{OXELUID_RGBA_FLOAT, destination};
  if (to_deep_rgb && !accepted) return Detour{source, OXELUID_RGBA_FLOAT};
  // This rule and the next ignore `accepted`: an opaque source first gets an alpha channel, in
  // float or S2.14, before it becomes YCbCr with alpha.
  if (from_opaque_rgb && oxelIsFormatFloatYCCA4444(destination)) return Detour{OXELUID_RGBA_FLOAT, destination};
  if (from_opaque_rgb && from.kind == kS2_14 && to.IsYcc() && to.HasAlphaPlane()) {
    return Detour{OXELUID_RGBA_S2_14, destination};
  }
  // RGB is the common ground between the 601 and 709 matrices when the YCbCr converter refuses the
  // change.
  if (from.IsYcc() && to.IsYcc() && from.Is601() != to.Is601() && !accepted) {
    return Detour{OXELUID_RGBA_FLOAT, destination};
  }
  return std::nullopt;
}

/// Whether the route may count on `converter` for the pair: its IsFormatSupported, but for the converters between RGB
/// and YCbCr their rule alone, by which the routes were laid out.
bool Takes(Converter converter, const _hmwUID& source, const _hmwUID& destination) {
  switch (converter) {
    case Converter::kRgbToYcc:
      return RgbToYccRuleTakes(source, destination);
    case Converter::kYccToRgb:
      return YccToRgbRuleTakes(source, destination);
    default:
      return Supports(converter, source, destination);
  }
}

}  // namespace

ConversionRoute FindConversionRoute(const _hmwUID& source, const _hmwUID& destination) {
  const FormatInfo& from = FindFormat(source);
  const FormatInfo& to = FindFormat(destination);
  const Converter converter = ChooseConverter(from, to);
  const Request request = {source, destination, from, to, Takes(converter, source, destination)};
  // Packing rules come first, which matters where both sets match: RGB 10.6 into V210, if refused,
  // is routed to the float form of V210, and a detour that the RGB side needs is found when that
  // step is routed again.
  if (const auto detour = DetourForPacking(request)) return *detour;
  if (const auto detour = DetourForColor(request)) return *detour;
  return converter;
}

namespace {

/// Whether the converter's Execute has rows for the pair. Where it takes pairs that its IsFormatSupported refuses, or
/// where which rows it takes is not known here (the splitter and the joiner), yes.
bool ConverterConverts(Converter converter, const _hmwUID& source, const _hmwUID& destination) {
  switch (converter) {
    case Converter::kRgbToYcc:
      return RgbToYccHasRows(source, destination);
    case Converter::kYccToRgb:
      return YccToRgbHasRows(source, destination);
    case Converter::kMonoToColor:
      return MonoToColorHasRows(FindFormat(source), FindFormat(destination));
    case Converter::kYccToYcc:
      return Supports(converter, source, destination) && YccToYccHasRows(FindFormat(source), FindFormat(destination));
    case Converter::kSplitter:
    case Converter::kJoiner:
      return true;
    default:
      return Supports(converter, source, destination);
  }
}

/// RouteConverts, looking no deeper than `depth` steps within steps.
bool RouteConverts(const _hmwUID& source, const _hmwUID& destination, int depth) {
  const ConversionRoute route = FindConversionRoute(source, destination);
  if (const Converter* converter = std::get_if<Converter>(&route)) {
    return ConverterConverts(*converter, source, destination);
  }
  // At the depth limit the answer is yes, as elsewhere for what cannot be told, and a chain of
  // detours cannot recurse without end.
  if (depth == 0) return true;
  const auto [first, second] = std::get<Detour>(route);
  const auto step_converts = [&](const _hmwUID& from, const _hmwUID& to) {
    // A step between equal formats converts nothing, so it must not be asked for a converter.
    return from == to || RouteConverts(from, to, depth - 1);
  };
  return step_converts(source, first) && step_converts(first, second) && step_converts(second, destination);
}

}  // namespace

bool RouteConverts(const _hmwUID& source, const _hmwUID& destination) {
  // The routes of today reach two steps within steps.
  constexpr int kDeepest = 4;
  return RouteConverts(source, destination, kDeepest);
}

bool Supports(Converter converter, const _hmwUID& source, const _hmwUID& destination) {
  switch (converter) {
    case Converter::kRgbToRgb:
      return koJXRGBA2RGBA::IsFormatSupported(source, destination);
    case Converter::kRgbToYcc:
      return koJXRGBAORDIB2YCCA::IsFormatSupported(source, destination);
    case Converter::kYccToRgb:
      return koJXYCCA2RGBA::IsFormatSupported(source, destination);
    case Converter::kMonoToColor:
      return koJXMono2RGBAorYCCA::IsFormatSupported(source, destination);
    case Converter::kYccToMono:
      return koJXYCCA2Mono::IsFormatSupported(source, destination);
    default:
      return koJXYCCA2YCCA::IsFormatSupported(source, destination);
  }
}

}  // namespace kojx::convert
