// Making one image like another, exchanging two, and comparing them.
#include <cstring>
#include <new>

#include "image/plane_copy.h"
#include "jx/format/format.h"
#include "jx/image/image.h"
#include "jx/image/image_view.h"

namespace {

/// What an image keeps for its host.
struct HostProperties {
  koJXVector2d size;
  koJXVector2d position;
  std::array<double, 4> bounds_offsets{};

  explicit HostProperties(IWGImage2& image) {
    image.GetSize(&size.x, &size.y);
    image.GetPos(&position.x, &position.y);
    image.GetBoundsOffsets(&bounds_offsets[0], &bounds_offsets[1], &bounds_offsets[2], &bounds_offsets[3]);
  }
  // Doubles are compared exactly, so a NaN offset makes the properties differ even from
  // themselves.
  bool operator==(const HostProperties&) const = default;
};

/// Everything but the pixels that equal images have in common.
auto ComparedProperties(IWGImage& image, IWGImage2& image2) {
  koJXVector2l original_resolution;
  int compress = 0;
  image.GetOriginalRes(&original_resolution.x, &original_resolution.y);
  image.GetCompress(&compress);
  return std::make_tuple(image2.GetFormat(), image2.GetResX(), image2.GetResY(), original_resolution,
                         HostProperties(image2), image2.GetNumChannels(), image2.GetChannelType(),
                         image2.GetChannelSize(), compress, image2.GetPixelSize(), image2.GetAllAttributes());
}

/// Compares one plane of two images of one description. Two missing planes are equal.
bool SameLines(IWGImage2& a, IWGImage2& b, unsigned char* (IWGImage2::*address)(int, int), size_t line_size) {
  // Goes line by line because the pitches may differ, and compares line_size bytes of each. The
  // caller must have found the heights equal, as only that of a is read here. With no lines the
  // result is true.
  for (int y = 0; y < a.GetResY(); ++y) {
    const unsigned char* line_a = (a.*address)(0, y);
    const unsigned char* line_b = (b.*address)(0, y);
    // A null address means a missing plane, so the two are equal only if both are null.
    if (!line_a || !line_b) return line_a == line_b;
    if (std::memcmp(line_a, line_b, line_size) != 0) return false;
  }
  return true;
}

// The product is taken in 64 bits: 70000 lines of 70000 bytes are 4900000000, more than 32 bits
// hold. A negative height counts as 0.
uint64_t PlaneSize(int height, unsigned bytes_per_line) { return uint64_t{bytes_per_line} * std::max(height, 0); }

/// An image reports a header or footer size that was never set as all ones.
int64_t ToMargin(unsigned size) { return size == UINT32_MAX ? koJXDefaultMargin : int64_t{size}; }

}  // namespace

CQWImage::CQWImage(const CQWImage& other) {
  m_RefCount = 1;  // The copy takes and drops references, and must not drop the last.
  CQWImage& source = const_cast<CQWImage&>(other);
  // The source may hold no references, as an object on the stack does, and then the first release
  // inside the copy would delete it.
  ++source.m_RefCount;
  CopyEvenWithoutPixels(&source.image2_);
  --source.m_RefCount;
  // Set directly, because Release would delete the object under construction; the first holder
  // then brings the count to 1.
  m_RefCount = 0;
}

int CQWImage::Clone(const _hmwUID& iid, void** out) { return MakeClone(iid, out, &CQWImage::CopyEvenWithoutPixels); }

int CQWImage::CloneNoData(const _hmwUID& iid, void** out) { return MakeClone(iid, out, &CQWImage::CopyFromNoData); }

int CQWImage::MakeClone(const _hmwUID& iid, void** out, int (CQWImage::*copy)(IWGImage2*)) {
  if (!out) return oxelResultInvalidArgument;
  *out = nullptr;
  const iptr<CQWImage> clone(new (std::nothrow) CQWImage);
  if (!clone) return oxelResultOutOfMemory;
  // On failure *out stays null and the holder destroys the unfinished clone.
  if (const int result = (*clone.*copy)(&image2_); result < 0) return result;
  return clone->QueryInterface(iid, out);
}

int CQWImage::CopyEvenWithoutPixels(IWGImage2* source) {
  // CopyFrom refuses a source without pixels, so such a source passes on its description and host
  // properties only.
  if (koJXImageHelper(source).HasPixels()) return CopyFrom(source);
  TakeDescription(*source);
  TakeHostProperties(*source);
  // Needed separately, since SetAllAttributes keeps this image's own contiguous bit.
  MarkContiguous(source->GetAttribute(koJXImageAttrContigAlpha));
  return oxelResultOk;
}

int CQWImage::CopyFrom(IWGImage2* source) {
  if (!source) return oxelResultInvalidArgument;
  if (oxelIsSameObject(source, &unknown_)) return oxelResultOk;
  const koJXImageHelper source_view(source);
  if (!source_view.HasPixels()) return oxelResultNullPointer;
  if (const int result = CopyFromNoData(source); result < 0) return result;

  // Made only now, after the allocation, so that it sees the new memory.
  const koJXImageHelper view(&image2_);
  if (!view.HasPixels()) return oxelResultNullPointer;
  kojx::image::CopyPixels(source_view, view, view.Bounds(), koJXModeAllChannels, 0);
  return oxelResultOk;
}

int CQWImage::CopyFromNoData(IWGImage2* source) {
  if (!source) return oxelResultInvalidArgument;
  if (oxelIsSameObject(source, &unknown_)) return oxelResultOk;
  // Memory that belongs to the caller cannot be reallocated, so it must already be large enough.
  const int result = m_bCallerPixels ? DescribeCallersMemoryLike(*source) : AllocateLike(*source);
  if (result < 0) return result;
  // Comes after the description, because SetFormat derives the compression from the format and
  // would overwrite the value taken from the source.
  TakeHostProperties(*source);
  return oxelResultOk;
}

int CQWImage::AllocateLike(IWGImage2& source) {
  unsigned header = 0, footer = 0, alpha_header = 0, alpha_footer = 0;
  source.GetHeaderFooterSize(&header, &footer, &alpha_header, &alpha_footer);
  const Description description = {source.GetResX(), source.GetResY(), source.GetFormat(), source.GetVideoLinePadding(),
                                   source.GetAlphaLinePadding()};
  const unsigned flags = source.GetAttribute(koJXImageAttrContigAlpha) ? unsigned{koJXAllocContigAlpha} : 0;
  return DescribeAndAllocate(description, flags, {ToMargin(header), ToMargin(footer)},
                             {ToMargin(alpha_header), ToMargin(alpha_footer)});
}

int CQWImage::DescribeCallersMemoryLike(IWGImage2& source) {
  const int height = source.GetResY();
  // Checked before anything changes, so a refusal leaves the image as it was. A source of 1080
  // lines with a pitch of 5760 needs at least 6220800 bytes in the video plane.
  if (VideoPlane().Size() < PlaneSize(height, source.GetVideoPitch()) ||
      AlphaPlane().Size() < PlaneSize(height, source.GetAlphaPitch())) {
    return oxelResultUnexpected;
  }
  // The alpha plane stays where it is, so it no longer follows video lines that have shrunk.
  if (PlaneSize(height, source.GetVideoLineSize()) < VideoPlane().UnpaddedSize()) MarkContiguous(false);
  TakeDescription(source);
  return oxelResultOk;
}

void CQWImage::TakeDescription(IWGImage2& source) {
  // The format goes first: SetFormat fills in channel and pixel values by itself, and the source
  // may have been described otherwise by its setters, so its own values are then written over
  // them.
  SetFormat(source.GetFormat());
  SetRes(source.GetResX(), source.GetResY());
  SetLinePadding(source.GetVideoLinePadding(), source.GetAlphaLinePadding());
  m_NumChannels = source.GetNumChannels();
  m_ChannelType = source.GetChannelType();
  m_ChannelSize = source.GetChannelSize();
  m_ChannelSizeAlignment = source.GetChannelSizeAlignment();
  m_PixelSize = source.GetPixelSize();
  m_PixelSizeAlignment = source.GetPixelSizeAlignment();
}

void CQWImage::TakeHostProperties(IWGImage2& source) {
  const HostProperties properties(source);
  SetSize(properties.size.x, properties.size.y);
  SetPos(properties.position.x, properties.position.y);
  m_BoundsOffsets = properties.bounds_offsets;
  // A source without this interface leaves the original resolution and the compression as they
  // are.
  if (const auto image = kojx::Query<IWGImage>(&source)) {
    image->GetOriginalRes(&m_OriginalResX, &m_OriginalResY);
    image->GetCompress(&m_Compress);
  }
  SetAllAttributes(source.GetAllAttributes());
}

int CQWImage::Swap(CQWImage* other) {
  if (!other) return oxelResultInvalidArgument;
  // State() gives references to the members, and a tuple's swap needs a named operand; swapping
  // the two exchanges the members themselves.
  auto others_state = other->State();
  State().swap(others_state);
  m_BoundsOffsets.swap(other->m_BoundsOffsets);
  return oxelResultOk;
}

int CQWImage::SwapData(CQWImage* other) {
  if (!other || m_Format != other->m_Format) return oxelResultInvalidArgument;
  if (m_bCallerPixels != other->m_bCallerPixels) return oxelResultUnexpected;
  const auto layout = [](const CQWImage& image) {
    return std::make_tuple(image.m_VideoHeaderSize, image.m_VideoFooterSize, image.m_AlphaHeaderSize,
                           image.m_AlphaFooterSize, image.m_VideoLinePadding, image.m_AlphaLinePadding,
                           image.VideoPlane().UnpaddedSize(), image.AlphaPlane().UnpaddedSize(),
                           image.VideoPlane().Size(), image.AlphaPlane().Size());
  };
  // Only the memory moves and each image keeps its description, so margins, paddings and plane
  // sizes must match exactly.
  if (layout(*this) != layout(*other)) return oxelResultInvalidArgument;

  auto others_memory = other->Memory();
  Memory().swap(others_memory);
  // The contiguous bit describes the memory and so travels with it; this image's bit is saved
  // before it is overwritten.
  const bool was_contiguous = HasAttributes(koJXImageAttrContigAlpha);
  MarkContiguous(other->HasAttributes(koJXImageAttrContigAlpha));
  other->MarkContiguous(was_contiguous);
  return oxelResultOk;
}

int CQWImage::IsEqual(IWGImage2* other) {
  if (!other) return oxelResultInvalidArgument;
  if (oxelIsSameObject(other, &unknown_)) return oxelResultOk;
  iptr<IWGImage> other_image;
  if (other_image.Set(other) < 0) return oxelResultNoInterface;
  if (!other_image) return oxelResultNullPointer;

  // The order matters: the properties come first, so that heights and formats are known to match
  // before the lines are walked with this image's line sizes. The alpha plane is compared only for
  // a format with separate alpha.
  const bool equal =
      ComparedProperties(image_, image2_) == ComparedProperties(*other_image, *other) &&
      SameLines(image2_, *other, &IWGImage2::GetPixelPtr, VideoPlane().LineSize()) &&
      (!m_bSeparateAlpha || SameLines(image2_, *other, &IWGImage2::GetAlphaPtr, AlphaPlane().LineSize()));
  return equal ? oxelResultOk : oxelResultFalse;
}
