#include "jx/composite/blend_modes.h"
#include "jx/image/image_tools.h"
#include "jx/morphology/morphology.h"
#include "jx/processor/run_plan.h"
#include "morphology/stages.h"
#include "processor/stage_settings.h"

using namespace kojx;
using namespace kojx::morphology;

int koJXMorphologicalEdge::DoEffect() {
  iptr<IWGImage> dilated;
  int width = 0, height = 0;
  if (koJXCreateImage(IID_IWGImage, dilated.Receive()) < 0 || !dilated || m_pInput->GetRes(&width, &height) < 0 ||
      dilated->SetFormat(FormatOf(m_pInput)) != 0 || dilated->Allocate(width, height) != 0) {
    return Fail(oxelErrOutOfMemory);
  }
  koJXDilateImg dilate;
  if (const int result = RunStage(dilate, m_pInput, dilated.Get(), m_oROI, m_nProcessingMode); result != oxelSuccess) {
    return result;
  }
  koJXErodeImg erode;
  if (const int result = RunStage(erode, m_pInput, m_pOutput, m_oROI, m_nProcessingMode); result != oxelSuccess) {
    return result;
  }

  // Both lie at the output offset. The difference refuses 16-bit RGB and anything but RGB.
  koJXDiffImage difference;
  difference.SetInputImgA(dilated.Get());
  difference.SetInputImgB(m_pOutput);
  difference.SetOutputImg(m_pOutput);
  difference.SetProcessingMode(m_nProcessingMode);
  processor::HandOnThreads(*this, difference);
  difference.SetROI(WrittenRegion(m_oROI, m_oOutputOffset));
  difference.SetOutputOffset(m_oOutputOffset);
  if (const int result = StageResult(difference, difference.Execute()); result != oxelSuccess) {
    // The blending modes fail without a code on the formats that they do not take.
    return GetLastError().GetErrorCode() == oxelErrNone ? Fail(oxelErrFormatNotSupported) : result;
  }
  dilated.Reset();
  return FinishThroughMask();
}
