/*
 * Weaves two different pictures into one interlaced frame and runs field and deinterlacing effects
 * on it, so that every effect meets rows that disagree. Each tile weaves its own frame. The last
 * two tiles use the adaptive deinterlacer, which takes two comparison frames besides its input:
 * one tile shows its picture, the other the motion mask it writes during the same kind of run.
 */
#include "gallery/gallery.h"
#include "jx/deinterlace/deinterlace.h"
#include "jx/deinterlace/deinterlace_image.h"
#include "jx/deinterlace/field_merge.h"
#include "jx/deinterlace/field_swap.h"
#include "jx/deinterlace/interlace.h"

namespace gallery {
namespace {

/// The picture's even rows woven with the other picture's odd ones: what a cut between fields looks like.
Image Woven() {
  const Image a = Picture(), b = OtherPicture();
  Image woven = NewImage();
  // The first input is set with SetInputImg, not the SetInputImgA that the two-input Applied
  // calls, so the steps are written out here.
  koJXInterlace interlace;
  interlace.SetInputImg(a);
  interlace.SetInputImgB(b);
  interlace.SetOutputImg(woven);
  Run(interlace);
  return woven;
}

Image Swapped() {
  koJXFieldSwap swap;
  // With line swapping off, the effect moves the fields by a line instead.
  swap.SetSwapLines(0);
  return Applied(swap, Woven());
}

Image Merged() {
  koJXFieldMerge merge;
  return Applied(merge, Woven());
}

Image Deinterlaced(koJXDeinterlaceMode mode) {
  koJXDeinterlace deinterlace;
  deinterlace.SetMode(mode);
  return Applied(deinterlace, Woven());
}

/// The woven frame deinterlaced against itself: no frame difference, but the comb between the pictures moves.
Image MotionMasked() {
  const Image woven = Woven();
  koJXDeinterlaceImage deinterlace;
  deinterlace.SetMode(koJXDeinterlaceModeAdvancedAdaptive);
  deinterlace.SetCompImgA(woven);
  deinterlace.SetCompImgB(woven);
  deinterlace.SetLUTBasedInterpolation(0);
  return Applied(deinterlace, woven);
}

/// Its motion mask, as grey.
Image MotionMask() {
  const Image woven = Woven();
  // The mask must be a float image, because the loop below reads each of its pixels as one float.
  Image mask = NewImage(OXELUID_MONO_FLOAT), out = NewImage();
  koJXDeinterlaceImage deinterlace;
  deinterlace.SetMode(koJXDeinterlaceModeAdvancedAdaptive);
  deinterlace.SetCompImgA(woven);
  deinterlace.SetCompImgB(woven);
  deinterlace.SetLUTBasedInterpolation(0);
  deinterlace.SetMotionMaskOutput(mask);
  // The deinterlaced picture is dropped, as the run is made for the mask. A failed run throws, so
  // the loop never reads a mask that was not written.
  Applied(deinterlace, woven);
  const koJXImageHelper from(mask), to(out);
  for (int y = 0; y < to.m_Height; ++y) {
    for (int x = 0; x < to.m_Width; ++x) {
      const float value = *from.PixelAs<float>(x, y);
      unsigned char* pixel = to.GetPixelPtr(x, y);
      // Takes a mask value from 0 to 1 onto 0 to 255, where adding 0.5 makes the cast round to
      // nearest: 0.5 gives 127.5 + 0.5 = 128. Equal red, green and blue make it grey.
      pixel[0] = pixel[1] = pixel[2] = static_cast<unsigned char>(value * 255 + 0.5f);
      pixel[3] = 255;
    }
  }
  return out;
}

const Section kSection("deinterlace",
                       {{"Interlace, two pictures", Woven},
                        {"Field swap, moved a line", Swapped},
                        {"Field merge", Merged},
                        {"Deinterlace, line doubling", [] { return Deinterlaced(koJXDeinterlaceModeCopyAltField); }},
                        {"Deinterlace, interpolated", [] { return Deinterlaced(koJXDeinterlaceModeInterpolate); }},
                        {"Deinterlace, motion mask", MotionMasked},
                        {"Deinterlace, the motion mask", MotionMask}});

}  // namespace
}  // namespace gallery
