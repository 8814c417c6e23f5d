/*
 * Composes the labelled page in one RGBA buffer and writes it as a PNG. The constructor fixes the
 * size from the number of tiles and fills in the background; each Add then takes the next cell,
 * draws the image over a chequerboard and puts two lines of text beneath it. Both drawing methods
 * go through Set, and y counts upwards from the bottom of the page.
 */
#include "gallery/sheet.h"

#include <algorithm>
#include <stdexcept>

#include "gallery/pictures.h"
#include "support/font.h"
#include "support/png_file.h"

namespace gallery {
namespace {

constexpr int kMaxColumns = 6;
constexpr int kGap = 8;
constexpr int kLineHeight = examples::kGlyphHeight + 4;
constexpr int kCellWidth = kTileWidth + kGap;
constexpr int kCellHeight = kTileHeight + 2 * kLineHeight + kGap;
constexpr int kPixelSize = 4;

constexpr std::array<uint8_t, 3> kPaper{24, 25, 28};
constexpr std::array<uint8_t, 3> kLabelInk{235, 235, 235};
constexpr std::array<uint8_t, 3> kSectionInk{125, 140, 165};

// Squares are 8 pixels wide; the two greys alternate as the sum of column and row turns odd or
// even.
int Chequer(int x, int y) { return (x / 8 + y / 8) % 2 ? 110 : 150; }

}  // namespace

// At least one column is kept, so zero tiles cannot divide by zero. Rows round up: 7 tiles take 6
// columns and 2 rows. The initialisers rely on the members' declaration order, as each size uses
// the ones before it.
Sheet::Sheet(int tiles)
    : columns_(std::clamp(tiles, 1, kMaxColumns)),
      width_(columns_ * kCellWidth + kGap),
      height_((tiles + columns_ - 1) / columns_ * kCellHeight + kGap),
      rgba_(size_t(width_) * height_ * kPixelSize, 255) {
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) Set(x, y, kPaper);
  }
}

void Sheet::Add(std::string_view section, std::string_view label, IWGImage2& image) {
  if (!(image.GetFormat() == OXELUID_RGBA_RAW_32)) throw std::runtime_error("the image is not 8-bit RGBA");
  if (image.GetResX() > kTileWidth || image.GetResY() > kTileHeight) throw std::runtime_error("the image is too large");

  const int left = kGap + added_ % columns_ * kCellWidth;
  // Rows fill from the top, so the first has the highest y. With 6 columns, the eighth tile goes
  // to column 1 of row 1.
  const int bottom = height_ - (added_ / columns_ + 1) * kCellHeight;
  DrawImage(left, bottom + 2 * kLineHeight, image);
  DrawText(left, bottom + kLineHeight, label, kLabelInk);
  DrawText(left, bottom, section, kSectionInk);
  // Counted last, so an image that is refused or fails to draw does not use up its cell.
  ++added_;
}

void Sheet::Write(const std::filesystem::path& path) const { examples::WritePng(path, width_, height_, rgba_); }

void Sheet::Set(int x, int y, const Rgb& color) {
  // Writes three bytes and leaves alpha at the 255 set by the constructor. The bounds check covers
  // the whole buffer and not the row, so x must stay below width_.
  std::ranges::copy(color, &rgba_.at((size_t(y) * width_ + x) * kPixelSize));
}

void Sheet::DrawImage(int left, int bottom, IWGImage2& image) {
  // Centres smaller images: one 100 pixels wide moves 78 to the right.
  left += (kTileWidth - image.GetResX()) / 2;
  bottom += (kTileHeight - image.GetResY()) / 2;
  for (int y = 0; y < image.GetResY(); ++y) {
    for (int x = 0; x < image.GetResX(); ++x) {
      const uint8_t* pixel = image.GetPixelPtr(x, y);
      const int alpha = pixel[3];
      const auto shown = [&](int value) {
        // Blends straight alpha in integers; adding 127 rounds to nearest. Alpha 255 returns the
        // value unchanged, and alpha 0 the chequer.
        return uint8_t((value * alpha + Chequer(x, y) * (255 - alpha) + 127) / 255);
      };
      Set(left + x, bottom + y, {shown(pixel[0]), shown(pixel[1]), shown(pixel[2])});
    }
  }
}

void Sheet::DrawText(int left, int bottom, std::string_view text, const Rgb& color) {
  for (int y = 0; y < examples::kGlyphHeight; ++y) {
    // Long text is cut at the tile's width, so it cannot run into the next cell.
    for (int x = 0; x < std::min(examples::TextWidth(text), kTileWidth); ++x) {
      if (examples::TextCovers(text, x, y)) Set(left + x, bottom + y, color);
    }
  }
}

}  // namespace gallery
