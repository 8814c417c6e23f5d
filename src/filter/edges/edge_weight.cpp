/*
 * Builds a single-channel edge map for one region of an image, which the despeckle filter inverts
 * and uses as its blur mask. The region is reduced to grey in a temporary image, combined with an
 * optional mask by an AND, and run through the Roberts detector. Each stage writes an image that
 * the next one reads, so their order matters. The first failing stage ends the chain.
 */
#include "filter/edges/edge_weight.h"

#include "jx/base/error_codes.h"
#include "jx/filter/edge_detectors.h"
#include "jx/format/format.h"
#include "jx/image/image_tools.h"
#include "jx/point/extract_channel.h"
#include "jx/point/grayscale.h"
#include "jx/point/logic.h"
#include "jx/processor/copy_image.h"
#include "jx/processor/run_plan.h"

namespace kojx::filter {

// Gives an empty pointer if creating, formatting or allocating fails; the callers below report
// each of these as oxelErrOutOfMemory.
iptr<IWGImage> MakeTemporaryImage(const _hmwUID& format, koJXVector2l size) {
  iptr<IWGImage> image;
  if (koJXCreateImage(IID_IWGImage, image.Receive()) < 0 || !image) return {};
  if (image->SetFormat(format) != 0 || image->Allocate(size.x, size.y) != 0) return {};
  return image;
}

// With a code of 0, the despeckle's FailedStage falls back on the stage's own result.
int RunFailureOf(const koJXProcessor& stage) { return int(stage.GetLastError().GetErrorCode()); }

namespace {

/// Copies `box` of `from` into `to`, whole or as one channel.
template <class Stage>
int CopyRegion(Stage& stage, IWGImage* from, IWGImage* to, const koJXBbox2l& box, const EdgeWeightRequest& request) {
  // The caller owns the stage, so its error can still be read after a failed run.
  stage.SetROI(box);
  stage.SetInputImg(from);
  stage.SetOutputImg(to);
  request.stages.ApplyTo(stage);
  return stage.Execute();
}

}  // namespace

EdgeWeight MakeEdgeWeight(const EdgeWeightRequest& request) {
  const koJXVector2l size = request.region.size;
  EdgeWeight weight;
  // Drops the image, so a failure never hands out a half-made map.
  const auto failed = [&](int result, int error = 0) {
    weight.image = {};
    weight.result = result;
    weight.error = error;
    return weight;
  };

  iptr<IWGImage> mask;
  if (request.mask) {
    mask = MakeTemporaryImage(request.mask_copy_format, size);
    if (!mask) return failed(oxelFailure, oxelErrOutOfMemory);
    // Shifts the region into the mask's own coordinates: region offset (120, 80) with mask box
    // offset (100, 50) reads the mask from (20, 30).
    const koJXBbox2l box{request.region.offset.x - request.mask_box.offset.x,
                         request.region.offset.y - request.mask_box.offset.y, size.x, size.y};
    int result;
    if (request.extract_mask_channel) {
      koJXExtractChannel extract;
      extract.SetChannel(request.mask_channel);
      result = CopyRegion(extract, request.mask, mask.Get(), box, request);
      if (result != oxelSuccess) return failed(result, RunFailureOf(extract));
    } else {
      koJXCopyImg copy;
      result = CopyRegion(copy, request.mask, mask.Get(), box, request);
      if (result != oxelSuccess) return failed(result, RunFailureOf(copy));
    }
  }

  weight.image = MakeTemporaryImage(request.edge_format, size);
  if (!weight.image) return failed(oxelFailure, oxelErrOutOfMemory);
  if (oxelIsFormatMono(FormatOf(request.input))) {
    koJXCopyImg copy;
    if (CopyRegion(copy, request.input, weight.image.Get(), request.region, request) != oxelSuccess) {
      return failed(oxelFailure, RunFailureOf(copy));
    }
  } else {
    iptr<IWGImage> grey = MakeTemporaryImage(FormatOf(request.input), size);
    if (!grey) return failed(oxelFailure, oxelErrOutOfMemory);
    koJXGrayscaleImg grayscale;
    koJXExtractChannel luma;
    if (CopyRegion(grayscale, request.input, grey.Get(), request.region, request) != oxelSuccess) {
      return failed(oxelFailure, RunFailureOf(grayscale));
    }
    // The grey image is already cropped, so the box starts at 0; the region's offset would be
    // applied twice.
    if (CopyRegion(luma, grey.Get(), weight.image.Get(), {0, 0, size.x, size.y}, request) != oxelSuccess) {
      return failed(oxelFailure, RunFailureOf(luma));
    }
  }

  // Runs before the detector, which therefore sees the masked samples. Both images start at the
  // region's corner, so their pixels line up.
  if (mask) {
    koJXAndImg both;
    both.SetInputImgA(weight.image.Get());
    both.SetInputImgB(mask.Get());
    both.SetOutputImg(weight.image.Get());
    request.stages.ApplyTo(both);
    if (both.Execute() != oxelSuccess) return failed(oxelFailure, RunFailureOf(both));
  }

  koJXRobertsImg roberts;
  roberts.SetInputImg(weight.image.Get());
  roberts.SetOutputImg(weight.image.Get());
  // Repeating the border samples keeps the rim of the cropped image from showing as an edge.
  roberts.SetEdgeMode(koJXEdgeModeRepeat);
  roberts.SetEdgeSensitivity(request.sensitivity);
  roberts.SetBias(0);
  request.stages.ApplyTo(roberts);
  if (const int result = roberts.Execute(); result != oxelSuccess) return failed(result, RunFailureOf(roberts));
  return weight;
}

}  // namespace kojx::filter
