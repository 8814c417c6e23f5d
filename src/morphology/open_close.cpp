#include "jx/composite/masked_composite.h"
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
  const koJXBbox2l written = WrittenRegion(m_oROI, m_oOutputOffset);
  const auto run = [&](koJXMorphologicalImage& stage, IWGImage* input, IWGImage* output, unsigned mode) {
    stage.SetDefaultColor(m_oDefaultColor);
    stage.SetProcessingMode(mode);
    // What an earlier stage wrote lies at the output offset.
    stage.SetROI(input == m_pInput ? m_oROI : written);
    stage.SetOutputOffset(m_oOutputOffset);
    stage.SetInputImg(input);
    stage.SetOutputImg(output);
    stage.SetEdgeMode(m_eEdgeMode);
    stage.SetEdgeColor(m_oEdgeColor);
    HandElementTo(stage);
    const int result = stage.Execute();
    if (result == oxelSuccess) return result;
    const int code = RunFailureOf(stage);
    return code ? Fail(code) : result;
  };

  const int repeats = m_nIterations > 1 ? m_nIterations - 1 : 0;
  if (const int result = run(first, m_pInput, between.Get(), all_lines); result != oxelSuccess) return result;
  for (int i = 0; i < repeats; ++i) {
    if (const int result = run(first, between.Get(), between.Get(), all_lines); result != oxelSuccess) return result;
  }
  for (int i = 0; i < repeats; ++i) {
    if (const int result = run(second, between.Get(), between.Get(), all_lines); result != oxelSuccess) return result;
  }
  if (const int result = run(second, between.Get(), m_pOutput, m_nProcessingMode); result != oxelSuccess) {
    return result;
  }
  between.Reset();
  if (!m_pMask) return oxelSuccess;

  koJXCompositeImg composite;
  composite.SetInputImgA(m_pInput);
  composite.SetInputImgB(m_pOutput);
  composite.SetInputOffset(m_oROI.offset - m_oOutputOffset);
  composite.SetOutputImg(m_pOutput);
  composite.SetMask(m_oMaskBox, m_pMask, m_eMaskChannel);
  composite.SetDefaultColor(m_oDefaultColor);
  composite.SetProcessingMode(m_nProcessingMode);
  composite.SetROI(m_oROI);
  composite.SetOutputOffset(m_oOutputOffset);
  const int result = composite.Execute();
  if (result == oxelSuccess) return result;
  const int code = RunFailureOf(composite);
  return code ? Fail(code) : result;
}

}  // namespace kojx
