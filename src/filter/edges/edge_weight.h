// The edge map that the despeckle and the edge sharpen weigh their filters with: the Roberts magnitude of a grey copy
// of the image, where a mask allows it.
#pragma once

#include "jx/base/error_codes.h"
#include "jx/base/geometry.h"
#include "jx/base/interface_ptr.h"
#include "jx/image/image_interfaces.h"
#include "jx/processor/channels.h"
#include "jx/processor/processor.h"
#include "processor/stage_settings.h"

namespace kojx::filter {

struct EdgeWeightRequest {
  IWGImage* input = nullptr;
  koJXBbox2l region;  ///< In input coordinates; the map has its size.
  IWGImage* mask = nullptr;
  koJXBbox2l mask_box;  ///< Where the mask lies in input coordinates.
  koJXImageChannel mask_channel = koJXImageChannelMono;
  _hmwUID edge_format;                ///< MONO_RAW_8 or MONO_RAW_16.
  _hmwUID mask_copy_format;           ///< Of the mask, cut to the region.
  bool extract_mask_channel = false;  ///< Else the mask is copied whole.
  double sensitivity = 1;
  processor::StageSettings stages;
};

struct EdgeWeight {
  iptr<IWGImage> image;
  int result = oxelSuccess;  ///< Or the result of the stage that failed.
  int error = 0;             ///< The code of the stage that failed, which the caller records as its own.
};

/// The mask is cut to the region, the image made grey into the map, ANDed with the mask, and the map replaced by its
/// Roberts magnitude with repeated edges.
EdgeWeight MakeEdgeWeight(const EdgeWeightRequest& request);

/// What a composed effect records of a stage that failed: the stage's code, so that the run says why it failed. 0 where
/// the stage gave none.
int RunFailureOf(const koJXProcessor& stage);

/// An image of `format` and `size`, or null.
iptr<IWGImage> MakeTemporaryImage(const _hmwUID& format, koJXVector2l size);

}  // namespace kojx::filter
