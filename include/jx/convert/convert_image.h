// Any pixel format to any other, in one call.
//
//     iptr<IWGImage> video;
//     int result = koJXConvertImage(picture, IID_IWGImage, video.Receive(), OXELUID_CbYCrY709_V210, koJXConvertFilter,
//                                   koJXModeAllChannels);
//
// These functions choose the converter effect for a pair of formats. Where no single effect serves, they go through
// intermediate images in float. They keep no state, so threads may convert different images at once.
//
// Threads: in parallel, each function of this header, as the converter effects run, up to `concurrency`: those whose
// rows run in parallel unless their order could show (mono, HLS, luma to alpha) keep them on the calling thread at a
// concurrency of 1 or where the destination is the source at the same place.
//
// `flags` are koJXConvertFlags. Of `mode` only the field bits count, on the destination's rows. `concurrency` limits
// the threads, and 0 is automatic. The result is oxelResultOk, or:
// - oxelResultNullPointer: an image is missing.
// - oxelResultInvalidArgument: a region or an offset that the function refuses. Nothing has changed.
// - oxelResultFailed: no converter serves the pair, or the region starts inside a 4:2:2 pair or a V210 group of six
//   pixels, or in koJXConvertHelper reaches past the destination from within the source, which it refuses before any
//   step of a route. The destination may have been re-allocated, and partly written.
// - The code of an image that could not be allocated.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/base/uid.h"
#include "jx/base/unknown.h"

/// Bits of the flags word of a conversion. They are those of the library's option word, so koJXGetAllFlags() will do.
enum koJXConvertFlags : uint32_t {
  koJXConvertFilterToYCC = 0x1,  ///< Low-passes chroma on the way from RGB to 4:2:2.
  koJXConvertFilterToRGB = 0x2,  ///< Interpolates chroma on the way from 4:2:2 to RGB.
  koJXConvertFilter = 0x3,       ///< Both. Between 4:2:2 and 4:4:4:4, either bit turns filtering on.
  koJXConvertDither = 0x4,       ///< Dithers the last step, where its converter can.
};

/// A function that does the work of koJXConvertHelper.
using koJXConvertFct = int (*)(IHMWUnknown* source, IHMWUnknown* destination, unsigned flags, const koJXBbox2l& region,
                               const koJXVector2l& offset, unsigned mode, unsigned concurrency);

/// Converts `region` of the source into the format that the destination has, with its origin at `offset`.
///
/// The destination may lie over the source's memory: the same image with the region elsewhere, or another image on
/// that memory. It then gets the conversion of the source as it was before the call, which is first copied whole.
///
/// Where the pair takes one step, the region may reach past the source: the converter fills what has no source with
/// transparent black, as a converter effect fills it. A route through intermediate images refuses such a region with
/// oxelResultInvalidArgument, before it makes one, as koJXConvertImage refuses it for every pair.
JX_API int koJXConvertHelper(IHMWUnknown* source, IHMWUnknown* destination, unsigned flags, const koJXBbox2l& region,
                             const koJXVector2l& offset, unsigned mode, unsigned concurrency);

/// Converts into an existing image, which ends up in `format`; OXELUID_NULL keeps the format that it has.
///
/// - Without a region, the whole source is converted and the destination takes its size. An offset is refused.
/// - With one, the destination keeps its size. The region must lie inside the source and, moved to `offset` or to
///   (0, 0), inside the destination. The pixels around it are kept, and converted too if the format changes; that is
///   refused where it would cut a 4:2:2 pair or a V210 group.
/// - Lines that the field bits skip are kept in the same way. After a change of size they are uninitialised.
/// - The destination may be the source, for the whole image only.
/// - If a change of format fails in place, or with pixels to keep, the destination gets its format and picture back.
///   On the caller's memory, which cannot take another format, it keeps its format, size and pitch, whatever failed.
/// - When all three formats are the same, this is koJXCopyImage.
///
/// `convert` does the converting, and null means koJXConvertHelper.
JX_API int koJXConvertImage(koJXConvertFct convert, IHMWUnknown* source, IHMWUnknown* destination, _hmwUID format,
                            unsigned flags, const koJXBbox2l* region, const koJXVector2l* offset, unsigned mode,
                            unsigned concurrency);
JX_API int koJXConvertImage(IHMWUnknown* source, IHMWUnknown* destination, _hmwUID format, unsigned flags,
                            const koJXBbox2l* region, const koJXVector2l* offset, unsigned mode, unsigned concurrency);
JX_API int koJXConvertImage(IHMWUnknown* source, IHMWUnknown* destination, _hmwUID format, unsigned flags,
                            const koJXBbox2l* region, const koJXVector2l* offset, unsigned mode);

/// Converts into a new image with the source's size, position and attributes. `out` receives its interface `iid` with
/// one reference, or null on failure. Lines that the field bits skip are uninitialised. A source that already has
/// `format` is handed back itself, not copied.
JX_API int koJXConvertImage(koJXConvertFct convert, IHMWUnknown* source, const _hmwUID& iid, void** out, _hmwUID format,
                            unsigned flags, unsigned mode, unsigned concurrency);
JX_API int koJXConvertImage(IHMWUnknown* source, const _hmwUID& iid, void** out, _hmwUID format, unsigned flags,
                            unsigned mode, unsigned concurrency);
JX_API int koJXConvertImage(IHMWUnknown* source, const _hmwUID& iid, void** out, _hmwUID format, unsigned flags,
                            unsigned mode);

/// 1 when koJXConvertHelper converts the pair: every converter on its route, one step or several through intermediate
/// formats (which `needs_intermediate` reports), has rows for its pair. A converter runs there every pair that it has
/// rows for, some that its own IsFormatSupported refuses among them, so the answer is not that of IsFormatSupported.
/// 0 when a step has none: koJXConvertHelper fails such a pair in any call that converts a row, before it makes an
/// intermediate image.
JX_API int koJXIsConversionSupported(const _hmwUID& source, const _hmwUID& destination, int& needs_intermediate);

/// 1 when the pair takes more than one step: from the source to `first`, to `second`, to the destination, of which a
/// step between equal formats is left out. Otherwise 0, and they are the source and the destination. Either may be
/// null.
JX_API int koJXIsConversionRequiringIntermediateFormat(const _hmwUID& source, const _hmwUID& destination,
                                                       _hmwUID* first, _hmwUID* second);
