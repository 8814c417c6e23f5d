#include "gallery/gallery.h"
#include "jx/key/blue_green_keyer.h"
#include "jx/key/chroma_keyer_adapters.h"
#include "jx/key/chroma_replace.h"
#include "jx/key/dyadic_keyers.h"
#include "jx/key/linear_keyer.h"
#include "jx/key/output_alpha.h"
#include "jx/key/rgb_chroma_keyer.h"
#include "jx/key/spectra_plot.h"
#include "jx/key/spill_correction.h"
#include "jx/key/yuv_keyer.h"

namespace gallery {
namespace {

/// The matte of a band of mid greys, as grey.
Image LumaMatte() {
  koJXDyadicLumaKeyer keyer;
  keyer.SetLumaCurve(0.5, 0.15, 0.15);
  keyer.m_ShowMatte = 1;
  keyer.SetProcessingMode(koJXModeAllChannels);
  return Applied(keyer, Picture(), Picture());
}

/// The picture's blues keyed out over the other picture.
Image BlueKey() {
  koJXYUVKeyer keyer;
  keyer.SetKeyColor(koJXColor(0, 0, 1));
  keyer.SetCoefficients(1.5, 1, 0);
  keyer.SetClipValues(0.3, 0.7);
  keyer.SetCropBox(kWholeTile);
  keyer.SetProcessingMode(koJXModeAllChannels);
  return Applied(keyer, Picture(), OtherPicture());
}

/// The alpha that the linear key gives the picture's blues, shown as grey.
Image LinearMatte() {
  koJXLinearKeyer keyer;
  keyer.SetKeyColor(koJXColor(0, 0, 1));
  keyer.SetSoftness(0.3);
  keyer.SetProcessingMode(koJXModeAllChannels);
  const Image keyed = Applied(keyer, Picture(), Picture());
  koJXOutputAlpha shown;
  shown.SetProcessingMode(koJXModeAllChannels);
  return Applied(shown, keyed);
}

/// Blue spill pulled to grey.
Image BlueSpillRemoved() {
  koJXSpillCorrection spill;
  spill.m_Method = 1;
  spill.m_KeyColor = koJXColor(0, 0, 1);
  spill.m_ReplaceColor = koJXColor(0.5, 0.5, 0.5);
  spill.m_Angle = 60;
  spill.m_Gain = 3;
  spill.SetProcessingMode(koJXModeAllChannels);
  return Applied(spill, Picture(), Picture());
}

/// The picture's chroma plane, Cb to the right, over black; the marker shows where blue lies.
Image ChromaPlot() {
  koJXSpectraPlotImg plot;
  plot.m_MarkerColor[2] = 1;
  plot.m_LumaBoost = 0.3;
  plot.SetProcessingMode(koJXModeAllChannels);
  Image black = NewImage();
  for (int y = 0; y < kTileHeight; ++y) {
    for (int x = 0; x < kTileWidth; ++x) black->GetPixelPtr(x, y)[3] = 255;
  }
  return Applied(plot, Picture(), black);
}

/// Shows the alpha that an effect gave the picture, as grey.
template <class Keyer>
Image MatteOf(Keyer& keyer, const Image& fill) {
  keyer.SetProcessingMode(koJXModeAllChannels);
  const Image keyed = Applied(keyer, Picture(), fill);
  koJXOutputAlpha shown;
  shown.SetProcessingMode(koJXModeAllChannels);
  return Applied(shown, keyed);
}

/// The matte that a blue backing's colour difference gives the picture.
Image BlueGreenMatte() {
  koJXBlueGreenKeyer keyer;
  keyer.SetKeyColor(koJXColor(0, 0.2, 0.9));
  keyer.SetC0(1.5);
  keyer.SetC1(1);
  return MatteOf(keyer, Picture());
}

/// The sky that the blue-green matte takes out, recoloured to the chroma of a warm red.
Image SkyRecoloured() {
  koJXBlueGreenKeyer keyer;
  keyer.SetKeyColor(koJXColor(0, 0.2, 0.9));
  keyer.SetC0(1.5);
  keyer.SetC1(1);
  keyer.SetProcessingMode(koJXModeAllChannels);
  const Image keyed = Applied(keyer, Picture(), Picture());
  koJXChromaReplace replace;
  replace.SetKeyColor(koJXColor(0.9, 0.2, 0.1));
  replace.SetProcessingMode(koJXModeAllChannels);
  return Applied(replace, keyed, Picture());
}

/// The alpha of a chroma wedge about the sky's blue.
Image ChromaWedgeMatte() {
  koJXChromaKeyer keyer;
  keyer.SetKeyColor(koJXColor(0.3, 0.4, 0.9));
  keyer.SetAngleTolerance(50);
  keyer.SetLiftAndGain(0.05, 0.4);
  return MatteOf(keyer, Picture());
}

/// The chroma plane with that wedge in grey, the axes in blue.
Image ChromaWedgeMap() {
  koJXChromaKeyer keyer;
  keyer.SetKeyColor(koJXColor(0.3, 0.4, 0.9));
  keyer.SetAngleTolerance(50);
  keyer.SetLiftAndGain(0.05, 0.4);
  keyer.SetOutputChromaMap(1);
  keyer.SetProcessingMode(koJXModeAllChannels);
  return Applied(keyer, Picture(), Picture());
}

/// The chroma keyer's settings for the sky's blue.
template <class Keyer>
void SkyKey(Keyer& keyer, int type) {
  keyer.KeyType = type;
  keyer.KeyColor = koJXColor(0.3, 0.4, 0.9);
  keyer.SetProcessingMode(koJXModeAllChannels);
}

/// The picture keyed by the chroma keyer with SkyKey of `type` and the key's own settings from `setup`.
template <class Setup>
Image SkyKeyed(int type, Setup setup) {
  koJXDyadicChromaKeyer keyer;
  SkyKey(keyer, type);
  setup(keyer);
  return Applied(keyer, Picture(), Picture());
}

/// The matte of the distance from the sky's chroma, as grey.
Image ChromaDistanceMatte() {
  return SkyKeyed(5, [](koJXDyadicChromaKeyer& keyer) {
    keyer.Gain = 0.12;
    keyer.Softness = 0.15;
    keyer.m_ShowMatte = 1;
  });
}

/// The picture's blues, keyed by a hue wedge, over the other picture.
Image HueWedgeOverPicture() {
  koJX3InputsChromaKeyer keyer;
  SkyKey(keyer, 6);
  keyer.KeyHue = -92;
  keyer.HueWidth = 40;
  keyer.Tolerance = 0.3;
  keyer.WedgeSoftness = 0.05;
  const Image key = Picture(), back = OtherPicture();
  IWGImage2* images[3] = {key, key, back};
  keyer.SetInputImages(images, 3);
  Image result = NewImage();
  keyer.SetOutputImg(result);
  Run(keyer);
  return result;
}

/// The chroma plane with the rounded sector about the sky's blue.
Image SectorKeyPlot() {
  return SkyKeyed(8, [](koJXDyadicChromaKeyer& keyer) {
    keyer.HueWidth = 40;
    keyer.Tolerance = 0.4;
    keyer.InnerRadius = 0.2;
    keyer.OuterRadius = 0.6;
    keyer.SaturationHigh2 = 0.5;
    keyer.ShowKeyPlot = 1;
  });
}

/// The spectra wedge's matte of the sky, as grey.
Image SpectraWedgeMatte() {
  return SkyKeyed(7, [](koJXDyadicChromaKeyer& keyer) {
    keyer.HueWidth = 90;
    keyer.PivotPosition = 0.1;
    keyer.InnerEdgePosition = 0.2;
    keyer.KeyDepth = 0.6;
    keyer.Level = 0.5;
    keyer.GainReduction = 0.5;
    keyer.m_ShowMatte = 1;
  });
}

const Section kSection("key", {{"Luma matte", LumaMatte},
                               {"Blue screen key", BlueKey},
                               {"Linear key matte", LinearMatte},
                               {"Spill removed", BlueSpillRemoved},
                               {"Chroma plot", ChromaPlot},
                               {"Blue-green matte", BlueGreenMatte},
                               {"Sky recoloured", SkyRecoloured},
                               {"Chroma wedge matte", ChromaWedgeMatte},
                               {"Chroma wedge map", ChromaWedgeMap},
                               {"Chroma distance matte", ChromaDistanceMatte},
                               {"Hue wedge over picture", HueWedgeOverPicture},
                               {"Sector key plot", SectorKeyPlot},
                               {"Spectra wedge matte", SpectraWedgeMatte}});

}  // namespace
}  // namespace gallery
