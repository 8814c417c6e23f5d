// A host's parameter set for the crunchers' tests: a table of values, and the answers to the tests of properties.
#pragma once

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "jx/grade/cc_params.h"

namespace jxtest {

class FakeCCParams : public CAdvCCParams {
 public:
  struct Vector {
    int shape = 0;  ///< 0 a wedge, 1 an ellipse.
    int inverted = 0;
    std::map<PropertyVal_t, double> values;  ///< The properties that the host gives; the rest it leaves alone.
  };

  /// A set whose secondary correction is on with these vectors, previewed as `show_all` says.
  static FakeCCParams Secondary(std::vector<Vector> vectors, bool show_all = true) {
    FakeCCParams params;
    params.vectors = std::move(vectors);
    params.preview_mode = 2;
    params.preview_channel = 7;
    params.show_all = show_all;
    return params;
  }

  std::vector<Vector> vectors;
  bool secondary_on = true;
  unsigned short preview_mode = 0, preview_channel = 0, show_all = 0;

  int IsPropertyEnabled(PropertyVal_t, int*) override { return 0; }
  unsigned short GetCorrectionMode(double) override { return 0; }
  int IsAlphaCorrectionOn() override { return 0; }
  int IsColorCorrectionOn() override { return 0; }
  unsigned short GetPreviewMode(double) override { return preview_mode; }
  double GetLumaClipLow(double) override { return 0; }
  double GetLumaClipHigh(double) override { return 0; }
  double GetChromaClipLow(double) override { return 0; }
  double GetChromaClipHigh(double) override { return 0; }
  double GetRedClipLow(double) override { return 0; }
  double GetRedClipHigh(double) override { return 0; }
  double GetGreenClipLow(double) override { return 0; }
  double GetGreenClipHigh(double) override { return 0; }
  double GetBlueClipLow(double) override { return 0; }
  double GetBlueClipHigh(double) override { return 0; }
  int GetInvertChroma(double) override { return 0; }
  int GetInvertLuma(double) override { return 0; }
  double GetMasterHue(double) override { return 0; }
  double GetMasterSaturation(double) override { return 0; }
  double GetMasterBrightness(double) override { return 0; }
  double GetMasterContrast(double) override { return 0; }
  double GetMasterChromaContrast(double) override { return 0; }
  double GetMasterGain(double) override { return 0; }
  double GetMasterGamma(double) override { return 0; }
  double GetMasterSetup(double) override { return 0; }
  double GetRgbMasterGamma(double) override { return 0; }
  double GetRgbMasterGain(double) override { return 0; }
  double GetRedGain(double) override { return 0; }
  double GetGreenGain(double) override { return 0; }
  double GetBlueGain(double) override { return 0; }
  double GetRgbMasterOffset(double) override { return 0; }
  double GetRedOffset(double) override { return 0; }
  double GetGreenOffset(double) override { return 0; }
  double GetBlueOffset(double) override { return 0; }
  double GetRedGamma(double) override { return 0; }
  double GetGreenGamma(double) override { return 0; }
  double GetBlueGamma(double) override { return 0; }
  double GetRange0Hue(double) override { return 0; }
  double GetRange0Saturation(double) override { return 0; }
  double GetRange0Brightness(double) override { return 0; }
  double GetRange0Contrast(double) override { return 0; }
  double GetRange0ChromaContrast(double) override { return 0; }
  double GetRange0Gain(double) override { return 0; }
  double GetRange0Gamma(double) override { return 0; }
  double GetRange0RgbGamma(double) override { return 0; }
  double GetRange0Setup(double) override { return 0; }
  double GetRange1Hue(double) override { return 0; }
  double GetRange1Saturation(double) override { return 0; }
  double GetRange1Brightness(double) override { return 0; }
  double GetRange1Contrast(double) override { return 0; }
  double GetRange1ChromaContrast(double) override { return 0; }
  double GetRange1Gain(double) override { return 0; }
  double GetRange1Gamma(double) override { return 0; }
  double GetRange1RgbGamma(double) override { return 0; }
  double GetRange1Setup(double) override { return 0; }
  double GetRange2Hue(double) override { return 0; }
  double GetRange2Saturation(double) override { return 0; }
  double GetRange2Brightness(double) override { return 0; }
  double GetRange2Contrast(double) override { return 0; }
  double GetRange2ChromaContrast(double) override { return 0; }
  double GetRange2Gain(double) override { return 0; }
  double GetRange2Gamma(double) override { return 0; }
  double GetRange2RgbGamma(double) override { return 0; }
  double GetRange2Setup(double) override { return 0; }
  double GetMasterHueOffsetAngle(double) override { return 0; }
  double GetMasterHueOffsetAmount(double) override { return 0; }
  double GetRange0HueOffsetAngle(double) override { return 0; }
  double GetRange0HueOffsetAmount(double) override { return 0; }
  double GetRange1HueOffsetAngle(double) override { return 0; }
  double GetRange1HueOffsetAmount(double) override { return 0; }
  double GetRange2HueOffsetAngle(double) override { return 0; }
  double GetRange2HueOffsetAmount(double) override { return 0; }
  double GetCompositeLevel(double) override { return 0; }
  double GetCompositeLift(double) override { return 0; }
  unsigned short GetPreviewChannel(double) override { return preview_channel; }
  void GetChannelMixerRed(ChannelMixerEntry*, double) override {}
  void GetChannelMixerGreen(ChannelMixerEntry*, double) override {}
  void GetChannelMixerBlue(ChannelMixerEntry*, double) override {}
  double GetPosterizeLevels(double) override { return 0; }
  double GetSolarizeThreshold(double) override { return 0; }
  double GetAlphaGain(double) override { return 0; }
  double GetAlphaOffset(double) override { return 0; }
  double GetRange0AlphaOffset(double) override { return 0; }
  double GetRange1AlphaOffset(double) override { return 0; }
  double GetRange2AlphaOffset(double) override { return 0; }
  double GetAlphaLutGain(double) override { return 0; }
  double GetAlphaLutGamma(double) override { return 0; }
  double GetAlphaLutOffset(double) override { return 0; }
  unsigned short GetPreviewShowAll() override { return show_all; }
  unsigned short GetNumVectors() override { return static_cast<unsigned short>(vectors.size()); }
  int IsVectorInverted(unsigned short index) override { return vectors.at(index).inverted; }
  int GetVectorShape(unsigned short index) override { return vectors.at(index).shape; }

  int IsIndexedPropertyEnabled(PropertyVal_t id, unsigned short index, int* answer) override {
    if (id == PROP_SECONDARY_ON) return *answer = secondary_on, 1;
    if (id == PROP_VECTOR_ON) return *answer = index < vectors.size(), 1;
    return *answer = Has(id, index), 1;
  }
  int IsIndexedPropertySet(PropertyVal_t id, unsigned short index, int* answer) override {
    return *answer = Has(id, index), 1;
  }
  double GetIndexedPropertyValue(PropertyVal_t id, unsigned short index, double) override {
    return vectors.at(index).values.at(id);
  }

 private:
  bool Has(PropertyVal_t id, unsigned short index) const {
    return index < vectors.size() && vectors[index].values.contains(id);
  }
};

}  // namespace jxtest
