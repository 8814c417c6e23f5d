// The base of the effects that split and join YCbCr images with alpha.
#pragma once

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/base/interface_ptr.h"
#include "jx/color/color.h"
#include "jx/processor/processor.h"

namespace kojx {

/// What koJXYCCA2YCCYCC and koJXYCCYCC2YCCA share. They move the two planes of YCbCr 4:2:2 with alpha to or from images
/// of their own, of which either may be missing.
///
/// The ROI is clipped to the first input, and nothing outside it is written. The mode starts with all four channels,
/// but only its field bits bear on a run. Rows run in parallel; in 8 bits they cannot be interrupted. An input that
/// shares memory with an output is read from a copy.
///
/// Verify and Execute fail with:
/// - oxelErrRegionOutsideOutput: one of the other images does not cover the clipped ROI.
/// - oxelErrInvalidYCCRegion: it starts inside a V210 group of six pixels, or inside a 4:2:2 pair of some images but
///   not of all.
///
/// Verify also has the codes of koJXVerifyROIAndMask, and oxelWarnPartialChannelMask for a mode that lacks a colour
/// channel. Execute refuses fewer images than Verify; the images and the regions that it refuses it refuses with the
/// code that Verify gives the run, which may be that of a cause that it finds first.
class JX_API YccaPlaneProcessor : public koJXProcessor {
 public:
  YccaPlaneProcessor() { Init(); }

  void Init();

  /// In input coordinates. While its width is -1, the default, setting an output gives it that image's size.
  void SetROI(const koJXBbox2l& roi) { roi_ = roi; }
  const koJXBbox2l& GetROI() const { return roi_; }

  /// Where the ROI's origin lands in the output. The default is (0, 0).
  void SetOutputOffset(const koJXVector2l& offset) { output_offset_ = offset; }
  const koJXVector2l& GetOutputOffset() const { return output_offset_; }

  /// Kept for the host; no run uses it. The default is transparent black.
  void SetDefaultColor(const koJXColor& color) { default_color_ = color; }
  const koJXColor& GetDefaultColor() const { return default_color_; }

  int Verify() override;
  int Execute() override;

  /// The stages of a run: finding the region, DoEffect unless that is empty, and nothing.
  virtual int PrepareData();
  virtual int ProcessData();
  virtual int CleanData();
  virtual int DoEffect() = 0;

 protected:
  /// The two images that a side may have.
  struct Side {
    IWGImage* a = nullptr;
    IWGImage* b = nullptr;

    IWGImage* First() const { return a ? a : b; }
  };

  /// Verify accepts only the documented formats. Execute runs all that are laid out like them.
  enum class Strictness { kDocumented, kSafe };

  /// The error code for the images and their formats, or oxelErrNone.
  virtual int CheckImages(Strictness strictness) const = 0;

  static IWGImage* BorrowImage(IHMWUnknown* object);
  /// BorrowImage, which also sizes a ROI that has not been set.
  IWGImage* BorrowOutput(IHMWUnknown* object);

  /// A view of an input in output coordinates.
  koJXImageHelper ViewInput(IWGImage* input) const { return {input, roi_.offset - output_offset_}; }
  /// `input`, or a copy of it made into `copy` where it shares memory with an output, whose rows going in parallel
  /// would otherwise read what others write. Null for no input, or when the copy cannot be made.
  IWGImage* ApartFromOutputs(IWGImage* input, iptr<IWGImage>& copy) const;

  Side inputs_;
  Side outputs_;
  koJXBbox2l processed_region_;  ///< In output coordinates.

 private:
  JX_LOCAL koJXBbox2l ClippedRoi() const;
  JX_LOCAL koJXBbox2l InOutput(const koJXBbox2l& box) const;
  JX_LOCAL int CheckRegion() const;

  koJXColor default_color_;
  koJXBbox2l roi_;
  koJXVector2l output_offset_;
};

}  // namespace kojx
