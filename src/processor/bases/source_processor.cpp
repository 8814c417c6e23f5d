/*
 * Serves a filter that has an output image but no input: the ROI says which part of the output the
 * effect covers. Execute refreshes the output view, checks it and runs the stages, and an empty
 * ROI succeeds without any effect.
 */
#include "jx/processor/source_processor.h"

#include "jx/base/interface_ptr.h"
#include "jx/image/roi_check.h"
#include "jx/processor/run_plan.h"

using namespace kojx;

void koJXSrcImgProc::SetOutputImg(IHMWUnknown* image) {
  // Until SetROI is called, the ROI takes the size of each output set; an ROI given by the host
  // stays, whichever is set first.
  if (const auto output = Query<IWGImage>(image); output && !m_bROISet) m_oROI.size = BoundsOf(output).size;
  m_oOutputView.SetImage(image);
}

void koJXSrcImgProc::SetROI(const koJXBbox2l& roi) {
  m_oROI = roi;
  m_bROISet = 1;
}

int koJXSrcImgProc::Verify() {
  if (koJXProcessor::Verify() != oxelSuccess) return oxelFailure;
  if (!Query<IWGImage>(m_oOutputView.m_pImage) || !m_oOutputView.HasPixels()) return Fail(oxelErrNoOutputImage);
  if (!HasAddressablePixels(Query<IWGImage>(m_oOutputView.m_pImage))) return Fail(oxelErrFormatNotSupported);
  // The intersection equals the ROI only if nothing is cut off.
  if ((m_oOutputView.Bounds() & m_oROI) != m_oROI) return Fail(oxelErrRegionOutsideOutput);
  return oxelSuccess;
}

int koJXSrcImgProc::CheckImages() {
  if (!koJXVerifyPixelArray(m_oOutputView.m_pImage)) return Fail(oxelErrNoOutputImage);
  if (!HasAddressablePixels(Query<IWGImage>(m_oOutputView.m_pImage))) return Fail(oxelErrFormatNotSupported);
  return m_oROI.IsEmpty() || m_oOutputView.Contains(m_oROI) ? oxelSuccess : Fail(oxelErrRegionOutsideOutput);
}

int koJXSrcImgProc::Execute() {
  // The image may have been given other memory since it was set.
  m_oOutputView.SetImage(m_oOutputView.m_pImage);
  return CheckImages() == oxelSuccess ? RunStages(*this) : oxelFailure;
}

int koJXSrcImgProc::ProcessData() { return m_oROI.IsEmpty() ? oxelSuccess : DoEffect(); }
