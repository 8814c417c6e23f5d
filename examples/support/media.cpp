/*
 * Generates the sample pictures in memory, with no input: a video frame computed from a formula
 * and a caption drawn with the dot font. Both append their bytes in storage order, so the loops'
 * order is the layout of the bitmap.
 */
#include "support/media.h"

#include <array>
#include <cmath>
#include <string_view>

#include "support/font.h"

namespace examples {
namespace {

struct Ycc {
  double y, cb, cr;
};

// Rows count down from the top, so depth is 0 there. The ridge stays between 0.54 and 0.70, which
// keeps the sky's luma at or below 70 + 190 * 0.70 = 203, within a byte.
Ycc Landscape(int x, int row, int height) {
  const double depth = double(row) / height;
  const double ridge = 0.62 + 0.06 * std::sin(x / 170.0) + 0.02 * std::sin(x / 47.0);
  if (depth > ridge) return {105 - 60 * depth, 118, 116};
  return {70 + 190 * depth, 165 - 110 * depth, 110 + 75 * depth};
}

}  // namespace

Bitmap VideoFrame() {
  Bitmap frame{.width = 1280, .height = 720};
  for (int row = 0; row < frame.height; ++row) {
    for (int x = 0; x < frame.width; ++x) {
      const Ycc color = Landscape(x, row, frame.height);
      // Even columns store Cb and odd ones Cr, so two neighbours share a chroma pair and the width
      // must be even.
      frame.bytes.push_back(uint8_t(x % 2 == 0 ? color.cb : color.cr));
      frame.bytes.push_back(uint8_t(color.y));
    }
  }
  return frame;
}

Bitmap SmallTitle() {
  constexpr std::string_view kText = "TITLE OVER VIDEO";
  constexpr int kDotSize = 2;
  constexpr int kMarginDots = 3;
  constexpr std::array<uint8_t, 4> kInk = {255, 255, 255, 255};
  constexpr std::array<uint8_t, 4> kBand = {10, 30, 90, 190};

  Bitmap title{.width = (TextWidth(kText) + 2 * kMarginDots) * kDotSize,
               .height = (kGlyphHeight + 2 * kMarginDots) * kDotSize};
  for (int y = 0; y < title.height; ++y) {
    for (int x = 0; x < title.width; ++x) {
      // In the margins the dot falls outside the text, as x = 0 gives 0 / 2 - 3 = -3, and
      // TextCovers answers false, which leaves the band.
      const bool inked = TextCovers(kText, x / kDotSize - kMarginDots, y / kDotSize - kMarginDots);
      for (const uint8_t sample : inked ? kInk : kBand) title.bytes.push_back(sample);
    }
  }
  return title;
}

}  // namespace examples
