// Yes-or-no questions about a pixel format. Each returns 1 or 0, and 0 for an unknown format.
#pragma once

#include "jx/base/api.h"
#include "jx/base/uid.h"

// Colour model.
JX_API int oxelIsFormatMono(const _hmwUID& format);
JX_API int oxelIsFormatRGB(const _hmwUID& format);  ///< Any component order.
JX_API int oxelIsFormatBGR(const _hmwUID& format);  ///< Blue before red.
JX_API int oxelIsFormatDIB(const _hmwUID& format);  ///< The same as oxelIsFormatBGR, whatever the row order.
JX_API int oxelIsFormatYCC(const _hmwUID& format);
JX_API int oxelIsFormatYCCA(const _hmwUID& format);  ///< Alpha interleaved or in a plane.
JX_API int oxelIsFormatYCCA4444(const _hmwUID& format);
JX_API int oxelIsFormatYCC422(const _hmwUID& format);        ///< Also YCCA_RAW_32 and YCCA_RAW_64.
JX_API int oxelIsFormatAlternateYUV(const _hmwUID& format);  ///< Cb before Y; also YCCA_RAW_32 and `_64`.
JX_API int oxelIsFormat601(const _hmwUID& format);
JX_API int oxelIsFormat709(const _hmwUID& format);

// Layout and levels.
JX_API int oxelIsFormatWithAlpha(const _hmwUID& format);  ///< Interleaved or in a plane.
JX_API int oxelIsFormatWithSeparateAlpha(const _hmwUID& format);
JX_API int oxelIsFormatTopDown(const _hmwUID& format);
JX_API int oxelIsFormatSplitField(const _hmwUID& format);      ///< One field is stored after the other.
JX_API int oxelIsFormatSplitFieldEven(const _hmwUID& format);  ///< The `TFL`, `NTSC` and `EVEN` formats.
JX_API int oxelIsFormatVideoLevels(const _hmwUID& format);     ///< Not the `QTVIDEO` formats.
JX_API int oxelIsFormatQtVideoLevels(const _hmwUID& format);

// Sample type.
JX_API int oxelIsFormat8Bit(const _hmwUID& format);
JX_API int oxelIsFormat16(const _hmwUID& format);  ///< Either byte order; not 10.6 or S2.14.
JX_API int oxelIsFormatS2_14(const _hmwUID& format);
JX_API int oxelIsFormat10_6(const _hmwUID& format);
JX_API int oxelIsFormatFloat(const _hmwUID& format);  ///< Single or half precision.
JX_API int oxelIsFormatV210(const _hmwUID& format);
JX_API int oxelIsFormat10BE(const _hmwUID& format);
JX_API int oxelIsFormat10LE(const _hmwUID& format);

// Sample type and colour model together.
JX_API int oxelIsFormat8BitYCC422(const _hmwUID& format);
JX_API int oxelIsFormatS2_14YCC422(const _hmwUID& format);
JX_API int oxelIsFormat10_6YCC422(const _hmwUID& format);
JX_API int oxelIsFormatFloatYCC422(const _hmwUID& format);
JX_API int oxelIsFormatV210YCC422(const _hmwUID& format);
JX_API int oxelIsFormat8BitYCCA4444(const _hmwUID& format);
JX_API int oxelIsFormat10_6YCCA4444(const _hmwUID& format);
JX_API int oxelIsFormatFloatYCCA4444(const _hmwUID& format);
JX_API int oxelIsFormat8BitRGBA(const _hmwUID& format);  ///< Any 8-bit RGB, with or without alpha.
JX_API int oxelIsFormatRGB10(const _hmwUID& format);     ///< Packed, in either byte order.
JX_API int oxelIsFormatRGB16(const _hmwUID& format);
JX_API int oxelIsFormatRGBS2_14(const _hmwUID& format);
JX_API int oxelIsFormatRGB10_6(const _hmwUID& format);
JX_API int oxelIsFormatRGBA10_6(const _hmwUID& format);
JX_API int oxelIsFormatMono10(const _hmwUID& format);  ///< MONO_10BE and MONO_10LE only.
