// Filling an image with a colour, in one call.
#pragma once

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/color/color.h"
#include "jx/image/image_interfaces.h"

/// Fills `region` of an image, less `exclusion`, with a colour.
///
/// A null region is the whole image, and any other is clipped to it; a null exclusion is none. `mode` selects channels
/// and rows. `concurrency` limits the threads; 0 is automatic.
///
/// Every format of oxelGetColorInFormat can be filled in all its channels, or plane by plane, and so can the formats
/// that have no such packing but a converter that writes them (10-bit, V210, 16-bit big-endian, full-range 4:2:2, HLS,
/// RGB_FLOAT and others): the colour goes through the converter's rows. Half floats and palettes cannot be filled.
/// Single channels can be chosen in RGBA_RAW_64 and in the RGB formats of koJXSolidColor. In 4:2:2 of 8 bits, S2.14 or
/// float, any colour bit stands for all three.
///
/// oxelResultNullPointer: the image is null or has no memory. oxelResultFailed: the format cannot be filled, or not in
/// these channels.
///
/// Threads: in parallel: koJXSolidColor fills on up to `concurrency` threads. The formats and channel choices that it
/// refuses are filled on the calling thread, by koJXFillRegion or through a converter's rows, but HLS, whose converter
/// runs as its header says.
JX_API int koJXFillImageWithColor(IHMWUnknown* image, const koJXColor& color, unsigned mode, const koJXBbox2l* region,
                                  const koJXBbox2l* exclusion, unsigned concurrency);

/// The same with automatic concurrency.
JX_API int koJXFillImageWithColor(IHMWUnknown* image, const koJXColor& color, unsigned mode, const koJXBbox2l* region,
                                  const koJXBbox2l* exclusion);
