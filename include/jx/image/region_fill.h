// Filling a region of an image with one value.
#pragma once

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/color/color.h"
#include "jx/image/image_interfaces.h"
#include "jx/image/processing_mode.h"

/// Writes one value, already in the image's format, to every pixel of `region`.
///
/// `pixel` is laid out as oxelGetColorInFormat does it: one pixel, or for 4:2:2 a pair, followed by the sample for a
/// separate alpha plane. The field bits of `mode` apply. With a separate alpha plane, the video plane is written when
/// all three colour bits are set and the alpha plane when the alpha bit is; otherwise the channel bits do not count.
///
/// Nothing is written for a null argument, a region not wholly inside the image, or a packed format.
///
/// Threads: on the calling thread, as it takes no concurrency: koJXFillImageWithColor fills on several.
JX_API void koJXFillRegion(IHMWUnknown* image, const koJXBbox2l& region, const void* pixel, unsigned mode);

namespace kojx {

/// koJXFillRegion with a colour. A format that oxelGetColorInFormat does not know goes to the fill that
/// SetFillOfOtherFormats registered. Gives oxelResultFailed, writing nothing, where neither packs the colour, and
/// oxelResultNullPointer for an image that is null or has no memory.
JX_API int FillRegionWithColor(IHMWUnknown* image, const koJXBbox2l& region, const koJXColor& color, unsigned mode);

/// Fills a region, wholly inside the image, in a format that oxelGetColorInFormat does not know, with the channels and
/// rows of `mode` as koJXFillRegion takes them. Returns oxelResultOk, oxelResultFailed having written nothing for a
/// format that it cannot fill, or the code of an image that could not be allocated.
using FillOfOtherFormats = int (*)(IHMWUnknown* image, const koJXBbox2l& region, const koJXColor& color, unsigned mode);

/// Registers the fill of the formats that have no packing of their own. The converters, which sit above this module,
/// register theirs when the library is loaded.
JX_API void SetFillOfOtherFormats(FillOfOtherFormats fill);

/// Whether FillRegionWithColor can fill whole planes of an image in `format`. Found out once for each format, by trial.
JX_API bool CanFillWithColor(const _hmwUID& format);

}  // namespace kojx
