// A colour as the raw samples of a pixel format.
//
// The buffer needs no alignment. It must hold four samples, even for a format without alpha, or five for a 4:2:2 pair;
// a mono format writes one. Nothing is written to a null buffer, nor for these formats: V210 and other 10-bit, half,
// big-endian, `QTVIDEO`, HLS, palette, JPEG, 8-bit `_FR`, YCCA_24, YCC709A_24, RGB_16, RGB_FLOAT, DIB_RAW_24 and
// MONO_RAW_32. The 10.6 `_FR` formats get studio levels.
#pragma once

#include "jx/base/api.h"
#include "jx/base/uid.h"
#include "jx/color/color.h"

/// Writes the samples in the order of the colour model, whatever the format's own: R G B A, or Y Cb Cr A.
JX_API void oxelGetColorAsType(const koJXColor& color, const _hmwUID& format, void* samples);

/// Writes the samples in the format's own order. 4:2:2 gets a pair of equal pixels, then alpha. Writes nothing for
/// OXELUID_RGB_S2_14.
JX_API void oxelGetColorInFormat(const koJXColor& color, const _hmwUID& format, void* samples);
