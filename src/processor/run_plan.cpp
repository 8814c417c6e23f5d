/*
 * Answers what a run needs to know of its images beforehand: format, bounds, whether pixels can be
 * addressed, and their colour and alpha parts. SplitImages does its splitting in the constructor,
 * and ColorOf and AlphaOf then look a part up by the pointer of the whole image.
 */
#include "jx/processor/run_plan.h"

#include <algorithm>

#include "jx/format/format_info.h"
#include "jx/format/format_uids.h"
#include "jx/image/image_tools.h"

namespace kojx {

_hmwUID FormatOf(IWGImage* image) {
  _hmwUID format = OXELUID_NULL;
  if (image) image->GetFormat(&format);
  return format;
}

bool HasAddressablePixels(IWGImage* image) {
  const FormatInfo& info = FindFormat(FormatOf(image));
  return info.pixel_size > 0 && info.SampleSize() > 0;
}

koJXBbox2l BoundsOf(IWGImage* image) {
  koJXBbox2l bounds;
  if (image) image->GetRes(&bounds.size.x, &bounds.size.y);
  return bounds;
}

SplitImages::SplitImages(IWGImage* output, IWGImage* input, IWGImage* second_input) {
  auto unused = planes_.begin();
  // An absent second input repeats the first, which Find then skips; an output that is also the
  // input is likewise split only once.
  for (IWGImage* image : {output, input, second_input ? second_input : input}) {
    if (image && Find(image)) continue;
    Planes planes{.whole = image};
    if (koJXSplitYCCAImage(image, IID_IWGImage, planes.color.Receive(), IID_IWGImage, planes.alpha.Receive()) < 0) {
      // Images split before the failure can still be found.
      complete_ = false;
      return;
    }
    *unused++ = std::move(planes);
  }
}

IWGImage* SplitImages::ColorOf(IWGImage* whole) const {
  const Planes* planes = Find(whole);
  return planes ? planes->color.Get() : nullptr;
}

IWGImage* SplitImages::AlphaOf(IWGImage* whole) const {
  const Planes* planes = Find(whole);
  return planes ? planes->alpha.Get() : nullptr;
}

const SplitImages::Planes* SplitImages::Find(IWGImage* whole) const {
  const auto found = std::ranges::find(planes_, whole, &Planes::whole);
  return found == planes_.end() ? nullptr : &*found;
}

}  // namespace kojx
