// Reading one pixel as a colour.
#pragma once

#include "jx/base/api.h"
#include "jx/color/color.h"
#include "jx/image/image_interfaces.h"

/// Reads the colour of pixel (x, y) of an RGB or YCbCr image with plain 8-bit, S2.14 or 32-bit float samples.
///
/// A format without alpha reads as opaque. In 4:2:2 the second pixel of a pair takes the mean of its pair's chroma and
/// the next pair's. oxelResultNullPointer: the image is null or has no memory. oxelResultInvalidArgument: any other
/// format, or a pixel outside the image.
JX_API int koJXGetPixelValue(IHMWUnknown* image, int x, int y, koJXColor& color);
