/*
 * Measures how far each pixel moves between two frames and writes the size of that motion as a
 * float image. Both frames, or one field of each, are brought to a common 4:2:2 format, their luma
 * is put in the alpha plane, and 8-bit mono images laid over those planes feed the optical flow.
 * The flow fills two arrays of doubles, which are then turned into output values line by line. The
 * arrays hold only the rows of the field, so that last step has to match them to the output lines
 * that the field bits keep.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "flow/tools/motion_magnitude.h"
#include "jx/base/globals.h"
#include "jx/base/scratch.h"
#include "jx/convert/convert_image.h"
#include "jx/flow/motion_tools.h"
#include "jx/flow/optical_flow.h"
#include "jx/format/format_aliases.h"
#include "jx/format/format_predicates.h"
#include "jx/image/image_tools.h"
#include "jx/image/image_view.h"
#include "jx/image/processing_mode.h"
#include "jx/matte/generate_alpha.h"
#include "jx/processor/fields.h"
#include "jx/processor/row_runner.h"
#include "jx/processor/run_plan.h"

// These settings are mutable globals that koJXEstimateMotion reads afresh on each call, so a new
// value takes effect with the next estimate.
int koJXEstimateMotion_DEFAULT_FLOW_START_LEVEL = 3;
int koJXEstimateMotion_DEFAULT_FLOW_END_LEVEL = 1;
int koJXEstimateMotion_DEFAULT_FLOW_NUM_ITERATIONS = 1;
// Cast to an enum where it is used, as are the warp and smoothness methods, so the number has to
// be a value of that enum.
int koJXEstimateMotion_DEFAULT_FLOW_DERIV_METHOD = 2;
int koJXEstimateMotion_DEFAULT_FLOW_USE_5TAP_DERIV = 0;
int koJXEstimateMotion_DEFAULT_FLOW_USE_BERGEN_DERIV = 0;
int koJXEstimateMotion_DEFAULT_FLOW_USE_RELATIVE_EIG = 0;
double koJXEstimateMotion_DEFAULT_FLOW_EIGENVALUE_THRESHOLD = 5.0;
int koJXEstimateMotion_DEFAULT_FLOW_WARP_METHOD = 2;
int koJXEstimateMotion_DEFAULT_FLOW_SMOOTHNESS_METHOD = 2;
double koJXEstimateMotion_DEFAULT_FLOW_SMOOTHNESS = 1.414;
int koJXEstimateMotion_DEFAULT_FLOW_POST_MEDIAN_FILTER = 1;

using namespace kojx;

namespace {

/// A frame, or the field of it that `fields` asks for, with a reference of its own.
int PrepareFrame(IWGImage* frame, unsigned fields, iptr<IWGImage>* prepared) {
  // Skipping the odd lines asks for the first output of the split and leaves the second null;
  // skipping the even lines does the reverse. Both bits at once never get here, since
  // koJXEstimateMotion returns before.
  if (fields & koJXModeSkipOddLines)
    return koJXSplitFields(frame, IID_IWGImage, prepared->Receive(), OXELUID_NULL, nullptr, 0);
  if (fields & koJXModeSkipEvenLines)
    return koJXSplitFields(frame, OXELUID_NULL, nullptr, IID_IWGImage, prepared->Receive(), 0);
  *prepared = frame;
  return oxelResultOk;
}

/// The frame in the working 4:2:2 format with its luma in the alpha plane.
int LumaImage(iptr<IWGImage> frame, const _hmwUID& working, int width, int height, koJXGenerateAlphaImg& luma,
              iptr<IWGImage2>* out) {
  iptr<IWGImage2> image;
  if (const int result = koJXCreateImage(IID_IWGImage2, image.Receive()); result < 0) return result;
  if (const int result = image->Allocate(width, height, working, koJXAllocContigAlpha, koJXDefaultMargin,
                                         koJXDefaultMargin, koJXDefaultMargin, koJXDefaultMargin, 0, 0);
      result < 0) {
    return result;
  }
  IHMWUnknown* source = frame;
  // A frame already in the working format is only read, and its luma goes into the new image.
  // Otherwise the converted image is both source and target of the luma step. Only its alpha plane
  // is used afterwards.
  if (FormatOf(frame) != working) {
    const int result = koJXConvertImage(koJXConvertHelper, frame, image, OXELUID_NULL, koJXGetAllFlags(), nullptr,
                                        nullptr, koJXModeAllChannels, 0);
    if (result < 0) return result;
    source = image;
  }
  luma.SetInputImgA(source);
  luma.SetInputImgB(source);
  luma.SetOutputImg(image);
  if (luma.Execute() != oxelSuccess) return oxelResultUnexpected;
  *out = std::move(image);
  return oxelResultOk;
}

/// An 8-bit mono image on the alpha plane of `ycca`, which must outlive it.
int AlphaPlaneImage(IWGImage2* ycca, iptr<IWGImage>* out) {
  const koJXImageHelper view(ycca);
  iptr<IWGImage2> mono;
  if (const int result = koJXCreateImage(IID_IWGImage2, mono.Receive()); result < 0) return result;
  void* alpha = nullptr;
  ycca->GetPixelArray(nullptr, &alpha);
  // The mono image must advance by the same number of bytes per row as the alpha plane: a pitch of
  // 784 and a width of 720 give a padding of 64.
  const unsigned padding = ycca->GetAlphaPitch() - static_cast<unsigned>(view.m_Width);
  if (const int result = mono->SetPixelArray(view.m_Width, view.m_Height, QWIF_MONO_RAW_8, alpha, nullptr, padding, 0);
      result < 0) {
    return result;
  }
  out->Set(mono);
  return oxelResultOk;
}

}  // namespace

int koJXEstimateMotion(IHMWUnknown* first_unknown, IHMWUnknown* second_unknown, IHMWUnknown* out_unknown, double lo,
                       double hi, unsigned fields) {
  // Both field bits together leave no line to draw, so the call succeeds before it looks at any
  // image.
  if ((fields & koJXModeSkipAllLines) == koJXModeSkipAllLines) return oxelResultOk;
  const iptr<IWGImage> first = Query<IWGImage>(first_unknown), second = Query<IWGImage>(second_unknown);
  const iptr<IWGImage> out = Query<IWGImage>(out_unknown);
  if (!first || !second) return oxelResultNullPointer;
  const koJXBbox2l bounds = BoundsOf(first);
  // Equal bounds also let the size of the first field stand for both further down.
  if (BoundsOf(second) != bounds) return oxelResultInvalidArgument;
  if (out && (FormatOf(out) != OXELUID_MONO_FLOAT || BoundsOf(out) != bounds)) return oxelResultInvalidArgument;

  iptr<IWGImage> frames[2];
  for (int i = 0; i < 2; ++i) {
    if (const int result = PrepareFrame(i == 0 ? first : second, fields, &frames[i]); result < 0) return result;
  }
  const koJXBbox2l field = BoundsOf(frames[0]);
  const int width = field.size.x, height = field.size.y;
  // The first frame alone picks between the 601 and 709 formats, and the second is converted to
  // the same one, so the two lumas are comparable.
  const _hmwUID working = oxelIsFormat601(FormatOf(frames[0])) ? QWIF_CbYCrYA_24 : QWIF_CbYCrY709A_24;

  koJXGenerateAlphaImg luma;
  luma.SetMode(koJXGenerateAlphaModeLuma);
  iptr<IWGImage2> converted[2];
  iptr<IWGImage> monos[2];
  for (int i = 0; i < 2; ++i) {
    // Moving the reference in lets a split field go as soon as its luma has been made.
    if (const int result = LumaImage(std::move(frames[i]), working, width, height, luma, &converted[i]); result < 0) {
      return result;
    }
    if (const int result = AlphaPlaneImage(converted[i], &monos[i]); result < 0) return result;
  }

  AlignedBuffer<double> flow_x(width, height), flow_y(width, height);
  if (!flow_x || !flow_y) return oxelResultOutOfMemory;
  {
    // The block ends the life of the flow object before the images it was given are released.
    koJXOpticalFlow flow;
    flow.SetInputImages(monos[0], monos[1]);
    flow.SetStartLevel(koJXEstimateMotion_DEFAULT_FLOW_START_LEVEL);
    flow.SetEndLevel(koJXEstimateMotion_DEFAULT_FLOW_END_LEVEL);
    flow.SetMaxItersPerLevel(koJXEstimateMotion_DEFAULT_FLOW_NUM_ITERATIONS);
    flow.SetDerivativeMethod(
        static_cast<koJXOpticalFlowDerivativeMethods>(koJXEstimateMotion_DEFAULT_FLOW_DERIV_METHOD));
    flow.SetUse5TapDeriv(koJXEstimateMotion_DEFAULT_FLOW_USE_5TAP_DERIV);
    flow.SetUseBergenDeriv(koJXEstimateMotion_DEFAULT_FLOW_USE_BERGEN_DERIV);
    flow.SetUseRelativeEig(koJXEstimateMotion_DEFAULT_FLOW_USE_RELATIVE_EIG);
    flow.SetEigTao(koJXEstimateMotion_DEFAULT_FLOW_EIGENVALUE_THRESHOLD);
    flow.SetWarpMethod(static_cast<koJXOpticalFlowWarpingMethods>(koJXEstimateMotion_DEFAULT_FLOW_WARP_METHOD));
    flow.SetSmoothingMethod(
        static_cast<koJXOpticalFlowSmoothingMethods>(koJXEstimateMotion_DEFAULT_FLOW_SMOOTHNESS_METHOD));
    flow.SetSmoothingStdDev(koJXEstimateMotion_DEFAULT_FLOW_SMOOTHNESS);
    flow.SetPostMedianFilter(koJXEstimateMotion_DEFAULT_FLOW_POST_MEDIAN_FILTER);
    flow.SetFlow(flow_x.data(), flow_y.data());
    if (flow.Execute() != oxelSuccess) return oxelResultUnexpected;
  }
  // The mono image goes first, because its pixels are the alpha plane of the converted image.
  for (int i = 0; i < 2; ++i) {
    monos[i].Reset();
    converted[i].Reset();
  }
  // The output is optional: without one the flow is still computed, so its failures are reported,
  // but nothing is written.
  if (!out) return oxelResultOk;

  const koJXImageHelper view(out);
  const double* u = flow_x.data();
  const double* v = flow_y.data();
  const size_t available = flow_x.size();
  // The lines that the field bits keep take the flow's rows in turn from the bottom line up: the first flow sample of
  // each is counted before the lines go, each on its own, on several threads.
  std::vector<size_t> starts(static_cast<size_t>(std::max(view.m_Height, 0)));
  size_t k = 0;
  for (int y = view.m_Height - 1; y >= 0; --y) {
    starts[static_cast<size_t>(y)] = k;
    if (!koJXImageHelper::SkipLine(y, fields)) k += static_cast<size_t>(std::max(view.m_Width, 0));
  }
  // The walk is told to ignore the field bits, so the test inside does the skipping. It must be
  // the same SkipLine test as in the count above, or lines would read the wrong flow rows.
  const RunStatus mapped_rows = WalkRows(
      {}, {.region = koJXBbox2l(0, 0, view.m_Width, view.m_Height)}, {.parallel = true, .ignore_field_bits = true},
      [&](const Row& line) {
        if (koJXImageHelper::SkipLine(line.y, fields)) return;
        const size_t begin = starts[static_cast<size_t>(line.y)];
        // A kept line for which the flow has no samples left stays as it was, and a line that the
        // flow covers in part is written only that far.
        if (begin >= available) return;
        const long count = static_cast<long>(std::min<size_t>(static_cast<size_t>(view.m_Width), available - begin));
        float* row = view.PixelAs<float>(0, line.y);
        // With lo 0 and hi 4, a vector (3, -1) has magnitude 3 and is written as 0.75; with lo
        // equal to hi it is written as 3.
        flow::MapMotionMagnitudes(u + begin, v + begin, count, lo, hi, row);
      });
  if (mapped_rows.error) return oxelResultOutOfMemory;
  return oxelResultOk;
}
