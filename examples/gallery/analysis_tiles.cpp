#include "gallery/gallery.h"
#include "jx/analysis/histogram_effect.h"

namespace gallery {
namespace {

Image FloatPicture() {
  Image picture = Picture(), floats = NewImage(OXELUID_RGBA_FLOAT);
  for (int y = 0; y < kTileHeight; ++y) {
    const uint8_t* const in = picture->GetPixelPtr(0, y);
    float* const out = reinterpret_cast<float*>(floats->GetPixelPtr(0, y));
    for (int i = 0; i < 4 * kTileWidth; ++i) out[i] = in[i] / 255.0f;
  }
  return floats;
}

Image RgbHistograms() {
  constexpr int kBarWidth = 4;
  constexpr int kHeightOfAll = 10 * kTileHeight;
  koJXHistogram histograms[3];
  for (koJXHistogram& histogram : histograms) histogram.SetHistoRange(double{kBarWidth} / kTileWidth, 0, 1);

  Image picture = FloatPicture(), chart = NewImage();
  koJXHistoImg measure;
  measure.SetInputImg(picture);
  measure.m_pRedHistogram = &histograms[0];
  measure.m_pGreenHistogram = &histograms[1];
  measure.m_pBlueHistogram = &histograms[2];
  Run(measure);

  for (int y = 0; y < kTileHeight; ++y) {
    for (int x = 0; x < kTileWidth; ++x) {
      uint8_t* const pixel = chart->GetPixelPtr(x, y);
      for (int i = 0; i < 3; ++i)
        pixel[i] = float(y) < histograms[i].GetBins()[x / kBarWidth] * kHeightOfAll ? 220 : 20;
      pixel[3] = 255;
    }
  }
  return chart;
}

const Section kSection("analysis", {{"Histograms, red, green and blue", RgbHistograms}});

}  // namespace
}  // namespace gallery
