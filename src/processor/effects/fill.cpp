/*
 * Fills a rectangle of an image with one colour, optionally sparing an inner box. The request
 * first goes to koJXSolidColor, which takes the region and the spared box in a single run. When
 * its Verify refuses, the region is cut into the pieces around the spared box, and each non-empty
 * piece is filled by a fallback that picks its method from the format and the channel selection.
 */
#include "jx/processor/fill.h"

#include "jx/format/format.h"
#include "jx/image/region_fill.h"
#include "jx/pixel/sample_mix.h"
#include "jx/processor/solid_color.h"
#include "processor/frame_pieces.h"
#include "processor/held_fills.h"

using namespace kojx;
using namespace kojx::processor;

namespace {

/// Whether the mode asks for each plane either whole or not at all.
bool SelectsWholePlanes(const koJXImageHelper& image, unsigned mode) {
  const unsigned channels = mode & koJXModeAllChannels;
  if (channels == koJXModeAllChannels || image.m_pImage->GetNumChannels() == 1) return true;
  // Colour alone makes up whole planes only if alpha is stored apart or absent; in interleaved
  // RGBA it is three samples out of four.
  if (channels == koJXModeColor) return image.m_bSepAlpha || !oxelIsFormatWithAlpha(image.m_Format);
  return channels == koJXModeAlpha && image.m_bSepAlpha;
}

int FillChannelsRgba16(const koJXImageHelper& image, const koJXBbox2l& region, const koJXColor& color, unsigned mode) {
  const auto sample = [](double component) { return TruncSaturate<uint16_t>(UShort::kUnity * component); };
  const uint16_t pixel[] = {sample(color.m_dfRed), sample(color.m_dfGreen), sample(color.m_dfBlue),
                            sample(color.m_dfAlpha)};
  const RunStatus status = WalkRows({.mode = mode}, {.region = region, .out = &image}, {}, [&](const Row& row) {
    uint16_t* out = row.Out<uint16_t>();
    // `out` serves both as the values to keep and as the destination, so unselected channels hold
    // on to what is there.
    for (int x = 0; x < row.width; ++x, out += 4) SelectChannels(mode, out, pixel, out);
  });
  return status.error ? oxelResultFailed : oxelResultOk;
}

/// Fills one rectangle in the formats and channel selections that koJXSolidColor refuses.
int koJXFillImageWithColor_Legacy(const koJXImageHelper& image, const koJXBbox2l& piece, const koJXColor& color,
                                  unsigned mode) {
  const _hmwUID& format = image.m_Format;
  if (SelectsWholePlanes(image, mode)) return FillRegionWithColor(image.m_pImage, piece, color, mode);
  if (format == OXELUID_RGBA_RAW_64) return FillChannelsRgba16(image, piece, color, mode);
  if (oxelIsFormat8BitYCC422(format) || oxelIsFormatS2_14YCC422(format) || oxelIsFormatFloatYCC422(format)) {
    // A 4:2:2 sample does not belong to red, green or blue alone, so asking for one of them, say
    // red, is widened to the whole colour.
    return FillRegionWithColor(image.m_pImage, piece, color, HasAny(mode, koJXModeColor) ? mode | koJXModeColor : mode);
  }
  return oxelResultFailed;
}

}  // namespace

int koJXFillImageWithColor(IHMWUnknown* image, const koJXColor& color, unsigned mode, const koJXBbox2l* region,
                           const koJXBbox2l* exclusion, unsigned concurrency) {
  // An image that a trial keeps is not written; any other is, in full.
  if (WriteTrial::StopsWriting(Query<IWGImage>(image).Get())) return oxelResultFailed;
  const WriteTrial::Aside aside;
  const koJXImageHelper view(image);
  if (!view.m_pImage) return oxelResultNullPointer;
  const koJXBbox2l filled = view.Bounds() & (region ? *region : view.Bounds());
  const koJXBbox2l spared = exclusion ? *exclusion & filled : koJXBbox2l();
  // Tested before HasPixels, so an exclusion that covers the whole clipped region succeeds even on
  // an image without pixels.
  if (spared == filled) return oxelResultOk;
  if (!view.HasPixels()) return oxelResultNullPointer;

  koJXSolidColor solid;
  solid.SetOutputImg(image);
  solid.SetROI(filled);
  solid.SetProcessingMode(mode);
  solid.SetProcessingConcurrency(concurrency);
  solid.m_oColor = color;
  solid.m_oExcludeBox = spared;
  solid.m_nChannelMask = mode;
  // Once Verify has accepted, a failing Execute is final and the fallback below is not tried.
  if (solid.Verify() == oxelSuccess) return solid.Execute() == oxelSuccess ? oxelResultOk : oxelResultFailed;

  for (const koJXBbox2l& piece : FramePieces(spared, filled)) {
    if (piece.IsEmpty()) continue;
    // The first failing piece ends the fill; pieces already filled stay filled.
    if (const int result = koJXFillImageWithColor_Legacy(view, piece, color, mode); result < 0) return result;
  }
  return oxelResultOk;
}

int koJXFillImageWithColor(IHMWUnknown* image, const koJXColor& color, unsigned mode, const koJXBbox2l* region,
                           const koJXBbox2l* exclusion) {
  return koJXFillImageWithColor(image, color, mode, region, exclusion, koJXAutoConcurrency);
}
