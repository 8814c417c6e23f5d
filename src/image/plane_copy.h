#pragma once

#include "jx/base/geometry.h"
#include "jx/image/image_view.h"

namespace kojx::image {

/// Copies `box`, in the destination's coordinates, between two views that both hold it and do not overlap. Honours the
/// field bits of `mode`.
void CopyPixels(const koJXImageHelper& source, const koJXImageHelper& destination, const koJXBbox2l& box, unsigned mode,
                unsigned concurrency);

}  // namespace kojx::image
