/*
 * Turns a box of an image into a mono image of the same sample size. CutOutGray chooses the route
 * by format: RGBA goes through LumaOf, which greys the box into a temporary image and extracts one
 * channel of it into the caller's, while mono pixels are copied directly. GrayOf puts a whole
 * image through CutOutGray into an image it creates. MakeImage and GrayOf answer with error codes,
 * LumaOf and CutOutGray with oxelSuccess or a failure, so GrayOf translates between the two.
 */
#include "gray_cut_out.h"

#include "jx/format/format.h"
#include "jx/image/image_tools.h"
#include "jx/point/extract_channel.h"
#include "jx/point/grayscale.h"
#include "processor/stage_settings.h"

namespace kojx::analysis {

int MakeImage(const _hmwUID& format, int width, int height, iptr<IWGImage>& image) {
  // The chain stops at the first failure, and the format must be set before Allocate. Resetting on
  // failure keeps a half-made image from reaching the caller.
  if (koJXCreateImage(IID_IWGImage, image.Receive()) != 0 || !image || image->SetFormat(format) != 0 ||
      image->Allocate(width, height) != 0) {
    image.Reset();
    return oxelErrOutOfMemory;
  }
  return oxelErrNone;
}

namespace {

/// Lends `effect` the interrupt of `interrupter`.
void LendInterrupt(koJXProcessor& effect, const koJXProcessor* interrupter) {
  if (!interrupter) return;
  const RunSettings settings = interrupter->GetRunSettings();
  effect.SetInterruptFct(settings.interrupt.function, const_cast<volatile int*>(settings.interrupt.flag));
}

/// The luma of the box of an RGBA image, into a mono image of the box's size and the same sample size.
int LumaOf(IWGImage* image, const _hmwUID& format, const koJXBbox2l& box, const koJXProcessor* interrupter,
           processor::StageThreads threads, IWGImage* gray) {
  iptr<IWGImage> grey;
  // The temporary image takes the source's format, so the greyed pixels keep their four channels
  // until one is extracted.
  if (MakeImage(format, box.GetSizeX(), box.GetSizeY(), grey) != oxelErrNone) return oxelFailure;
  koJXGrayscaleImg grayscale;
  LendInterrupt(grayscale, interrupter);
  threads.ApplyTo(grayscale);
  grayscale.SetInputImg(image);
  grayscale.SetOutputImg(grey);
  // The region is in source coordinates and the output offset moves it to the origin: a 64x32 box
  // at (100, 50) fills the whole 64x32 temporary image.
  grayscale.SetROI(box);
  grayscale.SetOutputOffset({0, 0});
  if (const int result = grayscale.Execute(); result != oxelSuccess) return result;

  koJXExtractChannel extract;
  LendInterrupt(extract, interrupter);
  threads.ApplyTo(extract);
  extract.SetChannel(koJXImageChannel1);
  extract.SetInputImg(grey);
  extract.SetOutputImg(gray);
  // This stage reads the temporary image, so its region starts at (0, 0) and not at the box's
  // offset.
  extract.SetROI({0, 0, box.GetSizeX(), box.GetSizeY()});
  extract.SetOutputOffset({0, 0});
  return extract.Execute();
}

}  // namespace

int CutOutGray(IWGImage* image, const koJXBbox2l& box, const koJXProcessor* interrupter,
               processor::StageThreads threads, IWGImage* gray) {
  if (!image || !gray) return oxelFailure;
  _hmwUID format = OXELUID_NULL;
  image->GetFormat(&format);
  if (format == OXELUID_RGBA_RAW_32 || format == OXELUID_RGBA_RAW_64) {
    return LumaOf(image, format, box, interrupter, threads, gray);
  }
  if (format != OXELUID_MONO_RAW_8 && format != OXELUID_MONO_RAW_16) return oxelFailure;
  void* pixels = nullptr;
  gray->GetPixelArray(&pixels);
  if (!pixels) return oxelFailure;
  return image->CopyRegion(pixels, box.GetOffsetX(), box.GetOffsetY(), box.GetSizeX(), box.GetSizeY()) == 0
             ? oxelSuccess
             : oxelFailure;
}

int GrayOf(IWGImage* image, const koJXProcessor* interrupter, processor::StageThreads threads, iptr<IWGImage>& gray) {
  _hmwUID format = OXELUID_NULL;
  image->GetFormat(&format);
  if (format == OXELUID_MONO_RAW_8) {
    // No copy is made: `gray` is then the input itself, and writing to it would change the input.
    gray = image;
    return oxelErrNone;
  }
  int width = 0, height = 0;
  image->GetRes(&width, &height);
  if (const int code = MakeImage(OXELUID_MONO_RAW_8, width, height, gray); code != oxelErrNone) return code;
  return CutOutGray(image, {0, 0, width, height}, interrupter, threads, gray) == oxelSuccess ? oxelErrNone
                                                                                             : oxelErrFormatRefused;
}

}  // namespace kojx::analysis
