/*
 * Creates, clones, splits, swaps and compares images through their interfaces. Creation goes
 * through koJXCreateImage, and results are handed out by QueryInterface, so the caller gets a
 * reference of its own while the local iptr gives up its one. Child images and the halves of a
 * split image copy no pixels: they are new images attached to addresses inside the source, whose
 * memory must therefore stay in place while they are in use. Most entry points clear their output
 * first, so that a failure leaves null there.
 */
#include "jx/image/image_tools.h"

#include <algorithm>
#include <cmath>

#include "jx/format/format.h"
#include "jx/image/image.h"
#include "jx/image/image_view.h"
#include "jx/image/region_copy.h"

using kojx::Query;

namespace {

/// Positions and sizes that differ by less than this are the same.
constexpr double kBoundsTolerance = 0.0001;

void Clear(void** out) {
  if (out) *out = nullptr;
}

/// The rectangle that the host says an image covers, in its own units.
struct PhysicalBounds {
  koJXVector2d position;
  koJXVector2d size;

  // A template, so that the bounds can be read through IWGImage as well as IWGImage2.
  template <class Image>
  explicit PhysicalBounds(Image& image) {
    image.GetPos(&position.x, &position.y);
    image.GetSize(&size.x, &size.y);
  }
};

// Each axis is compared by itself, and the limit is exclusive: 1.00005 is near 1, but 1.0002 is
// not.
bool IsNear(const koJXVector2d& a, const koJXVector2d& b) {
  return std::abs(a.x - b.x) < kBoundsTolerance && std::abs(a.y - b.y) < kBoundsTolerance;
}

/// Whether lines of a child, which a copy fills to the end of their last word, stay within the lines of its parent.
bool StaysWithinLines(const kojx::Packing& packing, int64_t pitch, const koJXBbox2l& region) {
  // Only packed formats are filled by whole words, so other formats need no check.
  if (!packing.IsPacked()) return true;
  const int64_t whole_words = kojx::RoundUpToMultiple(packing.LineSize(region.size.x), kojx::kPackedWordSize);
  // With a pitch of 32, a region that starts at byte 16 and fills 16 bytes fits, but one that
  // starts at byte 24 would run into the next line. The minimum covers a pitch that is itself no
  // whole number of words: with a pitch of 30 and a rounded size of 32, a region from byte 0 still
  // passes.
  return packing.Offset(region.offset.x) + std::min(whole_words, pitch) <= pitch;
}

/// A child has a single pitch, so it cannot show a host's image whose fields lie apart.
bool CanBeWindow(const koJXImageHelper& parent, const koJXBbox2l& region) {
  // The view must hold an image; koJXCreateChildImage makes sure of that before it calls.
  IWGImage2& image = *parent.m_pImage;
  const auto packing = kojx::PixelPacking::Of(image);
  return parent.Contains(region) && parent.m_LineJump == parent.m_LineJump2 &&
         StaysWithinLines(packing.video, image.GetVideoPitch(), region) &&
         StaysWithinLines(packing.alpha, image.GetAlphaPitch(), region);
}

// Gives the child the parent's format and an address inside the parent's pixels. Its padding makes
// each of its lines step over the rest of the parent's line.
int AttachWindow(IWGImage2& child, const koJXImageHelper& parent, const koJXBbox2l& region) {
  const auto [width, height] = region.size;
  const int x = region.offset.x;
  // The child needs the address of the row that is lowest in memory, which in a m_bTopDown format
  // is the region's last one. For rows 2 to 4 that is row 4, otherwise row 2.
  const int first_in_memory = parent.m_bTopDown ? region.offset.y + height - 1 : region.offset.y;
  IWGImage2& image = *parent.m_pImage;
  const auto packing = kojx::PixelPacking::Of(image);

  // With a parent pitch of 400 and a child line of 120 bytes, the padding is 280. It cannot be
  // negative, as CanBeWindow has checked that the region lies within the parent.
  const auto video_padding = static_cast<unsigned>(image.GetVideoPitch() - packing.video.LineSize(width));
  const auto alpha_padding = static_cast<unsigned>(image.GetAlphaPitch() - packing.alpha.LineSize(width));
  const bool has_alpha = parent.HasAlphaPlane();
  return child.SetPixelArray(width, height, parent.m_Format, image.GetPixelPtr(x, first_in_memory),
                             has_alpha ? image.GetAlphaPtr(x, first_in_memory) : nullptr, video_padding,
                             has_alpha ? alpha_padding : 0);
}

// Scales the region by the parent's size per pixel. If a parent 200 pixels wide sits at 1.0 with
// size 2.0, a region 100 wide starting at pixel 50 sits at 1.5 with size 1.0.
void TakeShareOfBounds(IWGImage2& child, IWGImage2& parent, const koJXBbox2l& region) {
  const PhysicalBounds bounds(parent);
  const double scale_x = bounds.size.x / parent.GetResX();
  const double scale_y = bounds.size.y / parent.GetResY();
  child.SetPos(bounds.position.x + region.offset.x * scale_x, bounds.position.y + region.offset.y * scale_y);
  child.SetSize(region.size.x * scale_x, region.size.y * scale_y);
}

/// One plane of an image, as an image of its own.
struct Plane {
  _hmwUID format;
  // Belongs to the whole image; the new image only points to it.
  void* memory;
  unsigned padding;
};

// Builds a new image on one plane, with the resolution, bounds and attributes of the whole.
int MakeImageOfPlane(IWGImage2& whole, const Plane& plane, const _hmwUID& iid, void** out) {
  iptr<IWGImage2> part;
  if (const int result = koJXCreateImage(IID_IWGImage2, part.Receive()); result < 0) return result;

  // Starts at zero, so a host image that leaves the offsets unwritten still passes on defined
  // values.
  double offsets[4] = {};
  whole.GetBoundsOffsets(&offsets[0], &offsets[1], &offsets[2], &offsets[3]);
  part->SetBoundsOffsets(offsets[0], offsets[1], offsets[2], offsets[3]);
  part->SetAllAttributes(whole.GetAllAttributes());
  const PhysicalBounds bounds(whole);
  part->SetSize(bounds.size.x, bounds.size.y);
  part->SetPos(bounds.position.x, bounds.position.y);
  // A V210 plane that breaks the format's rules is attached all the same, just as it is to the whole image.
  part->SetPixelArray(whole.GetResX(), whole.GetResY(), plane.format, plane.memory, nullptr, plane.padding, 0);
  return part->QueryInterface(iid, out);
}

// Asks both objects for IWGImageClone before swapping, so nothing has changed if either lacks it.
// The member pointer selects which swap is made.
int SwapWith(IHMWUnknown* a, IHMWUnknown* b, int (IWGImageClone::*swap)(IWGImageClone*)) {
  if (!a || !b) return oxelResultNullPointer;
  const auto first = Query<IWGImageClone>(a);
  if (!first) return oxelResultUnexpected;
  const auto second = Query<IWGImageClone>(b);
  if (!second) return oxelResultUnexpected;
  return (*first.*swap)(second);
}

}  // namespace

int koJXCreateImage(const _hmwUID& iid, void** out) { return CQWImage::CreateInstance(iid, out); }

// Leaves the margins at their defaults and the paddings at 0. If allocation fails, the iptr drops
// the new image and the output stays null.
int koJXCreateAndAllocImage(const _hmwUID& iid, int width, int height, const _hmwUID& format, unsigned flags,
                            void** out) {
  if (!out) return oxelResultNullPointer;
  *out = nullptr;
  iptr<IWGImage2> image;
  if (const int result = koJXCreateImage(IID_IWGImage2, image.Receive()); result < 0) return result;
  const int result = image->Allocate(width, height, format, flags, koJXDefaultMargin, koJXDefaultMargin,
                                     koJXDefaultMargin, koJXDefaultMargin, 0, 0);
  return result < 0 ? result : image->QueryInterface(iid, out);
}

int koJXCreateAndAllocImage(IHMWUnknown* outer, const _hmwUID& iid, int width, int height, const _hmwUID& format,
                            void** out) {
  Clear(out);
  if (outer) return oxelResultNoAggregation;
  // A caller who asks for IWGImage gets alpha in the same block as video; for other interfaces a
  // separate alpha plane gets its own block.
  const unsigned flags = iid == IID_IWGImage ? unsigned{koJXAllocContigAlpha} : 0;
  return koJXCreateAndAllocImage(iid, width, height, format, flags, out);
}

// Returns a null pointer on failure; the reason is not passed on.
iptr<IWGImage> kojx::MakeImage(int width, int height, const _hmwUID& format) {
  iptr<IWGImage> image;
  koJXCreateAndAllocImage(IID_IWGImage, width, height, format, koJXAllocContigAlpha, image.Receive());
  return image;
}

// V210 is a 4:2:2 format, in which two neighbouring pixels share their colour samples, so it takes
// only even widths: 1920 but not 1919.
bool kojx::TakesWidth(const _hmwUID& format, int width) { return width % 2 == 0 || !oxelIsFormatV210YCC422(format); }

int koJXCloneImage(IHMWUnknown* image, const _hmwUID& iid, void** out) {
  Clear(out);
  if (!image) return oxelResultNullPointer;
  const auto source = Query<IWGImageClone>(image);
  return source ? source->Clone(iid, out) : oxelResultUnexpected;
}

// Makes a clone without pixels, then copies only the region's pixels into it.
int koJXCloneImage(IHMWUnknown* image, const _hmwUID& iid, void** out, const koJXBbox2l& region) {
  Clear(out);
  if (!image) return oxelResultNullPointer;
  const auto source = Query<IWGImageClone>(image);
  if (!source) return oxelResultUnexpected;
  iptr<IWGImage> clone;
  // Anything but oxelResultOk ends the call here, even a code that is not a failure.
  if (const int result = source->CloneNoData(IID_IWGImage, clone.Receive()); result != oxelResultOk) return result;
  const int result = koJXCopyImage(image, clone, &region, nullptr, koJXModeAllChannels, 0);
  return result < 0 ? result : clone->QueryInterface(iid, out);
}

int koJXCloneImageNoData(IHMWUnknown* image, const _hmwUID& iid, void** out) {
  Clear(out);
  const auto source = Query<IWGImage2>(image);
  return source ? source->CloneNoData(iid, out) : oxelResultUnexpected;
}

// Makes an image that is a window onto the parent's pixels. The checks run in order: is it an
// image, can the region be a window, are there pixels to point to. Writing to the child writes to
// the parent.
int koJXCreateChildImage(IHMWUnknown* parent, const _hmwUID& iid, const koJXBbox2l& region, void** out) {
  Clear(out);
  if (!parent || !out) return oxelResultNullPointer;
  const koJXImageHelper view(parent);
  if (!view.m_pImage) return oxelResultUnexpected;
  if (!CanBeWindow(view, region)) return oxelResultInvalidArgument;
  if (!view.HasPixels()) return oxelResultNullPointer;

  iptr<IWGImage2> child;
  if (const int result = koJXCreateImage(IID_IWGImage2, child.Receive()); result < 0) return result;
  if (const int result = AttachWindow(*child, view, region); result < 0) return result;
  child->SetAllAttributes(view.m_pImage->GetAllAttributes());
  TakeShareOfBounds(*child, *view.m_pImage, region);
  // Whatever error QueryInterface gives, the caller sees oxelResultUnexpected.
  return child->QueryInterface(iid, out) < 0 ? oxelResultUnexpected : oxelResultOk;
}

// Hands out the colour and alpha planes as two images over the same memory. Either output may be
// null, and that image is then not made.
int koJXSplitYCCAImage(IHMWUnknown* image, const _hmwUID& color_iid, void** color_out, const _hmwUID& alpha_iid,
                       void** alpha_out) {
  Clear(color_out);
  Clear(alpha_out);
  if (!image) return oxelResultNullPointer;
  const auto whole = Query<IWGImage2>(image);
  if (!whole) return oxelResultUnexpected;

  Plane color = {.padding = whole->GetVideoLinePadding()};
  Plane alpha = {.padding = whole->GetAlphaLinePadding()};
  // A format that cannot be split leaves a failure in `result`, which every later step tests, so
  // no image is made.
  int result = oxelSplitYCCAImageFormat(whole->GetFormat(), &color.format, &alpha.format);
  whole->GetPixelArray(&color.memory, &alpha.memory);

  // Held back until the alpha image exists too. If that fails, this one is released and the caller
  // does not end up with half a pair.
  iptr<IHMWUnknown> color_image;
  if (result >= 0 && color_out) result = MakeImageOfPlane(*whole, color, color_iid, color_image.Receive());
  if (result >= 0 && alpha_out) result = MakeImageOfPlane(*whole, alpha, alpha_iid, alpha_out);
  // Detach passes the reference on to the caller, so it is not released here.
  if (result >= 0 && color_out) *color_out = color_image.Detach();
  return result;
}

int koJXSwapImage(IHMWUnknown* a, IHMWUnknown* b) { return SwapWith(a, b, &IWGImageClone::Swap); }

int koJXSwapImageData(IHMWUnknown* a, IHMWUnknown* b) { return SwapWith(a, b, &IWGImageClone::SwapData); }

// Resolutions must match exactly, while positions and sizes may differ by the tolerance. Anything
// that is not an image gives 0.
int IsOfSameBoundsAndRes(IHMWUnknown* a, IHMWUnknown* b) {
  const auto first = Query<IWGImage>(a);
  const auto second = Query<IWGImage>(b);
  if (!first || !second) return 0;
  koJXVector2l first_resolution, second_resolution;
  first->GetRes(&first_resolution.x, &first_resolution.y);
  second->GetRes(&second_resolution.x, &second_resolution.y);
  const PhysicalBounds first_bounds(*first), second_bounds(*second);
  return first_resolution == second_resolution && IsNear(first_bounds.position, second_bounds.position) &&
         IsNear(first_bounds.size, second_bounds.size);
}
