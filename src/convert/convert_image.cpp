// Gives the destination of a conversion its size and format. The pixels are the conversion function's work.
#include "jx/convert/convert_image.h"

#include <array>

#include "convert/conversion_route.h"
#include "convert/ycc/v210_words.h"
#include "jx/format/format.h"
#include "jx/image/image_tools.h"
#include "jx/image/region_copy.h"
#include "jx/image/roi_check.h"
#include "jx/processor/copy_image.h"

using namespace kojx;

namespace {

/// A conversion function with the settings of one call.
struct Call {
  koJXConvertFct function;
  unsigned flags;
  unsigned mode;
  unsigned concurrency;

  int Convert(IHMWUnknown* source, IHMWUnknown* destination, const koJXBbox2l& region,
              const koJXVector2l& offset) const {
    // A null function stands for koJXConvertHelper.
    return (function ? function : koJXConvertHelper)(source, destination, flags, region, offset, mode, concurrency);
  }

  bool SkipsLines() const { return (mode & koJXModeSkipAllLines) != 0; }
};

/// What the destination is to become.
struct Shape {
  koJXBbox2l bounds;
  _hmwUID format;
  unsigned allocation_flags;
};

bool HasContiguousAlpha(IWGImage* image) {
  int contiguous = 0;
  image->GetAttributes(koJXImageAttrContigAlpha, &contiguous);
  return contiguous != 0;
}

constexpr unsigned AllocationFlags(bool contiguous_alpha) { return contiguous_alpha ? koJXAllocContigAlpha : 0u; }

// Gives the image new pixels of another size or format. What describes the old ones is read before
// Allocate, so that it can be put back if the call is refused with oxelResultUnexpected; that code
// is returned all the same.
int Reallocate(IWGImage* image, const Shape& shape) {
  iptr<IWGImage2> planes;
  if (const int result = planes.Set(image); result < 0) return result;
  const int width = planes->GetResX(), height = planes->GetResY();
  const _hmwUID format = planes->GetFormat();
  void* video = nullptr;
  void* alpha = nullptr;
  planes->GetPixelArray(&video, &alpha);
  const unsigned video_padding = planes->GetVideoLinePadding(), alpha_padding = planes->GetAlphaLinePadding();
  // A format without pixel sizes keeps the pixel size that the image had, and its pitch follows from it.
  unsigned pixel_size = 0;
  image->GetPixelSize(&pixel_size);

  const int result = planes->Allocate(shape.bounds.size.x, shape.bounds.size.y, shape.format, shape.allocation_flags,
                                      koJXDefaultMargin, koJXDefaultMargin, koJXDefaultMargin, koJXDefaultMargin, 0, 0);
  // The caller's memory stays, and so must the description that fits it.
  if (result == oxelResultUnexpected) {
    // Comes before SetPixelArray, which is given no pixel size of its own to work out the pitch
    // from.
    image->SetPixelSize(pixel_size);
    planes->SetPixelArray(width, height, format, video, alpha, video_padding, alpha_padding);
  }
  return result;
}

/// Both fields, whatever the mode.
int CopyWhole(IWGImage* source, IWGImage* destination, unsigned concurrency) {
  return koJXCopyImage(source, destination, nullptr, nullptr, koJXModeAllChannels, concurrency);
}

// ---- Changing the format of the pixels that a conversion does not write

struct SavedBox {
  // In the coordinates of the whole image, while `pixels` holds the same box from (0, 0) and stays
  // null if the box is empty.
  koJXBbox2l box;
  iptr<IWGImage2> pixels;
};

/// Whether pixels from `column` on can be converted from one format to the other on their own.
bool CanCutAt(int column, const FormatInfo& from, const FormatInfo& to) {
  // V210 can be cut only between its six-pixel groups, at 0, 6 or 12. Elsewhere an odd column may
  // split a chroma pair: between 4:2:2 and RGBA, 4 passes and 3 does not. Mono on either side lets
  // odd columns pass.
  if (convert::IsInsideV210Group(from, column) || convert::IsInsideV210Group(to, column)) return false;
  return column % 2 == 0 || from.IsMono() || to.IsMono() || !(from.HasPixelPairs() || to.HasPixelPairs());
}

// Copies one box in the image's present format. ReformatAround has cleared the skip bits of the
// mode by then, so both fields are saved.
int Save(IWGImage* image, SavedBox& saved, const Call& call) {
  const auto [width, height] = saved.box.size;
  const int result = koJXCreateAndAllocImage(IID_IWGImage2, width, height, FormatOf(image), 0, saved.pixels.Receive());
  if (result < 0) return result;

  koJXCopyImg copy;
  copy.SetInputImg(image);
  copy.SetOutputImg(saved.pixels);
  copy.SetROI(saved.box);
  copy.SetProcessingMode(call.mode | koJXModeAllChannels);
  copy.SetProcessingConcurrency(call.concurrency);
  return copy.Execute() == oxelSuccess ? oxelResultOk : oxelResultFailed;
}

/// Gives `image` another format, and keeps its picture outside `target` and in the lines that the call skips.
int ReformatAround(const koJXBbox2l& target, IWGImage* image, const Shape& shape, Call call) {
  // Five boxes at most: the four that oxelSplitBoxes leaves around the target, and the target's
  // own lines if the mode skips some of them. Each is saved in the old format and, after the
  // reallocation, converted back to its place in the new one.
  std::array<SavedBox, 5> kept;
  auto& [target_lines, left, below, right, above] = kept;
  oxelSplitBoxes(target, shape.bounds, left.box, below.box, right.box, above.box);
  // At full width, since the target may start inside a pair or a group of the old format.
  if (call.SkipsLines() && koJXVerifyPixelArray(image)) {
    target_lines.box = {0, target.offset.y, shape.bounds.size.x, target.size.y};
  }
  // From here on both fields are saved and converted back. The conversion proper then writes its
  // own lines over the ones put back in the target.
  call.mode &= ~koJXModeSkipAllLines;

  // A cut that is refused or a save that fails returns from this loop, before Reallocate has
  // touched the image.
  for (SavedBox& saved : kept) {
    if (saved.box.IsEmpty()) continue;
    if (!CanCutAt(saved.box.offset.x, FindFormat(FormatOf(image)), FindFormat(shape.format))) {
      return oxelResultInvalidArgument;
    }
    if (const int result = Save(image, saved, call); result < 0) return result;
  }
  if (const int result = Reallocate(image, shape); result < 0) return result;
  for (const auto& [box, pixels] : kept) {
    if (!pixels) continue;
    if (const int result = call.Convert(pixels, image, box.MovedTo({}), box.offset); result < 0) return result;
  }
  return oxelResultOk;
}

/// Makes `image` ready for a conversion into `target`.
int Reshape(IWGImage* image, const Shape& shape, const koJXBbox2l& target, const Call& call) {
  // New bounds drop the old picture altogether; with equal bounds and another format,
  // ReformatAround keeps what lies outside the target.
  if (BoundsOf(image) != shape.bounds) return Reallocate(image, shape);
  return FormatOf(image) == shape.format ? oxelResultOk : ReformatAround(target, image, shape, call);
}

/// Whether Reshape re-allocates an image of whose picture a part is to remain.
bool CarriesPictureOver(IWGImage* image, const Shape& shape, const koJXBbox2l& target, const Call& call) {
  const bool reformats = BoundsOf(image) == shape.bounds && FormatOf(image) != shape.format;
  // A target that covers the image with no lines skipped overwrites the whole picture, and without
  // a pixel array there is none to keep.
  return reformats && (target != shape.bounds || call.SkipsLines()) && koJXVerifyPixelArray(image);
}

/// Undoes a change of format, as far as memory allows.
void Restore(IWGImage* image, IWGImage* backup, const Call& call) {
  // A backup is made only for calls that change the format, so a format that is still the old one
  // means that the pixels were not replaced.
  if (FormatOf(image) == FormatOf(backup)) return;
  const Shape shape = {BoundsOf(backup), FormatOf(backup), AllocationFlags(HasContiguousAlpha(backup))};
  if (Reallocate(image, shape) >= 0) CopyWhole(backup, image, call.concurrency);
}

// ---- New images

void CopyDescription(IWGImage* source, IWGImage* destination) {
  double x = 0;
  double y = 0;
  source->GetSize(&x, &y);
  destination->SetSize(x, y);
  source->GetPos(&x, &y);
  destination->SetPos(x, y);
  unsigned attributes = 0;
  source->GetAllAttributes(&attributes);
  destination->SetAllAttributes(attributes);
}

}  // namespace

int kojx::convert::Duplicate(IWGImage* image, iptr<IWGImage>& copy, unsigned concurrency) {
  const int result = koJXCloneImageNoData(image, IID_IWGImage, copy.Receive());
  return result < 0 ? result : CopyWhole(image, copy, concurrency);
}

int koJXConvertImage(koJXConvertFct convert, IHMWUnknown* source, IHMWUnknown* destination, _hmwUID format,
                     unsigned flags, const koJXBbox2l* region, const koJXVector2l* offset, unsigned mode,
                     unsigned concurrency) {
  const iptr<IWGImage> input = Query<IWGImage>(source);
  const iptr<IWGImage> output = Query<IWGImage>(destination);
  if (!input || !output) return oxelResultNullPointer;
  // An offset says where a region goes, so it means nothing alone.
  if (offset && !region) return oxelResultInvalidArgument;
  if (format == OXELUID_NULL) format = FormatOf(output);
  if (format == FormatOf(input) && format == FormatOf(output)) {
    return koJXCopyImage(source, destination, region, offset, mode, concurrency);
  }

  const bool contiguous = HasContiguousAlpha(input) || HasContiguousAlpha(output);
  // With a region the output keeps its size; without one it takes the input's. A 100x100 output
  // given a 720x486 image is reallocated to 720x486.
  const Shape shape = {BoundsOf(region ? output : input), format, AllocationFlags(contiguous)};
  const koJXBbox2l read = region ? *region : BoundsOf(input);
  const koJXBbox2l target = read.MovedTo(offset ? *offset : koJXVector2l());
  // A box that the intersection changes reaches outside. A region 8 wide moved to column 96 of an
  // output 100 wide is cut to 4 columns, so it is refused.
  if ((read & BoundsOf(input)) != read || (target & shape.bounds) != target) return oxelResultInvalidArgument;

  const bool in_place = oxelIsSameObject(source, destination);
  // In place the whole image changes format, so a part of it cannot be converted alone.
  if (in_place && read != BoundsOf(input)) return oxelResultInvalidArgument;

  // Only running a conversion shows whether it works, and by then the destination has lost its pixels.
  const Call call = {convert, flags, mode, concurrency};
  iptr<IWGImage> backup;
  if (in_place || CarriesPictureOver(output, shape, target, call)) {
    if (const int result = convert::Duplicate(output, backup, concurrency); result < 0) return result;
  }
  int result = Reshape(output, shape, target, call);
  // In place the backup is also the source, as Reshape has replaced the pixels that were to be
  // read.
  if (result >= 0) result = call.Convert(in_place ? backup.Get() : source, destination, read, target.offset);
  // The conversion's own error is returned whether or not the picture could be brought back.
  if (result < 0 && backup) Restore(output, backup, call);
  return result;
}

int koJXConvertImage(IHMWUnknown* source, IHMWUnknown* destination, _hmwUID format, unsigned flags,
                     const koJXBbox2l* region, const koJXVector2l* offset, unsigned mode, unsigned concurrency) {
  return koJXConvertImage(koJXConvertHelper, source, destination, format, flags, region, offset, mode, concurrency);
}

int koJXConvertImage(IHMWUnknown* source, IHMWUnknown* destination, _hmwUID format, unsigned flags,
                     const koJXBbox2l* region, const koJXVector2l* offset, unsigned mode) {
  return koJXConvertImage(source, destination, format, flags, region, offset, mode, 0);
}

// Converts into a new image and hands it out through `iid`. `*out` is cleared first, so a failure
// before the final QueryInterface leaves it null.
int koJXConvertImage(koJXConvertFct convert, IHMWUnknown* source, const _hmwUID& iid, void** out, _hmwUID format,
                     unsigned flags, unsigned mode, unsigned concurrency) {
  if (!out) return oxelResultNullPointer;
  *out = nullptr;
  const iptr<IWGImage> input = Query<IWGImage>(source);
  if (!input) return oxelResultNullPointer;
  // No copy is made here: the interface comes from the source object itself, so writing to the
  // result changes the source.
  if (format == FormatOf(input)) return source->QueryInterface(iid, out);

  const koJXBbox2l bounds = BoundsOf(input);
  // Asking for IWGImage itself is enough to request contiguous alpha, whatever the input has.
  const unsigned allocation_flags = AllocationFlags(iid == IID_IWGImage || HasContiguousAlpha(input));
  iptr<IWGImage> output;
  int result =
      koJXCreateAndAllocImage(IID_IWGImage, bounds.size.x, bounds.size.y, format, allocation_flags, output.Receive());
  if (result < 0) return result;

  CopyDescription(input, output);
  // Calls the function directly: the new image already has its size and format, so nothing has to
  // be reshaped or backed up.
  result = Call{convert, flags, mode, concurrency}.Convert(source, output, bounds, {});
  return result < 0 ? result : output->QueryInterface(iid, out);
}

int koJXConvertImage(IHMWUnknown* source, const _hmwUID& iid, void** out, _hmwUID format, unsigned flags, unsigned mode,
                     unsigned concurrency) {
  return koJXConvertImage(koJXConvertHelper, source, iid, out, format, flags, mode, concurrency);
}

int koJXConvertImage(IHMWUnknown* source, const _hmwUID& iid, void** out, _hmwUID format, unsigned flags,
                     unsigned mode) {
  return koJXConvertImage(source, iid, out, format, flags, mode, 0);
}
