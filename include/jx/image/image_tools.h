// Making, cloning, splitting and swapping images. Each `out` receives the interface named by its identifier, with one
// reference for the caller, or null on failure. Codes of the image object are passed on.
#pragma once

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/base/uid.h"
#include "jx/image/image_interfaces.h"

/// Makes an image without format or pixels. oxelResultUnexpected for a null `out` or an unknown `iid`.
JX_API int koJXCreateImage(const _hmwUID& iid, void** out);

/// Makes an image with uninitialised pixels and no line padding beyond the format's own. `flags` are koJXAllocFlags.
JX_API int koJXCreateAndAllocImage(const _hmwUID& iid, int width, int height, const _hmwUID& format, unsigned flags,
                                   void** out);

/// The same, with a contiguous alpha plane exactly when `iid` is IID_IWGImage. `outer` must be null: images cannot be
/// aggregated (oxelResultNoAggregation).
JX_API int koJXCreateAndAllocImage(IHMWUnknown* outer, const _hmwUID& iid, int width, int height, const _hmwUID& format,
                                   void** out);

/// Clones an image. oxelResultNullPointer for a null image, oxelResultUnexpected for an object without IWGImageClone.
JX_API int koJXCloneImage(IHMWUnknown* image, const _hmwUID& iid, void** out);

/// The same, copying only `region`. The clone has the full resolution and is uninitialised elsewhere.
JX_API int koJXCloneImage(IHMWUnknown* image, const _hmwUID& iid, void** out, const koJXBbox2l& region);

/// Makes an image like `image` with uninitialised pixels. oxelResultUnexpected for null or an object without IWGImage2.
JX_API int koJXCloneImageNoData(IHMWUnknown* image, const _hmwUID& iid, void** out);

/// Makes an image that is a window on `region` of its parent, with the parent's format and attributes and its share of
/// the parent's position and size. It holds no reference: the parent must keep its memory while the child is used.
/// In a packed format the region should be whole groups of pixels: 3, or 6 in V210 4:2:2.
///
/// oxelResultNullPointer: a null argument, or a parent without memory. oxelResultUnexpected: an object without
/// IWGImage2. oxelResultInvalidArgument: a region not inside the parent, a packed region whose last word would pass the
/// end of the parent's line, or a host's image that stores its fields apart.
JX_API int koJXCreateChildImage(IHMWUnknown* parent, const _hmwUID& iid, const koJXBbox2l& region, void** out);

/// Makes a 4:2:2 image on the video plane and a mono image on the alpha plane of a YCbCr image with a separate alpha
/// plane, which must keep its memory while they are used. Either out-pointer may be null. oxelResultNullPointer for a
/// null image, oxelResultFailed for any other format.
JX_API int koJXSplitYCCAImage(IHMWUnknown* image, const _hmwUID& color_iid, void** color_out, const _hmwUID& alpha_iid,
                              void** alpha_out);

/// IWGImage2::Swap. oxelResultNullPointer for a null image, oxelResultUnexpected for an object without IWGImageClone.
JX_API int koJXSwapImage(IHMWUnknown* a, IHMWUnknown* b);

/// IWGImage2::SwapData, with the codes of koJXSwapImage.
JX_API int koJXSwapImageData(IHMWUnknown* a, IHMWUnknown* b);

/// 1 when both are images of one resolution whose positions and sizes differ by less than 0.0001, else 0.
JX_API int IsOfSameBoundsAndRes(IHMWUnknown* a, IHMWUnknown* b);

namespace kojx {

/// A scratch image with uninitialised pixels and a contiguous alpha plane, or an empty pointer if it cannot be made.
JX_API iptr<IWGImage> MakeImage(int width, int height, const _hmwUID& format);

/// Whether an image of `format` may be `width` pixels wide, a width of 0 or more: V210 packs its pixels in pairs, and
/// takes no odd width. A scratch image that cannot be made at a width that its format takes is short of memory, or
/// has lines too long to address.
JX_API bool TakesWidth(const _hmwUID& format, int width);

}  // namespace kojx
