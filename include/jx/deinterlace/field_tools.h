// Weaving and deinterlacing in one call.
//
// Threads: in parallel, each function of this header, as koJXInterlace and koJXDeinterlace run, up to `concurrency`.
#pragma once

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/base/unknown.h"
#include "jx/deinterlace/deinterlace.h"

/// Weaves the even rows of `input_a` and the odd rows of `input_b` into `output` with koJXInterlace. A null `roi` is
/// the whole of input A; a null `output_offset` is the ROI's origin. `mode` is the processing mode (it must enable all
/// four channels), and `concurrency` limits the threads, 0 being automatic.
///
/// Returns oxelResultOk; oxelResultNullPointer when an image is null or input A is no image; oxelResultFailed when
/// the effect refuses or fails. The images are borrowed for the call.
JX_API int koJXInterlaceFields(IHMWUnknown* input_a, IHMWUnknown* input_b, IHMWUnknown* output, const koJXBbox2l* roi,
                               const koJXVector2l* output_offset, unsigned mode, unsigned concurrency);

/// Deinterlaces `input` into `output_a`, `output_b` or both with koJXDeinterlace, as the arguments say; either
/// output may be null. In modes 11 and 12 the comparison images and thresholds are not used. Regions, mode,
/// concurrency and results are as for koJXInterlaceFields; the input alone must be an image.
JX_API int koJXDeinterlaceFields(IHMWUnknown* input, IHMWUnknown* output_a, IHMWUnknown* output_b,
                                 koJXDeinterlaceMode deinterlace_mode, IHMWUnknown* comparison_a,
                                 IHMWUnknown* comparison_b, double min_threshold, double max_threshold,
                                 const koJXBbox2l* roi, const koJXVector2l* output_offset, unsigned mode,
                                 unsigned concurrency);
