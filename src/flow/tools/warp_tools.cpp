/*
 * Moves images or points along a dense vector field and blends two frames warped towards each
 * other. The three public functions share one setup of koJXVectorWarp, which differs only in
 * factors, region and images. The blend warps each frame into an image of its own, optionally with
 * a mask of how far each pixel came from inside the frame, merges the two masks into one and lets
 * that steer the mix. Warps and masks lie at the origin of the region, and only the final blend
 * moves the picture to the output offset, which is why the field bits may differ between the
 * steps.
 */
#include "jx/flow/warp_tools.h"

#include <algorithm>

#include "jx/base/interface_ptr.h"
#include "jx/base/scratch.h"
#include "jx/blend/blend.h"
#include "jx/format/format_aliases.h"
#include "jx/image/image_interfaces.h"
#include "jx/image/image_tools.h"
#include "jx/processor/run_plan.h"
#include "jx/warp/vector_warp.h"
#include "jx/warp/warp_blend_mask.h"

using namespace kojx;

namespace {

/// The settings that every tool gives the warp: a dense field of one vector per pixel, extended beyond it.
void ConfigureWarp(koJXVectorWarp& warp, const double* vx, const double* vy, int field_width, int field_height,
                   volatile int* interrupt) {
  warp.SetExtrapolate(1);
  warp.SetFastApproximation(0);
  // The field is packed without gaps, a step of 1 between neighbours and of field_width between
  // rows, with its first vector at (0, 0) and a spacing of one pixel.
  warp.SetVectors(vx, vy, field_width, field_height, 1, field_width, 1, field_width, 0.0, 0.0, 1.0, 1.0);
  warp.SetInterruptFct(nullptr, interrupt);
}

/// The same, for an image: a field of one vector per pixel of `field`, which an output of another size does not change,
/// its borders, region, mode and the output placed at the region's origin.
void ConfigureImageWarp(koJXVectorWarp& warp, const double* vx, const double* vy, const koJXVector2l& field, int left,
                        int right, int top, int bottom, const koJXBbox2l& region, unsigned mode,
                        volatile int* interrupt) {
  ConfigureWarp(warp, vx, vy, field.x, field.y, interrupt);
  warp.SetStaticBorder(static_cast<unsigned>(left), static_cast<unsigned>(right), static_cast<unsigned>(top),
                       static_cast<unsigned>(bottom));
  warp.SetROI(region);
  // The output lands at the coordinates it has in the input, not at the corner of the output
  // image.
  warp.SetOutputOffset(region.offset);
  warp.SetProcessingMode(mode);
}

// A null pointer means that the call cannot be interrupted. The flag is volatile, so each test
// reads it anew.
bool Interrupted(volatile int* interrupt) { return interrupt && *interrupt; }

/// The mono format of the inside fractions of a warp of `format`, or OXELUID_NULL.
_hmwUID MaskFormatFor(const _hmwUID& format) {
  if (format == QWIF_RGBA_RAW_32) return QWIF_MONO_RAW_8;
  if (format == QWIF_RGBA_S2_14) return QWIF_MONO_S2_14;
  if (format == QWIF_RGBA_FLOAT) return QWIF_MONO_FLOAT;
  return OXELUID_NULL;
}

}  // namespace

// Without a region the whole input is warped. The offset parameter has no name and no effect: the
// output is placed at the origin of the region. The default colour is transparent black.
int koJXWarpImage(IHMWUnknown* input, double* vx, double* vy, double first, double second,
                  koJXInterpolationType interpolation, int left, int right, int top, int bottom, IHMWUnknown* output,
                  volatile int* interrupt, const koJXBbox2l* roi, const koJXVector2l*, unsigned mode) {
  const iptr<IWGImage> in = Query<IWGImage>(input), out = Query<IWGImage>(output);
  if (!in || !out) return oxelResultNullPointer;
  koJXVectorWarp warp;
  ConfigureImageWarp(warp, vx, vy, BoundsOf(in).size, left, right, top, bottom, roi ? *roi : BoundsOf(in), mode,
                     interrupt);
  warp.SetDefaultColor(koJXColor(0, 0, 0, 0));
  warp.SetInterpolationType(interpolation);
  warp.SetWarpFactors(first, second);
  warp.SetInputImg(in);
  warp.SetOutputImg(out);
  // Execute runs only after Verify has succeeded, and a failure of either gives the same result.
  return warp.Verify() == oxelSuccess && warp.Execute() == oxelSuccess ? oxelResultOk : oxelResultFailed;
}

// The point arrays are laid out like the field, width entries to a row, and only the entries
// inside the region are moved.
int koJXWarpPoints(int width, int height, double* vx, double* vy, double first, double second, double* x, double* y,
                   double* out_x, double* out_y, volatile int* interrupt, const koJXBbox2l* roi) {
  if (!x || !y || !out_x || !out_y) return oxelResultNullPointer;
  if (!vx || !vy) return oxelResultFailed;
  const koJXBbox2l field(0, 0, width, height);
  const koJXBbox2l region = roi ? *roi : field;
  // The region must lie within the field, since it also indexes the arrays of the caller.
  if (width < 0 || height < 0 || !field.Contains(region)) return oxelResultInvalidArgument;
  // Multiplied in 64 bits because the warp takes an int count: 50000 by 50000 is 2500000000,
  // beyond INT32_MAX, and is refused instead of wrapping.
  const int64_t count = int64_t{region.size.x} * std::max(region.size.y, 0);
  if (count > INT32_MAX) return oxelResultInvalidArgument;
  if (count <= 0) return oxelResultOk;

  koJXVectorWarp warp;
  ConfigureWarp(warp, vx, vy, width, height, interrupt);
  warp.SetWarpFactors(first, second);
  // Index of the first point of the region: offset (10, 2) in a width of 100 gives 210.
  const int64_t start = int64_t{region.offset.y} * width + region.offset.x;
  // Whole rows are contiguous in the arrays, so the warp can work on them in place. A narrower
  // region has gaps between its rows and is gathered first.
  if (region.offset.x == 0 && region.size.x == width) {
    // The warp takes its scratch before it writes a point, and fails only where it finds none.
    return warp.TransformPoints(static_cast<int>(count), x + start, y + start, out_x + start, out_y + start) ==
                   oxelSuccess
               ? oxelResultOk
               : oxelResultOutOfMemory;
  }
  // One block split into four runs of count values: the x and y read, then the x and y written.
  AlignedBuffer<double> points(count, 4);
  if (!points) return oxelResultOutOfMemory;
  double* gathered_x = points.data();
  double* gathered_y = gathered_x + count;
  double* moved_x = gathered_y + count;
  double* moved_y = moved_x + count;
  // A point that nothing moves (one that is not finite, or beyond a field whose nodes lie on a line) is not written,
  // so its result starts as the host's, which it keeps as it would where the region is whole rows.
  for (int row = 0; row < region.size.y; ++row) {
    // With start 210, width 100 and a region 5 wide, row 1 is copied from index 310 to index 5.
    const int64_t from = start + int64_t{row} * width, to = int64_t{row} * region.size.x;
    std::copy_n(x + from, region.size.x, gathered_x + to);
    std::copy_n(y + from, region.size.x, gathered_y + to);
    std::copy_n(out_x + from, region.size.x, moved_x + to);
    std::copy_n(out_y + from, region.size.x, moved_y + to);
  }
  if (warp.TransformPoints(static_cast<int>(count), gathered_x, gathered_y, moved_x, moved_y) != oxelSuccess)
    return oxelResultOutOfMemory;
  // Only the entries of the region are copied back, so points beside it keep their values, and a
  // failure above leaves the output arrays as they were.
  for (int row = 0; row < region.size.y; ++row) {
    const int64_t to = start + int64_t{row} * width, from = int64_t{row} * region.size.x;
    std::copy_n(moved_x + from, region.size.x, out_x + to);
    std::copy_n(moved_y + from, region.size.x, out_y + to);
  }
  return oxelResultOk;
}

int koJXWarpAndBlendImages(IHMWUnknown* first_unknown, IHMWUnknown* second_unknown, int warp_on, double* vx, double* vy,
                           double first_factor, double second_factor, double mix, int use_mask, int left, int right,
                           int top, int bottom, IHMWUnknown* output_unknown, volatile int* interrupt,
                           const koJXBbox2l* roi, const koJXVector2l* offset, unsigned mode) {
  const iptr<IWGImage> first = Query<IWGImage>(first_unknown), second = Query<IWGImage>(second_unknown);
  const iptr<IWGImage> output = Query<IWGImage>(output_unknown);
  if (!first || !second || !output) return oxelResultNullPointer;
  const iptr<IWGImage2> first2 = Query<IWGImage2>(first), second2 = Query<IWGImage2>(second);
  if (!first2 || !second2) return oxelResultUnexpected;
  const koJXBbox2l frame = BoundsOf(first);
  // Pixels that the warp cannot fill are black, and opaque only if both frames are marked as
  // filled; otherwise they stay transparent.
  const bool opaque = first2->GetAttribute(koJXImageAttrFilledAlpha) && second2->GetAttribute(koJXImageAttrFilledAlpha);
  const koJXColor background(0, 0, 0, opaque ? 1 : 0);
  // Both frames are warped towards this one factor. Mix 0 gives second_factor and mix 1 gives
  // first_factor; with -0.5, 0.5 and mix 0.25 it is -0.5 + 0.75 = 0.25.
  const double common = first_factor + (1 - mix) * (second_factor - first_factor);
  const koJXBbox2l region = roi ? *roi : frame;
  const koJXVector2l placed = offset ? *offset : koJXVector2l(0, 0);
  // The warps and the mask lie at the region's origin, and the blend reads them from there into lines that the field
  // bits count at the output offset: where the two differ by an odd number of lines, the warps take the other field.
  const unsigned fields = mode & koJXModeSkipAllLines;
  const bool other_field =
      fields != 0 && fields != koJXModeSkipAllLines && (int64_t{region.offset.y} - placed.y) % 2 != 0;
  // Exactly one of the two field bits is set here, so the exclusive or swaps them and leaves the
  // other mode bits alone.
  const unsigned warp_mode = other_field ? mode ^ koJXModeSkipAllLines : mode;

  // These defaults hold when warping is off: the frames are then blended as they are, and use_mask
  // has no effect.
  iptr<IWGImage> blend_first = first, blend_second = second;
  iptr<IWGImage> mask_first, mask_second;
  if (warp_on) {
    if (use_mask) {
      // The format of the first frame decides for both masks.
      const _hmwUID mask_format = MaskFormatFor(FormatOf(first));
      if (mask_format == OXELUID_NULL) return oxelResultUnexpected;
      for (iptr<IWGImage>* mask : {&mask_first, &mask_second}) {
        const int result =
            koJXCreateAndAllocImage(nullptr, IID_IWGImage, frame.size.x, frame.size.y, mask_format, mask->Receive());
        if (result < 0) return result;
      }
    }
    iptr<IWGImage> warped_first, warped_second;
    if (const int result = first2->CloneNoData(IID_IWGImage, warped_first.Receive()); result < 0) return result;
    if (const int result = second2->CloneNoData(IID_IWGImage, warped_second.Receive()); result < 0) return result;
    koJXVectorWarp warp;
    // One warp object serves both runs; only the images, the mask and the factors are set again
    // for each.
    ConfigureImageWarp(warp, vx, vy, frame.size, left, right, top, bottom, region, warp_mode, interrupt);
    warp.SetInterpolationType(koJXInterpolationBicubic);
    warp.SetDefaultColor(background);
    const struct {
      IWGImage* frame;
      IWGImage* warped;
      IWGImage* mask;
      double factor;
    } runs[2] = {{first, warped_first, mask_first, first_factor}, {second, warped_second, mask_second, second_factor}};
    for (const auto& run : runs) {
      warp.SetInputImg(run.frame);
      warp.SetOutputImg(run.warped);
      // Without use_mask both masks are null here, and the blend below uses the plain mix.
      warp.SetInsideFractionOutputImage(1.0, run.mask);
      warp.SetWarpFactors(run.factor, common);
      if (warp.Verify() != oxelSuccess || warp.Execute() != oxelSuccess) return oxelResultFailed;
      // An interrupted call still reports success, with the output not yet drawn, so the caller
      // has to look at its own flag.
      if (Interrupted(interrupt)) return oxelResultOk;
    }
    // The references taken here keep the warped images alive beyond this block, for the blend.
    blend_first = warped_first;
    blend_second = warped_second;
  }

  koJXBlendImg blend;
  // The second frame is input A and dominant, and the masks are combined in the same order;
  // swapping one pair without the other would turn the mix around.
  blend.SetInputImgA(blend_second);
  blend.SetInputImgB(blend_first);
  blend.SetDominantInput(blend_second);
  blend.SetOutputImg(output);
  blend.SetROI(region);
  blend.SetOutputOffset(placed);
  blend.SetProcessingMode(mode);
  blend.SetInterruptFct(nullptr, interrupt);
  if (mask_first) {
    koJXCreateWarpBlendMaskImg combine;
    combine.SetInputImgA(mask_second);
    combine.SetInputImgB(mask_first);
    combine.SetDominantInput(mask_second);
    // The combined mask replaces the first one in place, so mask_first means the merged mask from
    // here on.
    combine.SetOutputImg(mask_first);
    combine.SetROI(region);
    combine.SetOutputOffset(region.offset);
    // The masks were drawn on the lines of warp_mode, so they are combined on those and at the
    // origin of the region, whereas the blend uses mode and the output offset.
    combine.SetProcessingMode(warp_mode);
    combine.SetInterruptFct(nullptr, interrupt);
    combine.m_dfBlendFactor = mix;
    if (combine.Verify() != oxelSuccess || combine.Execute() != oxelSuccess) return oxelResultFailed;
    if (Interrupted(interrupt)) return oxelResultOk;
    // The mix is already in the mask through m_dfBlendFactor, so alpha must be 1 or it would count
    // twice.
    blend.SetAlpha(1.0);
    // The mask was allocated at the size of the frame, so it is set over the whole frame even when
    // the region is smaller.
    blend.SetMask(frame, mask_first, koJXImageChannelMono);
  } else {
    blend.SetAlpha(mix);
  }
  return blend.Verify() == oxelSuccess && blend.Execute() == oxelSuccess ? oxelResultOk : oxelResultFailed;
}
