// Cropping to fractional edges, with a soft border and an opacity fall-off, for callers that have no effect object.
#pragma once

#include "jx/base/api.h"
#include "jx/base/error_codes.h"
#include "jx/base/geometry.h"
#include "jx/color/color.h"
#include "jx/image/image_interfaces.h"

namespace kojx {

/// One value for each side of an image. `top` is the side of row 0.
template <class Value>
struct Sides {
  Value left = 0;
  Value right = 0;
  Value top = 0;
  Value bottom = 0;

  constexpr bool IsZero() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
};

}  // namespace kojx

/// The settings of koJXCropBorderImageInternal. Lengths are in pixels, measured inwards.
struct JX_API koJXCropBorderImgAttributes {
  int use_sse2 = 0;                        ///< Lets 8-bit images take vector paths, which can differ by a code.
  koJXColor default_color = {0, 0, 0, 0};  ///< What a premultiplied result fades towards.
  kojx::Sides<unsigned> whole_crop = {};   ///< The floors of `crop`.
  kojx::Sides<double> crop = {};           ///< What is cut off. A pixel that is cut keeps the share that is left of it.
  koJXColor border_color = {0, 0, 0, 0};   ///< Not premultiplied.
  kojx::Sides<unsigned> border = {};       ///< The border's width, from the cropped edge.
  kojx::Sides<unsigned> softness = {};     ///< The inner part of the border, over which it fades out.
  double opacity = 1;                      ///< 0 to 1.
  kojx::Sides<unsigned> falloff = {};      ///< The width, from the cropped edge, over which the opacity rises from 0.
  int filter_chroma_alpha = 0;             ///< Premultiplies 4:2:2 chroma by a filtered alpha.
  int clamp_alpha = 0;                     ///< Clamps S2.14 and float alpha to [0, 1] before it premultiplies.
  /// Also writes the last column of a 4:2:2 image of odd width, which belongs to no whole pair.
  bool write_lone_column = false;

  /// Whether a crop differs from its floor by 1e-9 or more.
  bool IsSubPixelCroppingPresent() const;
};

/// Writes `rectangle` of the input, cropped, bordered and faded, to the same place in the output, on several threads.
///
/// The input is RGB with interleaved alpha, or YCbCr 4:2:2 with or without an alpha plane, in 8-bit, 16-bit, S2.14 or
/// float samples. The output has the same format, except that it may add an alpha plane. It always gets 4:2:2 samples
/// in the input's order. The rows of the rectangle lie within the crop. In 4:2:2 its columns grow to whole pairs and
/// one more pair on the right. Nothing outside either image is touched.
///
/// The result is premultiplied if the input has no alpha or any of the three flags is set, and an input with alpha is
/// then premultiplied first unless `source_premultiplied` says that it is. A premultiplied result fades towards the
/// default colour; any other loses only alpha.
///
/// Returns oxelSuccess, or oxelFailure for an input of any other kind. `*status`, unless `status` is null, becomes
/// oxelErrNone, or oxelErrOutOfMemory if nothing was written for lack of memory. That case too is a success.
///
/// Threads: in parallel, at the automatic concurrency, and not interrupted.
JX_API oxelStatus koJXCropBorderImageInternal(const koJXCropBorderImgAttributes& attributes, IWGImage2* input,
                                              int source_premultiplied, int force_premultiplied,
                                              int premultiplied_output, koJXBbox2l& rectangle, IWGImage2* output,
                                              int* status);
