// What the field effects share beyond their base: the working copy of an input that is also the output.
#pragma once

#include "jx/base/geometry.h"
#include "jx/base/interface_ptr.h"
#include "jx/format/format_enums.h"
#include "jx/image/image_interfaces.h"
#include "jx/processor/run_plan.h"

namespace kojx::deinterlace {

/// The image interface of `image`, borrowed; null for null or an object that is no image.
IWGImage* Borrow(IHMWUnknown* image);
/// The sample type of an image; OXEL_CHANNEL_NONE for null.
oxelChannelType ChannelTypeOf(IWGImage* image);

/// Whether the field effects take an input of this format.
bool IsFieldFormat(const _hmwUID& format);

/// Copies the rows of `clip` and one row on either side, as far as the image reaches, into a new image of its format
/// and size, at the same place. False when there is no room.
bool CopyRowsAround(IWGImage* image, const koJXBbox2l& clip, iptr<IWGImage>& copy);

/// Copies `region` alone.
bool CopyRegion(IWGImage* image, const koJXBbox2l& region, iptr<IWGImage>& copy);

}  // namespace kojx::deinterlace
