// Runs the route between the formats that two images have.
#include <variant>

#include "convert/conversion_route.h"
#include "convert/ycc/to_ycc/layout_routines.h"
#include "jx/convert/convert_image.h"
#include "jx/convert/mono_to_color.h"
#include "jx/convert/rgb_to_ycc.h"
#include "jx/convert/rgba_to_rgba.h"
#include "jx/convert/ycc_to_mono.h"
#include "jx/convert/ycc_to_rgb.h"
#include "jx/convert/ycc_to_ycc.h"
#include "jx/convert/ycca_joiner.h"
#include "jx/convert/ycca_splitter.h"
#include "jx/format/format.h"
#include "jx/image/image_tools.h"
#include "jx/image/roi_check.h"
#include "jx/processor/row_runner.h"
#include "processor/stage_settings.h"

using namespace kojx;
using namespace kojx::convert;

namespace {

/// The arguments of koJXConvertHelper.
struct Step {
  iptr<IWGImage> source;
  iptr<IWGImage> destination;
  unsigned flags;
  koJXBbox2l region;
  koJXVector2l offset;
  unsigned mode;
  unsigned concurrency;
};

// ---- One converter

template <class Effect>
int Execute(Effect& effect, const Step& step) {
  effect.SetROI(step.region);
  effect.SetOutputOffset(step.offset);
  effect.SetProcessingMode(step.mode | koJXModeAllChannels);
  // The helper's own checks govern where a region may lie: a converter that it runs is its stage.
  processor::StageThreads{step.concurrency, effect.GetProcessorGroup()}.ApplyTo(effect);
  if (effect.Execute() == oxelSuccess) return oxelResultOk;
  // Memory that ran out is the caller's to know of; any other failure is the converter's.
  return effect.GetLastError().GetErrorCode() == oxelErrOutOfMemory ? oxelResultOutOfMemory : oxelResultFailed;
}

/// Any of `filter_flags` turns the converter's filter on.
template <class Effect>
int Convert(const Step& step, unsigned filter_flags = 0) {
  Effect converter;
  converter.SetInputImg(step.source);
  converter.SetOutputImg(step.destination);
  converter.SetDoFiltering((step.flags & filter_flags) != 0);
  converter.SetDoDithering((step.flags & koJXConvertDither) != 0);
  return Execute(converter, step);
}

int DropAlphaPlane(const Step& step) {
  koJXYCCA2YCCYCC splitter;
  splitter.SetInputImg(step.source);
  splitter.SetOutputImgA(step.destination);
  return Execute(splitter, step);
}

int AddOpaquePlane(const Step& step) {
  koJXYCCYCC2YCCA joiner;
  joiner.SetInputImgA(step.source);
  joiner.SetOutputImg(step.destination);
  joiner.SetFillMissingInput(1);
  return Execute(joiner, step);
}

/// Whether the converter would write over pixels of its source that it has still to read: the same image at another
/// place, or another image over its memory. Its rows go in any order and on many threads, so such a source is read
/// from a copy, as the processor bases read a shifted input in place.
bool WritesOverItsSource(const Step& step) {
  if (oxelIsSameObject(step.source, step.destination)) {
    const koJXBbox2l written = step.region.MovedTo(step.offset);
    if (written == step.region || (written & step.region).IsEmpty()) return false;
  } else if (!SharesMemory(step.source, step.destination)) {
    return false;
  }
  // An image without pixels to copy is refused by the converter.
  for (IWGImage* image : {step.source.Get(), step.destination.Get()}) {
    if (FindFormat(FormatOf(image)).pixel_size == 0 || !koJXVerifyPixelArray(image)) return false;
  }
  return true;
}

int Run(Converter converter, Step step) {
  if (WritesOverItsSource(step)) {
    iptr<IWGImage> copy;
    if (const int result = Duplicate(step.source, copy, step.concurrency); result < 0) return result;
    step.source = copy;
  }
  switch (converter) {
    case Converter::kRgbToRgb:
      return Convert<koJXRGBA2RGBA>(step);
    case Converter::kRgbToYcc:
      return Convert<koJXRGBAORDIB2YCCA>(step, koJXConvertFilterToYCC);
    case Converter::kYccToRgb:
      return Convert<koJXYCCA2RGBA>(step, koJXConvertFilterToRGB);
    case Converter::kYccToYcc:
      return Convert<koJXYCCA2YCCA>(step, koJXConvertFilter);
    case Converter::kSplitter:
      return DropAlphaPlane(step);
    case Converter::kJoiner:
      return AddOpaquePlane(step);
    case Converter::kMonoToColor:
      return Convert<koJXMono2RGBAorYCCA>(step);
    case Converter::kYccToMono:
      return Convert<koJXYCCA2Mono>(step);
  }
  return oxelResultFailed;
}

// ---- Through intermediate images

int RouteAgain(const Step& step) {
  return koJXConvertImage(step.source, step.destination, OXELUID_NULL, step.flags, &step.region, &step.offset,
                          step.mode, step.concurrency);
}

/// The mode that writes, in an intermediate image at (0, 0), the rows that the last step will read.
unsigned IntermediateMode(const Step& step) {
  const unsigned fields = step.mode & koJXModeSkipAllLines;
  const bool one_field = fields != 0 && fields != koJXModeSkipAllLines;
  return one_field && step.offset.y % 2 != 0 ? step.mode ^ koJXModeSkipAllLines : step.mode;
}

/// Gives the last column of a step from V210 into float 4:2:2, whose pixels have no partner, the Cb and Y of its
/// source, on the rows that the step wrote. The following step takes Cr from the pair before, as at any edge.
void UnpackLonePixels(const Step& step) {
  if (!oxelIsFormatFloatYCC422(FormatOf(step.destination))) return;
  const koJXImageHelper from(step.source), to(step.destination);
  const int last = step.region.EndX() - 1, group = last - last % kV210GroupWidth;
  for (int y = 0; y < step.region.size.y; ++y) {
    if (koJXImageHelper::SkipLine(y, step.mode)) continue;
    UnpackLoneV210Pixel(from.GetPixelPtr(group, step.region.offset.y + y), last - group,
                        to.PixelAs<float>(step.region.size.x - 1, y));
  }
}

/// koJXConvertImage's check of the region that a step reads, made before the region's size is used. It refuses every
/// empty region but the zero box, so that no width, which may then be any int, reaches the widening of a step.
bool ReadsInsideItsSource(const Step& step) { return (step.region & BoundsOf(step.source)) == step.region; }

/// Whether the steps of the call write a row: its region has pixels, and its mode leaves one of their first two lines.
bool WritesARow(const Step& step) {
  const unsigned mode = IntermediateMode(step);
  const auto [width, lines] = step.region.size;
  if (width <= 0 || lines <= 0) return false;
  return !koJXImageHelper::SkipLine(0, mode) || (lines > 1 && !koJXImageHelper::SkipLine(1, mode));
}

/// Converts the region of `rest` into a new image of `format`, which becomes its source.
int PassThrough(const _hmwUID& format, Step& rest) {
  if (!ReadsInsideItsSource(rest)) return oxelResultInvalidArgument;
  Step step = rest;
  step.offset = {};
  step.mode = IntermediateMode(rest);
  if (!oxelIsFormat8Bit(format)) step.flags &= ~koJXConvertDither;

  // V210 unpacks in whole pairs, and would leave the last pixel of an odd width uninitialised. Within the image it
  // takes its partner along; at the right edge of an image of odd width, which a host may pass though its attach was
  // refused, it has none, and its own samples are unpacked on their own.
  const bool lacks_partner = oxelIsFormatV210YCC422(FormatOf(step.source)) && step.region.size.x % 2 == 1;
  const bool takes_partner = lacks_partner && step.region.EndX() < BoundsOf(step.source).size.x;
  if (takes_partner) ++step.region.size.x;

  const auto [width, height] = step.region.size;
  int result =
      koJXCreateAndAllocImage(IID_IWGImage, width, height, format, koJXAllocContigAlpha, step.destination.Receive());
  if (result >= 0) result = RouteAgain(step);
  if (result >= 0 && lacks_partner && !takes_partner) UnpackLonePixels(step);
  rest.source = step.destination;
  rest.region.offset = {};
  return result;
}

/// Whether a region with pixels reaches past the destination, which a converter refuses whatever its pair.
bool WritesPastItsDestination(const Step& step) {
  return !step.region.IsEmpty() && !BoundsOf(step.destination).Contains(step.region.MovedTo(step.offset));
}

int Run(const Detour& detour, Step rest) {
  // Such a region fails as a pair of one step fails it, before any image is made or converted; the last step would
  // refuse it only once the others had run. A region past the source is the route's own check's to refuse.
  if (WritesPastItsDestination(rest) && ReadsInsideItsSource(rest)) return oxelResultFailed;
  // A route with a step that has no rows fails where a row is converted, as the converter that refuses the pair does,
  // and then before any image is made or converted. Its check of the region still comes first, and a call that
  // converts no row, which its steps take, goes its way.
  if (!RouteConverts(FormatOf(rest.source), FormatOf(rest.destination)) && WritesARow(rest)) {
    return ReadsInsideItsSource(rest) ? oxelResultFailed : oxelResultInvalidArgument;
  }
  int result = oxelResultOk;
  if (detour.first != FormatOf(rest.source)) result = PassThrough(detour.first, rest);
  if (result >= 0 && detour.second != FormatOf(rest.destination)) result = PassThrough(detour.second, rest);
  return result < 0 ? result : RouteAgain(rest);
}

}  // namespace

int koJXConvertHelper(IHMWUnknown* source, IHMWUnknown* destination, unsigned flags, const koJXBbox2l& region,
                      const koJXVector2l& offset, unsigned mode, unsigned concurrency) {
  const Step step = {Query<IWGImage>(source), Query<IWGImage>(destination), flags, region, offset, mode, concurrency};
  if (!step.source || !step.destination) return oxelResultNullPointer;
  const ConversionRoute route = FindConversionRoute(FormatOf(step.source), FormatOf(step.destination));
  return std::visit([&](const auto& way) { return Run(way, step); }, route);
}

int koJXIsConversionSupported(const _hmwUID& source, const _hmwUID& destination, int& needs_intermediate) {
  const ConversionRoute route = FindConversionRoute(source, destination);
  needs_intermediate = std::holds_alternative<Detour>(route);
  // The helper runs each step's converter through Execute, which converts every pair that it has rows for, some that
  // its IsFormatSupported refuses among them: 10.6 4:2:2 with and without alpha, DIB_RAW_24 into YCbCr, 4:4:4:4 into
  // DIB, mono into BGRA.
  return RouteConverts(source, destination);
}

int koJXIsConversionRequiringIntermediateFormat(const _hmwUID& source, const _hmwUID& destination, _hmwUID* first,
                                                _hmwUID* second) {
  const ConversionRoute route = FindConversionRoute(source, destination);
  const Detour* detour = std::get_if<Detour>(&route);
  const Detour formats = detour ? *detour : Detour{source, destination};
  if (first) *first = formats.first;
  if (second) *second = formats.second;
  return detour != nullptr;
}
