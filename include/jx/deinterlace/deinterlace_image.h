// The deinterlacer with a motion mask, comb detection and interpolation filters read from a file.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/base/interface_ptr.h"
#include "jx/deinterlace/deinterlace.h"
#include "jx/image/image_view.h"

namespace kojx::deinterlace {
struct SpreadStates;
}  // namespace kojx::deinterlace

/// The twin of koJXDeinterlace, with one mode more, koJXDeinterlaceModeAdvancedAdaptive; modes 11 to 17 make the same
/// pixels as koJXDeinterlace. Formats are those of koJXFieldBasedImgProc; both outputs and comparison images have the
/// input's format, and either output may be the input.
///
/// Threads: in parallel unless its order could show. The passes that work out the motion mask write the mask, not the
/// output, so they run in parallel in place too, unless an interrupt is set or the concurrency is 1. An input or
/// comparison image that lies over an output's memory, other than the input as the only output at its own place, is
/// read as it was before the run, from a copy.
///
/// Codes, besides those of koJXDeinterlace:
/// - oxelErrInvalidDeinterlaceMode: a mode outside 11 to 18.
/// - oxelErrNoInputImage: in koJXDeinterlaceModeAdvancedAdaptive, either comparison image missing.
/// - oxelErrImagesNotDistinct: in that mode, the image given to SetMotionMaskOutput is one of the frames.
/// - oxelErrInvalidRange: in that mode, a number of fields other than 3 or 4, or a comb threshold below 0.
/// - oxelErrInvalidLUT: in that mode with LUT-based interpolation on, no LUT record, or one whose cells, runs, taps or
///   classes lie outside its arrays, whose cells or row spans lie more than 256 columns from the pixel, or whose
///   classes are fewer than 3 or more than 255.
/// - oxelErrOutOfMemory (Execute): no room for the mask, its copy, the class map or a luma image, or the host's mask
///   image could not be given the size of the widened region.
class JX_API koJXDeinterlaceImage : public kojx::Named<"koJXDeinterlaceImage", koJXFieldBasedImgProc> {
 public:
  /// A cell of the window around a pixel.
  struct LUTCell {
    int32_t label;         ///< 0: not in the window; above 0: the region it belongs to; below 0: in no region.
    int32_t columnOffset;  ///< The cell's column, from the pixel's.
    int32_t lineOffset;    ///< Its row: -3, -1, 1 or 3, from the pixel's.
    int32_t runLength;     ///< The cells from here to the end of the run of its label, at least 1.
  };

  /// A term of an interpolation filter: `weight` times the mean of the samples of run `runIndex`.
  struct LUTTap {
    float weight;
    int32_t runIndex;  ///< From 1.
    int32_t tapCount;  ///< The number of taps of the class, in each of them.
  };

  /// The LUT record: a window of labelled cells on the four rows of the kept field around a pixel, a table from the
  /// pattern of its regions' brightness to a class, and a filter for each class. readLUTFile allocates the record with
  /// new, each of its arrays with new[], each cell and each copy in `runs` with new, and the taps of each class with
  /// new[]; the caller owns it all and frees it so. An effect only borrows it.
  struct LUTParameters {
    int windowWidth;            ///< N, the columns of the window.
    int windowRows;             ///< 4.
    int codeBits;               ///< B, the bits of a pattern code; at most 30.
    int rowSpanStart[4];        ///< For each row of the window, the column offset of its first labelled cell, less 1.
    LUTCell** cells;            ///< 4 x N cells, row by row.
    LUTCell** runs;             ///< Copies of the cells that start a run of a positive label, in window order.
    LUTTap** classFilters;      ///< For each class, its taps.
    unsigned char* classTable;  ///< 2^B classes, one for each pattern code.
    int classTableSize;         ///< 2^B + 1.
    int halfWidth;              ///< N / 2, rounded up.
    int halfRows;               ///< 2.
    int regionCount;            ///< The largest label: the bits of a pattern code that are used.
    int alternateYUV;           ///< Written by the effect on each call: 1 for the Cb-first 4:2:2 layouts.
    int rowDirection;           ///< Written by the effect on each call for RGB: -4 for RGBA_RAW_32, else 4.
    int classCount;             ///< M, at least 3.
    int labelledCellCount;      ///< The cells whose label is not 0.
    int runCount;               ///< The entries of `runs`.
  };

  /// One row of a pass, as the kernels see it. Every pointer addresses the first sample (or alpha sample) of the row at
  /// the first column of the work, and is null where the pass or the mode does not use it.
  struct AdaptiveInterpolateAttributes {
    int lineIndex = 0;  ///< The row's index within its pass.
    const void* aboveLine = nullptr;
    const void* belowLine = nullptr;
    const void* inputLine = nullptr;
    const void* comparisonLine = nullptr;
    const void* fourFieldLine = nullptr;            ///< Mask pass: the input's row next to this one.
    const void* fourFieldComparisonLine = nullptr;  ///< The same row of comparison image A.
    const float* motionLine = nullptr;              ///< One weight per pixel: 0 or less still, 1 or more moving.
    void* outputLine = nullptr;
    const unsigned char* itypeLine = nullptr;  ///< The class of each pixel.
    const void* aboveAlphaLine = nullptr;
    const void* belowAlphaLine = nullptr;
    const void* inputAlphaLine = nullptr;
    const void* comparisonAlphaLine = nullptr;
    void* outputAlphaLine = nullptr;
    float* maskLine = nullptr;  ///< The motion mask's row.
    float* maskCopyLine = nullptr;
    const void* combLineA0 = nullptr;  ///< Mask pass: two rows of one field, and two of the other field between.
    const void* combLineA1 = nullptr;
    const void* combLineB0 = nullptr;
    const void* combLineB1 = nullptr;
    const void* combRefLine0 = nullptr;
    const void* combRefLine1 = nullptr;
    double minThreshold = 0;
    double maxThreshold = 0;
    int numberOfFields = 4;
    float combFilterThreshold = 64;
    int combFilter = 1;
    int blurring = 1;
    int dilation = 1;
    int lutBasedInterpolation = 1;
    IWGImage* inputImage = nullptr;  ///< Its format and sample type choose the kernel.
    unsigned componentCount = 0;     ///< Samples of colour in the row.
    int mode = 0;                    ///< A koJXDeinterlaceMode.
    unsigned char useSIMD = 0;
  };

  koJXDeinterlaceImage() { Init(); }
  koJXDeinterlaceImage(const koJXDeinterlaceImage&) : koJXDeinterlaceImage() {}
  koJXDeinterlaceImage& operator=(const koJXDeinterlaceImage&) { return *this; }

  /// The defaults below, no images and no LUT record, outside a rendering sequence. The images the effect made are
  /// released; the host's are let go.
  void Init();
  /// Does nothing.
  void Trash() {}

  /// As koJXDeinterlace.
  void SetOutputImgB(IHMWUnknown* image);
  void SetCompImgA(IHMWUnknown* image);
  void SetCompImgB(IHMWUnknown* image);
  /// The default is koJXDeinterlaceModeCopyAltField.
  void SetMode(koJXDeinterlaceMode mode) { m_eMode = mode; }
  koJXDeinterlaceMode GetMode() const { return m_eMode; }
  /// From 0 to 1. In koJXDeinterlaceModeAdvancedAdaptive they bound the difference of luma: Rec. 601 on video levels
  /// for 8-bit and 16-bit RGB, full range for S2.14 and float, and the Y samples of 4:2:2, with thresholds scaled by
  /// 219 (8-bit), 56283 (16-bit), 16384 (S2.14) or 1 (float). The defaults are 0 and 0.15.
  void SetMinThreshold(double threshold) { m_dfMinThreshold = threshold; }
  double GetMinThreshold() const { return m_dfMinThreshold; }
  void SetMaxThreshold(double threshold) { m_dfMaxThreshold = threshold; }
  double GetMaxThreshold() const { return m_dfMaxThreshold; }

  /// An image that receives the motion mask of each run: the effect gives it the format MONO_FLOAT and the size of the
  /// widened region, the part of the ROI inside the input with margins of up to 4 columns and rows on each side as far
  /// as the input reaches (an even number of columns on 4:2:2), whose first pixel is at that part's origin less the
  /// left and top margins. An image that cannot be allocated, one on the host's own memory say, is refused
  /// with oxelErrOutOfMemory and keeps its format and size. Borrowed; null lets the effect keep a mask of its own.
  void SetMotionMaskOutput(IHMWUnknown* image);
  /// 3 or 4: the fields that the frame difference compares. The default is 4.
  void SetNumberOfFields(int count) { m_nNumberOfFields = count; }
  /// At least 0, in 8-bit steps of a comb's squared sum against its spread. The default is 64.
  void SetCombFilterThreshold(float threshold) { m_fCombFilterThreshold = threshold; }
  /// Switches of koJXDeinterlaceModeAdvancedAdaptive, each on (non-zero) by default: the comb filter raises the mask
  /// where a comb is found, dilation and blurring spread it over the rows of each field, and LUT-based interpolation
  /// takes the spatial value from the LUT record's filters.
  void SetCombFilter(int on) { m_bCombFilter = on; }
  void SetBlurring(int on) { m_bBlurring = on; }
  void SetDilation(int on) { m_bDilation = on; }
  void SetLUTBasedInterpolation(int on) { m_bLutBasedInterpolation = on; }
  /// The LUT record, borrowed. The effect writes its `alternateYUV` and `rowDirection` on each run, so two effects
  /// that run at once need records of their own. The default is none.
  void SetLUTParameters(LUTParameters* parameters) { m_pLutParameters = parameters; }
  LUTParameters* getLUTParameters() { return m_pLutParameters; }

  /// Starts a rendering sequence: the next run makes the mask, class map and luma images and later runs keep them.
  /// The effect then expects consecutive frames (the input of one call is comparison image B of the one before, and
  /// comparison image A its input), so that each call converts only comparison image B. A call whose format, ROI,
  /// widened region or LUT switch differs from the sequence's starts it afresh. Returns 1.
  int StartRendering();
  /// Ends it and releases them. Returns 1.
  int StopRendering();

  /// Reads a LUT record from the text file at `path`: a word, N and the 4 x N labels of the window; a word, M and B;
  /// M filters, each a count of taps and the taps as "[run weight ]"; a word, a number, and the 2^B classes of the
  /// table. A word that begins with "%" comments out the rest of its line. `record` gets the new record, or null when
  /// the file cannot be opened, ends before its record does, or holds one that cannot be used: B above 30, M below 3 or
  /// above 255, a class without taps, a tap's run outside the runs, a class in the table outside 1 to M, or more
  /// regions than bits or runs.
  static void readLUTFile(const char* path, LUTParameters*& record);

  /// The codes above, after those of the base.
  int Verify() override;
  /// The stages, in one pass whatever the format. A call that it refuses for a cause other than those above records
  /// the code that Verify gives it, as in koJXDeinterlace.
  int Execute() override;
  /// Binds the frames, with working copies where a run would read what it writes; in
  /// koJXDeinterlaceModeAdvancedAdaptive also the margins and the mask images.
  int PrepareData() override;
  /// Releases the working copies, and outside a rendering sequence also the mask, class map and luma images.
  int CleanData() override;
  /// Fills output A and output B.
  void FillOutput(const koJXBbox2l& hole, const koJXBbox2l& region, const koJXColor& color) override;

  /// As koJXDeinterlace.
  void Interpolate(void* line0, void* line1, void* out, int count);
  void Interpolate_Intrinsics(void* line0, void* line1, void* out, int count);
  void AdaptiveShow(void* inputLine, void* comparisonLine, float* motionLine, void* outputLine, void* outputAlphaLine,
                    int componentCount);

 protected:
  int DoEffect() override;
  int CheckImages() override;

  /// The passes of DoEffect.
  JX_LOCAL void DoEffectCopyMainField();
  JX_LOCAL void DoEffectCopyAltField();
  JX_LOCAL int DoEffectInterpolateAltField();
  JX_LOCAL void DoEffectAdaptiveShow();
  JX_LOCAL int DoEffectMotionReconstruction();

  /// The steps of the motion-mask mode. `rowClass` is 0 for a new row of output A, 1 for one of output B; `maskPass`
  /// chooses the rows of the mask pass over those of the interpolation.
  JX_LOCAL void GetLoopLinePtrs(AdaptiveInterpolateAttributes& record, int rowClass, int maskPass, int separateAlpha,
                                int rowCount, int row, int column);
  /// The images that the interpolation of the alternate field makes, made before DoEffect writes anything.
  JX_LOCAL int TakeAltFieldMemory();
  /// The luma images of the ring, made on the first call of a sequence.
  JX_LOCAL int MakeLumaImages();
  JX_LOCAL int ConvertStoreTemporaryImages();
  JX_LOCAL void ComputeMotionMask(AdaptiveInterpolateAttributes& record);
  JX_LOCAL int ComputeItypes();
  JX_LOCAL void AdaptiveInterpolate(AdaptiveInterpolateAttributes& record);

  IWGImage* m_pOutputImgB;
  IWGImage* m_pCompImgA;
  IWGImage* m_pCompImgB;
  IWGImage* m_pMotionMaskImage;  ///< The host's mask, or the one made here.
  iptr<IWGImage> m_pMaskCopyImage;
  _hmwUID m_oInputFormat;  ///< Of the last run of the motion-mask mode.
  koJXDeinterlaceMode m_eMode;
  double m_dfMinThreshold;
  double m_dfMaxThreshold;
  float m_fCombFilterThreshold;
  int m_nCombRowDistance;
  int m_nNumberOfFields;
  int m_bCombFilter;
  int m_bBlurring;
  int m_bDilation;
  int m_bLutBasedInterpolation;
  int m_bMaskImageCreated;
  int m_bMaskSuppliedByHost;
  koJXImageHelper m_oInputHelper;  ///< The input, or its copy, at offset (-shiftX, -shiftY); luma in the mask pass.
  koJXImageHelper m_oCompAHelper;
  koJXImageHelper m_oCompBHelper;
  koJXImageHelper m_oOutputAHelper;
  koJXImageHelper m_oOutputBHelper;
  koJXImageHelper m_oMotionAHelper;
  koJXImageHelper m_oMotionBHelper;
  koJXImageHelper m_oMaskHelper;  ///< In the coordinates of the widened region.
  koJXImageHelper m_oMaskCopyHelper;
  koJXImageHelper m_oItypeHelper;  ///< In the ROI's coordinates.
  iptr<IWGImage> m_pInputCopy;
  iptr<IWGImage> m_pCompACopy;
  iptr<IWGImage> m_pCompBCopy;
  iptr<IWGImage> m_pMotionImageA;
  iptr<IWGImage> m_pMotionImageB;
  iptr<IWGImage> m_pItypeImage;       ///< 8-bit mono, the clip's size.
  iptr<IWGImage> m_pLumaImages[3];    ///< The input's format, the widened region's size.
  koJXVector2l m_oHorizontalMargins;  ///< Left (x) and right (y), 0 to 4 columns.
  koJXVector2l m_oVerticalMargins;    ///< Top (x) and bottom (y).
  int m_nLumaRingState;
  int m_nCurrentLumaSlot;
  LUTParameters* m_pLutParameters;
  int m_bFirstCallOfSequence;
  int m_bRenderingSequence;
  int m_bAllocateMaskImages;

 private:
  friend struct kojx::deinterlace::Deinterlacer;

  JX_LOCAL kojx::deinterlace::Frames FramesOf() const;
  JX_LOCAL kojx::deinterlace::RunViews ViewsOfRun() const;
  JX_LOCAL int CheckImagesAndMode(bool verifying);
  JX_LOCAL int PrepareMask();
  JX_LOCAL void ReleaseSequenceImages();
  /// The ROI's part in the input, widened by the margins, in output coordinates.
  JX_LOCAL koJXBbox2l WidenedRegion() const;

  iptr<IWGImage> made_mask_;  ///< The mask that the effect made for itself.
  /// The frames of the motion reconstruction, for outputs A and B, made before the fill; held only during a run.
  iptr<IWGImage> rebuilt_a_, rebuilt_b_;
  /// The rows with which the bands of a run spread the mask, made by DoEffect for that run; null outside it.
  kojx::deinterlace::SpreadStates* spread_states_ = nullptr;
  koJXBbox2l sequence_region_ = {};  ///< The widened region, the clip, the format and the LUT switch of the sequence's
                                     ///< first run.
  koJXBbox2l sequence_clip_ = {};
  _hmwUID sequence_format_ = {};
  int sequence_lut_ = 0;
};
