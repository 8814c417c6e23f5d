#include <optional>

#include "composite/blend_formats.h"
#include "jx/composite/blend_modes.h"
#include "jx/image/image_tools.h"
#include "jx/morphology/morphology.h"
#include "jx/processor/run_plan.h"
#include "morphology/stages.h"
#include "processor/held_fills.h"
#include "processor/stage_settings.h"

using namespace kojx;
using namespace kojx::morphology;

namespace {

/// The difference, planned as its run would plan it.
struct PlannedDifference : koJXDiffImage {
  using koJXDiffImage::PlanRun;
};

/// Whether the difference of `dilated` and the erosion in `output`, over the effect's ROI at its output offset, refuses
/// the output's format once it reaches its rows.
bool DifferenceRefusesFormat(IWGImage* dilated, IWGImage* output, const koJXBbox2l& roi, koJXVector2l output_offset,
                             unsigned mode) {
  // The blending modes take no 4:2:2 but those that say so, and the difference is not one of them.
  if (kojx::composite::BlendsFormat(FormatOf(output), /*takes_ycca=*/false)) return false;
  // Where it has no rows to blend, for the mode skips them all, it only fills the output around them, and succeeds.
  PlannedDifference difference;
  difference.SetInputImgA(dilated);
  difference.SetInputImgB(output);
  difference.SetOutputImg(output);
  difference.SetProcessingMode(mode);
  difference.SetROI(WrittenRegion(roi, output_offset));
  difference.SetOutputOffset(output_offset);
  return difference.RunsAnyRowOf(difference.PlanRun().processed);
}

/// The bounds of the dilation's image. The dilation writes it at the output offset, where the difference reads it: the
/// image has the input's size, and reaches past it as far as the region lies there in the output. A region that does
/// not lie in the output is refused by the stages, as before, without an image of its size.
koJXBbox2l DilationReach(IWGImage* input, IWGImage* output, const koJXBbox2l& written) {
  koJXBbox2l reach = koJXImageHelper(input).Bounds();
  if (koJXImageHelper(output).Bounds().Contains(written))
    reach = reach | koJXBbox2l{0, 0, int(written.EndX()), int(written.EndY())};
  return reach;
}

}  // namespace

int koJXMorphologicalEdge::Verify() {
  if (koJXMorphologicalProc::Verify() != oxelSuccess) return oxelFailure;
  // The run reaches the difference where the stages have rows to compute, and the difference refuses its format where
  // it has rows to blend: both plans are the run's own, the second over an image of the dilation's format and size
  // that is only described.
  if (kojx::composite::BlendsFormat(OutputFormat(), /*takes_ycca=*/false) ||
      PlanRegions({m_pInput}).processed.IsEmpty()) {
    return oxelSuccess;
  }
  const koJXBbox2l reach = DilationReach(m_pInput, m_pOutput, WrittenRegion(m_oROI, m_oOutputOffset));
  iptr<IWGImage> dilated;
  if (koJXCreateImage(IID_IWGImage, dilated.Receive()) < 0 || !dilated || dilated->SetFormat(InputFormat()) != 0 ||
      dilated->SetRes(reach.size.x, reach.size.y) != 0) {
    return oxelSuccess;
  }
  const bool refused = DifferenceRefusesFormat(dilated.Get(), m_pOutput, m_oROI, m_oOutputOffset, m_nProcessingMode);
  return refused ? Fail(oxelErrFormatNotSupported) : oxelSuccess;
}

int koJXMorphologicalEdge::DoEffect() {
  const koJXBbox2l written = WrittenRegion(m_oROI, m_oOutputOffset);
  const koJXBbox2l reach = DilationReach(m_pInput, m_pOutput, written);
  const bool grown = reach != koJXImageHelper(m_pInput).Bounds();
  iptr<IWGImage> dilated;
  if (m_oRadius.x == 0 && m_oRadius.y == 0 && !grown) {
    // At a radius of 0 the dilation is a copy, and the image starts as the input, so that the difference reads no
    // pixel that nothing wrote. Grown, it is not: the copy writes whole pixels over all of the region that the
    // difference reads.
    if (koJXCloneImage(m_pInput, IID_IWGImage, dilated.Receive()) < 0 || !dilated) return Fail(oxelErrOutOfMemory);
  } else if (koJXCreateImage(IID_IWGImage, dilated.Receive()) < 0 || !dilated ||
             dilated->SetFormat(FormatOf(m_pInput)) != 0 || dilated->Allocate(reach.size.x, reach.size.y) != 0) {
    return Fail(oxelErrOutOfMemory);
  }
  // Both lie at the output offset. The difference refuses 16-bit RGB and anything but RGB.
  koJXDiffImage difference;
  difference.SetInputImgA(dilated.Get());
  difference.SetInputImgB(m_pOutput);
  difference.SetOutputImg(m_pOutput);
  difference.SetProcessingMode(m_nProcessingMode);
  processor::HandOnThreads(*this, difference);
  difference.SetROI(written);
  difference.SetOutputOffset(m_oOutputOffset);

  // The erosion is the first to write the output, and what the difference and the mask's mix after it refuse, they
  // refuse whatever it writes: that is asked before, so that the call leaves the output as it was. The difference
  // refuses most of the formats that both stages take only once it reaches its rows, which its plan tells, and then
  // only the dilation's own refusal stands before it; the rest each refuses as far as its first write, after what the
  // erosion refuses.
  const bool difference_refuses =
      DifferenceRefusesFormat(dilated.Get(), m_pOutput, m_oROI, m_oOutputOffset, m_nProcessingMode);
  std::optional<oxelError> later_refusal;
  if (!difference_refuses) {
    const oxelError before = GetLastError();
    if (const processor::WriteTrial trial(m_pOutput); difference.Execute() != oxelSuccess && !trial.ReachedWrite()) {
      // The blending modes fail without a code on the formats that they do not take.
      const int code = RunFailureOf(difference);
      later_refusal = oxelError(unsigned(code ? code : oxelErrFormatNotSupported));
    } else if (FinishThroughMask(/*tried_only=*/true) != oxelSuccess) {
      later_refusal = GetLastError();
    }
    SetLastError(before);
  }
  // A stage refused for its neighbourhood, which Verify does not look at, gives way to what Verify refuses of the call
  // whatever the stages write, in its order: an output that is its own mask, which the run, handing its stages no mask,
  // takes; the difference's format; what the difference or the mask's mix refuse as far as their first writes.
  const auto own_refusal_first = [&](const koJXMorphologicalImage& stage, int result) {
    if (!RefusedForItsNeighbourhood(stage)) return result;
    if (VerifyOutputAsMask({m_pInput}) != oxelSuccess) return int{oxelFailure};
    if (difference_refuses) return Fail(oxelErrFormatNotSupported);
    if (!later_refusal) return result;
    const int code = int(later_refusal->GetErrorCode());
    return code ? Fail(code) : oxelFailure;
  };
  koJXDilateImg dilate;
  {
    // A call that is refused writes only the dilated buffer, which nothing else reads; and so does a trial of the run,
    // which would otherwise stop where the dilation first writes, and so see no refusal of the stages after it.
    std::optional<processor::WriteTrial::Aside> aside;
    if (difference_refuses || later_refusal || processor::WriteTrial::Active()) aside.emplace();
    if (const int result = RunStage(dilate, m_pInput, dilated.Get(), m_oROI, m_nProcessingMode);
        result != oxelSuccess) {
      return own_refusal_first(dilate, result);
    }
  }
  if (difference_refuses) return Fail(oxelErrFormatNotSupported);
  koJXErodeImg erode;
  if (later_refusal) {
    const processor::WriteTrial trial(m_pOutput);
    if (const int result = RunStage(erode, m_pInput, m_pOutput, m_oROI, m_nProcessingMode);
        result != oxelSuccess && !trial.ReachedWrite()) {
      return own_refusal_first(erode, result);
    }
    const int code = int(later_refusal->GetErrorCode());
    return code ? Fail(code) : oxelFailure;
  }
  if (const int result = RunStage(erode, m_pInput, m_pOutput, m_oROI, m_nProcessingMode); result != oxelSuccess) {
    return result;
  }
  // Where the kernels pass over the format, the dilation wrote nothing into its image, unless its radius is 0 and it
  // is a copy: the difference would read memory that nothing wrote. It is then only asked whether it refuses, as far
  // as its first write, and the output stays as the erosion left it, as each stage leaves its own.
  const bool passes_over =
      KernelsPassOver(m_eMode, FormatOf(m_pInput), /*erodes=*/false) && (m_oRadius.x != 0 || m_oRadius.y != 0);

  int result = oxelSuccess;
  if (passes_over) {
    const processor::WriteTrial trial(m_pOutput);
    if (const int tried = difference.Execute(); tried != oxelSuccess && !trial.ReachedWrite()) {
      result = StageResult(difference, tried);
    }
  } else {
    result = StageResult(difference, difference.Execute());
  }
  if (result != oxelSuccess) {
    // The blending modes fail without a code on the formats that they do not take.
    return GetLastError().GetErrorCode() == oxelErrNone ? Fail(oxelErrFormatNotSupported) : result;
  }
  dilated.Reset();
  return FinishThroughMask();
}
