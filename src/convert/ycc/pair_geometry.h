// Where the pixel pairs of a 4:2:2 image lie, as every converter sees them.
#pragma once

#include "jx/base/geometry.h"
#include "jx/base/rounding.h"
#include "jx/format/format_info.h"
#include "jx/image/image_view.h"
#include "jx/pixel/pair_layout.h"

namespace kojx::convert {

/// The order of the pairs of `format` in a conversion to or from `other`.
///
/// YCCA_24 and YCC709A_24 are registered as luma first, but between 8-bit formats they are read and written chroma
/// first. Stored frames rely on that.
constexpr PairLayout PairOrder(const FormatInfo& format, const FormatInfo& other) {
  if (format.order != ComponentOrder::kYCbYCr) return kChromaFirst;
  return format.HasAlphaPlane() && other.kind == ChannelKind::k8Bit ? kChromaFirst : kLumaFirst;
}

/// Whether `region`, in the coordinates that `view` takes, starts on the second pixel of a 4:2:2 pair. Rows would take
/// Cr for Cb there, so a converter refuses it with oxelErrInvalidYCCRegion.
inline bool StartsInsidePair(const koJXImageHelper& view, const koJXBbox2l& region) {
  return FindFormat(view.m_Format).HasPixelPairs() && (region.offset.x + view.m_OffsetX) % 2 != 0;
}

}  // namespace kojx::convert
