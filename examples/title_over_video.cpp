// The quick start: lays a title over a frame of the host's own video, and writes the result as a PNG file.

#include <jx/jx.h>

#include <cstdio>
#include <cstdlib>

#include "support/media.h"
#include "support/png_file.h"

namespace {

[[noreturn]] void Fail(const char* what, unsigned code) {
  std::fprintf(stderr, "%s failed with 0x%X\n", what, code);
  std::exit(EXIT_FAILURE);
}

// Images and free functions succeed with 0.
void Check(int result, const char* what) {
  if (result != oxelResultOk) Fail(what, result);
}

// Effects succeed with 1, and keep the reason for a failure. Their default mode leaves alpha out.
void Run(koJXProcessor& effect) {
  effect.SetProcessingMode(koJXModeAllChannels);
  if (effect.Verify() != oxelSuccess || effect.Execute() != oxelSuccess) {
    Fail(effect.GetActualClassName(), effect.GetLastError());
  }
}

// An image on the host's own memory. Nothing is copied.
iptr<IWGImage2> Attach(examples::Bitmap& bitmap, const _hmwUID& format) {
  iptr<IWGImage2> image;
  Check(koJXCreateImage(IID_IWGImage2, image.Receive()), "creating an image");
  Check(image->SetPixelArray(bitmap.width, bitmap.height, format, bitmap.bytes.data(), nullptr, 0, 0), "attaching");
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  examples::Bitmap video_bitmap = examples::VideoFrame();
  examples::Bitmap title_bitmap = examples::SmallTitle();
  const iptr<IWGImage2> video = Attach(video_bitmap, OXELUID_CbYCrY709_16);
  const iptr<IWGImage2> title = Attach(title_bitmap, OXELUID_RGBA_RAW_32);

  iptr<IWGImage2> picture;
  Check(koJXConvertImage(video, IID_IWGImage2, picture.Receive(), OXELUID_RGBA_RAW_32, koJXConvertFilter,
                         koJXModeAllChannels),
        "converting the video");

  iptr<IWGImage2> large_title;
  Check(koJXCloneImageNoData(picture, IID_IWGImage2, large_title.Receive()), "allocating");
  const double placement[] = {4, 80, 4, 60};  // Scale and offset of x, then of y, which counts from the bottom.
  koJXPanZoomTransform zoom;
  zoom.SetInputImg(title);
  zoom.SetOutputImg(large_title);
  zoom.SetCoefficients(placement);
  zoom.SetInterpolationType(koJXInterpolationTwoPassCatmullRom);
  Run(zoom);

  koJXOverImage over;
  over.SetInputImgA(picture);      // The back.
  over.SetInputImgB(large_title);  // The front.
  over.SetOutputImg(picture);
  over.SetMix(0.9);
  Run(over);

  const size_t bytes = size_t{picture->GetVideoPitch()} * picture->GetResY();
  examples::WritePng(argc > 1 ? argv[1] : "title_over_video.png", picture->GetResX(), picture->GetResY(),
                     {picture->GetPixelPtr(0, 0), bytes});
}
