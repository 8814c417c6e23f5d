// The reference-counted interfaces through which hosts and effects reach an image.
//
// Coordinates: x counts pixels from the left and y counts lines from the BOTTOM of the picture. A top-down format
// keeps line y at memory line height - 1 - y.
//
// Planes: the video plane holds the pixels. Formats with a separate alpha plane keep alpha in a second plane, which
// lies either in a block of its own or right after the video lines ("contiguous"). A plane's pitch is its line size
// plus its line padding.
//
// Only the reference count may be used from several threads at once. Operations return oxelResultOk or a negative
// result unless they say otherwise, and the out-pointers of plain getters must not be null.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/base/error_codes.h"
#include "jx/base/interface_ptr.h"
#include "jx/base/uid.h"
#include "jx/base/unknown.h"
#include "jx/format/format_enums.h"

JX_API extern const _hmwUID IID_IWGImage;
JX_API extern const _hmwUID IID_IWGImage2;
JX_API extern const _hmwUID IID_IWGImageHeaderFooter;
JX_API extern const _hmwUID IID_IWGImageClone;
/// Asks for the CQWImage behind an interface. A host's own image objects refuse it.
JX_API extern const _hmwUID IID_CQWImage;
/// The class identifier of the library's image object.
JX_API extern const _hmwUID CLSID_OXELImage;

/// Bits of an image's attribute word. Other bits are kept as the host sets them.
enum koJXImageAttributes : uint32_t {
  koJXImageAttrFilledAlpha = 0x1,    ///< The alpha is known to be filled.
  koJXImageAttrPremultiplied = 0x2,  ///< The colour has been multiplied by the alpha.
  koJXImageAttrContigAlpha = 0x10,   ///< The alpha plane follows the video lines. Only the image itself changes it.
};

/// Bits of the flags word of an allocation. Other bits are ignored.
enum koJXAllocFlags : uint32_t {
  koJXAllocContigAlpha = 0x1,  ///< Puts a separate alpha plane in the video block, right after the video lines.
};

/// As a header or footer size of IWGImage2::Allocate, asks for the default of 8192 bytes.
inline constexpr int koJXDefaultMargin = -1;

/// The bytes that the next allocation reserves before and after the video plane, 8192 each by default.
class JX_API IWGImageHeaderFooter : public IHMWUnknown {
 public:
  virtual int GetHeaderSize(unsigned* out) = 0;
  virtual int SetHeaderSize(unsigned size) = 0;
  virtual int GetFooterSize(unsigned* out) = 0;
  virtual int SetFooterSize(unsigned size) = 0;

 protected:
  ~IWGImageHeaderFooter() = default;
};

/// Cloning, copying and swapping. The operations are those of IWGImage2.
class JX_API IWGImageClone : public IHMWUnknown {
 public:
  virtual int Clone(const _hmwUID& iid, void** out) = 0;
  virtual int CloneNoData(const _hmwUID& iid, void** out) = 0;
  virtual int CopyFrom(IWGImageClone* source) = 0;
  virtual int CopyFromNoData(IWGImageClone* source) = 0;
  virtual int Swap(IWGImageClone* other) = 0;
  virtual int SwapData(IWGImageClone* other) = 0;

 protected:
  ~IWGImageClone() = default;
};

/// An image as one pixel array, described step by step: SetFormat, then Allocate or SetRes and SetPixelArray. A
/// separate alpha plane is always contiguous here. Operations without a comment are those of IWGImage2.
class JX_API IWGImage : public IHMWUnknown {
 public:
  /// oxelResultNullPointer for a null `out`.
  virtual int GetFormat(_hmwUID* out) = 0;
  /// Takes any identifier and derives the channel and pixel sizes from it. Leaves the memory as it is.
  virtual int SetFormat(const _hmwUID& format) = 0;
  virtual int GetRes(int* width, int* height) = 0;
  /// Leaves the memory as it is.
  virtual int SetRes(int width, int height) = 0;
  virtual int GetSize(double* x, double* y) = 0;
  virtual int SetSize(double x, double y) = 0;
  virtual int GetPos(double* x, double* y) = 0;
  virtual int SetPos(double x, double y) = 0;

  // What SetFormat derives. The setters describe data that no registered format does; nothing checks them.
  virtual int GetNumChannels(unsigned* out) = 0;
  virtual int SetNumChannels(unsigned count) = 0;
  virtual int GetChannelType(oxelChannelType* out) = 0;
  virtual int SetChannelType(oxelChannelType type) = 0;
  virtual int GetChannelSize(unsigned* out) = 0;
  virtual int SetChannelSize(unsigned size) = 0;
  virtual int GetCompress(int* out) = 0;
  virtual int SetCompress(int compress) = 0;
  virtual int GetPixelSize(unsigned* out) = 0;
  virtual int SetPixelSize(unsigned size) = 0;

  /// The first byte of the video plane. Null and oxelResultUnexpected when the alpha plane is not contiguous.
  virtual int GetPixelArray(void** out) = 0;
  /// Attaches the caller's memory under the present description; null detaches it.
  virtual int SetPixelArray(void* pixels) = 0;
  /// The bytes of all lines without padding or, for the caller's memory, what SetPixelArraySize stated. 0 and
  /// oxelResultUnexpected when the alpha plane is not contiguous.
  virtual int GetPixelArraySize(unsigned* out) = 0;
  virtual int SetPixelArraySize(unsigned size) = 0;
  /// Allocates `size` bytes for data of any kind, such as a compressed frame. The resolution stays.
  virtual int ResizePixelArray(unsigned size) = 0;
  /// Allocates in the present format, with the present header, footer and line paddings.
  virtual int Allocate(int width, int height) = 0;

  /// `buffer` holds the region's video lines and then its alpha lines, all without padding.
  virtual int CopyRegion(void* buffer, int x, int y, int width, int height) = 0;
  virtual int PasteRegion(void* buffer, int x, int y, int width, int height) = 0;
  virtual int FillRegion(void* pixel, int x, int y, int width, int height) = 0;
  /// Always oxelResultNotImplemented.
  virtual int CopyLine(void* buffer, int x0, int y0, int x1, int y1) = 0;
  /// Always oxelResultNotImplemented.
  virtual int PasteLine(void* buffer, int x0, int y0, int x1, int y1) = 0;
  /// Writes one video pixel along a line, both ends included. oxelResultInvalidArgument unless both ends lie inside the
  /// image with x0 <= x1 and y0 <= y1; oxelResultUnexpected for packed formats, an alpha plane that is not contiguous,
  /// or no memory.
  virtual int FillLine(void* pixel, int x0, int y0, int x1, int y1) = 0;
  /// Samples bilinearly, repeating the edge pixels. Takes RGBA_RAW_32, DIB_RAW_32, RGBA_RAW_64, MONO_RAW_8 and
  /// MONO_RAW_16, else oxelResultFailed; oxelResultInvalidArgument outside the image; oxelResultUnexpected without
  /// memory.
  virtual int GetPixel(void* out, float x, float y) = 0;

  /// oxelResultOk when the image is usable, oxelResultFalse when it is not.
  virtual int Verify() = 0;
  virtual int CopyFrom(IWGImage* source) = 0;
  virtual int IsEqual(IWGImage* other) = 0;
  virtual int GetUserData(void** out) = 0;
  virtual int SetUserData(void* data) = 0;
  /// A resolution kept for the host; no pixel operation uses it.
  virtual int GetOriginalRes(int* width, int* height) = 0;
  virtual int SetOriginalRes(int width, int height) = 0;
  virtual int GetFilledAlpha(int* out) = 0;
  virtual int SetFilledAlpha(int filled) = 0;
  /// Gives 1 when every bit of `mask` is set.
  virtual int GetAttributes(unsigned mask, int* out) = 0;
  virtual int SetAttributes(unsigned mask, int on) = 0;
  virtual int GetAllAttributes(unsigned* out) = 0;
  virtual int SetAllAttributes(unsigned attributes) = 0;

 protected:
  ~IWGImage() = default;
};

/// An image as two planes, described and given its memory in one call, with the geometry that effects walk it by.
class JX_API IWGImage2 : public IHMWUnknown {
 public:
  /// Describes the image and gives it uninitialised memory from the image memory pool, each block's plane on a 32-byte
  /// boundary. A block whose size does not change is kept, with its contents. `flags` are koJXAllocFlags. Header and
  /// footer sizes are bytes or koJXDefaultMargin. Paddings are bytes, and grow where the format needs it: a V210 pitch
  /// is a multiple of 128, and lines of 10-bit RGB alpha or mono samples end on a whole word.
  ///
  /// oxelResultInvalidArgument: a negative size; an odd V210 width; a pitch above INT32_MAX; a header or footer below
  /// -1; an alpha header or footer without an alpha block, or alpha padding without an alpha plane.
  /// oxelResultOutOfMemory: no memory, or a block of 4 GiB or more. oxelResultUnexpected: the caller's memory is
  /// attached. A failed call may leave the new format.
  virtual int Allocate(int width, int height, const _hmwUID& format, unsigned flags, int header_size, int footer_size,
                       int alpha_header_size, int alpha_footer_size, unsigned video_line_padding,
                       unsigned alpha_line_padding) = 0;
  /// Describes the image and attaches the caller's memory, which must outlive its use and is never freed. Two null
  /// pointers detach. oxelResultInvalidArgument, changing nothing: a negative size, a pitch above INT32_MAX, a plane of
  /// 4 GiB or more. oxelResultInvalidArgument with the memory attached all the same: V210 of odd width or a pitch not a
  /// multiple of 128.
  virtual int SetPixelArray(int width, int height, const _hmwUID& format, void* video, void* alpha,
                            unsigned video_line_padding, unsigned alpha_line_padding) = 0;
  /// oxelResultOk when the image is usable, oxelResultFalse when it is not.
  virtual int Verify() = 0;
  /// The first byte in memory of each plane. Null out-pointers are skipped, here and in GetHeaderFooterSize.
  virtual void GetPixelArray(void** video, void** alpha) = 0;
  virtual void GetHeaderFooterSize(unsigned* header, unsigned* footer, unsigned* alpha_header,
                                   unsigned* alpha_footer) = 0;
  virtual unsigned GetVideoLinePadding() = 0;
  virtual unsigned GetAlphaLinePadding() = 0;
  virtual int GetResX() = 0;
  virtual int GetResY() = 0;
  /// The image's own identifier: it changes when the format is set again.
  virtual const _hmwUID& GetFormat() = 0;
  /// The bytes of GetPixelSizeAlignment() pixels, both planes together.
  virtual unsigned GetPixelSize() = 0;
  virtual unsigned GetNumChannels() = 0;
  virtual oxelChannelType GetChannelType() = 0;
  /// The bytes of GetChannelSizeAlignment() samples.
  virtual unsigned GetChannelSize() = 0;
  virtual unsigned GetVideoLineSize() = 0;
  virtual unsigned GetAlphaLineSize() = 0;
  virtual unsigned GetVideoPitch() = 0;
  virtual unsigned GetAlphaPitch() = 0;
  /// The address of a pixel, or null without memory. The coordinates are not checked. In a packed format only the
  /// first pixel of a group has an exact address.
  virtual unsigned char* GetPixelPtr(int x, int y) = 0;
  /// The same in the alpha plane; null without one.
  virtual unsigned char* GetAlphaPtr(int x, int y) = 0;

  /// 1 when every bit of `mask` is set.
  virtual int GetAttribute(koJXImageAttributes mask) = 0;
  virtual void SetAttribute(koJXImageAttributes mask, int on) = 0;
  virtual unsigned GetAllAttributes() = 0;
  virtual void SetAllAttributes(unsigned attributes) = 0;

  // Values kept for the host; no pixel operation uses them. The size is 1 by 1 by default, the others 0.
  virtual void* GetUserData() = 0;
  virtual void SetUserData(const void* data) = 0;
  virtual void GetSize(double* x, double* y) = 0;
  virtual void SetSize(double x, double y) = 0;
  virtual void GetPos(double* x, double* y) = 0;
  virtual void SetPos(double x, double y) = 0;
  /// Null out-pointers are skipped.
  virtual void GetBoundsOffsets(double* first, double* second, double* third, double* fourth) = 0;
  virtual void SetBoundsOffsets(double first, double second, double third, double fourth) = 0;

  /// Makes an equal image with memory of its own (none if this one has none) and gives its interface `iid`. On failure
  /// `*out` is null: oxelResultNoInterface for an unknown `iid`, or what CopyFrom gives.
  virtual int Clone(const _hmwUID& iid, void** out) = 0;
  /// As Clone, but the new image's pixels are uninitialised.
  virtual int CloneNoData(const _hmwUID& iid, void** out) = 0;
  /// CopyFromNoData, then the pixels. oxelResultNullPointer for a source that is null or has no memory.
  virtual int CopyFrom(IWGImage2* source) = 0;
  /// Takes over everything but the source's pixels and user data, and allocates as Allocate does. The caller's memory
  /// is kept instead, and oxelResultUnexpected says that the source's planes do not fit in it.
  virtual int CopyFromNoData(IWGImage2* source) = 0;
  /// Exchanges everything but the reference counts. oxelResultInvalidArgument unless `other` is one of the library's
  /// own images.
  virtual int Swap(IWGImage2* other) = 0;
  /// Exchanges only the pixel memory. oxelResultInvalidArgument unless formats, headers, footers, paddings and plane
  /// sizes agree; oxelResultUnexpected when only one of the two has the caller's memory.
  virtual int SwapData(IWGImage2* other) = 0;

  /// Copies a region out into buffers that hold it in the image's format and line order, without padding.
  /// oxelResultInvalidArgument for a region that is empty or not inside the image, or for a missing buffer.
  virtual int CopyRegion(void* video, void* alpha, int x, int y, int width, int height) = 0;
  /// The reverse of CopyRegion.
  virtual int PasteRegion(void* video, void* alpha, int x, int y, int width, int height) = 0;
  /// Fills a region with `pixel`, laid out as for koJXFillRegion. oxelResultUnexpected for packed formats and without
  /// memory.
  virtual int FillRegion(void* pixel, int x, int y, int width, int height) = 0;
  /// oxelResultOk when descriptions, attributes and pixels are equal, oxelResultFalse when they differ. Padding and
  /// user data do not count.
  virtual int IsEqual(IWGImage2* other) = 0;
  virtual unsigned GetPixelSizeAlignment() = 0;
  virtual unsigned GetChannelSizeAlignment() = 0;

 protected:
  ~IWGImage2() = default;
};

template <>
struct InterfaceTraits<IWGImageHeaderFooter> {
  static const _hmwUID& Id() { return IID_IWGImageHeaderFooter; }
};

template <>
struct InterfaceTraits<IWGImageClone> {
  static const _hmwUID& Id() { return IID_IWGImageClone; }
};

template <>
struct InterfaceTraits<IWGImage> {
  static const _hmwUID& Id() { return IID_IWGImage; }
};

template <>
struct InterfaceTraits<IWGImage2> {
  static const _hmwUID& Id() { return IID_IWGImage2; }
};
