#include "gray_cut_out.h"

#include "jx/format/format.h"
#include "jx/image/image_tools.h"
#include "jx/point/extract_channel.h"
#include "jx/point/grayscale.h"

namespace kojx::analysis {
namespace {

int MakeImage(const _hmwUID& format, int width, int height, iptr<IWGImage>& image) {
  if (koJXCreateImage(IID_IWGImage, image.Receive()) != 0 || !image || image->SetFormat(format) != 0 ||
      image->Allocate(width, height) != 0) {
    return oxelErrOutOfMemory;
  }
  return oxelErrNone;
}

/// Lends `effect` the interrupt of `interrupter`.
void LendInterrupt(koJXProcessor& effect, const koJXProcessor* interrupter) {
  if (!interrupter) return;
  const RunSettings settings = interrupter->GetRunSettings();
  effect.SetInterruptFct(settings.interrupt.function, const_cast<volatile int*>(settings.interrupt.flag));
}

}  // namespace

int GrayOf(IWGImage* image, const koJXProcessor* interrupter, iptr<IWGImage>& gray) {
  _hmwUID format = OXELUID_NULL;
  image->GetFormat(&format);
  if (format == OXELUID_MONO_RAW_8) {
    gray = image;
    return oxelErrNone;
  }
  int width = 0, height = 0;
  image->GetRes(&width, &height);
  iptr<IWGImage> grey;
  if (const int code = MakeImage(format, width, height, grey); code != oxelErrNone) return code;
  koJXGrayscaleImg grayscale;
  LendInterrupt(grayscale, interrupter);
  grayscale.SetInputImg(image);
  grayscale.SetOutputImg(grey);
  if (grayscale.Execute() != oxelSuccess) return oxelErrFormatRefused;

  if (const int code = MakeImage(OXELUID_MONO_RAW_8, width, height, gray); code != oxelErrNone) return code;
  koJXExtractChannel extract;
  LendInterrupt(extract, interrupter);
  extract.SetChannel(koJXImageChannel1);
  extract.SetInputImg(grey);
  extract.SetOutputImg(gray);
  if (extract.Execute() != oxelSuccess) return oxelErrFormatRefused;
  return oxelErrNone;
}

}  // namespace kojx::analysis
