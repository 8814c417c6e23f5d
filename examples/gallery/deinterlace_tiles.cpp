#include "gallery/gallery.h"
#include "jx/deinterlace/deinterlace.h"
#include "jx/deinterlace/field_merge.h"
#include "jx/deinterlace/field_swap.h"
#include "jx/deinterlace/interlace.h"

namespace gallery {
namespace {

/// The picture's even rows woven with the other picture's odd ones: what a cut between fields looks like.
Image Woven() {
  const Image a = Picture(), b = OtherPicture();
  Image woven = NewImage();
  koJXInterlace interlace;
  interlace.SetInputImg(a);
  interlace.SetInputImgB(b);
  interlace.SetOutputImg(woven);
  Run(interlace);
  return woven;
}

Image Swapped() {
  koJXFieldSwap swap;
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

const Section kSection("deinterlace",
                       {{"Interlace, two pictures", Woven},
                        {"Field swap, moved a line", Swapped},
                        {"Field merge", Merged},
                        {"Deinterlace, line doubling", [] { return Deinterlaced(koJXDeinterlaceModeCopyAltField); }},
                        {"Deinterlace, interpolated", [] { return Deinterlaced(koJXDeinterlaceModeInterpolate); }}});

}  // namespace
}  // namespace gallery
