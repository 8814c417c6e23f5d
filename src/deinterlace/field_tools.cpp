/*
 * Wraps the two field effects as single calls. Each call checks its pointers, fills in a missing
 * ROI or offset from the input, sets up an effect object on the stack, runs it and reduces its
 * status to a result code. The effect lives only for the call, so its settings never carry over to
 * the next one.
 */
#include "jx/deinterlace/field_tools.h"

#include "jx/base/interface_ptr.h"
#include "jx/deinterlace/interlace.h"

using namespace kojx;

namespace {

/// The ROI and the offset that the tools use: the whole input and the ROI's own place unless the caller says.
bool Regions(IHMWUnknown* input, const koJXBbox2l* roi, const koJXVector2l* output_offset, koJXBbox2l& used_roi,
             koJXVector2l& used_offset) {
  const iptr<IWGImage> image = Query<IWGImage>(input);
  if (!image) return false;
  int width = 0, height = 0;
  image->GetRes(&width, &height);
  used_roi = roi ? *roi : koJXBbox2l(0, 0, width, height);
  // The default follows the ROI actually used: an ROI at (16, 8) without an offset is written at
  // (16, 8) of the output, not at its origin.
  used_offset = output_offset ? *output_offset : used_roi.offset;
  return true;
}

// Callers learn only that the effect failed; its specific error code is not passed on.
int ResultOf(int executed) { return executed == oxelSuccess ? oxelResultOk : oxelResultFailed; }

}  // namespace

int koJXInterlaceFields(IHMWUnknown* input_a, IHMWUnknown* input_b, IHMWUnknown* output, const koJXBbox2l* roi,
                        const koJXVector2l* output_offset, unsigned mode, unsigned concurrency) {
  if (!input_a || !input_b || !output) return oxelResultNullPointer;
  koJXBbox2l used_roi;
  koJXVector2l used_offset;
  // The defaults come from the first input alone. An object without an image interface gets the
  // same result code as a null pointer.
  if (!Regions(input_a, roi, output_offset, used_roi, used_offset)) return oxelResultNullPointer;
  koJXInterlace interlace;
  interlace.SetInputImg(input_a);
  interlace.SetInputImgB(input_b);
  interlace.SetOutputImg(output);
  interlace.SetROI(used_roi);
  interlace.SetOutputOffset(used_offset);
  interlace.SetProcessingMode(mode);
  interlace.SetProcessingConcurrency(concurrency);
  return ResultOf(interlace.Execute());
}

int koJXDeinterlaceFields(IHMWUnknown* input, IHMWUnknown* output_a, IHMWUnknown* output_b,
                          koJXDeinterlaceMode deinterlace_mode, IHMWUnknown* comparison_a, IHMWUnknown* comparison_b,
                          double min_threshold, double max_threshold, const koJXBbox2l* roi,
                          const koJXVector2l* output_offset, unsigned mode, unsigned concurrency) {
  // One output is enough, so a caller can ask for a single field; the absent one is still handed
  // to the effect as null.
  if (!input || (!output_a && !output_b)) return oxelResultNullPointer;
  koJXBbox2l used_roi;
  koJXVector2l used_offset;
  if (!Regions(input, roi, output_offset, used_roi, used_offset)) return oxelResultNullPointer;
  koJXDeinterlace deinterlace;
  deinterlace.SetInputImg(input);
  deinterlace.SetOutputImg(output_a);
  deinterlace.SetOutputImgB(output_b);
  deinterlace.SetMode(deinterlace_mode);
  // In these two modes the comparison images and thresholds that the caller passed are ignored,
  // and the effect keeps its own initial values.
  if (deinterlace_mode != koJXDeinterlaceModeCopyAltField && deinterlace_mode != koJXDeinterlaceModeInterpolate) {
    deinterlace.SetCompImgA(comparison_a);
    deinterlace.SetCompImgB(comparison_b);
    deinterlace.SetMinThreshold(min_threshold);
    deinterlace.SetMaxThreshold(max_threshold);
  }
  deinterlace.SetROI(used_roi);
  deinterlace.SetOutputOffset(used_offset);
  deinterlace.SetProcessingMode(mode);
  deinterlace.SetProcessingConcurrency(concurrency);
  return ResultOf(deinterlace.Execute());
}
