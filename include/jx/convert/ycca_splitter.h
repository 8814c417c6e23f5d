// A picture and its key, from a YCbCr image with alpha.
#pragma once

#include "jx/base/api.h"
#include "jx/convert/ycca_plane_processor.h"
#include "jx/format/format_enums.h"

/// Splits YCbCr 4:2:2 with an alpha plane into two images without: output A gets the colour, and output B the alpha as
/// a grey picture at video levels. Either output may be left unset.
///
/// Threads: in parallel.
///
/// The input is CbYCrYA at video levels in 8 bits, S2.14, 10.6 or float. The outputs have its depth and matrix; in 8
/// bits each may be luma first or split into fields. Execute also runs `_FR` formats and another matrix, without
/// converting either, and YCCA_24 and YCC709A_24, which it reads chroma first.
///
/// Besides the codes of kojx::YccaPlaneProcessor, Verify and Execute fail with:
/// - oxelErrNoInputImage, oxelErrInputHasNoPixels, oxelErrOutputHasNoPixels.
/// - oxelErrFormatRefused: the input is not YCbCr with alpha.
/// - oxelErrInPlaceNotSupported (Verify): an output is the input.
/// - oxelErrImagesNotDistinct: there is no output or (Verify) both are the same.
/// - oxelErrFormatNotSupported: an output does not go with the input, or an image's pixels have no size.
class JX_API koJXYCCA2YCCYCC : public kojx::Named<"koJXYCCA2YCCYCC", kojx::YccaPlaneProcessor> {
 public:
  void SetInputImg(IHMWUnknown* image) { inputs_.a = BorrowImage(image); }
  void SetOutputImgA(IHMWUnknown* image) { outputs_.a = BorrowOutput(image); }
  void SetOutputImgB(IHMWUnknown* image) { outputs_.b = BorrowOutput(image); }

  /// Of output A, else of output B, else OXELUID_NULL.
  _hmwUID GetOutputFormat() const;

  int DoEffect() override;

  /// One row of 8-bit colour: copied if `same_order`, else turned luma first.
  static void Convert8_CbYCr2YCC422(const unsigned char* source, unsigned char* destination, int width, int same_order);
  /// One row of 8-bit alpha as grey 4:2:2, which is the same in every colour model.
  static void Convert8_Alpha2YCC422(const unsigned char* alpha, unsigned char* destination, int width,
                                    oxelColorModel model, int chroma_first);

  // These do nothing.
  static void Convert8_CbYCr2YCC422_MMX(const unsigned char*, unsigned char*, int, int) {}
  static void Convert8_Alpha2YCC422_MMX(const unsigned char*, unsigned char*, int, oxelColorModel, int) {}

 private:
  int CheckImages(Strictness strictness) const override;
};
