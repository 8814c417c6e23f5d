/*
 * Gives fast access to pixels by caching what an image says about itself. SetImage reads the
 * format, sizes, base addresses and line distances once, and the two pointer functions work from
 * those. It has to be called again after the image's memory or format changes, or the cached
 * addresses are out of date.
 */
#include "jx/image/image_view.h"

#include <cstdint>

#include "jx/base/rounding.h"
#include "jx/format/format.h"
#include "jx/image/plane_layout.h"

using kojx::OffsetAddress;

namespace {

// Subtracts as integers, so the addresses need not belong to one array. Lines that run backwards
// give a negative distance: from 0x2000 to 0x1F00 is -256.
int Distance(const unsigned char* from, const unsigned char* to) {
  return static_cast<int>(reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(from));
}

/// Wraps, so that an offset computed as a difference of far coordinates still leads to the right pixel.
int AddOffset(int coordinate, int offset) { return kojx::Wrap<int>(int64_t{coordinate} + offset); }

}  // namespace

void koJXImageHelper::SetImage(IHMWUnknown* image) {
  m_pImage = kojx::Query<IWGImage2>(image).Get();
  if (!m_pImage) {
    // Init resets the view, but the chosen channel is meant to outlast a missing image.
    const int channel_index = m_ChannelIndex;
    Init();
    m_ChannelIndex = channel_index;
    return;
  }

  m_Format = m_pImage->GetFormat();
  m_HelperPixelSize = static_cast<int>(m_pImage->GetPixelSize());
  m_HelperChannelSize = static_cast<int>(m_pImage->GetChannelSize());
  m_Width = m_pImage->GetResX();
  m_Height = m_pImage->GetResY();
  void* video = nullptr;
  void* alpha = nullptr;
  m_pImage->GetPixelArray(&video, &alpha);
  m_pVideoArray = static_cast<unsigned char*>(video);
  m_pAlphaArray = static_cast<unsigned char*>(alpha);

  m_bTopDown = oxelIsFormatTopDown(m_Format);
  m_bSplitField = oxelIsFormatSplitField(m_Format);
  m_bSplitFieldEven = oxelIsFormatSplitFieldEven(m_Format);
  m_bSepAlpha = oxelIsFormatWithSeparateAlpha(m_Format);

  // The jumps come from the image, so that the view follows whatever line order a host's image has.
  const int before_alpha = static_cast<int>(m_pImage->GetPixelSize() - m_pImage->GetChannelSize());
  // The pixel size counts alpha even when that lies in another plane. With 4-byte pixels and
  // 1-byte channels, the step is 3 with separate alpha and 4 without.
  m_PixelStep = m_bSepAlpha ? before_alpha : m_HelperPixelSize;
  m_pPixelBase = m_pImage->GetPixelPtr(0, 0);
  m_LineJump = Distance(m_pPixelBase, m_pImage->GetPixelPtr(0, 1));
  // From an odd line to the next even one. It differs from m_LineJump when the fields are stored
  // apart.
  m_LineJump2 = Distance(m_pImage->GetPixelPtr(0, 1), m_pImage->GetPixelPtr(0, 2));
  if (m_bSepAlpha) {
    m_pAlphaBase = m_pImage->GetAlphaPtr(0, 0);
    m_AlphaStep = m_HelperChannelSize;
    m_AlphaLineJump = Distance(m_pAlphaBase, m_pImage->GetAlphaPtr(0, 1));
  } else {
    // Alpha is the last channel of the pixel. A null base stays null instead of becoming a small,
    // wrong address.
    m_pAlphaBase = m_pPixelBase ? OffsetAddress(m_pPixelBase, before_alpha) : nullptr;
    m_AlphaStep = m_PixelStep;
    m_AlphaLineJump = m_LineJump;
  }
}

unsigned char* koJXImageHelper::GetPixelPtr(int x, int y) const {
  if (!m_pPixelBase) return nullptr;
  const int column = AddOffset(x, m_OffsetX);
  const int row = AddOffset(y, m_OffsetY);
  const int64_t channel = int64_t{m_ChannelIndex} * m_HelperChannelSize;
  if (!m_bSplitField) return OffsetAddress(m_pImage->GetPixelPtr(column, row), channel);

  const int64_t lines = ((int64_t{row} + 1) >> 1) * m_LineJump + (int64_t{row} >> 1) * m_LineJump2;
  return OffsetAddress(m_pPixelBase, lines + int64_t{column} * m_PixelStep + channel);
}

// The offsets apply as in GetPixelPtr, but the channel index does not, since alpha is a single
// channel.
unsigned char* koJXImageHelper::GetAlphaPtr(int x, int y) const {
  if (!m_pAlphaBase) return nullptr;
  const int column = AddOffset(x, m_OffsetX);
  const int row = AddOffset(y, m_OffsetY);
  if (m_bSepAlpha) return m_pImage->GetAlphaPtr(column, row);
  return OffsetAddress(m_pAlphaBase, int64_t{column} * m_AlphaStep + int64_t{row} * m_AlphaLineJump);
}
