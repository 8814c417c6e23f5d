/*
 * Draws video scopes of the picture and shows them as tiles. Each tile passes a small function to
 * Scope, which enlarges the source, fills in the common settings, lets that function adjust them,
 * runs the scope and averages the result back to tile size. Enlarging and shrinking also swap
 * between the picture's RGBA and the BGRA that the scope gets.
 */
#include <cstdint>

#include "gallery/gallery.h"
#include "jx/scopes/vector_scope.h"

namespace gallery {
namespace {

// The scopes are drawn at twice the tile's size, where their labels have room, and shown at the tile's.
constexpr int kScale = 2;

/// The picture, each pixel made kScale by kScale, in BGRA.
Image LargePicture() {
  const Image picture = Picture();
  Image large = NewImage(OXELUID_BGRA_RAW_32, kTileWidth * kScale, kTileHeight * kScale);
  for (int y = 0; y < kTileHeight * kScale; ++y) {
    for (int x = 0; x < kTileWidth * kScale; ++x) {
      // Integer division repeats each source pixel: x = 6 and x = 7 both read column 3.
      const uint8_t* rgba = picture->GetPixelPtr(x / kScale, y / kScale);
      uint8_t* bgra = large->GetPixelPtr(x, y);
      bgra[0] = rgba[2];
      bgra[1] = rgba[1];
      bgra[2] = rgba[0];
      bgra[3] = 255;
    }
  }
  return large;
}

/// The mean of each kScale by kScale block, in RGBA.
Image Shown(const Image& large) {
  Image tile = NewImage();
  for (int y = 0; y < kTileHeight; ++y) {
    for (int x = 0; x < kTileWidth; ++x) {
      int sums[3] = {};
      for (int dy = 0; dy < kScale; ++dy) {
        for (int dx = 0; dx < kScale; ++dx) {
          const uint8_t* bgra = large->GetPixelPtr(x * kScale + dx, y * kScale + dy);
          // Index 2 - c reads the blue-first bytes backwards, so sums[0] collects red.
          for (int c = 0; c < 3; ++c) sums[c] += bgra[2 - c];
        }
      }
      uint8_t* rgba = tile->GetPixelPtr(x, y);
      // The mean is rounded down: 10, 11, 11 and 11 add up to 43 and give 10.
      for (int c = 0; c < 3; ++c) rgba[c] = uint8_t(sums[c] / (kScale * kScale));
      // Makes the tile opaque whatever alpha the scope wrote.
      rgba[3] = 255;
    }
  }
  return tile;
}

// Takes a plain function pointer, so the lambdas passed in cannot capture anything.
Image Scope(void (*configure)(ZarnVectorScope::WaveformInfo&)) {
  const Image source = LargePicture();
  Image drawn = NewImage(OXELUID_BGRA_RAW_32, kTileWidth * kScale, kTileHeight * kScale);
  ZarnVectorScope::WaveformInfo info;
  info.width = kTileWidth * kScale;
  info.height = kTileHeight * kScale;
  info.intensity = 60;
  // Runs after the common settings so that it can override them, as Vectorscope does with the
  // intensity.
  configure(info);
  Check(ZarnVectorScope::Waveform(source, info, drawn), "ZarnVectorScope::Waveform");
  return Shown(drawn);
}

Image LumaWaveform() {
  return Scope([](ZarnVectorScope::WaveformInfo& info) { info.types[0] = 0; });
}
Image RgbParade() {
  return Scope([](ZarnVectorScope::WaveformInfo& info) { info.types[0] = 6; });
}
Image Vectorscope() {
  return Scope([](ZarnVectorScope::WaveformInfo& info) {
    info.types[0] = 5;
    info.intensity = 250;
  });
}
// Fills types[1] to types[4], one for each panel, where the single scopes set types[0].
Image Quad() {
  return Scope([](ZarnVectorScope::WaveformInfo& info) {
    info.quad = 1;
    info.types[1] = 1;
    info.types[2] = 8;
    info.types[3] = 9;
    info.types[4] = 10;
  });
}

const Section kSection("scopes", {{"Waveform, luma", LumaWaveform},
                                  {"Parade, RGB", RgbParade},
                                  {"Vectorscope", Vectorscope},
                                  {"Quad: YC, YCbCr parade, histogram, picture", Quad}});

}  // namespace
}  // namespace gallery
