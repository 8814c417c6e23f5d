// Checks of the images and regions that a processor is given.
#pragma once

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/image/image_interfaces.h"

/// 1 when `image` is an image with memory for every plane of its format, else 0.
JX_API int koJXVerifyPixelArray(IHMWUnknown* image);

/// Checks that a processor's regions are placed so that a YCbCr output can be written; gives oxelErrNone or an error
/// code.
///
/// RGB and mono outputs always pass. A YCbCr output takes a mask image only with `masking_supported`
/// (oxelWarnMaskNotSupported). A split-field output must be processed whole, unless `partial_split_field`: the ROI is
/// the output and the output offset zero (oxelErrInvalidYCCRegion), and every input has the output's resolution
/// (oxelErrInvalidYCCInputSize) and no offset (oxelErrInvalidYCCInputOffset). Otherwise, unless `odd_roi_supported`,
/// regions start on an even column of every image, and one of odd width runs to the output's right edge
/// (oxelErrInvalidYCCRegion).
///
/// `mask_box` and `roi` are in input coordinates, in which input i has its origin at `input_offsets[i]`, or at (0, 0)
/// when the array is null. The output and the inputs must not be null.
JX_API int koJXVerifyROIAndMask(int partial_split_field, IWGImage* const* inputs, const koJXVector2l* input_offsets,
                                unsigned input_count, IWGImage* output, IWGImage* mask, const koJXBbox2l& mask_box,
                                const koJXBbox2l& roi, const koJXVector2l& output_offset, unsigned reference_input,
                                int masking_supported, int odd_roi_supported);
