#include "jx/toolbox/copy_alpha.h"

#include <cstdint>
#include <cstring>

#include "jx/format/format.h"
#include "jx/image/image_view.h"
#include "jx/image/plane_layout.h"
#include "jx/matte/generate_alpha.h"
#include "toolbox/one_call.h"

using namespace kojx;
using namespace kojx::toolbox;

namespace {

/// Copies `bytes` one at a time until the destination lies on a multiple of 4, and the rest in one block.
void CopyAlphaLine(const unsigned char* from, unsigned char* to, size_t bytes) {
  while (bytes > 0 && reinterpret_cast<uintptr_t>(to) % 4 != 0) {
    *to++ = *from++;
    --bytes;
  }
  std::memcpy(to, from, bytes);
}

/// The bytes of each alpha line to copy, or 0 where the lines cannot be copied as bytes: both images have alpha planes
/// of one sample size, and both rectangles lie inside their images. Where samples share words, both rectangles start
/// on a word and end on one, or at the ends of both lines, so that the bytes hold their samples and no others.
size_t LineBytes(const koJXImageHelper& source, const koJXImageHelper& destination, const koJXBbox2l& region,
                 const koJXBbox2l& target) {
  if (!source.HasAlphaPlane() || !destination.HasAlphaPlane() || source.m_AlphaStep != destination.m_AlphaStep ||
      source.m_AlphaStep <= 0 || !source.Contains(region) || !destination.Contains(target)) {
    return 0;
  }
  // A step is that of a word where samples share words: the densities of both planes must agree too.
  const Packing packing = PixelPacking::Of(*source.m_pImage).alpha;
  if (!packing.SameDensity(PixelPacking::Of(*destination.m_pImage).alpha)) return 0;
  if (!packing.IsPacked()) return size_t(region.size.x) * size_t(source.m_AlphaStep);
  const int group = int(packing.pixels);
  const bool ends =
      region.size.x % group == 0 || (region.EndX() == source.m_Width && target.EndX() == destination.m_Width);
  if (region.offset.x % group != 0 || target.offset.x % group != 0 || !ends) return 0;
  return size_t(packing.LineSize(region.size.x));
}

}  // namespace

int koJXCopyAlpha(IHMWUnknown* source, IHMWUnknown* destination, unsigned mode, const koJXBbox2l* roi,
                  const koJXVector2l* output_offset) {
  for (IHMWUnknown* image : {source, destination}) {
    if (const int checked = CheckImage(image); checked != oxelResultOk) return checked;
  }
  const koJXImageHelper from(source);
  if (!oxelIsFormatWithAlpha(from.GetFormat())) return oxelResultFalse;
  const koJXImageHelper to(destination);

  const koJXBbox2l region = roi ? *roi : from.Bounds() & to.Bounds();
  const koJXBbox2l target = region.MovedTo(output_offset ? *output_offset : region.offset);
  const bool overlaps_itself = oxelIsSameObject(source, destination) && !(region & target).IsEmpty();

  const size_t bytes = LineBytes(from, to, region, target);
  if (!overlaps_itself && oxelIsFormatWithSeparateAlpha(from.GetFormat()) && bytes > 0) {
    for (int i = 0; i < region.size.y; ++i) {
      const int y = target.offset.y + i;
      if (koJXImageHelper::SkipLine(y, mode)) continue;
      const unsigned char* line_from = from.GetAlphaPtr(region.offset.x, region.offset.y + i);
      unsigned char* line_to = to.GetAlphaPtr(target.offset.x, y);
      if (line_from != line_to) CopyAlphaLine(line_from, line_to, bytes);
    }
    return oxelResultOk;
  }

  try {
    koJXGenerateAlphaImg generate;
    generate.SetInputImgA(destination);
    generate.SetInputImgB(source);
    generate.SetOutputImg(destination);
    generate.m_eMode = koJXGenerateAlphaModeAlpha;
    generate.m_bInvert = 0;
    generate.SetProcessingMode((mode & ~unsigned{koJXModeColor}) | koJXModeAlpha);
    // The destination is read where it is written, and the source moved onto it: input A at the ROI, as the output
    // offset would have it, would carry the destination's colour along with the move.
    generate.SetROI(target);
    generate.SetOutputOffset(target.offset);
    generate.SetInputOffset(target.offset - region.offset);
    return ResultOf(generate.Execute());
  } catch (...) {
    return oxelResultFailed;
  }
}
