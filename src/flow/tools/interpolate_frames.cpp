/*
 * Makes a picture between two frames by estimating the motion from one to the other and then
 * warping and blending both along it. The frames are first brought to 8-bit RGBA, the grid flow
 * fills one vector per pixel, and koJXWarpAndBlendImages draws the result. If the first frame
 * already had that format, the picture is drawn straight into the output; otherwise it is drawn
 * into an RGBA copy and converted at the end.
 */
#include "jx/base/globals.h"
#include "jx/base/scratch.h"
#include "jx/convert/convert_image.h"
#include "jx/flow/motion_tools.h"
#include "jx/flow/optical_flow_grid.h"
#include "jx/flow/warp_tools.h"
#include "jx/format/format_aliases.h"
#include "jx/image/image_tools.h"
#include "jx/image/processing_mode.h"
#include "jx/processor/run_plan.h"

// Like the other two settings, a mutable global read on each call, so a change applies from the
// next interpolation on.
int koJXEstimateMotionGrid_DEFAULT_FLOW_START_LEVEL = 9;
int koJXEstimateMotionGrid_DEFAULT_FLOW_END_LEVEL = 1;
double koJXEstimateMotionGrid_DEFAULT_FLOW_SMOOTHNESS = 2000.0;

using namespace kojx;

namespace {

/// The frame itself when it is RGBA_RAW_32, else a converted copy with its size, position and attributes.
int RgbaOf(IWGImage* frame, iptr<IWGImage>* rgba) {
  // No copy is made here, so the result shares its pixels with the frame of the caller and must
  // only be read.
  if (FormatOf(frame) == QWIF_RGBA_RAW_32) {
    *rgba = frame;
    return oxelResultOk;
  }
  const iptr<IWGImage2> source = Query<IWGImage2>(frame);
  if (!source) return oxelResultUnexpected;
  iptr<IWGImage2> copy;
  if (const int result = koJXCreateImage(IID_IWGImage2, copy.Receive()); result < 0) return result;
  if (const int result =
          copy->Allocate(source->GetResX(), source->GetResY(), QWIF_RGBA_RAW_32, koJXAllocContigAlpha,
                         koJXDefaultMargin, koJXDefaultMargin, koJXDefaultMargin, koJXDefaultMargin, 0, 0);
      result < 0) {
    return result;
  }
  double x = 0, y = 0;
  source->GetSize(&x, &y);
  copy->SetSize(x, y);
  source->GetPos(&x, &y);
  copy->SetPos(x, y);
  // The attributes matter later: koJXWarpAndBlendImages reads koJXImageAttrFilledAlpha from its
  // inputs to choose an opaque or a transparent background.
  copy->SetAllAttributes(source->GetAllAttributes());
  const koJXBbox2l whole(0, 0, source->GetResX(), source->GetResY());
  if (const int result =
          koJXConvertHelper(frame, copy, koJXGetAllFlags(), whole, koJXVector2l(0, 0), koJXModeAllChannels, 0);
      result < 0) {
    return result;
  }
  rgba->Set(copy);
  return oxelResultOk;
}

}  // namespace

int koJXMotionBasedInterpolateImages(IHMWUnknown* first_unknown, IHMWUnknown* second_unknown,
                                     IHMWUnknown* output_unknown, double t, unsigned flags) {
  const iptr<IWGImage> first = Query<IWGImage>(first_unknown), second = Query<IWGImage>(second_unknown);
  const iptr<IWGImage> output = Query<IWGImage>(output_unknown);
  if (!first || !second) return oxelResultNullPointer;
  const iptr<IWGImage2> output2 = Query<IWGImage2>(output);
  if (!output2) return oxelResultUnexpected;
  const koJXBbox2l bounds = BoundsOf(first);
  // One set of bounds serves the flow arrays, the RGBA copy and the blend, so all three images
  // have to agree on it.
  if (BoundsOf(second) != bounds || BoundsOf(output) != bounds) return oxelResultInvalidArgument;

  iptr<IWGImage> rgba1, rgba2;
  if (const int result = RgbaOf(first, &rgba1); result < 0) return result;
  // RgbaOf hands back the same pointer only when it made no conversion, and this decides below
  // where the picture is drawn.
  const bool first_used_directly = rgba1.Get() == first.Get();
  if (const int result = koJXConvertImage(koJXConvertHelper, second, IID_IWGImage, rgba2.Receive(), QWIF_RGBA_RAW_32,
                                          koJXGetAllFlags(), koJXModeAllChannels, 0);
      result < 0) {
    return result;
  }
  // The picture is made in 8-bit RGBA: the copy has the output's description in that format.
  iptr<IWGImage2> copy2;
  if (const int result = output2->CloneNoData(IID_IWGImage2, copy2.Receive()); result < 0) return result;
  if (const int result =
          copy2->Allocate(bounds.size.x, bounds.size.y, QWIF_RGBA_RAW_32, koJXAllocContigAlpha, koJXDefaultMargin,
                          koJXDefaultMargin, koJXDefaultMargin, koJXDefaultMargin, 0, 0);
      result < 0) {
    return result;
  }
  const iptr<IWGImage> output_copy = Query<IWGImage>(copy2);

  const int width = bounds.size.x, height = bounds.size.y;
  // One vector per pixel in rows of the frame width, the layout that the warp expects of its
  // field.
  AlignedBuffer<double> flow_x(width, height), flow_y(width, height);
  if (!flow_x || !flow_y) return oxelResultOutOfMemory;
  {
    // The grid and what it holds are gone before the warp starts; only the two flow arrays outlive
    // the block.
    koJXOpticalFlowGrid grid;
    grid.SetInputImages(rgba1, rgba2);
    grid.SetStartLevel(koJXEstimateMotionGrid_DEFAULT_FLOW_START_LEVEL);
    grid.SetEndLevel(koJXEstimateMotionGrid_DEFAULT_FLOW_END_LEVEL);
    grid.m_smoothness = koJXEstimateMotionGrid_DEFAULT_FLOW_SMOOTHNESS;
    grid.SetStaticBorder(0, 0, 0, 0);
    grid.SetTable(koJXOpticalFlowGrid::NumTableLevels, koJXOpticalFlowGrid::Tables);
    grid.SetFlow(flow_x.data(), flow_y.data());
    if (grid.Execute() != oxelSuccess) return oxelResultUnexpected;
  }
  IWGImage* picture = first_used_directly ? output.Get() : output_copy.Get();
  // Factors -0.5 and 0.5 with mix t give both warps the common factor 0.5 - t, so t = 0.25 gives
  // 0.25. Warping and masking are on, the borders are 0, and the null region and offset mean the
  // whole frame at the origin.
  const int blended = koJXWarpAndBlendImages(rgba1, rgba2, 1, flow_x.data(), flow_y.data(), -0.5, 0.5, t, 1, 0, 0, 0, 0,
                                             picture, nullptr, nullptr, nullptr, flags | koJXModeAllChannels);
  // The inputs are let go before the final conversion, which needs only the copy and the output.
  rgba1.Reset();
  rgba2.Reset();
  if (blended != oxelResultOk) return blended;
  if (first_used_directly) return oxelResultOk;
  // The lines that the field bits leave alone were never drawn into the copy: the output keeps its own there.
  return koJXConvertImage(koJXConvertHelper, output_copy, output, OXELUID_NULL, koJXGetAllFlags(), nullptr, nullptr,
                          flags | koJXModeAllChannels, 0);
}
