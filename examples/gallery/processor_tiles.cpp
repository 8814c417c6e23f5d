/*
 * Builds the tiles for copying, filling, compositing over a colour and table lookup. Three go
 * through the Applied helpers, while the solid fill draws straight into a picture so that the
 * excluded box still shows it.
 */
#include <array>
#include <cstdlib>
#include <vector>

#include "gallery/gallery.h"
#include "jx/processor/copy_image.h"
#include "jx/processor/dyadic_lut.h"
#include "jx/processor/over_color.h"
#include "jx/processor/solid_color.h"

namespace gallery {
namespace {

Image ShiftedCopy() {
  koJXCopyImg copy;
  // The region has a tile's size but starts at (60, 20), so it overhangs the picture.
  copy.SetROI({60, 20, kTileWidth, kTileHeight});
  copy.SetDefaultColor({0.2, 0.2, 0.3, 1});
  return Applied(copy, Picture());
}

Image SolidFrame() {
  Image picture = Picture();
  koJXSolidColor fill;
  fill.SetOutputImg(picture);
  fill.m_oColor = {0.75, 0.15, 0.2, 1};
  fill.m_oExcludeBox = {24, 24, kTileWidth - 48, kTileHeight - 40};
  Run(fill);
  return picture;
}

Image TitleOverColor() {
  koJXImgOverColor over;
  over.SetProcessingMode(koJXModeAllChannels);
  over.SetBackgroundColor({0.1, 0.45, 0.55, 1});
  return Applied(over, Title());
}

Image DifferenceTable() {
  std::vector<uint8_t> table(256 * 256);
  for (int b = 0; b < 256; ++b) {
    // Entry b * 256 + a holds |a - b|: a = 200, b = 50 puts 150 at 13000. The table is symmetric,
    // so swapping the inputs changes nothing.
    for (int a = 0; a < 256; ++a) table[b * 256 + a] = uint8_t(std::abs(a - b));
  }
  std::array<void*, 4> tables;
  // All four pointers share one table, which must outlive the call below.
  tables.fill(table.data());

  koJXDyadicLutMapImg lut;
  lut.SetLut(tables.data());
  return AppliedMasked(lut, Picture(), OtherPicture());
}

const Section kSection("processor", {{"Copy, overhanging the input", ShiftedCopy},
                                     {"Solid colour, around a box", SolidFrame},
                                     {"Over a colour", TitleOverColor},
                                     {"Two-input table, masked", DifferenceTable}});

}  // namespace
}  // namespace gallery
