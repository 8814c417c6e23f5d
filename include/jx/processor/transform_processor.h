// The base of geometric transforms with one input.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/monadic_processor.h"
#include "jx/processor/transform_hooks.h"

/// The base of one-input geometric transforms.
///
/// The transform says which part of the output its image covers, and writes that part; the rest of the output region
/// gets the default colour. In YCbCr that part is made whole pairs. Images are never split into colour and alpha, and
/// the default mode has all four channels.
///
/// Besides the codes of koJXMonadicImgProc and of the hooks:
/// - oxelErrInvalidYCCRegion (Verify): the output is YCbCr, and the output offset's x is odd.
/// - oxelErrFormatsDiffer: the input and the output differ in format.
/// - oxelWarnPartialChannelMask (Verify): the mode leaves out a channel of the format.
/// - oxelWarnMaskNotSupported (Verify): there is a mask image, or the mask rectangle does not cover the whole input.
/// Where Execute refuses a call that Verify refuses too, it records Verify's code, that of the first cause Verify finds
/// (a format, a mask, a mode, a region), whatever its own checks found; a want of memory keeps its own code.
class JX_API koJXMonadicTransformProc : public kojx::Named<"koJXMonadicTransformProc", koJXMonadicImgProc>,
                                        public kojx::TransformHooks {
 public:
  koJXMonadicTransformProc() { Init(); }
  koJXMonadicTransformProc(const koJXMonadicTransformProc&) : koJXMonadicTransformProc() {}
  koJXMonadicTransformProc& operator=(const koJXMonadicTransformProc&) { return *this; }

  /// Also restores the mode.
  void Init();

  int Execute() override;
  int Verify() override;
  int PrepareData() override;
  int ProcessData() override;
  int CleanData() override;

  /// Calls DoMonadicTransformEffect for the effect region, which is not empty.
  virtual int DoEffect();

  /// The hook that writes `region` of the output. Adding `to_roi` to output coordinates gives those of the ROI.
  virtual int DoMonadicTransformEffect(const koJXColor& default_color, IWGImage* output, const koJXBbox2l& region,
                                       const koJXVector2l& to_roi, unsigned mode, unsigned concurrency,
                                       int processor_group, int* error) = 0;

  /// 1 when the host wants the run to stop.
  virtual int OnMustInterrupt() { return IsInterrupted(); }

 protected:
  /// Adds the layouts of input and output.
  int CheckImages() override;

  koJXBbox2l m_oTransformedRegion;  ///< The part of the output that the transform writes.
  koJXBbox2l m_oOutputRegion;       ///< The ROI's size at the output offset.
  koJXBbox2l m_oEffectRegion;       ///< What DoEffect hands to the hook: the transformed region.
  koJXBbox2l m_oReportedRegion;     ///< The transformed region in the coordinates of the ROI.

 private:
  JX_LOCAL void AlignToPairs();
};
