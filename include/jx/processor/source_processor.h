// The base of generators.
#pragma once

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/processor/processor.h"

/// The base of processors that write a region of an image without reading one.
///
/// Verify and Execute fail with:
/// - oxelErrNoOutputImage: there is no output, or it has no pixels.
/// - oxelErrFormatNotSupported: the output's format gives its pixels no size.
/// - oxelErrRegionOutsideOutput: the ROI does not lie inside the output. Execute lets any empty ROI pass.
class JX_API koJXSrcImgProc : public kojx::Named<"koJXSrcImgProc", koJXProcessor> {
 public:
  koJXSrcImgProc() = default;
  koJXSrcImgProc(const koJXSrcImgProc&) : koJXSrcImgProc() {}
  koJXSrcImgProc& operator=(const koJXSrcImgProc&) { return *this; }

  int Execute() override;
  int Verify() override;

  /// Until SetROI is called, this also gives the ROI the size of the image.
  void SetOutputImg(IHMWUnknown* image);

  /// The region to write, in output coordinates.
  void SetROI(const koJXBbox2l& roi);
  const koJXBbox2l& GetROI() const { return m_oROI; }

  /// Writes the ROI, which is not empty; usually with ForEachRow.
  virtual int DoEffect() = 0;

  /// The stages of a run. Only ProcessData does anything here: it calls DoEffect.
  virtual int PrepareData() { return oxelSuccess; }
  virtual int ProcessData();
  virtual int CleanData() { return oxelSuccess; }

 protected:
  _hmwUID OutputFormat() const { return m_oOutputView.GetFormat(); }

  /// What Execute checks before it touches a pixel.
  virtual int CheckImages();
  kojx::RowImages GetRowImages() const override { return {.region = m_oROI, .out = &m_oOutputView}; }

  koJXImageHelper m_oOutputView;
  int m_bROISet = 0;
  koJXBbox2l m_oROI = {0, 0, -1, -1};
};
