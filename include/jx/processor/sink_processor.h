// The bases of processors that measure an image instead of writing one. They have no output, ROI or default colour.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/processor/processor.h"

/// Holds the mask, and runs the stages.
///
/// With a mask image, Verify fails with:
/// - oxelErrMaskHasNoPixels, oxelErrMaskSizeMismatch: it has no pixels, or not the size of its rectangle.
/// - oxelErrMaskFormatNotSupported, oxelErrInvalidMaskChannel: its format or channel is none of those under SetMask.
class JX_API koJXSinkImgProc : public kojx::Named<"koJXSinkImgProc", koJXProcessor> {
 public:
  koJXSinkImgProc() = default;
  koJXSinkImgProc(const koJXSinkImgProc&) : koJXSinkImgProc() {}
  koJXSinkImgProc& operator=(const koJXSinkImgProc&) { return *this; }

  /// CheckImages, then the stages below.
  int Execute() override;
  int Verify() override;

  /// Limits the measurement to a rectangle of the input and, unless `mask` is null, masks it there by one channel of an
  /// image of the rectangle's size. By default there is no limit.
  ///
  /// - MONO_RAW_8, MONO_RAW_16, MONO_S2_14, MONO_FLOAT: the mono channel.
  /// - RGBA_RAW_32, RGBA_RAW_64, RGBA_S2_14, RGBA_FLOAT: any one of the four channels.
  void SetMask(const koJXBbox2l& box, IHMWUnknown* mask, koJXImageChannel channel);
  void SetMask(int x, int y, unsigned width, unsigned height, IHMWUnknown* mask, koJXImageChannel channel);

  /// The stages of a run.
  virtual int PrepareData() = 0;
  virtual int ProcessData() = 0;
  virtual int CleanData() = 0;

 protected:
  /// What Execute checks before it touches a pixel: only that the run would stay within the images.
  virtual int CheckImages();

  IWGImage* m_pMask = nullptr;
  koJXBbox2l m_oMaskBox = {0, 0, INT32_MAX, INT32_MAX};
  koJXImageChannel m_eMaskChannel = koJXImageChannelMono;
  koJXImageHelper m_oMaskView;  ///< During a run, addresses whole mask pixels from the processed region's origin.
};

/// Adds the one input. Verify and Execute fail with oxelErrNoInputImage without one, with oxelErrInputHasNoPixels if it
/// has no pixels, and with oxelErrFormatNotSupported if its format gives its pixels no size. Verify checks the mask
/// first: where Execute refuses the input under a mask, the call records the code that Verify gives it.
class JX_API koJXMonadicSinkImgProc : public kojx::Named<"koJXMonadicSinkImgProc", koJXSinkImgProc> {
 public:
  koJXMonadicSinkImgProc() = default;
  koJXMonadicSinkImgProc(const koJXMonadicSinkImgProc&) : koJXMonadicSinkImgProc() {}
  koJXMonadicSinkImgProc& operator=(const koJXMonadicSinkImgProc&) { return *this; }

  int Verify() override;

  void SetInputImg(IHMWUnknown* image);

 protected:
  int CheckImages() override;

  IWGImage* m_pInput = nullptr;
  koJXImageHelper m_oInputView;  ///< During a run, addresses the input in its own coordinates.

 private:
  JX_LOCAL int CheckInput();
};

/// Measures the part of the input that lies within the mask rectangle.
///
/// An effect overrides DoEffect and calls ForEachRow, whose rows are in input coordinates and have no `out`.
///
/// Execute fails with oxelErrMaskSizeMismatch if the mask image lacks pixels under that part, and with
/// oxelErrInvalidMaskChannel if its pixels lack the channel: such a mask is one that Verify refuses too, and the call
/// records the code that Verify gives it, whatever Verify finds first (the mask's format, say).
class JX_API koJXMonadicSinkPixelProc : public kojx::Named<"koJXMonadicSinkPixelProc", koJXMonadicSinkImgProc> {
 public:
  koJXMonadicSinkPixelProc() = default;
  koJXMonadicSinkPixelProc(const koJXMonadicSinkPixelProc&) : koJXMonadicSinkPixelProc() {}
  koJXMonadicSinkPixelProc& operator=(const koJXMonadicSinkPixelProc&) { return *this; }

  int PrepareData() override;
  int ProcessData() override;
  int CleanData() override;

  /// Measures the processed region, which is not empty.
  virtual int DoEffect() = 0;

 protected:
  /// Adds that the mask covers the processed region.
  int CheckImages() override;
  kojx::RowImages GetRowImages() const override;

  koJXBbox2l m_oProcessedRegion;  ///< In input coordinates.

 private:
  koJXImageHelper mask_channel_view_;  ///< Addresses the mask's channel in input coordinates, as ForEachRow wants it.
};
