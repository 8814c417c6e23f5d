// A YCbCr image with alpha, from a picture and its key.
#pragma once

#include "jx/base/api.h"
#include "jx/convert/ycca_plane_processor.h"
#include "jx/format/format_enums.h"

/// Joins two YCbCr 4:2:2 images into one with an alpha plane: input A gives the colour, and the luma of input B, a grey
/// picture at video levels, gives the alpha. Either input may be left unset.
///
/// Threads: in parallel.
///
/// The output is CbYCrYA at video levels in 8 bits, S2.14, 10.6, float or V210. The inputs have its depth and matrix,
/// and no alpha; in 8 bits each may be luma first or split into fields. Execute also runs `_FR` formats and another
/// matrix, without converting either, and YCCA_24 and YCC709A_24, which it writes chroma first.
///
/// Besides the codes of kojx::YccaPlaneProcessor, Verify and Execute fail with:
/// - oxelErrOutputHasNoPixels (also for no output), oxelErrNoInputImage, oxelErrInputHasNoPixels.
/// - oxelErrFormatsDiffer: the output is not YCbCr with alpha.
/// - oxelErrImagesNotDistinct (Verify): both inputs are the same.
/// - oxelErrFormatRefused: an input is not YCbCr or (Verify) has alpha.
/// - oxelErrFormatNotSupported: an input does not go with the output, input B is V210, or an image's pixels have no
///   size.
class JX_API koJXYCCYCC2YCCA : public kojx::Named<"koJXYCCYCC2YCCA", kojx::YccaPlaneProcessor> {
 public:
  koJXYCCYCC2YCCA() { Init(); }

  void Init();

  void SetInputImgA(IHMWUnknown* image) { inputs_.a = BorrowImage(image); }
  void SetInputImgB(IHMWUnknown* image) { inputs_.b = BorrowImage(image); }
  void SetOutputImg(IHMWUnknown* image) { outputs_.a = BorrowOutput(image); }

  /// Whether the plane of a missing input is filled from the fill colour. By default it is left as it is.
  void SetFillMissingInput(int on) { fill_missing_input_ = on; }
  int GetFillMissingInput() const { return fill_missing_input_; }

  /// The default is opaque black.
  void SetFillColor(const koJXColor& color) { fill_color_ = color; }
  const koJXColor& GetFillColor() const { return fill_color_; }

  /// Of input A, else of input B, else OXELUID_NULL.
  _hmwUID GetInputFormat() const;

  int DoEffect() override;

  /// One row of 8-bit colour: copied if `same_order`, else turned chroma first.
  static void Convert8_YCC4222CbYCrY(const unsigned char* source, unsigned char* destination, int width,
                                     int same_order);
  /// The luma of one row of 8-bit 4:2:2 as alpha, which is the same in every colour model.
  static void Convert8_YCC4222Alpha(const unsigned char* source, unsigned char* alpha, int width, oxelColorModel model,
                                    int chroma_first);
  /// Fills one row of 8-bit Cb Y Cr Y.
  static void FillCbYCrY(unsigned char* row, unsigned char luma, unsigned char cb, unsigned char cr, int width);
  static void FillAlpha(unsigned char* row, unsigned char alpha, int width);

  // These do nothing.
  static void Convert8_YCC4222CbYCrY_MMX(const unsigned char*, unsigned char*, int, int) {}
  static void Convert8_YCC4222Alpha_MMX(const unsigned char*, unsigned char*, int, oxelColorModel, int) {}
  static void FillCbYCrY_MMX(unsigned char*, unsigned char, unsigned char, unsigned char, int) {}
  static void FillAlpha_MMX(unsigned char*, unsigned char, int) {}

 private:
  int CheckImages(Strictness strictness) const override;

  int fill_missing_input_;
  koJXColor fill_color_;
};

/// The luma of one row of 10.6 Cb Y Cr Y as 16-bit alpha. `Sample` is unsigned short, and `unused` is not read.
template <class Sample>
JX_API void Copy_Y_ToAlpha(int unused, const Sample* source, Sample* alpha, int width);
