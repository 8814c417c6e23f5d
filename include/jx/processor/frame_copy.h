// Copying what lies between two rectangles.
#pragma once

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/image/region_copy.h"

/// Copies the frame that lies in `outer` but not in `inner`, so that the origin of `outer` lands on `offset` in the
/// destination. A null offset is that origin.
///
/// The frame is cut into up to four pieces. Without `over_color` each is clipped to the source and copied by the region
/// form of koJXCopyImage, whose codes it has. With it, each is laid over transparent black by koJXImgOverColor, which
/// premultiplies it and honours the channel bits of `mode`; if that fails, the code is oxelResultFailed.
///
/// Every piece is tried, and the first failure is returned.
///
/// Threads: in parallel: piece after piece, each on up to `concurrency` threads.
JX_API int koJXCopyImage(IHMWUnknown* source, IHMWUnknown* destination, const koJXBbox2l& inner,
                         const koJXBbox2l& outer, const koJXVector2l* offset, int over_color, unsigned mode,
                         unsigned concurrency);
