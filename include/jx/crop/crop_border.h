// Cropping to fractional edges, with a soft border and an opacity fall-off.
#pragma once

#include "jx/base/api.h"
#include "jx/color/color.h"
#include "jx/crop/crop_border_engine.h"
#include "jx/processor/monadic_pixel.h"

/// Crops an image without moving it, draws a soft border along the inside of the cut, fades the result, and
/// premultiplies it. What is cut off gets the default colour, and so does what fades out. The input is taken as not
/// premultiplied. An output offset moves only the region that is written, not the picture.
///
/// Lengths are in pixels, measured inwards; "top" is the side of row 0.
///
/// Threads: in parallel, whatever the concurrency setting, and not interrupted. The input may be the output; an input
/// that the output lies over elsewhere on its memory is read from a copy.
///
/// In 4:2:2, filtering, which is on by default here, premultiplies the chroma by a filtered alpha. One more pair than
/// the crop leaves is written on the right, even beyond the ROI, and the last pixel of an odd width is not written.
///
/// Formats: RGBA_RAW_32, BGRA_RAW_32_VIDEO, RGBA_S2_14, RGBA_FLOAT, and CbYCrYA, Rec. 601 and 709, in 8 bits, S2.14
/// and float.
///
/// Besides the codes of koJXMonadicPixelProcBase, Verify fails with:
/// - oxelErrFormatNotSupported: any other format.
/// - oxelErrTransparentColorNotBlack: the default colour is transparent but not black.
/// - oxelErrOpacityOutOfRange: the opacity lies outside [0, 1].
/// - oxelErrCropTooLarge: the whole parts of two opposite crops exceed the input.
/// - oxelErrInvalidBorder: a border is narrower than its softness, or two opposite ones exceed what the crop leaves.
/// - oxelErrFalloffTooLarge: two opposite fall-offs exceed what the crop leaves.
/// - oxelErrInvalidMaskChannel: there is a mask, or the mode is not koJXModeAllChannels. The default mode is not.
class JX_API koJXCropBorderImg : public kojx::Named<"koJXCropBorderImg", koJXMonadicPixelProcBase> {
 public:
  koJXCropBorderImg() { Init(); }

  /// Also switches filtering and alpha clamping on.
  void Init();

  /// Colour and alpha planes are processed together.
  int Execute() override;
  int Verify() override;
  using koJXMonadicPixelProcBase::DoEffect;
  int DoEffect() override;

  static int IsFormatSupported(const _hmwUID& format);

  /// What is cut off. A pixel that is cut keeps the share that is left of it. The default is 0.
  void SetCropping(double left, double right, double top, double bottom);
  /// The border's width, from the cropped edge. The default is 0.
  void SetBorderSize(unsigned left, unsigned right, unsigned top, unsigned bottom);
  /// The inner part of the border, over which it fades out. The default is 0.
  void SetBorderSoftness(unsigned left, unsigned right, unsigned top, unsigned bottom);
  /// Not premultiplied. The default is transparent black.
  void SetBorderColor(const koJXColor& color) { settings_.border_color = color; }
  /// The width, from the cropped edge, over which the opacity rises from 0. The default is 0.
  void SetOpacityFalloff(unsigned left, unsigned right, unsigned top, unsigned bottom);
  /// In [0, 1]. The default is 1.
  void SetOpacity(double opacity) { settings_.opacity = opacity; }

 private:
  /// Each gives oxelErrNone or an error code.
  JX_LOCAL int CheckColors() const;
  JX_LOCAL int CheckLengths() const;
  JX_LOCAL int CheckModeAndMask() const;

  /// What the whole parts of the crops leave of the input. Its size is negative where they overlap.
  JX_LOCAL koJXBbox2l CroppedBox() const;

  koJXCropBorderImgAttributes settings_;  ///< Without what the bases hold.
};
