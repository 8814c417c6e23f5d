/*
 * Scales a region of an image, or renders an image into a placement in a shared coordinate space,
 * by way of a transform and a converter that the caller may replace. Both routes first look for a
 * case that needs no work, then convert the format if the transform or the chroma pairing demands
 * it, prepare separate fields or a merged picture, and finally fill the output in one or two
 * passes. The public functions check their arguments, choose default callbacks and turn exceptions
 * into result codes; the helpers depend on those checks. Intermediate images are held by smart
 * pointers, while the field pair borrows them for the passes.
 */
#include "jx/toolbox/scale_render.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "jx/base/globals.h"
#include "jx/base/interface_ptr.h"
#include "jx/deinterlace/deinterlace.h"
#include "jx/deinterlace/field_merge.h"
#include "jx/deinterlace/field_tools.h"
#include "jx/format/format.h"
#include "jx/image/image_tools.h"
#include "jx/processor/copy_image.h"
#include "jx/processor/fill.h"
#include "jx/toolbox/pan_zoom_helper.h"
#include "jx/transform/transform_base.h"
#include "toolbox/one_call.h"

using namespace kojx;
using namespace kojx::toolbox;

namespace {

constexpr koJXColor kTransparentBlack(0, 0, 0, 0);
constexpr unsigned kAllLines = koJXModeAllChannels;
// Each mode is defined by the lines it skips. A pass with kEvenLines and one with kOddLines
// together cover the picture without writing a line twice.
constexpr unsigned kEvenLines = koJXModeAllChannels | koJXModeSkipOddLines;
constexpr unsigned kOddLines = koJXModeAllChannels | koJXModeSkipEvenLines;

// ---- What scaling and rendering share

/// The images that fill a result: one for all its lines, or the first for the even lines and the second for the odd.
struct FieldImages {
  // Both pointers are borrowed, so the owners must outlive the passes. A null `second` means that
  // `first` supplies all lines.
  IHMWUnknown* first = nullptr;
  IHMWUnknown* second = nullptr;

  /// Calls `pass(image, mode)` once or twice, and stops at a negative result. Gives the last result.
  template <class Pass>
  int Fill(const Pass& pass) const {
    if (!second) return pass(first, kAllLines);
    const int even = pass(first, kEvenLines);
    // A non-negative code from the even pass is dropped in favour of the odd pass's result. After
    // a negative one the odd lines are not written.
    return even < 0 ? even : pass(second, kOddLines);
  }
};

/// Whether a result under `iid` keeps a separate alpha plane in the block of its video plane: always for IWGImage,
/// which has only one pixel array, and otherwise where the source does.
unsigned AllocationFlagFor(const _hmwUID& iid, IHMWUnknown* source) {
  if (iid == IID_IWGImage) return koJXAllocContigAlpha;
  const iptr<IWGImage2> image = Query<IWGImage2>(source);
  // A source without IWGImage2 cannot report the attribute and counts as having no contiguous
  // alpha.
  return image && image->GetAttribute(koJXImageAttrContigAlpha) ? unsigned{koJXAllocContigAlpha} : 0u;
}

/// Runs koJXCopyImg over `roi` of `input`, with its origin at `offset` unless that is null.
int CopyPass(IHMWUnknown* input, IHMWUnknown* output, const koJXBbox2l& roi, const koJXVector2l* offset, unsigned mode,
             const koJXColor* default_color, unsigned concurrency) {
  koJXCopyImg copy;
  copy.SetInputImg(input);
  copy.SetOutputImg(output);
  copy.SetROI(roi);
  // Callers that pass null count on the ROI's origin landing at (0, 0) of the output. ScaleRegion
  // uses this to cut a region out, and Render to shift a picture.
  if (offset) copy.SetOutputOffset(*offset);
  copy.SetProcessingMode(mode);
  copy.SetProcessingConcurrency(concurrency);
  if (default_color) copy.SetDefaultColor(*default_color);
  return ResultOf(copy.Execute());
}

/// A new image like `image`, without its pixels, as IWGImage.
int CloneWithoutPixels(IHMWUnknown* image, iptr<IWGImage>& clone) {
  const iptr<IWGImage2> original = Query<IWGImage2>(image);
  if (!original) return oxelResultUnexpected;
  return original->CloneNoData(IID_IWGImage, clone.Receive());
}

// ---- Scaling a region

/// A factor within 0.0001 of 1 is 1.
double SnapToOne(double factor) { return std::abs(factor - 1) <= 0.0001 ? 1.0 : factor; }

// Testing the low bit also works for negative offsets: -3 & 1 is 1, whereas -3 % 2 is -1.
bool IsOdd(int value) { return (value & 1) != 0; }

// Works in the order convert, separate or merge fields or cut out, allocate, fill, clear the rest.
// The caller must already have rejected empty regions, a non-positive size and a source that is no
// image, because the divisions and dereferences below do not check again.
int ScaleRegion(koJXTransformFct transform, koJXConvertFct convert, IHMWUnknown* source, const _hmwUID& iid,
                iptr<IHMWUnknown>& made, int width, int height, const koJXBbox2l& source_region,
                const koJXBbox2l& destination_region, koJXInterpolationType interpolation, int interlaced,
                int swap_fields, int merge_fields, double filtering_level, unsigned concurrency) {
  const koJXVector2l source_size = *ResolutionOf(source);
  const koJXBbox2l source_box(0, 0, source_size.x, source_size.y);
  const koJXBbox2l result_box(0, 0, width, height);

  // Nothing moves, changes size or changes fields, so the caller receives the source itself with
  // one more reference, not a copy. `interlaced` is not tested, because lines that stay in place
  // keep their field.
  if (source_region == destination_region && (destination_region & result_box) == result_box &&
      source_box == result_box && !swap_fields && !merge_fields) {
    void* itself = nullptr;
    const int queried = source->QueryInterface(iid, &itself);
    made.Attach(static_cast<IHMWUnknown*>(itself));
    return queried;
  }

  // A region 20000 wide going to 20001 gives 1.00005, which snaps to 1. The picture is then copied
  // rather than resampled.
  const double scale_x = SnapToOne(double(destination_region.size.x) / source_region.size.x);
  const double scale_y = SnapToOne(double(destination_region.size.y) / source_region.size.y);
  const bool scaling = scale_x != 1 || scale_y != 1;

  // Where the picture moves by whole lines, fields of one parity land on lines of the other only for an odd move.
  if (interlaced && scale_y == 1) {
    const bool odd_move = IsOdd(source_region.offset.y) != IsOdd(destination_region.offset.y);
    interlaced = swap_fields ? !odd_move : odd_move;
  }

  _hmwUID format = koJXImageHelper(source).GetFormat();
  iptr<IHMWUnknown> working(source);
  // An odd start or width would split a pair of pixels that share their chroma in a 4:2:2 format.
  // The test is made whatever the format is, and leads to the associated RGB format.
  const bool odd_columns = IsOdd(source_region.offset.x) || IsOdd(source_region.size.x) ||
                           IsOdd(destination_region.offset.x) || IsOdd(destination_region.size.x);
  if (odd_columns || (scaling && !koJXTransformBase::IsFormatSupported(format, interpolation))) {
    _hmwUID rgb;
    const int found = oxelFindAssociateRGBImageFormat(format, &rgb);
    if (found < 0) return found;
    // The conversion replaces `working` only. `source` stays the reference for attributes,
    // position and size further down.
    const int converted = koJXConvertImage(convert, source, IID_IWGImage, working.Receive(), rgb, koJXGetAllFlags(),
                                           kAllLines, concurrency);
    if (converted != oxelResultOk) return converted;
    format = rgb;
  }

  // A region that is not the whole source, at its origin, is first copied out, so that the transform can map the
  // region's origin to the destination's.
  iptr<IWGImage> second_field;
  koJXBbox2l copy_region = source_region;
  // The source region may reach beyond the source and still count as whole, as long as it covers
  // the source and starts at (0, 0).
  const bool whole_source = (source_region & source_box) == source_box && source_region.offset == koJXVector2l();
  // An unscaled copy can take its ROI from anywhere in the input, so a plain region is cut out
  // only for scaling. The field steps need images of their own in either case.
  if (interlaced || merge_fields || (scaling && !whole_source)) {
    const koJXBbox2l at_origin(0, 0, source_region.size.x, source_region.size.y);
    iptr<IWGImage> first;
    int created = koJXCreateAndAllocImage(IID_IWGImage, at_origin.size.x, at_origin.size.y, format,
                                          koJXAllocContigAlpha, first.Receive());
    if (created != oxelResultOk) return created;
    int executed = oxelFailure;
    // Separating takes precedence: if both options are still set here, the merge is not run.
    if (interlaced) {
      created = koJXCreateAndAllocImage(IID_IWGImage, at_origin.size.x, at_origin.size.y, format, koJXAllocContigAlpha,
                                        second_field.Receive());
      if (created != oxelResultOk) return created;
      koJXDeinterlace deinterlace;
      deinterlace.SetInputImg(working);
      // Later `first` fills the even lines and `second_field` the odd ones, so exchanging the two
      // outputs is all that swapping fields takes.
      deinterlace.SetOutputImg(swap_fields ? second_field.Get() : first.Get());
      deinterlace.SetOutputImgB(swap_fields ? first.Get() : second_field.Get());
      deinterlace.SetMode(koJXDeinterlaceModeInterpolate);
      deinterlace.SetROI(source_region);
      deinterlace.SetOutputOffset({0, 0});
      deinterlace.SetProcessingMode(kAllLines);
      deinterlace.SetProcessingConcurrency(concurrency);
      executed = deinterlace.Execute();
    } else if (merge_fields) {
      koJXFieldMerge merge;
      merge.SetInputImg(working);
      merge.SetOutputImg(first);
      merge.SetROI(source_region);
      merge.SetOutputOffset({0, 0});
      merge.SetProcessingMode(kAllLines);
      merge.SetProcessingConcurrency(concurrency);
      executed = merge.Execute();
    } else {
      executed = CopyPass(working, first, source_region, nullptr, kAllLines, nullptr, concurrency);
      // CopyPass has already translated the effect's code, so it is turned back here to let one
      // test below serve all three branches.
      executed = executed == oxelResultOk ? oxelSuccess : oxelFailure;
    }
    if (executed != oxelSuccess) return oxelResultFailed;
    working = first.Get();
    // The cut-out starts at (0, 0), so the copy must no longer use the coordinates of the original
    // source.
    copy_region = at_origin;
  }

  void* result = nullptr;
  const int created = koJXCreateAndAllocImage(iid, width, height, format, AllocationFlagFor(iid, source), &result);
  // Attached before the code is checked, so that whatever came back is owned and released on every
  // path.
  made.Attach(static_cast<IHMWUnknown*>(result));
  if (created != oxelResultOk) return created;
  const iptr<IWGImage> image = Query<IWGImage>(made);
  const iptr<IWGImage> original = Query<IWGImage>(source);
  // The result takes over the source's position and size in the shared space, although its pixel
  // count may differ.
  double x = 0, y = 0;
  original->GetPos(&x, &y);
  image->SetPos(x, y);
  original->GetSize(&x, &y);
  image->SetSize(x, y);

  // Without field separation `second_field` is null and Fill makes a single pass over all lines.
  const FieldImages fields = {working, second_field};
  int last = oxelResultOk;
  if (!scaling) {
    last = fields.Fill([&](IHMWUnknown* input, unsigned mode) {
      return CopyPass(input, made, copy_region, &destination_region.offset, mode, nullptr, concurrency);
    });
  } else {
    // The transform gets a zero offset in its mapping and an ROI that begins at (0, 0). The
    // destination's place is applied through the output offset alone, so it is not counted twice.
    const koJXBbox2l roi(0, 0, destination_region.size.x, destination_region.size.y);
    last = fields.Fill([&](IHMWUnknown* input, unsigned mode) {
      return transform(input, made, scale_x, scale_y, 0.0, 0.0, interpolation, filtering_level, &roi,
                       &destination_region.offset, mode, nullptr, concurrency);
    });
  }
  if (last < 0) return last;

  // The passes wrote only inside the destination region. If that leaves some of the result
  // uncovered, the remainder is set to transparent black, since a new image's contents are not
  // otherwise defined here.
  if ((destination_region & result_box) != result_box) {
    const int filled = koJXFillImageWithColor(made, kTransparentBlack, kAllLines, &result_box, &destination_region, 0);
    if (filled < 0) return filled;
    last = filled;
  }
  return last;
}

// ---- Rendering into a placement

/// Where an image lies in the shared space.
struct Placement {
  // These are units of the shared space, not pixels, so two images with different resolutions can
  // occupy the same placement.
  double x = 0, y = 0;
  double width = 0, height = 0;
};

// The object must already have passed CheckImage, because the queried interface is used without a
// test.
Placement PlacementOf(IHMWUnknown* object) {
  const iptr<IWGImage> image = Query<IWGImage>(object);
  Placement placement;
  image->GetPos(&placement.x, &placement.y);
  image->GetSize(&placement.width, &placement.height);
  return placement;
}

/// Rounds half away from zero, in double.
double RoundedWhole(double value) { return std::trunc(value >= 0 ? value + 0.5 : value - 0.5); }

/// Whether a value is within 0.0001 of a whole number, strictly.
bool IsNearlyWhole(double value) {
  // 2.99995 counts as 3, since the difference is 0.00005. For NaN both comparisons are false, so
  // it is not nearly whole and passes through SnapToWhole unchanged.
  const double difference = RoundedWhole(value) - value;
  return -0.0001 < difference && difference < 0.0001;
}

double SnapToWhole(double value) { return IsNearlyWhole(value) ? RoundedWhole(value) : value; }

/// output = scale * input + offset on each axis, in pixel indices.
struct Mapping {
  double scale_x, scale_y, offset_x, offset_y;

  // Exact comparison is enough because MappingOf has already snapped values that lie close to
  // whole numbers.
  bool IsIdentity() const { return scale_x == 1 && scale_y == 1 && offset_x == 0 && offset_y == 0; }
  // Also catches a placement of zero width or height: the division in MappingOf then gives
  // infinity or NaN, which Render rejects.
  bool IsFinite() const {
    return std::isfinite(scale_x) && std::isfinite(scale_y) && std::isfinite(offset_x) && std::isfinite(offset_y);
  }
};

Mapping MappingOf(const koJXVector2l& source_size, const Placement& source, const Placement& target, int width,
                  int height) {
  const double source_pixel_x = source.width / source_size.x;
  const double source_pixel_y = source.height / source_size.y;
  const double per_unit_x = width / target.width;
  const double per_unit_y = height / target.height;
  Mapping mapping;
  mapping.scale_x = per_unit_x * source_pixel_x;
  mapping.scale_y = per_unit_y * source_pixel_y;
  mapping.offset_x = per_unit_x * ((source.x - target.x) + source_pixel_x * 0.5) - 0.5;
  mapping.offset_y = per_unit_y * ((source.y - target.y) + source_pixel_y * 0.5) - 0.5;
  // Removes rounding noise so that pure shifts and identities are recognised. A scale within
  // 0.0001 of zero becomes 0 too, and Render refuses it.
  mapping.scale_x = SnapToWhole(mapping.scale_x);
  mapping.scale_y = SnapToWhole(mapping.scale_y);
  mapping.offset_x = SnapToWhole(mapping.offset_x);
  mapping.offset_y = SnapToWhole(mapping.offset_y);
  return mapping;
}

/// Whether a whole shift taken from `value` by truncation fits an int, and so does its negation.
bool FitsInt(double value) {
  // The lower bound is exclusive because the smallest int has no negation, and Render negates the
  // shifts. The upper bound allows 2147483647.5, which truncates to the largest int.
  return value > double(std::numeric_limits<int>::min()) && value < double(std::numeric_limits<int>::max()) + 1;
}

/// A format in which the transform can work with `interpolation`, for a format in which it cannot.
int SubstituteFormat(const _hmwUID& format, koJXInterpolationType interpolation, _hmwUID& substitute) {
  const int found = oxelFindAssociateRGBImageFormat(format, &substitute);
  if (found < 0) return found;
  // The associated RGB format is preferred, as the one nearest to the original. The general
  // formats below are used only if the transform cannot handle that one either.
  if (koJXTransformBase::IsFormatSupported(substitute, interpolation)) return oxelResultOk;
  // An 8-bit format with video levels does not qualify here and goes on to the later branches.
  if (oxelIsFormat8Bit(substitute) && !oxelIsFormatVideoLevels(substitute)) {
    substitute = OXELUID_RGBA_RAW_32;
  } else if (oxelIsFormatFloat(substitute)) {
    substitute = OXELUID_RGBA_FLOAT;
  } else {
    substitute = OXELUID_RGBA_S2_14;
  }
  return oxelResultOk;
}

/// The new image of the new-image form, or the destination of the other.
struct Target {
  Placement placement;
  int width = 0;
  int height = 0;
  // One of `destination` and `iid` is set. Render takes a null destination as the request for a
  // new image and then dereferences `iid`.
  IHMWUnknown* destination = nullptr;
  const _hmwUID* iid = nullptr;
};

// Goes from the mapping to a shortcut, a working format, field preparation, an output image, the
// passes, and a last conversion if the output is not the destination. `made` is filled only in the
// new-image form.
int Render(koJXTransformFct transform, koJXConvertFct convert, IHMWUnknown* source, const Target& target,
           iptr<IHMWUnknown>& made, koJXInterpolationType interpolation, int interlaced, int swap_fields,
           int merge_fields, double filtering_level, const koJXColor* default_color, unsigned concurrency) {
  const koJXVector2l source_size = *ResolutionOf(source);
  if (target.width <= 0 || target.height <= 0) return oxelResultInvalidArgument;
  const Mapping mapping = MappingOf(source_size, PlacementOf(source), target.placement, target.width, target.height);
  // This must come before the casts below, since converting a double outside the range of int is
  // undefined.
  if (!mapping.IsFinite() || mapping.scale_x == 0 || mapping.scale_y == 0 || !FitsInt(mapping.offset_x) ||
      !FitsInt(mapping.offset_y)) {
    return oxelResultInvalidArgument;
  }
  // The cast truncates, which is exact for offsets that were snapped to whole numbers. A
  // fractional offset loses its fraction here, but such a mapping goes to the transform, which
  // uses the doubles.
  const int shift_x = int(mapping.offset_x);
  const int shift_y = int(mapping.offset_y);
  const unsigned flags = koJXGetAllFlags();

  // In the new-image form the source itself is returned with one more reference. With a
  // destination, the work comes down to a conversion of the pixels.
  if (mapping.IsIdentity() && source_size.x == target.width && source_size.y == target.height && !swap_fields &&
      !merge_fields) {
    if (!target.destination) {
      void* itself = nullptr;
      const int queried = source->QueryInterface(*target.iid, &itself);
      made.Attach(static_cast<IHMWUnknown*>(itself));
      return queried;
    }
    return koJXConvertImage(convert, source, target.destination, OXELUID_NULL, flags, nullptr, nullptr, kAllLines,
                            concurrency);
  }

  const _hmwUID source_format = koJXImageHelper(source).GetFormat();
  const bool moves_whole_pixels = mapping.scale_x == 1 && mapping.scale_y == 1 && IsNearlyWhole(mapping.offset_x) &&
                                  IsNearlyWhole(mapping.offset_y);
  // In 4:2:2 an odd shift would put the shared chroma under the wrong pixels, and a source ending
  // in mid-pair inside the target would leave half a pair. With target width 100 and shift 4, a
  // source 95 wide does not reach the needed 96 and is odd, so the transform is used. The 64-bit
  // subtraction avoids overflow with a large negative shift.
  const bool keeps_pairs =
      !oxelIsFormatYCC422(source_format) ||
      (!IsOdd(shift_x) && (source_size.x >= int64_t{target.width} - shift_x || !IsOdd(source_size.x)));
  const bool transforms = !(moves_whole_pixels && keeps_pairs);

  // Work is done in the destination's format where the transform can handle it, so that the passes
  // can write straight into the destination.
  _hmwUID target_format = target.destination ? koJXImageHelper(target.destination).GetFormat() : source_format;
  if (transforms && !koJXTransformBase::IsFormatSupported(target_format, interpolation)) {
    const int found = SubstituteFormat(target_format, interpolation, target_format);
    if (found < 0) return found;
  }
  // As long as this is empty the source itself is the input, and the steps below must write to a
  // clone instead.
  iptr<IHMWUnknown> working;
  if (target_format != source_format) {
    const int converted = koJXConvertImage(convert, source, IID_IWGImage, working.Receive(), target_format, flags,
                                           kAllLines, concurrency);
    if (converted != oxelResultOk) return converted;
    // The source itself is no working image: the field steps must not write into it.
    if (oxelIsSameObject(working, source)) working.Reset();
  }

  if (interlaced && mapping.scale_y == 1 && mapping.offset_y == shift_y) {
    // Follows the same rule as in ScaleRegion: after a whole-line move the fields need separating
    // only if they would land on the wrong parity. A fractional or scaled move keeps the caller's
    // choice.
    interlaced = swap_fields ? !IsOdd(shift_y) : IsOdd(shift_y);
  }

  // The merge is done in place on a converted image, which belongs to this call. Otherwise it goes
  // from the source to a clone. It runs before the separation, so both can take place in one call.
  if (merge_fields) {
    iptr<IWGImage> clone;
    if (!working) {
      const int cloned = CloneWithoutPixels(source, clone);
      if (cloned != oxelResultOk) return cloned;
    }
    koJXFieldMerge merge;
    merge.SetInputImg(working ? working.Get() : source);
    merge.SetOutputImg(working ? working.Get() : clone.Get());
    merge.SetProcessingMode(kAllLines);
    merge.SetProcessingConcurrency(concurrency);
    if (merge.Execute() != oxelSuccess) return oxelResultFailed;
    if (!working) working = clone.Get();
  }

  iptr<IHMWUnknown> second_field;
  if (interlaced) {
    // An existing working image serves as both the input and one of the two outputs of the
    // separation. Without one, a clone of the source receives that field.
    iptr<IHMWUnknown> first = working;
    if (!first) {
      iptr<IWGImage> clone;
      const int cloned = CloneWithoutPixels(source, clone);
      if (cloned != oxelResultOk) return cloned;
      first = clone.Get();
    }
    iptr<IWGImage> second;
    const int cloned = CloneWithoutPixels(first, second);
    if (cloned != oxelResultOk) return cloned;
    second_field = second.Get();
    // As in ScaleRegion, exchanging the outputs swaps the fields, because `first` supplies the
    // even lines later on.
    const int separated =
        koJXDeinterlaceFields(working ? working.Get() : source, swap_fields ? second_field.Get() : first.Get(),
                              swap_fields ? first.Get() : second_field.Get(), koJXDeinterlaceModeInterpolate, nullptr,
                              nullptr, 0.0, 0.15, nullptr, nullptr, kAllLines, concurrency);
    if (separated != oxelResultOk) return separated;
    working = first;
  }
  // From here on the input is only read. The raw pointer stays valid because `working` or the
  // caller holds the image.
  IHMWUnknown* const input = working ? working.Get() : source;

  iptr<IHMWUnknown> output;
  if (!target.destination) {
    iptr<IWGImage> clone;
    // Cloned from the input rather than the source, so the new image has the working format.
    // Allocate then gives it the target's dimensions.
    const int cloned = CloneWithoutPixels(input, clone);
    if (cloned != oxelResultOk) return cloned;
    void* handed = nullptr;
    // Asking for the caller's interface before allocating means that an unsupported `iid` fails
    // without the cost of the pixels.
    const int queried = clone->QueryInterface(*target.iid, &handed);
    made.Attach(static_cast<IHMWUnknown*>(handed));
    if (queried != oxelResultOk) return queried;
    clone->SetPos(target.placement.x, target.placement.y);
    clone->SetSize(target.placement.width, target.placement.height);
    const iptr<IWGImage2> image = Query<IWGImage2>(clone);
    const _hmwUID format = image->GetFormat();
    const int allocated =
        image->Allocate(target.width, target.height, format, AllocationFlagFor(*target.iid, source), koJXDefaultMargin,
                        koJXDefaultMargin, koJXDefaultMargin, koJXDefaultMargin, 0, 0);
    if (allocated != oxelResultOk) return allocated;
    output = clone.Get();
  } else if (koJXImageHelper(target.destination).GetFormat() == target_format) {
    // The formats agree, so the passes write directly into the caller's image and the final
    // conversion is skipped.
    output = target.destination;
  } else {
    // The destination's format does not suit the transform, so the passes fill a temporary image
    // of the same dimensions, which is converted into the destination at the end.
    iptr<IWGImage2> temporary;
    const int created = koJXCreateImage(IID_IWGImage2, temporary.Receive());
    if (created != oxelResultOk) return created;
    const int allocated =
        temporary->Allocate(target.width, target.height, target_format, koJXAllocContigAlpha, koJXDefaultMargin,
                            koJXDefaultMargin, koJXDefaultMargin, koJXDefaultMargin, 0, 0);
    if (allocated != oxelResultOk) return allocated;
    const iptr<IWGImage> destination = Query<IWGImage>(target.destination);
    const iptr<IWGImage> image = Query<IWGImage>(temporary);
    image->SetPos(target.placement.x, target.placement.y);
    image->SetSize(target.placement.width, target.placement.height);
    // The temporary image takes the destination's placement and attributes, so that the passes and
    // the conversion see it as they would see the destination.
    unsigned attributes = 0;
    destination->GetAllAttributes(&attributes);
    image->SetAllAttributes(attributes);
    output = temporary.Get();
  }

  const FieldImages fields = {input, second_field};
  int last = oxelResultOk;
  if (transforms) {
    last = fields.Fill([&](IHMWUnknown* image, unsigned mode) {
      // No ROI or offset is given, which koJXPanZoomHelper takes as the whole output starting at
      // (0, 0). The mapping alone positions the picture.
      return transform(image, output, mapping.scale_x, mapping.scale_y, mapping.offset_x, mapping.offset_y,
                       interpolation, filtering_level, nullptr, nullptr, mode, default_color, concurrency);
    });
  } else {
    // This is the output's rectangle seen from the input: with a shift of 3 and a width of 100 it
    // runs from -3 to 97, so output pixel 3 receives input pixel 0. It may reach beyond the input,
    // which is where the default colour matters.
    const koJXBbox2l landing(-shift_x, -shift_y, target.width, target.height);
    last = fields.Fill([&](IHMWUnknown* image, unsigned mode) {
      return CopyPass(image, output, landing, nullptr, mode, default_color, concurrency);
    });
  }
  if (last < 0) return last;

  if (target.destination && !oxelIsSameObject(output, target.destination)) {
    // A failure in this conversion is the result of the whole call, even though the passes
    // succeeded.
    return koJXConvertImage(convert, output, target.destination, OXELUID_NULL, flags, nullptr, nullptr, kAllLines,
                            concurrency);
  }
  return last;
}

/// Checks the images and the out-pointer, runs `body(made)` and hands over what it made, or nothing on failure.
template <class Body>
int WithResult(IHMWUnknown* source, void** result, const Body& body) {
  // Clearing the out-pointer first ensures that the caller sees null after each later failure.
  if (!result) return oxelResultNullPointer;
  *result = nullptr;
  if (const int checked = CheckImage(source); checked != oxelResultOk) return checked;
  try {
    iptr<IHMWUnknown> made;
    const int outcome = body(made);
    // Zero and positive codes both hand the image over. On a negative one `made` keeps its
    // reference and releases it on leaving the block.
    if (outcome >= 0) *result = made.Detach();
    return outcome;
  } catch (const std::bad_alloc&) {
    return oxelResultOutOfMemory;
  } catch (...) {
    return oxelResultFailed;
  }
}

int RenderInto(koJXTransformFct transform, koJXConvertFct convert, IHMWUnknown* source, IHMWUnknown* destination,
               koJXInterpolationType interpolation, int interlaced, int swap_fields, int merge_fields,
               double filtering_level, const koJXColor* default_color, unsigned concurrency) {
  for (IHMWUnknown* image : {source, destination}) {
    if (const int checked = CheckImage(image); checked != oxelResultOk) return checked;
  }
  Target target;
  target.placement = PlacementOf(destination);
  const koJXVector2l size = *ResolutionOf(destination);
  target.width = size.x;
  target.height = size.y;
  target.destination = destination;
  try {
    // Render demands an owner for a new image, but with a destination set it leaves this empty.
    iptr<IHMWUnknown> unused;
    return Render(transform ? transform : koJXPanZoomHelper, convert ? convert : koJXConvertHelper, source, target,
                  unused, interpolation, interlaced, swap_fields, merge_fields, filtering_level, default_color,
                  concurrency);
  } catch (const std::bad_alloc&) {
    return oxelResultOutOfMemory;
  } catch (...) {
    return oxelResultFailed;
  }
}

}  // namespace

int koJXScaleRegion(koJXTransformFct transform, koJXConvertFct convert, IHMWUnknown* source, const _hmwUID& iid,
                    void** result, int width, int height, const koJXBbox2l& source_region,
                    const koJXBbox2l& destination_region, koJXInterpolationType interpolation, int interlaced,
                    int swap_fields, int merge_fields, double filtering_level, unsigned concurrency) {
  // The regions serve as divisors in ScaleRegion, so empty ones are refused here, before the image
  // is looked at. `*result` is cleared by hand because WithResult is not reached.
  if (source_region.IsEmpty() || destination_region.IsEmpty() || width <= 0 || height <= 0) {
    if (result) *result = nullptr;
    return oxelResultInvalidArgument;
  }
  return WithResult(source, result, [&](iptr<IHMWUnknown>& made) {
    return ScaleRegion(transform ? transform : koJXPanZoomHelper, convert ? convert : koJXConvertHelper, source, iid,
                       made, width, height, source_region, destination_region, interpolation, interlaced, swap_fields,
                       merge_fields, filtering_level, concurrency);
  });
}

int koJXScaleRegion(IHMWUnknown* source, const _hmwUID& iid, void** result, int width, int height,
                    const koJXBbox2l& source_region, const koJXBbox2l& destination_region,
                    koJXInterpolationType interpolation, int interlaced, int swap_fields, int merge_fields,
                    double filtering_level, unsigned concurrency) {
  return koJXScaleRegion(koJXPanZoomHelper, koJXConvertHelper, source, iid, result, width, height, source_region,
                         destination_region, interpolation, interlaced, swap_fields, merge_fields, filtering_level,
                         concurrency);
}

int koJXRenderImage(koJXTransformFct transform, koJXConvertFct convert, IHMWUnknown* source, const _hmwUID& iid,
                    void** result, double target_x, double target_y, double target_width, double target_height,
                    int width, int height, koJXInterpolationType interpolation, int interlaced, int swap_fields,
                    int merge_fields, double filtering_level, const koJXColor* default_color, unsigned concurrency) {
  return WithResult(source, result, [&](iptr<IHMWUnknown>& made) {
    Target target;
    // The placement may be degenerate at this point. Render detects a zero width or height through
    // the mapping and returns oxelResultInvalidArgument.
    target.placement = {target_x, target_y, target_width, target_height};
    target.width = width;
    target.height = height;
    // Points at the caller's reference, which outlives the Target because Render finishes within
    // this call.
    target.iid = &iid;
    return Render(transform ? transform : koJXPanZoomHelper, convert ? convert : koJXConvertHelper, source, target,
                  made, interpolation, interlaced, swap_fields, merge_fields, filtering_level, default_color,
                  concurrency);
  });
}

int koJXRenderImage(koJXTransformFct transform, koJXConvertFct convert, IHMWUnknown* source, IHMWUnknown* destination,
                    koJXInterpolationType interpolation, int interlaced, int swap_fields, int merge_fields,
                    double filtering_level, const koJXColor* default_color, unsigned concurrency) {
  return RenderInto(transform, convert, source, destination, interpolation, interlaced, swap_fields, merge_fields,
                    filtering_level, default_color, concurrency);
}

int koJXRenderImage(IHMWUnknown* source, const _hmwUID& iid, void** result, double target_x, double target_y,
                    double target_width, double target_height, int width, int height,
                    koJXInterpolationType interpolation, int interlaced, int swap_fields, int merge_fields,
                    double filtering_level, const koJXColor* default_color, unsigned concurrency) {
  // The null callbacks are replaced with koJXPanZoomHelper and koJXConvertHelper in the overload
  // called here.
  return koJXRenderImage(nullptr, nullptr, source, iid, result, target_x, target_y, target_width, target_height, width,
                         height, interpolation, interlaced, swap_fields, merge_fields, filtering_level, default_color,
                         concurrency);
}

int koJXRenderImage(IHMWUnknown* source, IHMWUnknown* destination, koJXInterpolationType interpolation, int interlaced,
                    int swap_fields, int merge_fields, double filtering_level, const koJXColor* default_color,
                    unsigned concurrency) {
  return RenderInto(nullptr, nullptr, source, destination, interpolation, interlaced, swap_fields, merge_fields,
                    filtering_level, default_color, concurrency);
}

int koJXScaleImage(koJXTransformFct transform, koJXConvertFct convert, IHMWUnknown* source, const _hmwUID& iid,
                   void** result, int width, int height, koJXInterpolationType interpolation, int interlaced,
                   int swap_fields, int merge_fields, double filtering_level, unsigned concurrency) {
  if (!result) return oxelResultNullPointer;
  *result = nullptr;
  // WithResult repeats these checks later, but PlacementOf on the next line already needs a valid
  // image.
  if (const int checked = CheckImage(source); checked != oxelResultOk) return checked;
  const Placement placement = PlacementOf(source);
  // Rendering into the source's own placement reduces the mapping to the ratio of the pixel
  // counts, with the half-pixel correction as its offset.
  return koJXRenderImage(transform, convert, source, iid, result, placement.x, placement.y, placement.width,
                         placement.height, width, height, interpolation, interlaced, swap_fields, merge_fields,
                         filtering_level, nullptr, concurrency);
}

int koJXScaleImage(IHMWUnknown* source, const _hmwUID& iid, void** result, int width, int height,
                   koJXInterpolationType interpolation, int interlaced, int swap_fields, int merge_fields,
                   double filtering_level, unsigned concurrency) {
  return koJXScaleImage(nullptr, nullptr, source, iid, result, width, height, interpolation, interlaced, swap_fields,
                        merge_fields, filtering_level, concurrency);
}

int koJXScaleImage(koJXTransformFct transform, koJXConvertFct convert, IHMWUnknown* source, IHMWUnknown* destination,
                   koJXInterpolationType interpolation, int interlaced, int swap_fields, int merge_fields,
                   double filtering_level, unsigned concurrency) {
  for (IHMWUnknown* image : {source, destination}) {
    if (const int checked = CheckImage(image); checked != oxelResultOk) return checked;
  }
  // RenderInto reads the target placement from the destination, so the destination borrows the
  // source's placement for the duration of the call. Anyone who reads its position meanwhile sees
  // the borrowed one.
  const Placement own = PlacementOf(destination);
  const Placement borrowed = PlacementOf(source);
  const iptr<IWGImage> image = Query<IWGImage>(destination);
  image->SetPos(borrowed.x, borrowed.y);
  image->SetSize(borrowed.width, borrowed.height);
  const int rendered = RenderInto(transform, convert, source, destination, interpolation, interlaced, swap_fields,
                                  merge_fields, filtering_level, nullptr, concurrency);
  // Reached after failures as well, because RenderInto turns exceptions into result codes. The
  // destination thus gets its own placement back whatever the outcome.
  image->SetPos(own.x, own.y);
  image->SetSize(own.width, own.height);
  return rendered;
}

int koJXScaleImage(IHMWUnknown* source, IHMWUnknown* destination, koJXInterpolationType interpolation, int interlaced,
                   int swap_fields, int merge_fields, double filtering_level, unsigned concurrency) {
  return koJXScaleImage(nullptr, nullptr, source, destination, interpolation, interlaced, swap_fields, merge_fields,
                        filtering_level, concurrency);
}
