// How a kernel addresses the pixels of an image.
#pragma once

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/base/uid.h"
#include "jx/image/image_interfaces.h"
#include "jx/image/processing_mode.h"

/// A view of one image: what a kernel needs to address its pixels, cached in a plain value.
///
/// The view holds no reference. It is good while the image lives and keeps its memory, resolution and format; after a
/// change, call SetImage again. Any number of threads may read one view.
struct JX_API koJXImageHelper {
  koJXImageHelper() = default;
  explicit koJXImageHelper(IHMWUnknown* image) { SetImage(image); }
  koJXImageHelper(IHMWUnknown* image, const koJXVector2l& offset) : koJXImageHelper(image) {
    m_OffsetX = offset.x;
    m_OffsetY = offset.y;
  }

  /// Empties the view.
  void Init() { *this = koJXImageHelper(); }

  /// Points the view at an image, keeping the offsets and the channel index. Null, or an object that is no image,
  /// empties it and keeps only the channel index.
  void SetImage(IHMWUnknown* image);

  _hmwUID GetFormat() const { return m_Format; }

  /// The address of sample m_ChannelIndex of pixel (x + m_OffsetX, y + m_OffsetY), unchecked; null without pixels.
  unsigned char* GetPixelPtr(int x, int y) const;
  /// The address of that pixel's alpha: in the alpha plane if there is one, else the pixel's last sample.
  unsigned char* GetAlphaPtr(int x, int y) const;

  /// 1 when the field bits of the processing mode leave this output row untouched.
  static constexpr int SkipLine(int row, unsigned mode) {
    return (mode & (row % 2 == 0 ? koJXModeSkipEvenLines : koJXModeSkipOddLines)) != 0;
  }

  /// GetPixelPtr, as samples.
  template <class Sample>
  Sample* PixelAs(int x, int y) const {
    return reinterpret_cast<Sample*>(GetPixelPtr(x, y));
  }
  /// GetAlphaPtr, as samples.
  template <class Sample>
  Sample* AlphaAs(int x, int y) const {
    return reinterpret_cast<Sample*>(GetAlphaPtr(x, y));
  }

  bool HasPixels() const { return m_pVideoArray != nullptr; }
  /// True when the format has a separate alpha plane and the image has memory for it.
  bool HasAlphaPlane() const { return m_bSepAlpha && m_pAlphaArray; }
  /// The whole image in its own coordinates, that is, without the offsets.
  koJXBbox2l Bounds() const { return {0, 0, m_Width, m_Height}; }
  /// True when `box`, in the image's own coordinates, is not empty and lies wholly inside the image.
  bool Contains(const koJXBbox2l& box) const { return !box.IsEmpty() && Bounds().Contains(box); }

  IWGImage2* m_pImage = nullptr;
  int m_HelperPixelSize = 0;
  int m_HelperChannelSize = 0;
  int m_Width = 0;
  int m_Height = 0;
  unsigned char* m_pVideoArray = nullptr;  ///< The first byte in memory of the video plane.
  unsigned char* m_pAlphaArray = nullptr;  ///< The same of a separate alpha plane.
  unsigned char* m_pPixelBase = nullptr;   ///< Pixel (0, 0).
  unsigned char* m_pAlphaBase = nullptr;   ///< The alpha of pixel (0, 0).
  int m_bTopDown = 0;
  int m_bSplitField = 0;
  int m_bSplitFieldEven = 0;
  int m_bSepAlpha = 0;
  int m_OffsetX = 0;  ///< Set by the owner: added to every x, so that another image's coordinates address this one.
  int m_OffsetY = 0;  ///< Set by the owner: added to every y.
  int m_ChannelIndex = 0;   ///< Set by the owner: the sample that GetPixelPtr addresses.
  int m_PixelStep = 0;      ///< Bytes from one pixel to the next in the video plane, unless the format is packed.
  int m_LineJump = 0;       ///< Bytes from line 0 to line 1; negative for a top-down format.
  int m_LineJump2 = 0;      ///< Bytes from line 1 to line 2. Differs only where a host stores the fields apart.
  int m_AlphaStep = 0;      ///< Bytes from one alpha sample to the next.
  int m_AlphaLineJump = 0;  ///< Bytes from one line's alpha to the next's.
  _hmwUID m_Format{};
};

namespace kojx {

/// The columns at which an image has pixels, counted from the first pixel of a row of work. A filter that looks beyond
/// the row reads no others.
struct ColumnLimits {
  int first = 0;  ///< 0 or negative.
  int last = 0;

  constexpr int Nearest(int column) const { return Clamp(column, first, last); }
};

/// For the rows of `region`, which is in the coordinates that `view` takes.
inline ColumnLimits ColumnLimitsOf(const koJXImageHelper& view, const koJXBbox2l& region) {
  const int first = -(region.offset.x + view.m_OffsetX);
  return {first, first + view.m_Width - 1};
}

}  // namespace kojx
