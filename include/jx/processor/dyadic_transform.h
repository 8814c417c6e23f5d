// The base of geometric transforms with two inputs.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/dyadic_processor.h"
#include "jx/processor/transform_hooks.h"

/// The base of geometric transforms that lay a transformed input B over input A, or show it alone if B is dominant.
///
/// The transform says which part of the output its image covers, and writes that part. Around it the output region
/// gets a dominant input A, premultiplied, and beyond that the default colour. In YCbCr the parts are made whole pairs.
/// Input A may be the output. Images are never split into colour and alpha, and the default mode has all four channels.
///
/// Besides the codes of koJXDyadicImgProc and of the hooks:
/// - oxelErrInvalidYCCRegion (Verify): the output is YCbCr, and the output offset's x is odd.
/// - oxelErrFormatsDiffer: the inputs and the output are not all of one format. Execute refuses it, before it writes,
///   where input A is to be premultiplied over a colour and koJXImgOverColor does not take it into the output's format
///   (oxelErrFormatNotSupported where the formats are one); it lets through an A that it copies as it is.
/// - oxelWarnPartialChannelMask (Verify): the mode leaves out a channel of the format.
/// - oxelWarnMaskNotSupported (Verify): there is a mask image, or the mask rectangle does not cover all of input A.
/// - oxelErrOutOfMemory (Execute): input A could not be cloned for a run in place, or not be premultiplied.
/// Where Execute refuses a call that Verify refuses too, it records Verify's code, that of the first cause Verify finds
/// (a format, a mask, a mode, a region), whatever its own checks found; a want of memory keeps its own code.
class JX_API koJXDyadicTransformProc : public kojx::Named<"koJXDyadicTransformProc", koJXDyadicImgProc>,
                                       public kojx::TransformHooks {
 public:
  koJXDyadicTransformProc() { Init(); }
  koJXDyadicTransformProc(const koJXDyadicTransformProc&) : koJXDyadicTransformProc() {}
  koJXDyadicTransformProc& operator=(const koJXDyadicTransformProc&) { return *this; }

  /// Also restores the mode.
  void Init();

  int Execute() override;
  int Verify() override;
  int PrepareData() override;
  int ProcessData() override;
  int CleanData() override;

  /// Calls DoDyadicTransformEffect for the transformed region, which is not empty.
  virtual int DoEffect();

  /// Whether input A is premultiplied already, so that it can be copied as it is.
  virtual int GetImgAPremultiplied() = 0;

  /// The hook that writes `region` of the output. `source_a` is input A or its clone. Adding `to_a` to output
  /// coordinates gives those of input A.
  virtual int DoDyadicTransformEffect(IWGImage* source_a, int a_is_dominant, const koJXVector2l& input_offset,
                                      const koJXColor& default_color, IWGImage* output, const koJXBbox2l& region,
                                      const koJXVector2l& to_a, unsigned mode, unsigned concurrency,
                                      int processor_group, int* error) = 0;

  /// 1 when the host wants the run to stop.
  virtual int OnMustInterrupt() { return IsInterrupted(); }

  /// Whether the transform reads each pixel of input A only to write that same pixel, and so needs no clone of it.
  virtual int IsInPlaceProcessingSupported() { return 0; }

 protected:
  /// Adds the layouts of the three images.
  int CheckImages() override;

  // The state of a run. All regions but the last are in output coordinates.
  iptr<IWGImage> m_pSourceA;       ///< Input A, or its clone.
  koJXBbox2l m_OutputRegion;       ///< The ROI's size at the output offset.
  koJXBbox2l m_DominantRegion;     ///< Where the dominant input has pixels.
  koJXBbox2l m_TransformedRegion;  ///< The part of the output that the transform writes.
  koJXBbox2l m_CopyRegion;         ///< Outside the effect region, this gets input A. It is the dominant region.
  koJXBbox2l m_EffectRegion;       ///< The transformed region.
  koJXBbox2l m_SourceRegion;       ///< The transformed region in the coordinates of input A.

 private:
  JX_LOCAL void AlignToPairs();
  JX_LOCAL int ChooseSourceA();
  JX_LOCAL bool RefusesInputA();
  JX_LOCAL int CopyInputA();
};
