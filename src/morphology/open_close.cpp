#include "jx/image/image_tools.h"
#include "jx/morphology/morphology.h"
#include "morphology/stages.h"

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
  if (const int result = RunStage(first, m_pInput, between.Get(), m_oROI, all_lines); result != oxelSuccess) {
    return result;
  }
  for (int i = 0; i < repeats; ++i) {
    const int result = RunStage(first, between.Get(), between.Get(), written, all_lines);
    if (result != oxelSuccess) return result;
  }
  for (int i = 0; i < repeats; ++i) {
    const int result = RunStage(second, between.Get(), between.Get(), written, all_lines);
    if (result != oxelSuccess) return result;
  }
  if (const int result = RunStage(second, between.Get(), m_pOutput, written, m_nProcessingMode);
      result != oxelSuccess) {
    return result;
  }
  between.Reset();
  return FinishThroughMask();
}

}  // namespace kojx
