#include <optional>

#include "jx/image/image_tools.h"
#include "jx/morphology/morphology.h"
#include "morphology/stages.h"
#include "processor/held_fills.h"

using namespace kojx;
using namespace kojx::morphology;

namespace kojx {

int MorphologicalChain::Verify() {
  if (koJXMorphologicalProc::Verify() != oxelSuccess) return oxelFailure;
  return m_nIterations > 0 ? oxelSuccess : oxelFailure;
}

int MorphologicalChain::RunChain(bool erodes_first) {
  koJXErodeImg erode;
  koJXDilateImg dilate;
  koJXMorphologicalImage& first = erodes_first ? static_cast<koJXMorphologicalImage&>(erode) : dilate;
  koJXMorphologicalImage& second = erodes_first ? static_cast<koJXMorphologicalImage&>(dilate) : erode;

  // A stage that reads this image reads the neighbours of its region too, so it starts as a copy of the output rather
  // than as memory that nothing wrote.
  iptr<IWGImage> between;
  if (koJXCloneImage(m_pOutput, IID_IWGImage, between.Receive()) < 0 || !between) return Fail(oxelErrOutOfMemory);
  const unsigned all_lines = m_nProcessingMode & ~unsigned{koJXModeSkipAllLines};
  // What an earlier stage wrote lies at the output offset.
  const koJXBbox2l written = WrittenRegion(m_oROI, m_oOutputOffset);
  const int repeats = m_nIterations > 1 ? m_nIterations - 1 : 0;
  // A stage refused for its neighbourhood, which Verify does not look at, gives way to Verify's refusal of an output
  // that is its own mask, which the run, handing its stages no mask, takes. Whether it did, with that code recorded.
  const auto mask_refused_instead = [&](const koJXMorphologicalImage& stage) {
    return RefusedForItsNeighbourhood(stage) && VerifyOutputAsMask({m_pInput}) != oxelSuccess;
  };
  const auto run_stage = [&](koJXMorphologicalImage& stage, IWGImage* input, IWGImage* output, const koJXBbox2l& roi,
                             unsigned mode) {
    const int result = RunStage(stage, input, output, roi, mode);
    return result != oxelSuccess && mask_refused_instead(stage) ? int{oxelFailure} : result;
  };

  // A trial of the run stops where the first stage first writes the image between, and so would never see a later
  // stage refuse where the first did not, as the erosion refuses a grey-scale format that the dilation passes over.
  // Inside a trial the later stages are tried first, in their order, each as far as its own first write, over the image
  // between as the output's copy, whose pixels no check reads; where one refuses, the stages before the last write that
  // image, which nothing else reads, inside the trial as outside it, so that their own refusals still stand first.
  std::optional<oxelError> later_refusal;
  if (processor::WriteTrial::Active()) {
    const oxelError before = GetLastError();
    const auto refuses = [&](koJXMorphologicalImage& stage, IWGImage* output, unsigned mode) {
      const processor::WriteTrial trial(output);
      if (RunStage(stage, between.Get(), output, written, mode) == oxelSuccess || trial.ReachedWrite()) return false;
      later_refusal = mask_refused_instead(stage) ? GetLastError() : stage.GetLastError();
      return true;
    };
    if (!(repeats > 0 && refuses(first, between.Get(), all_lines)) &&
        !(repeats > 0 && refuses(second, between.Get(), all_lines))) {
      refuses(second, m_pOutput, m_nProcessingMode);
    }
    SetLastError(before);
  }
  {
    std::optional<processor::WriteTrial::Aside> aside;
    if (later_refusal) aside.emplace();
    if (const int result = run_stage(first, m_pInput, between.Get(), m_oROI, all_lines); result != oxelSuccess) {
      return result;
    }
    for (int i = 0; i < repeats; ++i) {
      const int result = run_stage(first, between.Get(), between.Get(), written, all_lines);
      if (result != oxelSuccess) return result;
    }
    for (int i = 0; i < repeats; ++i) {
      const int result = run_stage(second, between.Get(), between.Get(), written, all_lines);
      if (result != oxelSuccess) return result;
    }
  }
  if (later_refusal) {
    const int code = int(later_refusal->GetErrorCode());
    return code ? Fail(code) : oxelFailure;
  }
  if (const int result = run_stage(second, between.Get(), m_pOutput, written, m_nProcessingMode);
      result != oxelSuccess) {
    return result;
  }
  between.Reset();
  return FinishThroughMask();
}

}  // namespace kojx
