// The base of processors that read images and write one.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/base/interface_ptr.h"
#include "jx/color/color.h"
#include "jx/processor/processor.h"
#include "jx/processor/run_plan.h"

namespace kojx::processor {
struct StageThreads;
}

/// The base of every processor that turns input images into an output image.
///
/// The region of interest (ROI) and the mask rectangle are in input coordinates. The output offset says where the
/// ROI's origin lands in the output; the rectangle of the ROI's size at that place is the output region, and nothing
/// outside it is written. The bases fill the output around the effect's region only once the effect starts to write,
/// so a run that the effect refuses, for want of a kernel or for a parameter, leaves the output as it was.
///
/// Verify fails with:
/// - oxelErrNoOutputImage, oxelErrOutputHasNoPixels: there is no output, or it has no pixels.
/// - oxelErrFormatNotSupported: an image's format gives its pixels no size (OXELUID_NULL, MONO_JPEG_8, the `_20` and
///   `_30` formats). Every base refuses such an image, in Execute too.
/// - oxelErrMaskHasNoPixels, oxelErrMaskSizeMismatch: the mask has no pixels, or not the size of its rectangle.
/// - oxelErrMaskFormatNotSupported, oxelErrInvalidMaskChannel: its format or channel is none of those under SetMask.
/// - oxelErrMaskDepthMismatch: the mask's samples and the output's differ in size.
/// - oxelErrRegionOutsideOutput: the output region does not lie inside the output.
/// - oxelWarnPartialChannelMask: the output is YCbCr, and the mode has neither all colour bits nor its alpha alone.
class JX_API koJXImgProc : public kojx::Named<"koJXImgProc", koJXProcessor> {
 public:
  koJXImgProc();
  koJXImgProc(const koJXImgProc&) : koJXImgProc() {}
  koJXImgProc& operator=(const koJXImgProc&) { return *this; }
  ~koJXImgProc() override;

  void Init();

  /// CheckImages, then the stages below. A call that CheckImages refuses gets the code that Verify gives it, where
  /// Verify refuses it with one (an empty output region that it places beside the output, say, which the checks run),
  /// but for a want of memory, and but in an effect that another runs as its stage.
  int Execute() override;
  int Verify() override = 0;

  /// Until SetROI is called, this also gives the ROI the size of the image.
  void SetOutputImg(IHMWUnknown* image);

  /// Limits the effect to a rectangle and, unless `mask` is null, weights it there by one channel of an image of the
  /// rectangle's size. The default is 65535 by 65535 at (0, 0), without an image.
  ///
  /// - MONO_RAW_8, MONO_RAW_8_TD, MONO_RAW_16, MONO_S2_14, MONO_FLOAT: the mono channel.
  /// - RGBA_RAW_32, RGBA_RAW_64, RGBA_S2_14, RGBA_FLOAT: any one of the four channels.
  /// - RGBA_RAW_32_VIDEO, BGRA_RAW_32, BGRA_RAW_32_VIDEO, BGRA_S2_14: alpha.
  /// - YCbCr 4:2:2, for the effects that say so: luma, or alpha if the format has it. Not the V210 formats, whose
  ///   samples share words. The luma of YCCA_RAW_32 and YCCA_RAW_64 is their first sample.
  ///
  /// Those are what Verify takes. Execute checks less: it reads any channel whose samples have addresses of their own
  /// and are no narrower than the output's, and takes the luma of a format that has none, RGBA say, to be its first
  /// sample. A mask that it cannot read it refuses, with the code that Verify gives the mask.
  void SetMask(const koJXBbox2l& box, IHMWUnknown* mask, koJXImageChannel channel);
  void SetMask(int x, int y, unsigned width, unsigned height, IHMWUnknown* mask, koJXImageChannel channel);
  /// What SetMask stored.
  const koJXBbox2l& GetMaskBox() const { return m_oMaskBox; }
  IWGImage* GetMaskImage() const { return m_pMask; }
  koJXImageChannel GetMaskChannel() const { return m_eMaskChannel; }

  /// The part of the input to process, in input coordinates; the default is the output's size at (0, 0). It is not
  /// refused where it overhangs the input or lies wholly off it: output pixels with no input under them get the default
  /// colour, in every channel of the rows that the mode does not skip. Its origin lands on the output offset, which
  /// stays (0, 0) unless set, so a ROI at (5000, 5000) writes the output's corner.
  void SetROI(const koJXBbox2l& roi);
  const koJXBbox2l& GetROI() const { return m_oROI; }

  /// The default is (0, 0), wherever the ROI lies.
  void SetOutputOffset(const koJXVector2l& offset) { m_oOutputOffset = offset; }
  const koJXVector2l& GetOutputOffset() const { return m_oOutputOffset; }

  /// The colour of output pixels that have no input. The default is transparent black.
  void SetDefaultColor(const koJXColor& color) { m_oDefaultColor = color; }
  const koJXColor& GetDefaultColor() const { return m_oDefaultColor; }

  /// Switches whose meaning each effect gives. Filtering and dithering are off by default, clamping is on.
  void SetDoFiltering(int on) { m_bDoFiltering = on; }
  int GetDoFiltering() const { return m_bDoFiltering; }
  void SetDoDithering(int on) { m_bDoDithering = on; }
  int GetDoDithering() const { return m_bDoDithering; }
  void SetClampAlphaWhenUsedAsOpacity(int on) { m_bClampAlphaWhenUsedAsOpacity = on; }
  int GetClampAlphaWhenUsedAsOpacity() const { return m_bClampAlphaWhenUsedAsOpacity; }

  /// Whether Verify accepts YCbCr masks, and masks on YCbCr outputs.
  virtual int IsPixelMaskingSupportedForYCCFormats() { return 0; }
  /// Whether Verify accepts regions that cut a 4:2:2 pair.
  virtual int IsOddROISupportedForYCC422Formats() { return 0; }
  /// The code of the check of where the regions lie, given the one of koJXVerifyROIAndMask, which the pixel bases of
  /// two and of many inputs ask in Verify, and the keyers on them in Execute: an effect whose rows keep whole every
  /// pair that they write where that rule sees one cut, as by reading an input's luma alone, takes the run.
  virtual int PlacementCode(int code) { return code; }

  /// The stages of a run. At this level they set up the view of the mask and empty it again.
  virtual int PrepareData();
  virtual int ProcessData() = 0;
  virtual int CleanData();

  /// Fills what lies in `outer` but not in `inner`, both in output coordinates, in all channels of the rows that the
  /// mode does not skip, on as many threads as the automatic concurrency gives, whatever the effect's. Returns
  /// oxelSuccess or oxelFailure, and records no error.
  virtual int FillOutput(const koJXBbox2l& inner, const koJXBbox2l& outer, const koJXColor& color);
  /// The same with the pixels that a view has at those coordinates.
  virtual int FillOutput(const koJXBbox2l& inner, const koJXBbox2l& outer, const koJXImageHelper& source);
  /// The same with the pixels of an image, in which `source_position` corresponds to the origin of `outer`. With
  /// `over_color` they are laid over transparent black, which premultiplies them.
  virtual int FillOutput(const koJXBbox2l& inner, const koJXBbox2l& outer, IWGImage* source, int over_color,
                         const koJXVector2l& source_position);

  /// Reduces the height of a box to the number of its rows that the mode does not skip. Returns oxelSuccess.
  int AdjustProcessedRegionBbox(koJXBbox2l& box) const;
  /// Whether a box has a row that the mode does not skip: whether a run whose rows are those of `box`, the processed
  /// region of its plan, reaches its kernel. Verify asks it where the kernel refuses what the rest of the run takes.
  bool RunsAnyRowOf(koJXBbox2l box) const {
    AdjustProcessedRegionBbox(box);
    return !box.IsEmpty();
  }
  /// The input row of the output region's row number `index`, counting only rows that the mode does not skip.
  int GetInputOffsetYFromAdjustedProcessedRegionOffsetY(int index) const;

  /// Copies a region of `source` into a new image, which the caller releases. Returns oxelSuccess or oxelFailure, and
  /// records no error.
  static int BufferImage(IWGImage* source, IWGImage** out, const koJXBbox2l& region);

 protected:
  /// The IWGImage of an object, without a reference; null if it has none.
  static IWGImage* BorrowImage(IHMWUnknown* object);

  _hmwUID OutputFormat() const { return kojx::FormatOf(m_pOutput); }
  /// The ROI's size at the output offset.
  koJXBbox2l OutputRegion() const { return m_oROI.MovedTo(m_oOutputOffset); }

  // ---- Checks. Each returns oxelSuccess or records its failure.

  /// What Execute checks before it touches a pixel: only that the run would stay within the images. Here, the output
  /// and the output region. An effect that allows a missing image or mixed layouts overrides it.
  virtual int CheckImages();
  /// That the output region lies within the output, which is there and has pixels.
  JX_LOCAL int CheckOutputRegion();
  /// That an image is there, has pixels, and has a format whose pixels a kernel can address.
  int CheckImage(IWGImage* image, int missing_code, int no_pixels_code);
  /// That the mask image, if there is one, has a sample of the output's size under every pixel of `processed`.
  int CheckMaskCovers(const koJXBbox2l& processed);
  /// For a refusal of Execute's, with `result`, of the mask or by a check that Verify makes after it: where Verify
  /// refuses the mask, the call gets the code that Verify gives, which may be that of a cause that it finds first.
  JX_LOCAL int RefuseAfterTheMask(int result);
  /// What the effect's own pass of the run gives, `result`, before it writes: where it refuses the call, for any
  /// cause but a want of memory, the code that Verify gives the call, as RefuseAfterTheMask under a mask that Verify
  /// refuses, and else as RefuseWithCodeOfVerify, which leaves a stage and a run into a part of the output their own.
  JX_LOCAL int PassRefusedWithCodeOfVerify(int result);
  /// For a call refused before anything is written, whose own code is recorded (that of CheckImages, or of a stage
  /// that stands for the run, taken over): the code that Verify gives the call, where it refuses it with one, but for
  /// a want of memory; oxelFailure.
  JX_LOCAL int RefuseChecked();
  /// For a call that Execute refuses with `result` before anything is written: where Verify refuses it with a code,
  /// oxelFailure with that code, but in an effect that another runs as its stage, or in a run into a part of the
  /// output, which keep their own; else `result`.
  JX_LOCAL int RefuseWithCodeOfVerify(int result);
  /// Whether this processor's own Execute runs the stages on the calling thread, as against a host that calls
  /// PrepareData itself.
  JX_LOCAL bool ExecuteRunsStages() const;
  /// That the output can take the default colour wherever the output region lies outside `source` (in output
  /// coordinates): oxelErrFormatNotSupported for a format in which no colour can be written.
  int CheckDefaultFill(const koJXBbox2l& source);
  /// Records why FillOutput with a colour failed, and returns oxelFailure.
  int FailFill();
  /// That two images agree in pixel size, in channel size, in having an alpha plane and in packing samples into words.
  int CheckSameLayout(IWGImage* a, IWGImage* b, int code);
  /// If the output is also the mask: that the run is in place on `dominant`, and does not write the mask's channel.
  int VerifyOutputAsMask(const kojx::PlacedImage& dominant);
  /// Whether a run on `dominant` is in place and leaves the channel of the output that masks it as it was.
  bool MasksItselfInPlace(const kojx::PlacedImage& dominant) const;

  // ---- Planning

  /// The regions of a run over the dominant input and any others.
  kojx::RegionPlan PlanRegions(const kojx::PlacedImage& dominant, std::span<const kojx::PlacedImage> others = {}) const;
  /// Sets up the view of the mask for a run on `dominant`. A mask on the output's memory is read from a copy, so that
  /// every row reads the weights as they were before the run, unless the output masks itself in place, each pixel by
  /// itself, by a channel that the run leaves as it was; PrepareData, which knows no dominant input, copies every such
  /// mask. Where such a mask is the luma or the mono sample of a plane that the mode writes, the rows go as on one
  /// thread for the run (GetRunSettings gives a concurrency of 1), since the run may write it all the same. A mask by
  /// an alpha plane that cannot be viewed apart (packed RGBA's) fails with oxelErrMaskFormatNotSupported; a copy or a
  /// view that cannot be made, with oxelErrOutOfMemory.
  int PrepareMask(const kojx::PlacedImage& dominant);
  /// Whether the run would overwrite pixels of this input that it has still to read: under the ROI, or in the columns
  /// that the effect reads beside it, which it says for the length of its PrepareData.
  bool NeedsBuffer(const kojx::PlacedImage& input) const;
  /// Makes `view` address an input in output coordinates. If the input needs a buffer, its pixels under `needed` are
  /// first copied into `buffer`, and the view shows that. The dominant input is needed under the source region, any
  /// other under the processed one. A run that writes over its ROI reads a copy of just that, at whose edges a filter
  /// stops; one that writes only in the columns that the effect reads beside it reads a copy that holds them, as it
  /// would read the input itself. Returns oxelSuccess or records oxelErrOutOfMemory.
  int ViewInput(const kojx::PlacedImage& input, const koJXBbox2l& needed, koJXImageHelper& view,
                iptr<IWGImage>& buffer);

  // ---- Images with a separate alpha plane

  /// Runs `color_part` if the mode enables a colour channel, and then, unless that failed or the run is interrupted,
  /// `alpha_part` if it enables alpha. A part that is not enabled is copied from the dominant input. `split` holds the
  /// output and that input; if it is incomplete, the result is oxelErrOutOfMemory. Pass the parts through std::cref: a
  /// std::function that copies a closure allocates, and can throw.
  ///
  /// Whether the alpha part refuses is known only from its own run, whose kernel and checks come with the effect, and
  /// its Verify refuses runs that its Execute takes. Nor can it come first: an effect may run its alpha part over the
  /// whole image, whose fills then write the colour plane too, and the two parts may read each other's memory. So it is
  /// tried first as far as its first write, and a call that it refuses there is refused with its code before anything
  /// is written, unless the colour part, tried the same way, refuses first. A call refused so records the code that
  /// Verify gives it, as RefuseWithCodeOfVerify, but for a want of memory; so does one whose colour part, not tried
  /// before, refuses in its run, where a trial of it then finds that it refuses before it writes. Where the parts
  /// refuse only once they write, the colour stays written, or copied.
  int RunColorAndAlpha(const kojx::SplitImages& split, const kojx::PlacedImage& dominant,
                       const std::function<int()>& color_part, const std::function<int()>& alpha_part);
  /// Execute, into another output.
  int ExecuteInto(IWGImage* output);
  /// The same for an alpha image, whose default value is the alpha of the default colour.
  int ExecuteIntoAlpha(IWGImage* output);

  IWGImage* m_pOutput;
  koJXColor m_oDefaultColor;
  IWGImage* m_pMask;
  koJXBbox2l m_oMaskBox;
  koJXImageChannel m_eMaskChannel;
  koJXBbox2l m_oROI;
  koJXVector2l m_oOutputOffset;
  int m_bFirstLineEven;  ///< Whether the processed region starts on an even row. Set by the bases' PrepareData.
  int m_bDoFiltering;
  int m_bDoDithering;
  int m_bClampAlphaWhenUsedAsOpacity;
  koJXImageHelper m_oMaskView;  ///< During a run, addresses the mask's channel in output coordinates.
  /// Bit 0: whether SetROI was called. Bit 1 (kRunAsStage), which only the library sets: another effect runs this one
  /// as its stage, on images and at places of its own choosing, which that effect's checks govern; it may lay 4:2:2
  /// buffers a column apart on purpose, and writes no pair across them. Bit 2 (kStageOfAnother), which only the
  /// library sets too: another effect runs this one on its threads, wherever it places it, and tells the host why it
  /// failed; a refusal keeps this one's own code, which that effect hands on or replaces. Init clears them.
  int m_bROISet;
  static constexpr int kRunAsStage = 2;
  static constexpr int kStageOfAnother = 4;
  bool RunsAsStage() const { return (m_bROISet & kRunAsStage) != 0; }

 private:
  JX_LOCAL int VerifyMask();
  /// What VerifyMask finds of the mask, oxelErrNone if nothing, recording nothing.
  JX_LOCAL int MaskCode();
  /// What a view adds to output coordinates to address an image that lies at `position`.
  JX_LOCAL koJXVector2l ViewOffset(const koJXVector2l& position) const;
  /// Runs `part` as a trial that stops at its first write, and says whether it failed before: its first write of any
  /// output, or with `through_passes`, of the output, through the processors that write only their own.
  JX_LOCAL bool RefusesBeforeWriting(const std::function<int()>& part, bool through_passes);
  /// For a part that has just refused in its run, outside a trial, for any cause but a want of memory: whether it
  /// refuses again, tried as far as its first write of the output, before that write. Keeps the part's error.
  JX_LOCAL bool RefusedBeforeWriting(const std::function<int()>& part);
  JX_LOCAL int CopyPart(const kojx::PlacedImage& input, IWGImage* output, const koJXColor& default_color);

  iptr<IWGImage> viewed_mask_;  ///< The image that m_oMaskView shows.

  friend struct kojx::processor::StageThreads;
};
