// Formats related to a given one. Every finder writes its outputs, which must not be null, and returns:
//
//     oxelResultOk (0)     a format was found;
//     oxelResultFalse (1)  the input already has the wanted property, and the output is a copy of it;
//     oxelResultFailed     there is none, and the output is `OXELUID_NULL`.
//
// So a negative result is a failure. An output may be the input's own storage.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/base/uid.h"
#include "jx/format/format_enums.h"

/// One step down in precision: float to S2.14; S2.14, 10.6 and packed 10-bit to 8-bit. Not every format has a step.
JX_API int32_t oxelFindAssociateImageFormatWithLowerPrecision(const _hmwUID& format, _hmwUID* found);

/// An RGB format that suits the input's samples, OXELUID_RGBA_RAW_32 by default. Never fails.
JX_API int32_t oxelFindAssociateRGBImageFormat(const _hmwUID& format, _hmwUID* found);

/// A Cb-first 4:2:2 format that suits the input's samples and alpha: Rec. 601 if `model` is oxelColorModelYCC or -1,
/// else Rec. 709. Always returns oxelResultOk.
JX_API int32_t oxelFindAssociateYCCImageFormat(const _hmwUID& format, _hmwUID* found, oxelColorModel model);

/// A mono format that suits the input's samples, 8-bit by default. Never fails.
JX_API int32_t oxelFindAssociatedMonoImageFormat(const _hmwUID& format, _hmwUID* found);

/// The float format of the same colour model. Where there is none, the failure comes with OXELUID_RGBA_FLOAT.
JX_API int32_t oxelFindAssociatedFloatImageFormat(const _hmwUID& format, _hmwUID* found);

/// The same layout without alpha.
JX_API int32_t oxelFindAssociateImageFormatWithoutAlpha(const _hmwUID& format, _hmwUID* found);

/// The same layout with alpha. A split-field format gives a whole-frame one.
JX_API int32_t oxelFindAssociateImageFormatWithAlpha(const _hmwUID& format, _hmwUID* found);

/// The Cb-first twin of a luma-first 4:2:2 format; the two with alpha have none. Any other format gives
/// oxelResultFalse.
JX_API int32_t oxelFindAssociateAltYUVImageFormat(const _hmwUID& format, _hmwUID* found);

/// As oxelFindAssociateAltYUVImageFormat, but a split-field result is replaced by its whole-frame format.
JX_API int32_t oxelFindAssociateAltYUVNonSFImageFormat(const _hmwUID& format, _hmwUID* found);

/// The formats of the two planes of a YCbCr format with separate alpha.
JX_API int32_t oxelSplitYCCAImageFormat(const _hmwUID& format, _hmwUID* color, _hmwUID* alpha);

/// The formats of the colour and of the alpha of an RGBA or BGRA format.
JX_API int32_t koJXSplitRGBAImageFormat(const _hmwUID& format, _hmwUID* color, _hmwUID* alpha);

/// The format of an alpha plane to go with the input, which need not have alpha. A mono format gives itself, and
/// oxelResultOk.
JX_API int32_t oxelFindAssociateSeparateAlphaFormat(const _hmwUID& format, _hmwUID* found);

/// The format of the same colour model with samples of `type`; never returns oxelResultFalse. OXEL_CHANNEL_16BIT means
/// 10.6 for YCbCr and is not offered for RGB. YCbCr comes out Cb first and at video levels.
JX_API int32_t oxelConvertFormatBasedOnChannelType(const _hmwUID& format, oxelChannelType type, _hmwUID* found);
