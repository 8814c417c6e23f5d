// Turning one interlaced frame into one or two progressive frames.
//
// Rows count up from 0 at the bottom of the picture, in every format, however its lines lie in memory and whichever
// field a split-field format stores first. So in a frame of even height, 1080 lines say, the even rows 0 to 1078,
// which koJXFieldBasedImgProc calls the first field, are the bottom field, and the odd rows 1 to 1079 the top field,
// which holds the top line: output A keeps the bottom field and output B the top one, which in top-field-first video
// is the earlier. In a frame of odd height the top and the bottom line are both even rows, of A's field.
#pragma once

#include "jx/base/api.h"
#include "jx/base/interface_ptr.h"
#include "jx/deinterlace/field_processor.h"
#include "jx/image/image_view.h"

namespace kojx::deinterlace {
struct Deinterlacer;
struct Frames;
struct RunViews;
}  // namespace kojx::deinterlace

/// How a deinterlacer makes the lines of the field that an output lacks.
enum koJXDeinterlaceMode : int {
  /// The default: line doubling. Output A repeats each even line on the odd line above it; output B each odd line on
  /// the even line below it, and on the top line of an odd height the odd line below.
  koJXDeinterlaceModeCopyAltField = 11,
  /// Each new line is the average of the lines above and below, integer halves rounded up (toward plus infinity in
  /// S2.14 too); at the frame's edges the line beyond is mirrored.
  koJXDeinterlaceModeInterpolate = 12,
  /// Each new sample is blended from its temporal value, the average of the input's and the comparison image's samples
  /// there, toward its spatial value, the average of the lines above and below. The weight grows from 0 to 1 as the
  /// difference of input and comparison grows from the lower threshold to the upper. The difference is taken per
  /// sample in mono, of Rec. 601 luma per RGB pixel (on the 219 steps of video luma), and as the larger of the two luma
  /// differences per 4:2:2 pair. Thresholds are scaled by 255 (mono) or 219 in 8 bits, 65535 or 56283 in 16 bits,
  /// 16384 in S2.14 and 1 in float. Integer blends round halves up (away from zero in S2.14).
  koJXDeinterlaceModeAdaptive = 13,
  /// The same blend, weighted by the optical-flow motion between the comparison image and the input, estimated field
  /// by field with thresholds of 5 times those set.
  koJXDeinterlaceModeMotionAdaptive = 14,
  /// Modes 15 and 16 draw the weight of mode 13 or 14 into every row of each output instead: mono as grey from 0 to
  /// full scale; RGBA as the input's luma pulled toward opaque blue, the weight in alpha; 4:2:2 as the input's luma
  /// with neutral chroma pulled toward blue in the format, the weight times blue's alpha in a separate alpha plane. The
  /// motion of mode 16 is estimated on both fields.
  koJXDeinterlaceModeAdaptiveShow = 15,
  koJXDeinterlaceModeMotionAdaptiveShow = 16,
  /// Output A's odd rows are the picture halfway, along the optical flow, between the odd field of comparison image A
  /// and that of the input; output B's even rows likewise from the even fields of comparison image B and the input.
  /// The whole frame is interpolated, and the part of the ROI inside the input copied. The flow takes fields of 2 x 2
  /// pixels or more: a frame narrower than 2 pixels, or lower than 4 rows for output A or 3 for output B, is refused
  /// unless the ROI lies wholly outside it.
  koJXDeinterlaceModeMotionReconstruction = 17,
  /// koJXDeinterlaceImage only: each new sample is blended from its temporal value, the average of the input and a
  /// comparison frame there (comparison image B for output A's rows, A for output B's), toward a spatial one, by a
  /// motion mask of one float per pixel from 0 (still) to 1 (moving). The mask is the frame difference against the
  /// comparison frames as a ratio to the upper threshold, 0 up to the lower threshold and below a fifth of the upper;
  /// where the switches are on, it is raised where a comb is found, then dilated and blurred 3 x 3 over the rows of
  /// each field, the blur leaving the last four rows and the last column as measured. The spatial value is the average
  /// of the rows above and below or, with LUT-based interpolation on, the filter of the class that the brightness
  /// pattern around the pixel selects from the LUT record (see koJXDeinterlaceImage::readLUTFile), whose sum keeps the
  /// low bits of the sample, unsaturated. Mono input is blended as in mode 13, without a mask.
  koJXDeinterlaceModeAdvancedAdaptive = 18,
};

/// Makes up to two progressive frames of an interlaced one. Output A (SetOutputImg) keeps the even input rows and
/// gets new odd rows; output B (SetOutputImgB) keeps the odd rows and gets new even ones. Either may be left out, and
/// either may be the input. Formats are those of koJXFieldBasedImgProc; both outputs have the input's format.
///
/// Threads: in parallel, but on the calling thread, row after row, where the two outputs lie over each other's memory.
/// An input or comparison image that is an output, or lies over an output's memory, is read as it was before the
/// run, from a copy. The interrupt is looked at once, between the copy of the main field and the making of the other.
///
/// Codes, besides those of koJXFieldBasedImgProc for the input and output A:
/// - oxelErrImagesNotDistinct: outputs A and B are the same image, or neither is set.
/// - oxelErrOutputHasNoPixels, oxelErrFormatsDiffer, oxelErrRegionOutsideOutput and the codes of
///   koJXVerifyROIAndMask: the same of output B.
/// - oxelErrInputHasNoPixels, oxelErrFormatNotSupported, oxelErrFormatsDiffer, oxelErrImageSizesDiffer: a comparison
///   image, when set, has no memory, a format whose pixels have no size, or another format or size than the input.
/// - oxelErrInvalidDeinterlaceMode: a mode outside 11 to 17, or koJXDeinterlaceModeMotionReconstruction on a frame
///   too small for the flow.
/// - oxelErrNoInputImage: in modes 13 to 17, an output without its comparison image.
/// - oxelErrInvalidRange: a threshold outside [0, 1], or the lower above the upper.
/// - oxelErrOutOfMemory (Execute): no room for a working copy or a motion image, or a motion estimate, field split,
///   interpolation or field merge failed.
class JX_API koJXDeinterlace : public kojx::Named<"koJXDeinterlace", koJXFieldBasedImgProc> {
 public:
  koJXDeinterlace() { Init(); }
  koJXDeinterlace(const koJXDeinterlace&) : koJXDeinterlace() {}
  koJXDeinterlace& operator=(const koJXDeinterlace&) { return *this; }

  /// No output B or comparison images, mode 11 and thresholds 0 and 0.15.
  void Init();
  void Trash() {}

  /// Borrowed until Execute returns; null clears. Sets the ROI's size to the output's while no ROI has been set.
  void SetOutputImgB(IHMWUnknown* image);
  /// Other frames of the sequence, in the input's format and size, for the outputs A and B. Borrowed; null clears.
  void SetCompImgA(IHMWUnknown* image);
  void SetCompImgB(IHMWUnknown* image);

  /// The default is koJXDeinterlaceModeCopyAltField.
  void SetMode(koJXDeinterlaceMode mode) { m_eMode = mode; }
  koJXDeinterlaceMode GetMode() const { return m_eMode; }
  /// The bounds of the motion measure, as fractions of the full scale, from 0 to 1. The defaults are 0 and 0.15.
  void SetMinThreshold(double threshold) { m_dfMinThreshold = threshold; }
  double GetMinThreshold() const { return m_dfMinThreshold; }
  void SetMaxThreshold(double threshold) { m_dfMaxThreshold = threshold; }
  double GetMaxThreshold() const { return m_dfMaxThreshold; }

  int Verify() override;
  /// The stages, in one pass whatever the format: a YCbCr frame's alpha lines are copied or averaged like its colour
  /// ones. Refuses, writing nothing, whatever would make it read or write outside an image. It runs an empty ROI placed
  /// beside output A, a mode without every channel and a region that cuts 4:2:2 pairs, whose cut pairs may take Cr for
  /// Cb or be left half written, though Verify refuses all three. A call that it refuses records the code that Verify
  /// gives it, that of the first cause that Verify finds: crossed thresholds, or a frame too small for the motion
  /// reconstruction, under a ROI that cuts pairs give the pair's code (the codes of koJXVerifyROIAndMask and
  /// oxelWarnPartialChannelMask come from Execute only so). A want of memory gives oxelErrOutOfMemory whatever Verify
  /// finds.
  int Execute() override;
  int PrepareData() override;
  int CleanData() override;
  /// Fills output A and output B, on the processor's threads.
  void FillOutput(const koJXBbox2l& hole, const koJXBbox2l& region, const koJXColor& color) override;

  /// The average of two lines of `count` samples of the input's type: 8-bit, 16-bit, S2.14 or float. Any other type,
  /// or no input, writes nothing. Takes the SSE2 path unless SSE2 is off; both give the same samples.
  void Interpolate(void* line0, void* line1, void* out, int count);
  /// The SSE2 path alone. Aligned results bypass the cache.
  void Interpolate_Intrinsics(void* line0, void* line1, void* out, int count);

  /// Draws one row of the show of mode 15 (from `comparisonLine`) or, in any other mode, of mode 16 (from
  /// `motionLine`, one weight per pixel): `componentCount` samples of the input's type and colour model, with the
  /// effect's thresholds. `outputAlphaLine` is written for 4:2:2 with a separate alpha plane when it is set. Any other
  /// sample type or colour model, no input or a negative count writes nothing.
  void AdaptiveShow(void* inputLine, void* comparisonLine, float* motionLine, void* outputLine, void* outputAlphaLine,
                    int componentCount);

  /// Makes one line as mode 13 does when the effect is in mode 13, else as mode 14 does from `motion`, one weight per
  /// pixel. `count` samples of the input's type and colour model; lines that the mode does not read may be null, and
  /// the alpha lines are read only for 4:2:2 with a separate alpha plane, when `outputAlpha` is set.
  void AdaptiveInterpolate(void* above, void* below, void* input, void* comparison, float* motion, void* output,
                           void* aboveAlpha, void* belowAlpha, void* inputAlpha, void* comparisonAlpha,
                           void* outputAlpha, int count);

 protected:
  int DoEffect() override;
  int CheckImages() override;
  unsigned FillConcurrency() const override { return m_nProcessingConcurrency; }

  /// The passes of DoEffect.
  JX_LOCAL void DoEffectCopyMainField();
  JX_LOCAL void DoEffectCopyAltField();
  JX_LOCAL void DoEffectInterpolateAltField();
  JX_LOCAL void DoEffectAdaptiveShow();
  JX_LOCAL int DoEffectMotionReconstruction();

  IWGImage* m_pOutputImgB;
  IWGImage* m_pCompImgA;
  IWGImage* m_pCompImgB;
  koJXDeinterlaceMode m_eMode;
  double m_dfMinThreshold;
  double m_dfMaxThreshold;
  koJXImageHelper m_oInputHelper;  ///< The input, or its copy, at offset (-shiftX, -shiftY).
  koJXImageHelper m_oOutputAHelper;
  koJXImageHelper m_oOutputBHelper;
  koJXImageHelper m_oCompAHelper;  ///< Comparison image A, or its copy, at the input's offset.
  koJXImageHelper m_oCompBHelper;
  koJXImageHelper m_oMotionAHelper;  ///< Motion image A, at the input's offset.
  koJXImageHelper m_oMotionBHelper;
  iptr<IWGImage> m_pInputCopy;  ///< Held only during a run in place.
  iptr<IWGImage> m_pCompACopy;  ///< Held only while comparison image A is an output or lies over its memory.
  iptr<IWGImage> m_pCompBCopy;
  iptr<IWGImage> m_pMotionImageA;  ///< Mono float, the input's size, in mode 14.
  iptr<IWGImage> m_pMotionImageB;

 private:
  friend struct kojx::deinterlace::Deinterlacer;

  /// The images and settings that the passes share with koJXDeinterlaceImage's.
  JX_LOCAL kojx::deinterlace::Frames FramesOf() const;
  /// What the passes read.
  JX_LOCAL kojx::deinterlace::RunViews ViewsOfRun() const;

  /// The frames of the motion reconstruction, for outputs A and B, made before the fill; held only during a run.
  iptr<IWGImage> rebuilt_a_, rebuilt_b_;
};
