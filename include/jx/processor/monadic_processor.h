// The base of processors with one input.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/image_processor.h"

/// The base of every processor with one input.
///
/// A YCbCr output with a separate alpha plane is processed in two runs, one on the 4:2:2 colour and one on the alpha
/// as a mono image. Whichever of the two the mode leaves out is copied from the input. A call that the run on the alpha
/// refuses before it writes is refused before the colour is written.
///
/// Verify checks the mask before the region and the input: a call that Execute refuses for where its region lies or
/// for its input, under a mask that Verify refuses, gets the code that Verify gives it.
///
/// Besides the codes of koJXImgProc:
/// - oxelErrNoInputImage, oxelErrInputHasNoPixels: there is no input, or it has no pixels.
/// - oxelErrOutputIsMask: the output is also the mask, and the run is not in place or writes the mask's channel.
/// - oxelErrOutOfMemory (Execute): the images could not be split into colour and alpha. Where the input's format has no
///   planes to split into (an effect that converts an RGB or 4:2:2 input into such an output), that is no want of
///   memory, and where Verify refuses the call the call records Verify's code instead.
class JX_API koJXMonadicImgProc : public kojx::Named<"koJXMonadicImgProc", koJXImgProc> {
 public:
  koJXMonadicImgProc() = default;
  koJXMonadicImgProc(const koJXMonadicImgProc&) : koJXMonadicImgProc() {}
  koJXMonadicImgProc& operator=(const koJXMonadicImgProc&) { return *this; }

  void Init() { m_pInput = nullptr; }

  /// With both field bits set there is nothing to do, and it succeeds at once.
  int Execute() override;
  int Verify() override = 0;

  void SetInputImg(IHMWUnknown* image) { m_pInput = BorrowImage(image); }

  /// The second of the two runs. By default it is the same effect again.
  virtual int ExecuteAlphaPart(IWGImage* input_alpha, IWGImage* output_alpha);

 protected:
  _hmwUID InputFormat() const { return kojx::FormatOf(m_pInput); }

  /// Adds the input to the base's checks, and refuses the region or the input under a mask that Verify refuses with
  /// Verify's code.
  int CheckImages() override;

  /// koJXVerifyROIAndMask for the one input. Returns oxelSuccess or records its code.
  int VerifyPlacement(int partial_split_field, int masking_supported, int odd_roi_supported);
  /// What the pixel and spatial bases pass VerifyPlacement for odd regions: IsOddROISupportedForYCC422Formats, or 1 on
  /// an output whose pixels do not lie in pairs (4:4:4), which no column cuts and whose rows run at any column.
  int OddColumnsTaken();
  /// What a base whose Verify asks VerifyPlacement checks in Execute too, with the same `odd_roi_supported` and
  /// `masking_supported`, before anything is written: where the region, the mask rectangle or the output offset cut
  /// the output's 4:2:2 pairs, the code that Verify gives the call: oxelErrInvalidYCCRegion, on a split-field output
  /// the code for the image that is not whole, or that of a check that comes first, of the mask's format, say, or
  /// oxelWarnMaskNotSupported for a mask image that the effect does not take on YCbCr. The rows pair a region's pixels
  /// from its first column and read the input's chroma sample where the output has its own, so a region that lands on
  /// an odd column would give Cr for Cb, and one that starts or ends inside a pair would leave it half written. A split
  /// field that is not processed whole but keeps its pairs passes, and so does an effect that another runs as its stage
  /// on images that it places itself.
  int CheckPairsKeptTogether(int odd_roi_supported, int masking_supported);

  IWGImage* m_pInput = nullptr;
};
