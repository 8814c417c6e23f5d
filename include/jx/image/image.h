// The image object.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <tuple>

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/base/memory_pool.h"
#include "jx/image/image_facets.h"
#include "jx/image/image_interfaces.h"
#include "jx/image/plane_layout.h"

/// The library's image object. Hosts and effects use it through the interfaces of image_interfaces.h, where its
/// operations are documented, and make it with the functions of image_tools.h.
///
/// An image has no memory, blocks that it owns, or the caller's memory. An owned block is a header, the plane from the
/// next 32-byte boundary on, and a footer; the image never writes outside the plane.
class JX_API CQWImage {
 public:
  using CIUnknownImpl = kojx::image::Facet<IHMWUnknown, CQWImage>;
  using CIWGImageHeaderFooterImpl = kojx::image::HeaderFooterFacet<CQWImage>;
  using CIWGImageCloneImpl = kojx::image::CloneFacet<CQWImage>;
  using CIWGImageImpl = kojx::image::ImageFacet<CQWImage>;
  using CIWGImage2Impl = kojx::image::Image2Facet<CQWImage>;

  /// Where every owned block comes from.
  static koJXMemoryPool& s_ImageMemoryPool;

  /// Makes an image and gives its interface `iid`; for IID_IWGImage the alpha plane counts as contiguous from the
  /// start. oxelResultUnexpected for a null `out` or an unknown `iid`.
  static int CreateInstance(const _hmwUID& iid, void** out);

  /// The count starts at 0 and the last Release deletes the image, so one on the stack needs an AddRef of its own
  /// before its interfaces are handed out.
  CQWImage();
  /// Copies as CopyFrom does. If that fails the image has no memory.
  CQWImage(const CQWImage& other);
  CQWImage& operator=(const CQWImage&) = delete;
  ~CQWImage();

  /// Resets everything but the reference count and the bounds offsets. Frees nothing.
  void Init();
  /// Releases the owned blocks, then resets as Init does.
  int Trash();
  int Verify();

  int QueryInterface(const _hmwUID& iid, void** out);
  unsigned AddRef();
  unsigned Release();

  // ---- Description

  int GetFormat(_hmwUID* out) const;
  /// OXELUID_NULL leaves the derived sizes as they were.
  int SetFormat(const _hmwUID& format);
  int GetRes(int* width, int* height) const { return Assign(std::tie(*width, *height), std::tie(m_ResX, m_ResY)); }
  int SetRes(int width, int height) { return Assign(std::tie(m_ResX, m_ResY), std::tie(width, height)); }
  int GetSize(double* x, double* y) const { return Assign(std::tie(*x, *y), std::tie(m_SizeX, m_SizeY)); }
  int SetSize(double x, double y) { return Assign(std::tie(m_SizeX, m_SizeY), std::tie(x, y)); }
  int GetPos(double* x, double* y) const { return Assign(std::tie(*x, *y), std::tie(m_PosX, m_PosY)); }
  int SetPos(double x, double y) { return Assign(std::tie(m_PosX, m_PosY), std::tie(x, y)); }
  int GetOriginalRes(int* x, int* y) const {
    return Assign(std::tie(*x, *y), std::tie(m_OriginalResX, m_OriginalResY));
  }
  int SetOriginalRes(int x, int y) { return Assign(std::tie(m_OriginalResX, m_OriginalResY), std::tie(x, y)); }
  int GetNumChannels(unsigned* out) const { return Assign(*out, m_NumChannels); }
  int SetNumChannels(unsigned count) { return Assign(m_NumChannels, count); }
  int GetChannelType(oxelChannelType* out) const { return Assign(*out, m_ChannelType); }
  int SetChannelType(oxelChannelType type) { return Assign(m_ChannelType, type); }
  int GetChannelSize(unsigned* out) const { return Assign(*out, m_ChannelSize); }
  int SetChannelSize(unsigned size) { return Assign(m_ChannelSize, size); }
  int GetChannelSizeAlignment(unsigned* out) const { return Assign(*out, m_ChannelSizeAlignment); }
  int GetPixelSize(unsigned* out) const { return Assign(*out, m_PixelSize); }
  int SetPixelSize(unsigned size) { return Assign(m_PixelSize, size); }
  int GetPixelSizeAlignment(unsigned* out) const { return Assign(*out, m_PixelSizeAlignment); }
  int GetCompress(int* out) const { return Assign(*out, m_Compress); }
  int SetCompress(int compress) { return Assign(m_Compress, compress); }
  int GetUserData(void** out) const { return Assign(*out, m_pUserData); }
  int SetUserData(void* data) { return Assign(m_pUserData, data); }

  int GetFilledAlpha(int* out) const { return GetAttributes(koJXImageAttrFilledAlpha, out); }
  int SetFilledAlpha(int filled) { return SetAttributes(koJXImageAttrFilledAlpha, filled); }
  int GetAttributes(unsigned mask, int* out) const { return Assign(*out, HasAttributes(mask)); }
  int SetAttributes(unsigned mask, int on) { return SetAllAttributes(on ? m_Attributes | mask : m_Attributes & ~mask); }
  int GetAllAttributes(unsigned* out) const { return Assign(*out, m_Attributes); }
  int SetAllAttributes(unsigned attributes);

  // ---- Memory. Where an operation has an out-pointer for each plane, either may be null.

  int GetHeaderSize(unsigned* out) const { return Assign(*out, m_VideoHeaderSize); }
  int SetHeaderSize(unsigned size) { return Assign(m_VideoHeaderSize, size); }
  int GetFooterSize(unsigned* out) const { return Assign(*out, m_VideoFooterSize); }
  int SetFooterSize(unsigned size) { return Assign(m_VideoFooterSize, size); }
  int GetLinePadding(unsigned* video, unsigned* alpha) const;
  int SetLinePadding(unsigned video, unsigned alpha);
  int GetLineSize(unsigned* video, unsigned* alpha) const;
  int GetPitch(unsigned* video, unsigned* alpha) const;

  /// Allocates in the present format, with the present headers, footers and paddings.
  int Allocate(int width, int height, unsigned flags);
  int ResizePixelArray(unsigned bytes);
  /// Resizes the owned blocks without placing planes in them; 0 bytes means no block. A plane whose block is replaced
  /// is gone.
  int ResizeAllocatedMemory(unsigned video_bytes, unsigned alpha_bytes);
  /// Attaches the caller's memory under the present description.
  int SetPixelArray(void* video, void* alpha);
  int GetPixelArray(void** out) const;
  void GetPixelArray(void** video, void** alpha);
  int GetPixelArraySize(unsigned* out) const;
  int SetPixelArraySize(unsigned size) { return Assign(m_PixelArraySize, size); }
  /// 1 when the format has an alpha plane and it does not follow the video lines.
  int IsUsingSepAlphaBuffer() const { return m_bSeparateAlpha && !HasAttributes(koJXImageAttrContigAlpha); }
  /// Places a contiguous alpha plane after the video lines; does nothing to any other image.
  void SetContigAlphaPtrFromVideoPtr();

  // ---- Pixels

  int CopyRegion(void* buffer, int x, int y, int width, int height);
  int CopyRegion(void* video, void* alpha, int x, int y, int width, int height);
  int PasteRegion(void* buffer, int x, int y, int width, int height);
  int PasteRegion(void* video, void* alpha, int x, int y, int width, int height);
  int FillRegion(void* pixel, int x, int y, int width, int height);
  int CopyLine(void*, int, int, int, int) { return oxelResultNotImplemented; }
  int PasteLine(void*, int, int, int, int) { return oxelResultNotImplemented; }
  int FillLine(void* pixel, int x0, int y0, int x1, int y1);
  int GetPixel(void* out, float x, float y) const;

  // ---- Other images. Here a null argument gives oxelResultInvalidArgument.

  int Clone(const _hmwUID& iid, void** out);
  int CloneNoData(const _hmwUID& iid, void** out);
  int CopyFrom(IWGImage2* source);
  int CopyFromNoData(IWGImage2* source);
  int Swap(CQWImage* other);
  int SwapData(CQWImage* other);
  int IsEqual(IWGImage2* other);

 private:
  friend CIWGImageImpl;
  friend CIWGImage2Impl;

  static constexpr unsigned kDefaultMarginSize = 8192;

  /// What IWGImage2 is told about an image before it gets its memory.
  struct Description {
    int width;
    int height;
    _hmwUID format;
    unsigned video_padding;
    unsigned alpha_padding;
  };
  /// A header and a footer size, each bytes or koJXDefaultMargin.
  struct Margins {
    int64_t header;
    int64_t footer;
  };
  struct BlockPlan;

  template <class Target, class Value>
  static int Assign(Target&& target, const Value& value) {
    target = value;
    return oxelResultOk;
  }

  /// Everything that Init resets.
  auto State() {
    return std::tie(m_Format, m_ResX, m_ResY, m_SizeX, m_SizeY, m_PosX, m_PosY, m_NumChannels, m_ChannelType,
                    m_ChannelSize, m_ChannelSizeAlignment, m_PixelSize, m_PixelSizeAlignment, m_pVideoBlock, m_pVideo,
                    m_pUserData, m_Attributes, m_bCallerPixels, m_VideoBlockSize, m_VideoHeaderSize, m_VideoFooterSize,
                    m_VideoLinePadding, m_pAlphaBlock, m_AlphaBlockSize, m_pAlpha, m_AlphaHeaderSize, m_AlphaFooterSize,
                    m_AlphaLinePadding, m_Compress, m_PixelArraySize, m_OriginalResX, m_OriginalResY, m_bSeparateAlpha,
                    m_bTopDown);
  }
  /// What SwapData exchanges.
  auto Memory() {
    return std::tie(m_pVideoBlock, m_VideoBlockSize, m_pVideo, m_pAlphaBlock, m_AlphaBlockSize, m_pAlpha);
  }

  bool HasAttributes(unsigned mask) const { return (m_Attributes & mask) == mask; }
  JX_LOCAL void MarkContiguous(bool contiguous);
  JX_LOCAL bool Contains(const koJXBbox2l& region) const;
  JX_LOCAL bool HasAddressablePixels() const;

  kojx::PixelPacking Packing() const {
    return kojx::PixelPacking::Of({m_PixelSize, m_PixelSizeAlignment}, {m_ChannelSize, m_ChannelSizeAlignment},
                                  m_bSeparateAlpha);
  }
  kojx::PlaneLayout VideoPlane() const {
    return {Packing().video, m_ResX, m_ResY, m_VideoLinePadding, m_bTopDown != 0};
  }
  kojx::PlaneLayout AlphaPlane() const {
    return {Packing().alpha, m_ResX, m_ResY, m_AlphaLinePadding, m_bTopDown != 0};
  }
  bool HasValidPlanes() const { return VideoPlane().IsValid() && AlphaPlane().IsValid(); }
  JX_LOCAL unsigned UnpaddedSize() const;
  /// Where a contiguous alpha plane follows `plane` at `video`; null if the format has none.
  JX_LOCAL unsigned char* AlphaAfter(void* video, const kojx::PlaneLayout& plane) const;
  /// m_pAlpha, after placing a contiguous plane that has no address yet.
  unsigned char* LocateAlpha();

  JX_LOCAL void SetMargins(Margins video, Margins alpha);
  int DescribeAndAllocate(const Description& description, unsigned flags, Margins video, Margins alpha);
  int DescribeAndAttach(const Description& description, void* video, void* alpha);
  int AllocateContiguous(int width, int height);
  int AttachContiguous(void* pixels);
  JX_LOCAL BlockPlan PlanBlocks(int width, int height, unsigned flags) const;
  JX_LOCAL int ReplaceBlocks(uint64_t video_size, uint64_t alpha_size);
  JX_LOCAL void ReleaseVideoBlock();
  JX_LOCAL void ReleaseAlphaBlock();

  JX_LOCAL int MakeClone(const _hmwUID& iid, void** out, int (CQWImage::*copy)(IWGImage2*));
  JX_LOCAL int CopyEvenWithoutPixels(IWGImage2* source);
  JX_LOCAL int AllocateLike(IWGImage2& source);
  JX_LOCAL int DescribeCallersMemoryLike(IWGImage2& source);
  JX_LOCAL void TakeDescription(IWGImage2& source);
  JX_LOCAL void TakeHostProperties(IWGImage2& source);

  // The first member, so that an image and its IHMWUnknown have one address.
  CIUnknownImpl unknown_{*this};
  CIWGImageHeaderFooterImpl header_footer_{*this};
  CIWGImageCloneImpl clone_{*this};
  CIWGImageImpl image_{*this};
  CIWGImage2Impl image2_{*this};

  _hmwUID m_Format{};
  int m_ResX = 0;
  int m_ResY = 0;
  double m_SizeX = 1;
  double m_SizeY = 1;
  double m_PosX = 0;
  double m_PosY = 0;
  std::array<double, 4> m_BoundsOffsets{};
  unsigned m_NumChannels = 0;
  oxelChannelType m_ChannelType = OXEL_CHANNEL_NONE;
  unsigned m_ChannelSize = 0;
  unsigned m_ChannelSizeAlignment = 1;
  unsigned m_PixelSize = 0;
  unsigned m_PixelSizeAlignment = 1;
  unsigned char* m_pVideoBlock = nullptr;
  unsigned char* m_pVideo = nullptr;
  void* m_pUserData = nullptr;
  std::atomic<int> m_RefCount = 0;
  unsigned m_Attributes = 0;
  int m_bCallerPixels = 0;
  uint64_t m_VideoBlockSize = 0;  ///< As the pool recorded it, which can be more than was asked for.
  unsigned m_VideoHeaderSize = kDefaultMarginSize;
  unsigned m_VideoFooterSize = kDefaultMarginSize;
  unsigned m_VideoLinePadding = 0;
  unsigned char* m_pAlphaBlock = nullptr;
  uint64_t m_AlphaBlockSize = 0;
  unsigned char* m_pAlpha = nullptr;
  unsigned m_AlphaHeaderSize = kDefaultMarginSize;
  unsigned m_AlphaFooterSize = kDefaultMarginSize;
  unsigned m_AlphaLinePadding = 0;
  int m_Compress = 0;
  unsigned m_PixelArraySize = 0;  ///< Of the caller's memory, as the caller states it.
  int m_OriginalResX = 0;
  int m_OriginalResY = 0;
  int m_bSeparateAlpha = 0;
  int m_bTopDown = 0;
};

template <>
struct InterfaceTraits<CQWImage> {
  static const _hmwUID& Id() { return IID_CQWImage; }
};
