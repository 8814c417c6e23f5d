// Sizes, types and precision of a pixel format. OXELUID_NULL gives 0 throughout; an unknown format answers as
// OXELUID_GENERIC does, with no sizes, alignments of 1 and three channels.
#pragma once

#include "jx/base/api.h"
#include "jx/base/uid.h"
#include "jx/format/format_enums.h"

/// Bytes in a group of pixels, a separate alpha plane included; 0 for a format that has no pixel size.
JX_API int oxelGetPixelSizeFromFormat(const _hmwUID& format);
/// Pixels in that group: 3 for V210 and for packed 10-bit mono and RGBA, else 1.
JX_API int oxelGetPixelSizeAlignmentFromFormat(const _hmwUID& format);

/// Bytes in the unit that stores samples: 1, 2 or 4; 0 for a format that has none.
JX_API int oxelGetChannelSizeFromFormat(const _hmwUID& format);
/// Samples in that unit: 3 for V210 and the packed 10-bit formats, else 1.
JX_API int oxelGetChannelSizeAlignmentFromFormat(const _hmwUID& format);

/// Components, alpha included. 4:2:2 counts as three, but as two in V210; palette and JPEG formats count as one.
JX_API int oxelGetNumOfChannelsFromFormat(const _hmwUID& format);
JX_API oxelChannelType oxelGetChannelTypeFromFormat(const _hmwUID& format);
JX_API oxelColorModel oxelGetColorModelFromFormat(const _hmwUID& format);

/// Whether `first` spends fewer bytes on a sample than `second`. Never true if either is OXELUID_NULL.
JX_API int oxelIsLowerPrecisionFormat(const _hmwUID& first, const _hmwUID& second);
/// Whether both spend the same number of bytes on a sample. Always true if either is OXELUID_NULL.
JX_API int oxelIsEqualPrecisionFormat(const _hmwUID& first, const _hmwUID& second);
