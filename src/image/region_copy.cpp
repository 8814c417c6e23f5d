#include "jx/image/region_copy.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "image/plane_copy.h"
#include "jx/base/memory.h"
#include "jx/base/parallel_rows.h"
#include "jx/base/scratch.h"
#include "jx/format/format.h"
#include "jx/image/image_tools.h"
#include "jx/image/plane_layout.h"

namespace kojx {
namespace {

/// Where a row's columns begin in one plane of one image.
struct RowStart {
  int x;
  int64_t pitch;
};

int64_t BytesToCopy(const Packing& packing, RowStart source, RowStart destination, int width, int destination_width) {
  int64_t bytes = packing.LineSize(width);
  if (packing.IsPacked() && int64_t{destination.x} + width >= destination_width) {
    bytes = RoundUpToMultiple(packing.LineSize(destination_width), kPackedWordSize) - packing.Offset(destination.x);
  }
  const auto room = [&](RowStart start) { return start.pitch - packing.Offset(start.x); };
  return std::max<int64_t>(0, std::min({bytes, room(source), room(destination)}));
}

bool HaveMatchingAlphaPlanes(const koJXImageHelper& a, const koJXImageHelper& b) {
  return a.HasAlphaPlane() && b.HasAlphaPlane() &&
         PixelPacking::Of(*a.m_pImage).alpha.SameDensity(PixelPacking::Of(*b.m_pImage).alpha);
}

// Child images can share bytes with their parent and with each other, so a row may overlap itself.
void MoveBytes(const unsigned char* source, unsigned char* destination, size_t bytes) {
  if (bytes != 0 && source != destination) std::memmove(destination, source, bytes);
}

/// True when the two images have their pixels, and nothing else, at the same places in each plane.
bool AreLaidOutAlike(const koJXImageHelper& a, const koJXImageHelper& b) {
  const auto is_unpadded = [](IWGImage2* image) {
    return image->GetVideoLinePadding() == 0 && image->GetAlphaLinePadding() == 0;
  };
  return a.Bounds() == b.Bounds() && is_unpadded(a.m_pImage) && is_unpadded(b.m_pImage) &&
         a.m_LineJump == b.m_LineJump && a.m_LineJump2 == b.m_LineJump2;
}

void CopyWholePlanes(const koJXImageHelper& source, const koJXImageHelper& destination, unsigned concurrency) {
  const size_t lines = destination.m_Height;
  IWGImage2& image = *destination.m_pImage;
  koJXMemCopy(source.m_pVideoArray, destination.m_pVideoArray, lines * image.GetVideoLineSize(), concurrency);
  if (HaveMatchingAlphaPlanes(source, destination)) {
    koJXMemCopy(source.m_pAlphaArray, destination.m_pAlphaArray, lines * image.GetAlphaLineSize(), concurrency);
  }
}

bool HaveMatchingPixels(const koJXImageHelper& a, const koJXImageHelper& b) {
  const Packing packing = PixelPacking::Of(*a.m_pImage).video;
  return a.m_Format != OXELUID_NULL && b.m_Format != OXELUID_NULL && packing.bytes != 0 &&
         packing.SameDensity(PixelPacking::Of(*b.m_pImage).video);
}

/// The bytes that a row copies in each plane.
struct RowBytes {
  size_t video = 0;
  size_t alpha = 0;
};

/// What each row of `width` columns from `x` on copies between the two views, coordinates going through their offsets.
RowBytes BytesOfRows(const koJXImageHelper& source, const koJXImageHelper& destination, int x, int width) {
  if (!source.HasPixels() || !destination.HasPixels()) return {};
  const PixelPacking packing = PixelPacking::Of(*source.m_pImage);
  const int source_x = Wrap<int>(int64_t{x} + source.m_OffsetX);
  const int destination_x = Wrap<int>(int64_t{x} + destination.m_OffsetX);
  RowBytes bytes;
  bytes.video = size_t(BytesToCopy(packing.video, {source_x, source.m_pImage->GetVideoPitch()},
                                   {destination_x, destination.m_pImage->GetVideoPitch()}, width, destination.m_Width));
  if (HaveMatchingAlphaPlanes(source, destination)) {
    bytes.alpha =
        size_t(BytesToCopy(packing.alpha, {source_x, source.m_pImage->GetAlphaPitch()},
                           {destination_x, destination.m_pImage->GetAlphaPitch()}, width, destination.m_Width));
  }
  return bytes;
}

/// The bytes from the first to the end of the last that the rows of `box` copy in one plane of a view. Rows follow by
/// one jump, or by two that alternate where a host stores its fields apart, so the first and last two rows lie at the
/// ends.
struct Span {
  uintptr_t begin = UINTPTR_MAX;
  uintptr_t end = 0;

  bool Overlaps(const Span& other) const { return begin < other.end && other.begin < end; }
};

template <class RowAt>
Span RowsSpan(const koJXBbox2l& box, size_t bytes, const RowAt& row_at) {
  Span span;
  if (bytes == 0) return span;
  for (const int64_t y : {int64_t{box.offset.y}, int64_t{box.offset.y} + 1, box.EndY() - 2, box.EndY() - 1}) {
    if (y < box.offset.y || y >= box.EndY()) continue;
    const auto first = reinterpret_cast<uintptr_t>(row_at(int(y)));
    if (first == 0) continue;
    span.begin = std::min(span.begin, first);
    span.end = std::max(span.end, first + bytes);
  }
  return span;
}

/// Whether the bytes that the rows of `box` read in the source and write in the destination, two views whose offsets
/// place the source's rows, lie on the same memory in some plane, so that rows copied in any order could read what
/// others wrote.
bool RowsShareMemory(const koJXImageHelper& source, const koJXImageHelper& destination, const koJXBbox2l& box,
                     const RowBytes& bytes) {
  const auto spans = [&](const koJXImageHelper& view) {
    std::array<Span, 2> planes;
    planes[0] = RowsSpan(box, bytes.video, [&](int y) { return view.GetPixelPtr(box.offset.x, y); });
    planes[1] = RowsSpan(box, bytes.alpha, [&](int y) { return view.GetAlphaPtr(box.offset.x, y); });
    return planes;
  };
  for (const Span& read : spans(source)) {
    for (const Span& written : spans(destination)) {
      if (read.Overlaps(written)) return true;
    }
  }
  return false;
}

/// Copies `box` between two views whose rows lie on the same memory, as RowCopier does, from a copy of every byte
/// that the rows read, taken before any is written. oxelResultOutOfMemory where there is no room for that copy.
int CopyFromTakenRows(const koJXImageHelper& source, const koJXImageHelper& destination, const koJXBbox2l& box,
                      const RowBytes& bytes, unsigned mode, unsigned concurrency) {
  const size_t row_bytes = bytes.video + bytes.alpha;
  AlignedBuffer<unsigned char> taken;
  if (!taken.Allocate(row_bytes, box.size.y)) return oxelResultOutOfMemory;
  const auto each_row = [&](const auto& step) {
    koJXTBBExecute(box.offset.y, box.offset.y + box.size.y, Saturate<int>(concurrency), koJXAnyProcessorGroup,
                   [&](const RowRange& rows) {
                     for (int y = rows.begin(); y < rows.end(); ++y) {
                       if (koJXImageHelper::SkipLine(y, mode)) continue;
                       step(y, taken.data() + size_t(y - box.offset.y) * row_bytes);
                     }
                   });
  };
  const int x = box.offset.x;
  each_row([&](int y, unsigned char* row) {
    std::memcpy(row, source.GetPixelPtr(x, y), bytes.video);
    if (bytes.alpha != 0) std::memcpy(row + bytes.video, source.GetAlphaPtr(x, y), bytes.alpha);
  });
  each_row([&](int y, const unsigned char* row) {
    std::memcpy(destination.GetPixelPtr(x, y), row, bytes.video);
    if (bytes.alpha != 0) std::memcpy(destination.GetAlphaPtr(x, y), row + bytes.video, bytes.alpha);
  });
  return oxelResultOk;
}

/// Copies `from` of the source to `to`, a box of the same size, of the destination.
void CopyBox(koJXImageHelper source, const koJXBbox2l& from, const koJXImageHelper& destination, const koJXBbox2l& to,
             unsigned mode, unsigned concurrency) {
  source.m_OffsetX = from.offset.x - to.offset.x;
  source.m_OffsetY = from.offset.y - to.offset.y;
  image::CopyPixels(source, destination, to, mode, concurrency);
}

}  // namespace

bool ClearIfPacked(IWGImage* image) {
  const koJXImageHelper view(image);
  if (!view.HasPixels()) return false;
  IWGImage2& planes = *view.m_pImage;
  const PixelPacking packing = PixelPacking::Of(planes);
  if (!packing.video.IsPacked() && !packing.alpha.IsPacked()) return false;
  const auto lines = static_cast<size_t>(std::max(planes.GetResY(), 0));
  std::memset(view.m_pVideoArray, 0, lines * planes.GetVideoPitch());
  if (view.m_pAlphaArray) std::memset(view.m_pAlphaArray, 0, lines * planes.GetAlphaPitch());
  return true;
}

RowCopier::RowCopier(const koJXImageHelper& source, const koJXImageHelper& destination, int x, int width)
    : source_(source), destination_(destination), x_(x) {
  const RowBytes bytes = BytesOfRows(source, destination, x, width);
  video_bytes_ = bytes.video;
  alpha_bytes_ = bytes.alpha;
}

void RowCopier::CopyRow(int source_y, int destination_y) const {
  MoveBytes(source_.GetPixelPtr(x_, source_y), destination_.GetPixelPtr(x_, destination_y), video_bytes_);
  if (alpha_bytes_ == 0) return;
  MoveBytes(source_.GetAlphaPtr(x_, source_y), destination_.GetAlphaPtr(x_, destination_y), alpha_bytes_);
}

void image::CopyPixels(const koJXImageHelper& source, const koJXImageHelper& destination, const koJXBbox2l& box,
                       unsigned mode, unsigned concurrency) {
  if (box.IsEmpty()) return;
  if (box == destination.Bounds() && !(mode & koJXModeSkipAllLines) && AreLaidOutAlike(source, destination)) {
    return CopyWholePlanes(source, destination, concurrency);
  }
  const RowCopier copier(source, destination, box.offset.x, box.size.x);
  const auto copy_rows = [&](const RowRange& rows) {
    for (int i = rows.begin(); i < rows.end(); ++i) {
      const int y = destination.m_bTopDown ? rows.end() - 1 - (i - rows.begin()) : i;  // Forwards through memory.
      if (!koJXImageHelper::SkipLine(y, mode)) copier.CopyRow(y);
    }
  };
  koJXTBBExecute(box.offset.y, box.offset.y + box.size.y, Saturate<int>(concurrency), koJXAnyProcessorGroup, copy_rows);
}

}  // namespace kojx

int koJXCopyImage(IHMWUnknown* source, IHMWUnknown* destination, const koJXBbox2l* region, const koJXVector2l* offset,
                  unsigned mode, unsigned concurrency) {
  const koJXImageHelper input(source);
  const koJXImageHelper output(destination);
  if (!input.HasPixels() || !output.HasPixels()) return oxelResultNullPointer;
  const koJXBbox2l from = region ? *region : input.Bounds() & output.Bounds();
  const koJXBbox2l to = offset ? from.MovedTo(*offset) : from;
  if (from.IsEmpty()) return oxelResultOk;
  if (!input.Contains(from) || !output.Contains(to) || !kojx::HaveMatchingPixels(input, output)) {
    return oxelResultInvalidArgument;
  }

  // Rows go in any order and on several threads, so a source under its destination is read as it was before the copy:
  // from a copy of the bytes that the rows read where another image lies on its memory, or from a temporary where a
  // region of the same image moves to overlap itself.
  if (!oxelIsSameObject(source, destination)) {
    koJXImageHelper placed = input;
    placed.m_OffsetX = from.offset.x - to.offset.x;
    placed.m_OffsetY = from.offset.y - to.offset.y;
    const kojx::RowBytes bytes = kojx::BytesOfRows(placed, output, to.offset.x, to.size.x);
    if (kojx::RowsShareMemory(placed, output, to, bytes)) {
      return kojx::CopyFromTakenRows(placed, output, to, bytes, mode, concurrency);
    }
    kojx::CopyBox(input, from, output, to, mode, concurrency);
    return oxelResultOk;
  }
  if ((from & to).IsEmpty()) {
    kojx::CopyBox(input, from, output, to, mode, concurrency);
    return oxelResultOk;
  }
  if (from == to) return oxelResultOk;

  iptr<IWGImage> temporary;
  const int result = koJXCreateAndAllocImage(IID_IWGImage, from.size.x, from.size.y, input.m_Format,
                                             koJXAllocContigAlpha, temporary.Receive());
  if (result < 0) return result;
  const koJXImageHelper buffer(temporary);
  if (!kojx::HaveMatchingPixels(input, buffer)) return oxelResultInvalidArgument;
  // A packed region that starts inside a word of a line that its pitch cuts short fills the temporary's lines only as
  // far as that pitch reaches. The temporary first takes the destination's own bytes, so that the copy back leaves them
  // there as a copy between two images does, and 0 in the padding past them.
  if (kojx::ClearIfPacked(temporary)) {
    kojx::CopyBox(output, to, buffer, buffer.Bounds(), koJXModeAllChannels, concurrency);
  }
  kojx::CopyBox(input, from, buffer, buffer.Bounds(), koJXModeAllChannels, concurrency);
  kojx::CopyBox(buffer, buffer.Bounds(), output, to, mode, concurrency);
  return oxelResultOk;
}
