// The values in which the processor bases plan a run. koJXImgProc has the operations on them.
#pragma once

#include <array>

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/base/interface_ptr.h"
#include "jx/image/image_interfaces.h"

namespace kojx {

/// The format of an image; OXELUID_NULL for none.
JX_API _hmwUID FormatOf(IWGImage* image);

/// Whether an image's format gives its pixels a size and its samples a type, so that a kernel can address them. It
/// does not for OXELUID_NULL, the JPEG formats that have no pixel size, or the 10-bit formats that jx only names.
JX_API bool HasAddressablePixels(IWGImage* image);

/// The rectangle of an image, at (0, 0); the zero box for none.
JX_API koJXBbox2l BoundsOf(IWGImage* image);

/// An input, and where its pixel (0, 0) lies in the coordinates of the ROI.
struct PlacedImage {
  IWGImage* image = nullptr;
  koJXVector2l position = {};

  koJXBbox2l Bounds() const { return BoundsOf(image).MovedTo(position); }
};

/// What a run does where, in output coordinates. Each region lies within the one before it.
struct RegionPlan {
  koJXBbox2l output;     ///< All that the run writes. Outside `source` it gets the default colour.
  koJXBbox2l source;     ///< Where the dominant input has pixels. Outside `processed` they pass through.
  koJXBbox2l processed;  ///< Where every input has pixels, within the mask rectangle: the effect's own part.
};

/// The colour images and alpha images of some YCbCr images that have separate alpha planes. They share the memory of
/// the whole images. An image that is named twice is split once, so a run in place is still seen to be one.
class JX_API SplitImages {
 public:
  /// `second_input` may be null.
  SplitImages(IWGImage* output, IWGImage* input, IWGImage* second_input = nullptr);

  /// Whether every image could be split.
  bool IsComplete() const { return complete_; }

  /// Null for an image that was not split.
  IWGImage* ColorOf(IWGImage* whole) const;
  IWGImage* AlphaOf(IWGImage* whole) const;

 private:
  struct Planes {
    IWGImage* whole = nullptr;
    iptr<IWGImage> color;
    iptr<IWGImage> alpha;
  };

  JX_LOCAL const Planes* Find(IWGImage* whole) const;

  std::array<Planes, 3> planes_;
  bool complete_ = true;
};

}  // namespace kojx
