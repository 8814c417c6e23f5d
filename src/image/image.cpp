// The image's life, identity and description.
#include "jx/image/image.h"

#include <algorithm>
#include <new>

#include "jx/base/uid_list.h"
#include "jx/format/format.h"

namespace {

// Holds addresses, which are constant expressions, so the table does not depend on when the UIDs
// themselves are initialised.
constexpr const _hmwUID* kCompressedFormats[] = {
    &OXELUID_RGB_JPEG_24, &OXELUID_MONO_JPEG_8,   &OXELUID_RGB_JPEG_32_R5N_WG, &OXELUID_MONO_RAW_10,
    &OXELUID_CbYCrY_20,   &OXELUID_CbYCrY_20_FR,  &OXELUID_CbYCrY709_20,       &OXELUID_CbYCrY709_20_FR,
    &OXELUID_CbYCrYA_30,  &OXELUID_CbYCrYA_30_FR, &OXELUID_CbYCrY709A_30,      &OXELUID_CbYCrY709A_30_FR,
};

bool IsCompressed(const _hmwUID& format) { return kojx::Lists(kCompressedFormats, format); }

}  // namespace

koJXMemoryPool& CQWImage::s_ImageMemoryPool = kojx::image_memory_pool;

int CQWImage::CreateInstance(const _hmwUID& iid, void** out) {
  if (!out) return oxelResultUnexpected;
  *out = nullptr;
  const iptr<CQWImage> image(new (std::nothrow) CQWImage);
  if (!image) return oxelResultOutOfMemory;
  // The holder drops its reference on return, so a refused interface also destroys the new image,
  // while a granted one leaves the caller's reference.
  if (image->QueryInterface(iid, out) != oxelResultOk) return oxelResultUnexpected;
  image->MarkContiguous(iid == IID_IWGImage);
  return oxelResultOk;
}

CQWImage::CQWImage() = default;

CQWImage::~CQWImage() { ReplaceBlocks(0, 0); }

void CQWImage::Init() {
  CQWImage defaults;
  // State() refers to the members, so this assignment resets them to the values of a
  // default-constructed image.
  State() = defaults.State();
}

int CQWImage::Trash() {
  ReplaceBlocks(0, 0);
  Init();
  return oxelResultOk;
}

int CQWImage::Verify() {
  if (std::min({m_ResX, m_ResY, m_OriginalResX, m_OriginalResY}) < 0 || m_SizeX < 0 || m_SizeY < 0 || !m_pVideo) {
    return oxelResultFalse;
  }
  // The format's flag and the alpha plane actually found must agree, and alpha margins are
  // accepted only with a separate alpha buffer.
  const bool has_alpha_plane = LocateAlpha() != nullptr;
  if (has_alpha_plane != (m_bSeparateAlpha != 0)) return oxelResultFalse;
  const bool has_alpha_margins = m_AlphaHeaderSize != 0 || m_AlphaFooterSize != 0;
  return has_alpha_margins && !IsUsingSepAlphaBuffer() ? oxelResultFalse : oxelResultOk;
}

int CQWImage::QueryInterface(const _hmwUID& iid, void** out) {
  if (!out) return oxelResultInvalidArgument;
  // The interfaces are members of the image, and asking for this one gives the same address every
  // time, which comparing objects by identity relies on.
  if (iid == IID_oxelIUnknown) {
    *out = static_cast<IHMWUnknown*>(&unknown_);
  } else if (iid == IID_IWGImage2) {
    *out = static_cast<IWGImage2*>(&image2_);
  } else if (iid == IID_IWGImage) {
    *out = static_cast<IWGImage*>(&image_);
  } else if (iid == IID_IWGImageHeaderFooter) {
    *out = static_cast<IWGImageHeaderFooter*>(&header_footer_);
  } else if (iid == IID_IWGImageClone) {
    *out = static_cast<IWGImageClone*>(&clone_);
  } else if (iid == IID_CQWImage) {
    *out = this;
  } else {
    *out = nullptr;
    return oxelResultNoInterface;
  }
  AddRef();
  return oxelResultOk;
}

unsigned CQWImage::AddRef() { return ++m_RefCount; }

unsigned CQWImage::Release() {
  // The count is kept in a local because the member is gone after the delete.
  const int count = --m_RefCount;
  if (count == 0) delete this;
  return count;
}

int CQWImage::GetFormat(_hmwUID* out) const { return out ? Assign(*out, m_Format) : oxelResultNullPointer; }

int CQWImage::SetFormat(const _hmwUID& format) {
  m_Format = format;
  m_bSeparateAlpha = oxelIsFormatWithSeparateAlpha(format);
  m_bTopDown = oxelIsFormatTopDown(format);
  // A null format stops here: the format and the two flags change, but the channel and pixel sizes
  // and the compression keep their earlier values.
  if (format == OXELUID_NULL) return oxelResultOk;

  // Replaces anything set separately, so a caller that wants other values must set them after the
  // format.
  m_ChannelSize = oxelGetChannelSizeFromFormat(format);
  m_ChannelSizeAlignment = oxelGetChannelSizeAlignmentFromFormat(format);
  m_ChannelType = oxelGetChannelTypeFromFormat(format);
  m_NumChannels = oxelGetNumOfChannelsFromFormat(format);
  m_PixelSize = oxelGetPixelSizeFromFormat(format);
  m_PixelSizeAlignment = oxelGetPixelSizeAlignmentFromFormat(format);
  m_Compress = IsCompressed(format);
  return oxelResultOk;
}

int CQWImage::SetAllAttributes(unsigned attributes) {
  // The contiguous bit describes this image's own memory, so it is kept whatever the caller
  // passes: with it set, passing 0 leaves just that bit.
  const bool contiguous = HasAttributes(koJXImageAttrContigAlpha);
  m_Attributes = attributes;
  MarkContiguous(contiguous);
  return oxelResultOk;
}

void CQWImage::MarkContiguous(bool contiguous) {
  m_Attributes = contiguous ? m_Attributes | koJXImageAttrContigAlpha : m_Attributes & ~koJXImageAttrContigAlpha;
}
