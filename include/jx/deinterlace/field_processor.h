// The base of the effects that work on the two fields of an interlaced frame.
//
// The field rule: output row i shows input row i - shiftY, where shiftY is the output offset's y less the ROI's. Even
// input rows, counted from row 0 of the input, are the first field; odd rows the second. The processing mode's field
// bits (koJXModeSkipEvenLines, koJXModeSkipOddLines) test the output row, and leave it neither written nor read.
#pragma once

#include <initializer_list>

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/base/interface_ptr.h"
#include "jx/color/color.h"
#include "jx/image/image_interfaces.h"
#include "jx/image/image_view.h"
#include "jx/processor/named.h"
#include "jx/processor/processor.h"

/// What the field effects share: one input and one output, the region of interest, the output offset, the default
/// colour, their checks, and the fill of the output region outside the part of the ROI that lies in the input.
///
/// Formats: RGBA_RAW_32, RGBA_FLOAT, RGBA_S2_14, RGBA_RAW_32_VIDEO, BGRA_RAW_32_VIDEO, RGBA_RAW_64, YCC_422_16,
/// YCC709_422_16 and their four split-field forms, CbYCrY_16, CbYCrY709_16 and their four split-field forms,
/// CbYCrYA_24, CbYCrY709A_24, YCCA_24, YCC709A_24, the 4:2:2 float and S2.14 forms CbYCrY(709)(A)_FLOAT and
/// CbYCrY(709)(A)_S2_14, and MONO_RAW_8, MONO_RAW_8_TD, MONO_RAW_16, MONO_FLOAT, MONO_S2_14. The output has the
/// input's format.
///
/// Codes of Verify:
/// - oxelErrNoInputImage, oxelErrInputHasNoPixels: no input, or one without memory.
/// - oxelErrFormatNotSupported: an image's format gives its pixels no size (OXELUID_NULL, MONO_JPEG_8, the `_20` and
///   `_30` formats).
/// - oxelErrFormatRefused: the input's format is none of the above.
/// - oxelErrOutputHasNoPixels, oxelErrFormatsDiffer: the output, when set, has no memory, or another format.
/// - oxelErrRegionOutsideOutput: the ROI, placed at the output offset, does not lie inside the output.
/// - the codes of koJXVerifyROIAndMask, for regions that a YCbCr output cannot take.
/// - oxelWarnPartialChannelMask: the processing mode lacks one of the four channels, which it must enable. Execute
///   runs such a mode, and gives the code only where it refuses the call for another cause that Verify finds later.
/// oxelErrOutOfMemory (Execute): an image could not be split or copied.
class JX_API koJXFieldBasedImgProc : public kojx::Named<"koJXFieldBasedImgProc", koJXProcessor> {
 public:
  koJXFieldBasedImgProc();
  koJXFieldBasedImgProc(const koJXFieldBasedImgProc&) : koJXFieldBasedImgProc() {}
  koJXFieldBasedImgProc& operator=(const koJXFieldBasedImgProc&) { return *this; }

  /// Restores the defaults below and the processing mode koJXModeAllChannels. The interrupt and the concurrency stay.
  void Init();
  void Trash() {}

  /// Borrowed until Execute returns. Null clears.
  void SetInputImg(IHMWUnknown* image);
  /// The same. Sets the ROI's size to the output's while no ROI has been set.
  void SetOutputImg(IHMWUnknown* image);

  /// In input coordinates. It may overhang the input: only the part inside is processed, and the rest of the output
  /// region gets the default colour. The default has the size (-1, -1), which means none yet.
  void SetROI(const koJXBbox2l& roi) { m_oROI = roi; }
  const koJXBbox2l& GetROI() const { return m_oROI; }
  /// Where the ROI's origin lands in the output, in pixels. The default is (0, 0).
  void SetOutputOffset(const koJXVector2l& offset) { m_oOutputOffset = offset; }
  const koJXVector2l& GetOutputOffset() const { return m_oOutputOffset; }
  /// Written outside the processed region. The default is (0, 0, 0, 0).
  void SetDefaultColor(const koJXColor& color) { m_oDefaultColor = color; }
  const koJXColor& GetDefaultColor() const { return m_oDefaultColor; }

  int Verify() override;
  /// Runs the stages; a YCbCr frame with alpha twice, colour first, in the swap, the merge and the interlace, whose
  /// fill writes the default colour's alpha into the alpha plane. The alpha pass is skipped after an interrupt.
  ///
  /// It does not call Verify, but refuses what it could not run safely, writing nothing: a missing image or memory, a
  /// format outside the list, an output of another format, a ROI outside the output, and on 4:2:2 a region that lands
  /// on an odd column of either image or starts or ends inside a pair (a split field that is not processed whole but
  /// keeps its pairs runs). It runs a mode without every channel, and leaves an empty ROI placed beside the output as
  /// it was, though Verify refuses both. A call that it refuses records the code that Verify gives it, that of the
  /// first cause that Verify finds: the interlace under a mode without alpha, say, refuses an input B of another size
  /// with oxelWarnPartialChannelMask. The deinterlacers leave the check of pairs out (see koJXDeinterlace::Execute).
  int Execute() override;

  /// The stages of a run. PrepareData works out the regions; ProcessData fills, then calls DoEffect.
  virtual int PrepareData() = 0;
  virtual int ProcessData();
  virtual int CleanData() = 0;

  /// Fills `region` of the output, less `hole`, with `color`, in the rows and channels of the processing mode.
  virtual void FillOutput(const koJXBbox2l& hole, const koJXBbox2l& region, const koJXColor& color);

 protected:
  /// Writes the processed region.
  virtual int DoEffect() = 0;

  /// The threads of the fill: 0 lets the thread manager decide.
  virtual unsigned FillConcurrency() const { return 0; }

  /// The checks of Execute: the images that the run reads and writes, with the codes of Verify. Subclasses add theirs.
  virtual int CheckImages();
  /// CheckImages' refusal of what Verify refuses for cutting 4:2:2 pairs, with its code.
  int CheckPairsKeptTogether();

  /// Works out the shift and the three regions. True when the ROI lies wholly outside the input, so that there is
  /// nothing to process.
  bool PrepareRegions();
  /// The processed region in input coordinates.
  koJXBbox2l ClipInInput() const { return m_oProcessedRegion.MovedBy({-m_nShiftX, -m_nShiftY}); }

  /// Runs the stages once over the colour images of a YCbCr frame with alpha and once over its alpha planes. Each slot
  /// names an image that the run uses; an image in several slots is split once, so a run in place stays in place. The
  /// caller's images are put back afterwards.
  int RunColorThenAlpha(std::initializer_list<IWGImage**> slots);

  /// Verify, then oxelErrNoOutputImage when there is no output.
  int VerifyWithOutput();
  /// Points `input` at the input, at the offset that takes output coordinates to it, and `output` at the output. In
  /// place, `input` views `copy`, which holds the processed rows and one on either side. oxelErrOutOfMemory: no room.
  int BindRowsAround(koJXImageHelper& input, koJXImageHelper& output, iptr<IWGImage>& copy);

  /// Whether the input is in a format that these effects take.
  static bool IsAcceptedFormat(const _hmwUID& format);

  int m_bFirstLineEven;           ///< 1 when the first processed row is even in input coordinates.
  int m_nLineByteCount;           ///< Bytes of colour in one processed line.
  koJXBbox2l m_oProcessedRegion;  ///< In output coordinates: what DoEffect writes.
  koJXBbox2l m_oOutputRegion;     ///< The ROI's size at the output offset.
  koJXBbox2l m_oEffectRegion;     ///< The processed region, over which DoEffect walks.
  int m_nShiftX;                  ///< Output offset less ROI origin: input column x lands on x + m_nShiftX.
  int m_nShiftY;
  koJXColor m_oDefaultColor;
  IWGImage* m_pInputImg;
  IWGImage* m_pOutputImg;
  koJXBbox2l m_oROI;
  koJXVector2l m_oOutputOffset;
};
