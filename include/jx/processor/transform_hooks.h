// What the processor bases ask of a geometric transform.
#pragma once

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/color/color.h"
#include "jx/image/image_interfaces.h"

namespace kojx {

/// What the one-input and the two-input transform base both ask of a transform.
///
/// A hook returns oxelSuccess, or anything else with a code in `*error`. The base then records that code and returns
/// that result.
class JX_API TransformHooks {
 public:
  /// Checks the transform's parameters for these images. `input` is the image that is transformed.
  virtual int OnVerify(IWGImage* input, IWGImage* output, int* error) = 0;

  /// Prepares the mapping of `input`, which lies at `input_offset` in the coordinates of the ROI, and reports in
  /// `region` the part of the ROI that the transformed image covers. `is_dyadic` says which base is calling.
  virtual int OnPrepareData(IWGImage* input, const koJXVector2l& input_offset, const koJXBbox2l& roi,
                            const koJXColor& default_color, int is_dyadic, int do_filtering, int clamp_alpha,
                            IWGImage* output, int (*interrupt_function)(), volatile int* interrupt_flag,
                            koJXBbox2l& region, int* error) = 0;

  /// Frees what OnPrepareData made. It follows every OnPrepareData, even one that failed.
  virtual int OnCleanData(int* error) = 0;

 protected:
  ~TransformHooks() = default;
};

}  // namespace kojx
