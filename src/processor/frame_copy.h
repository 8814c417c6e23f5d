// What the frame copy refuses before it writes.
#pragma once

#include "jx/base/geometry.h"
#include "jx/image/image_interfaces.h"

namespace kojx::processor {

/// Whether the frame form of koJXCopyImage with `over_color`, given the same images, regions, offset and mode, takes
/// every piece's images: where it does not, each koJXImgOverColor that it runs refuses them, for their formats or
/// layouts, before it writes anything, and the copy fails with oxelResultFailed.
bool TakesOverBlack(IHMWUnknown* source, IHMWUnknown* destination, const koJXBbox2l& inner, const koJXBbox2l& outer,
                    const koJXVector2l* offset, unsigned mode);

}  // namespace kojx::processor
