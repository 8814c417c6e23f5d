// What the field effects share beyond their base: the working copy of an input that is also the output.
#pragma once

#include "jx/base/geometry.h"
#include "jx/base/interface_ptr.h"
#include "jx/image/image_interfaces.h"

namespace kojx::deinterlace {

/// Copies the rows of `clip` and one row on either side, as far as the image reaches, into a new image of its format
/// and size, at the same place. False when there is no room.
bool CopyRowsAround(IWGImage* image, const koJXBbox2l& clip, iptr<IWGImage>& copy);

/// Copies `region` alone.
bool CopyRegion(IWGImage* image, const koJXBbox2l& region, iptr<IWGImage>& copy);

}  // namespace kojx::deinterlace
