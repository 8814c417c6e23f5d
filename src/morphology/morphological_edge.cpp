#include "jx/composite/blend_modes.h"
#include "jx/composite/masked_composite.h"
#include "jx/image/image_tools.h"
#include "jx/morphology/morphology.h"
#include "jx/processor/run_plan.h"
#include "morphology/stages.h"

using namespace kojx;
using namespace kojx::morphology;

int koJXMorphologicalEdge::DoEffect() {
  iptr<IWGImage> dilated;
  int width = 0, height = 0;
  if (koJXCreateImage(IID_IWGImage, dilated.Receive()) < 0 || !dilated || m_pInput->GetRes(&width, &height) < 0 ||
      dilated->SetFormat(FormatOf(m_pInput)) != 0 || dilated->Allocate(width, height) != 0) {
    return Fail(oxelErrOutOfMemory);
  }
  const koJXBbox2l written = WrittenRegion(m_oROI, m_oOutputOffset);
  const auto failed = [&](const koJXProcessor& stage, int result) {
    const int code = RunFailureOf(stage);
    return code ? Fail(code) : result;
  };
  const auto run = [&](koJXMorphologicalImage& stage, IWGImage* output) {
    stage.SetDefaultColor(m_oDefaultColor);
    stage.SetProcessingMode(m_nProcessingMode);
    stage.SetROI(m_oROI);
    stage.SetOutputOffset(m_oOutputOffset);
    stage.SetInputImg(m_pInput);
    stage.SetOutputImg(output);
    stage.SetEdgeMode(m_eEdgeMode);
    stage.SetEdgeColor(m_oEdgeColor);
    HandElementTo(stage);
    const int result = stage.Execute();
    return result == oxelSuccess ? result : failed(stage, result);
  };

  koJXDilateImg dilate;
  if (const int result = run(dilate, dilated.Get()); result != oxelSuccess) return result;
  koJXErodeImg erode;
  if (const int result = run(erode, m_pOutput); result != oxelSuccess) return result;

  // Both lie at the output offset. The difference refuses 16-bit RGB and anything but RGB.
  koJXDiffImage difference;
  difference.SetInputImgA(dilated.Get());
  difference.SetInputImgB(m_pOutput);
  difference.SetOutputImg(m_pOutput);
  difference.SetProcessingMode(m_nProcessingMode);
  difference.SetROI(written);
  difference.SetOutputOffset(m_oOutputOffset);
  if (const int result = difference.Execute(); result != oxelSuccess) return failed(difference, result);
  dilated.Reset();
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
  return result == oxelSuccess ? result : failed(composite, result);
}
