/*
 * Fills a rectangle of an image with one repeated pixel value, plane by plane. A colour is first
 * converted to the bytes of the image's format, and koJXFillRegion then lays those bytes over the
 * video plane and the separate alpha plane, as the mode selects. Formats that the conversion
 * leaves untouched go to the function installed through SetFillOfOtherFormats. CanFillWithColor
 * finds its answer by a trial fill on a small image and keeps it per format.
 */
#include "jx/image/region_fill.h"

#include <atomic>
#include <cstring>
#include <span>
#include <vector>

#include "jx/base/memory.h"
#include "jx/color/color_in_format.h"
#include "jx/format/format.h"
#include "jx/image/image_tools.h"
#include "jx/image/image_view.h"

namespace {

// Null until a function is installed; until then FillRegionWithColor fails for the formats that
// need it.
std::atomic<kojx::FillOfOtherFormats> g_fill_of_other_formats = nullptr;

/// A float pair and its alpha.
constexpr size_t kLargestPixelValue = 5 * sizeof(float);

/// The value of one plane: a pixel, or the two of a 4:2:2 pair.
struct Pattern {
  const unsigned char* bytes;
  size_t pixel_size;
  size_t pixel_count;
};

/// Fills `count` pixels, of which the first is in column `x`: a pair always begins on an even column.
void FillPixels(unsigned char* out, int x, size_t count, const Pattern& pattern) {
  // An odd start takes the second half of the pair first, so `count` must be at least 1 there.
  // With x = 3 and count = 4, one second half is written, then one whole pair, then a lone first
  // half at index 2 of the remaining 3.
  if (x % pattern.pixel_count != 0) {
    std::memcpy(out, pattern.bytes + pattern.pixel_size, pattern.pixel_size);
    out += pattern.pixel_size;
    --count;
  }
  koJXMemFill(pattern.bytes, pattern.pixel_size * pattern.pixel_count, count / pattern.pixel_count, out);
  if (count % pattern.pixel_count != 0) {
    std::memcpy(out + (count - 1) * pattern.pixel_size, pattern.bytes, pattern.pixel_size);
  }
}

using Address = unsigned char* (koJXImageHelper::*)(int, int) const;

void FillPlane(const koJXImageHelper& view, Address address, unsigned padding, const koJXBbox2l& region,
               const Pattern& pattern, unsigned mode) {
  const int x = region.offset.x;
  const size_t width = region.size.x;
  const int end = region.offset.y + region.size.y;
  const bool rows_are_adjacent =
      region.size.x == view.m_Width && padding == 0 && !view.m_bSplitField && !(mode & koJXModeSkipAllLines);
  // One fill may run across row ends only if each row holds whole pairs: with a width of 3, the
  // second row would begin on the second half of a pair.
  if (rows_are_adjacent && width % pattern.pixel_count == 0) {
    // The fill runs towards higher addresses, so it starts at the row that lies lowest in memory.
    const int first_in_memory = view.m_bTopDown ? end - 1 : region.offset.y;
    return FillPixels((view.*address)(0, first_in_memory), 0, width * region.size.y, pattern);
  }

  const unsigned char* filled_row = nullptr;
  for (int y = region.offset.y; y < end; ++y) {
    if (koJXImageHelper::SkipLine(y, mode)) continue;
    unsigned char* row = (view.*address)(x, y);
    // Every row starts in the same column and so has the same pair phase, which lets the first row
    // written serve as the source for the others.
    if (filled_row) {
      std::memcpy(row, filled_row, width * pattern.pixel_size);
    } else {
      FillPixels(row, x, width, pattern);
      filled_row = row;
    }
  }
}

}  // namespace

void koJXFillRegion(IHMWUnknown* image, const koJXBbox2l& region, const void* pixel, unsigned mode) {
  const koJXImageHelper view(image);
  // Unusable arguments leave the image unchanged and are not reported to the caller.
  if (!pixel || !view.HasPixels() || !view.Contains(region)) return;
  if (view.m_pImage->GetPixelSizeAlignment() != 1 || view.m_PixelStep <= 0) return;

  const auto* bytes = static_cast<const unsigned char*>(pixel);
  const size_t pixel_size = view.m_PixelStep;
  // Without separate alpha the video plane is filled whatever channels the mode names; with it,
  // all bits of koJXModeColor must be set.
  if (!view.m_bSepAlpha || (mode & koJXModeColor) == koJXModeColor) {
    const Pattern video = {bytes, pixel_size, kojx::FindFormat(view.m_Format).HasPixelPairs() ? 2u : 1u};
    FillPlane(view, &koJXImageHelper::GetPixelPtr, view.m_pImage->GetVideoLinePadding(), region, video, mode);
  }
  if (view.HasAlphaPlane() && (mode & koJXModeAlpha)) {
    // The alpha value follows room for two video pixels, even in formats without pairs: with a
    // pixel size of 4 it starts at byte 8.
    const Pattern alpha = {bytes + 2 * pixel_size, static_cast<size_t>(view.m_AlphaStep), 1};
    FillPlane(view, &koJXImageHelper::GetAlphaPtr, view.m_pImage->GetAlphaLinePadding(), region, alpha, mode);
  }
}

int kojx::FillRegionWithColor(IHMWUnknown* image, const koJXBbox2l& region, const koJXColor& color, unsigned mode) {
  const koJXImageHelper view(image);
  if (!view.HasPixels()) return oxelResultNullPointer;

  // For a format that it does not know the conversion writes nothing, which shows when two buffers still differ.
  unsigned char pixel[kLargestPixelValue] = {0};
  unsigned char witness[kLargestPixelValue] = {1};
  oxelGetColorInFormat(color, view.m_Format, pixel);
  oxelGetColorInFormat(color, view.m_Format, witness);
  if (pixel[0] != witness[0]) {
    const FillOfOtherFormats fill = g_fill_of_other_formats.load();
    if (!fill || !view.Contains(region)) return oxelResultFailed;
    return region.IsEmpty() ? oxelResultOk : fill(image, region, color, mode);
  }

  koJXFillRegion(image, region, pixel, mode);
  return oxelResultOk;
}

void kojx::SetFillOfOtherFormats(FillOfOtherFormats fill) { g_fill_of_other_formats.store(fill); }

bool kojx::CanFillWithColor(const _hmwUID& format) {
  enum Answer : int8_t { kUnknown, kYes, kNo };
  static const std::span<const FormatInfo> formats = AllFormats();
  static std::vector<std::atomic<int8_t>> answers(formats.size());

  const FormatInfo& info = FindFormat(format);
  // The position in the format table is the cache index; an entry from outside the table falls out
  // of range and is refused.
  const auto index = size_t(&info - formats.data());
  if (index >= answers.size() || info.pixel_size == 0) return false;
  if (const int8_t known = answers[index].load(); known != kUnknown) return known == kYes;

  // Six pixels make whole pairs, words and V210 groups.
  const iptr<IWGImage> trial = MakeImage(6, 2, format);
  if (!trial) return false;  // Not known yet.
  const bool filled = FillRegionWithColor(trial, {0, 0, 6, 2}, koJXColor(), koJXModeAllChannels) == oxelResultOk;
  // A stored answer is not revisited, so a function for other formats has to be installed before
  // the first query to count.
  answers[index].store(filled ? kYes : kNo);
  return filled;
}
