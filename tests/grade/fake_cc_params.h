// A host's parameter set for the crunchers' tests: a table of values, and the answers to the tests of properties.
#pragma once

#include <algorithm>
#include <array>
#include <initializer_list>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "jx/grade/cc_params.h"

namespace jxtest {

// Answers the parameter interface from plain public members, so a test states just the values it
// needs. Primary controls come from controls through Control, their enabled state from answers,
// and the secondary correction from vectors through the indexed methods at the end. The unnamed
// double that many getters take is ignored, so values never vary with it. Preview, mixer and the
// colour and alpha switches have members of their own, which Enable does not touch.
class FakeCCParams : public CAdvCCParams {
 public:
  // One vector of the secondary correction. Its place in vectors is the index that the indexed
  // methods take.
  struct Vector {
    int shape = 0;  ///< 0 a wedge, 1 an ellipse.
    int inverted = 0;
    std::map<PropertyVal_t, double> values;  ///< The properties that the host gives; the rest it leaves alone.
  };

  /// A set whose secondary correction is on with these vectors, previewed as `show_all` says.
  static FakeCCParams Secondary(std::vector<Vector> vectors, bool show_all = true) {
    // Takes the vectors by value and moves them in. The preview mode and channel are fixed at 2
    // and 7 for every set made here, while a set built directly leaves both at 0.
    FakeCCParams params;
    params.vectors = std::move(vectors);
    params.preview_mode = 2;
    params.preview_channel = 7;
    params.show_all = show_all;
    return params;
  }

  std::vector<Vector> vectors;
  // On by default, even in a set without vectors. A test clears it to have PROP_SECONDARY_ON
  // answered with 0 while the vectors stay in place.
  bool secondary_on = true;
  std::map<int, double> controls;  ///< The values of the primary controls, by property (getters without one: 1000 +).
  // A property without an entry gets no answer at all, which differs from an entry of 0. Fill this
  // directly for ids that no getter reads.
  std::map<int, int> answers;      ///< The host's answers to IsPropertyEnabled.
  // Both are on unless a test clears them, whatever controls and answers hold.
  int color_on = 1, alpha_on = 1;

  // A control that was not set reads as 0, not as a neutral value: an unset gain is 0 too. It
  // looks before it reads because operator[] would insert an entry and cannot be called in a const
  // method.
  double Control(int id) const { return controls.contains(id) ? controls.at(id) : 0; }
  /// Answers 1 for the controls, which enables their groups.
  void Enable(std::initializer_list<std::pair<const int, double>> values) {
    for (const auto& [id, value] : values) {
      controls[id] = value;
      // Ids from 1000 stand for getters that have no property, so there is nothing to answer for
      // them. Enable({{4, 150}, {1005, 10}}) stores both values but adds an answer for 4 alone.
      if (id < 1000) answers[id] = 1;
    }
  }
  // Read directly by the preview getters, not through Control.
  unsigned short preview_mode = 0, preview_channel = 0, show_all = 0;
  // Zero until a test fills it, so an untouched mixer gives four zero entries for each output.
  std::array<ChannelMixerEntry, 4> mixer[3] = {};  ///< The entries of the red, green and blue outputs.

  // The return value says whether there is an answer, and *answer holds it. For an unknown id it
  // returns 0 and leaves *answer as the caller set it.
  int IsPropertyEnabled(PropertyVal_t id, int* answer) override {
    if (!answers.contains(id)) return 0;
    *answer = answers.at(id);
    return 1;
  }
  // The casts in these getters turn the stored double into the getter's own return type. The call
  // inside decltype is never run, so there is no recursion. Here the value becomes an unsigned
  // short and loses its fraction, so it must lie within 0 to 65535.
  unsigned short GetCorrectionMode(double) override { return static_cast<decltype(GetCorrectionMode(0))>(Control(15)); }
  int IsAlphaCorrectionOn() override { return alpha_on; }
  int IsColorCorrectionOn() override { return color_on; }
  unsigned short GetPreviewMode(double) override { return preview_mode; }
  // Each clip pair has neighbouring ids, low then high, and pairs start three apart: 60, 63, 66,
  // 69 and 72. No getter reads the ids between them, such as 62.
  double GetLumaClipLow(double) override { return static_cast<decltype(GetLumaClipLow(0))>(Control(60)); }
  double GetLumaClipHigh(double) override { return static_cast<decltype(GetLumaClipHigh(0))>(Control(61)); }
  double GetChromaClipLow(double) override { return static_cast<decltype(GetChromaClipLow(0))>(Control(63)); }
  double GetChromaClipHigh(double) override { return static_cast<decltype(GetChromaClipHigh(0))>(Control(64)); }
  double GetRedClipLow(double) override { return static_cast<decltype(GetRedClipLow(0))>(Control(66)); }
  double GetRedClipHigh(double) override { return static_cast<decltype(GetRedClipHigh(0))>(Control(67)); }
  double GetGreenClipLow(double) override { return static_cast<decltype(GetGreenClipLow(0))>(Control(69)); }
  double GetGreenClipHigh(double) override { return static_cast<decltype(GetGreenClipHigh(0))>(Control(70)); }
  double GetBlueClipLow(double) override { return static_cast<decltype(GetBlueClipLow(0))>(Control(72)); }
  double GetBlueClipHigh(double) override { return static_cast<decltype(GetBlueClipHigh(0))>(Control(73)); }
  // An int, so a stored fraction below 1 reads as 0. Use whole numbers for the two invert flags.
  int GetInvertChroma(double) override { return static_cast<decltype(GetInvertChroma(0))>(Control(11)); }
  int GetInvertLuma(double) override { return static_cast<decltype(GetInvertLuma(0))>(Control(12)); }
  // The master controls use ids 3 to 10, in another order than the getters here: gamma 3, gain 4,
  // setup 5, contrast 6, brightness 7, hue 8, saturation 9 and chroma contrast 10.
  double GetMasterHue(double) override { return static_cast<decltype(GetMasterHue(0))>(Control(8)); }
  double GetMasterSaturation(double) override { return static_cast<decltype(GetMasterSaturation(0))>(Control(9)); }
  double GetMasterBrightness(double) override { return static_cast<decltype(GetMasterBrightness(0))>(Control(7)); }
  double GetMasterContrast(double) override { return static_cast<decltype(GetMasterContrast(0))>(Control(6)); }
  double GetMasterChromaContrast(double) override {
    return static_cast<decltype(GetMasterChromaContrast(0))>(Control(10));
  }
  double GetMasterGain(double) override { return static_cast<decltype(GetMasterGain(0))>(Control(4)); }
  double GetMasterGamma(double) override { return static_cast<decltype(GetMasterGamma(0))>(Control(3)); }
  double GetMasterSetup(double) override { return static_cast<decltype(GetMasterSetup(0))>(Control(5)); }
  // The RGB controls come in fours, the master first and then red, green and blue: gain from 47,
  // offset from 51 and gamma from 55.
  double GetRgbMasterGamma(double) override { return static_cast<decltype(GetRgbMasterGamma(0))>(Control(55)); }
  double GetRgbMasterGain(double) override { return static_cast<decltype(GetRgbMasterGain(0))>(Control(47)); }
  double GetRedGain(double) override { return static_cast<decltype(GetRedGain(0))>(Control(48)); }
  double GetGreenGain(double) override { return static_cast<decltype(GetGreenGain(0))>(Control(49)); }
  double GetBlueGain(double) override { return static_cast<decltype(GetBlueGain(0))>(Control(50)); }
  double GetRgbMasterOffset(double) override { return static_cast<decltype(GetRgbMasterOffset(0))>(Control(51)); }
  double GetRedOffset(double) override { return static_cast<decltype(GetRedOffset(0))>(Control(52)); }
  double GetGreenOffset(double) override { return static_cast<decltype(GetGreenOffset(0))>(Control(53)); }
  double GetBlueOffset(double) override { return static_cast<decltype(GetBlueOffset(0))>(Control(54)); }
  double GetRedGamma(double) override { return static_cast<decltype(GetRedGamma(0))>(Control(56)); }
  double GetGreenGamma(double) override { return static_cast<decltype(GetGreenGamma(0))>(Control(57)); }
  double GetBlueGamma(double) override { return static_cast<decltype(GetBlueGamma(0))>(Control(58)); }
  // The three ranges repeat one layout nine ids apart, so hue is 22, 31 and 40 and gain is 18, 27
  // and 36. A wrong id would silently read another control, or 0.
  double GetRange0Hue(double) override { return static_cast<decltype(GetRange0Hue(0))>(Control(22)); }
  double GetRange0Saturation(double) override { return static_cast<decltype(GetRange0Saturation(0))>(Control(23)); }
  double GetRange0Brightness(double) override { return static_cast<decltype(GetRange0Brightness(0))>(Control(21)); }
  double GetRange0Contrast(double) override { return static_cast<decltype(GetRange0Contrast(0))>(Control(20)); }
  double GetRange0ChromaContrast(double) override {
    return static_cast<decltype(GetRange0ChromaContrast(0))>(Control(24));
  }
  double GetRange0Gain(double) override { return static_cast<decltype(GetRange0Gain(0))>(Control(18)); }
  double GetRange0Gamma(double) override { return static_cast<decltype(GetRange0Gamma(0))>(Control(17)); }
  // The RGB gammas stand outside that layout, with 44, 45 and 46 for ranges 0, 1 and 2.
  double GetRange0RgbGamma(double) override { return static_cast<decltype(GetRange0RgbGamma(0))>(Control(44)); }
  double GetRange0Setup(double) override { return static_cast<decltype(GetRange0Setup(0))>(Control(19)); }
  double GetRange1Hue(double) override { return static_cast<decltype(GetRange1Hue(0))>(Control(31)); }
  double GetRange1Saturation(double) override { return static_cast<decltype(GetRange1Saturation(0))>(Control(32)); }
  double GetRange1Brightness(double) override { return static_cast<decltype(GetRange1Brightness(0))>(Control(30)); }
  double GetRange1Contrast(double) override { return static_cast<decltype(GetRange1Contrast(0))>(Control(29)); }
  double GetRange1ChromaContrast(double) override {
    return static_cast<decltype(GetRange1ChromaContrast(0))>(Control(33));
  }
  double GetRange1Gain(double) override { return static_cast<decltype(GetRange1Gain(0))>(Control(27)); }
  double GetRange1Gamma(double) override { return static_cast<decltype(GetRange1Gamma(0))>(Control(26)); }
  double GetRange1RgbGamma(double) override { return static_cast<decltype(GetRange1RgbGamma(0))>(Control(45)); }
  double GetRange1Setup(double) override { return static_cast<decltype(GetRange1Setup(0))>(Control(28)); }
  double GetRange2Hue(double) override { return static_cast<decltype(GetRange2Hue(0))>(Control(40)); }
  double GetRange2Saturation(double) override { return static_cast<decltype(GetRange2Saturation(0))>(Control(41)); }
  double GetRange2Brightness(double) override { return static_cast<decltype(GetRange2Brightness(0))>(Control(39)); }
  double GetRange2Contrast(double) override { return static_cast<decltype(GetRange2Contrast(0))>(Control(38)); }
  double GetRange2ChromaContrast(double) override {
    return static_cast<decltype(GetRange2ChromaContrast(0))>(Control(42));
  }
  double GetRange2Gain(double) override { return static_cast<decltype(GetRange2Gain(0))>(Control(36)); }
  double GetRange2Gamma(double) override { return static_cast<decltype(GetRange2Gamma(0))>(Control(35)); }
  double GetRange2RgbGamma(double) override { return static_cast<decltype(GetRange2RgbGamma(0))>(Control(46)); }
  double GetRange2Setup(double) override { return static_cast<decltype(GetRange2Setup(0))>(Control(37)); }
  // Angle and amount have neighbouring ids, and the pairs lie three apart: 76 for the master, then
  // 79, 82 and 85 for the ranges.
  double GetMasterHueOffsetAngle(double) override { return Control(76); }
  double GetMasterHueOffsetAmount(double) override { return Control(77); }
  double GetRange0HueOffsetAngle(double) override { return Control(79); }
  double GetRange0HueOffsetAmount(double) override { return Control(80); }
  double GetRange1HueOffsetAngle(double) override { return Control(82); }
  double GetRange1HueOffsetAmount(double) override { return Control(83); }
  double GetRange2HueOffsetAngle(double) override { return Control(85); }
  double GetRange2HueOffsetAmount(double) override { return Control(86); }
  double GetCompositeLevel(double) override { return static_cast<decltype(GetCompositeLevel(0))>(Control(92)); }
  // The lift has no property of its own and takes 1000 plus 92, the id of the level above.
  double GetCompositeLift(double) override { return static_cast<decltype(GetCompositeLift(0))>(Control(1092)); }
  unsigned short GetPreviewChannel(double) override { return preview_channel; }
  // Writes exactly four entries, so the caller's array must have room for them. The same holds for
  // green and blue.
  void GetChannelMixerRed(ChannelMixerEntry* entries, double) override { std::copy_n(mixer[0].begin(), 4, entries); }
  void GetChannelMixerGreen(ChannelMixerEntry* entries, double) override { std::copy_n(mixer[1].begin(), 4, entries); }
  void GetChannelMixerBlue(ChannelMixerEntry* entries, double) override { std::copy_n(mixer[2].begin(), 4, entries); }
  double GetPosterizeLevels(double) override { return static_cast<decltype(GetPosterizeLevels(0))>(Control(13)); }
  double GetSolarizeThreshold(double) override { return static_cast<decltype(GetSolarizeThreshold(0))>(Control(14)); }
  // The alpha getters without a property borrow the id of a matching control plus 1000: gain 4
  // gives 1004, setup 5 gives 1005, and the setups 19, 28 and 37 of the ranges give 1019, 1028 and
  // 1037.
  double GetAlphaGain(double) override { return static_cast<decltype(GetAlphaGain(0))>(Control(1004)); }
  double GetAlphaOffset(double) override { return static_cast<decltype(GetAlphaOffset(0))>(Control(1005)); }
  double GetRange0AlphaOffset(double) override { return static_cast<decltype(GetRange0AlphaOffset(0))>(Control(1019)); }
  double GetRange1AlphaOffset(double) override { return static_cast<decltype(GetRange1AlphaOffset(0))>(Control(1028)); }
  double GetRange2AlphaOffset(double) override { return static_cast<decltype(GetRange2AlphaOffset(0))>(Control(1037)); }
  double GetAlphaLutGain(double) override { return static_cast<decltype(GetAlphaLutGain(0))>(Control(142)); }
  double GetAlphaLutGamma(double) override { return static_cast<decltype(GetAlphaLutGamma(0))>(Control(143)); }
  double GetAlphaLutOffset(double) override { return static_cast<decltype(GetAlphaLutOffset(0))>(Control(144)); }
  unsigned short GetPreviewShowAll() override { return show_all; }
  unsigned short GetNumVectors() override { return static_cast<unsigned short>(vectors.size()); }
  // at throws for an index past the last vector, so a caller that runs beyond GetNumVectors fails
  // at once. The shape getter does the same.
  int IsVectorInverted(unsigned short index) override { return vectors.at(index).inverted; }
  int GetVectorShape(unsigned short index) override { return vectors.at(index).shape; }

  // Always returns 1, since there is an answer for every id; only *answer varies. The comma stores
  // the answer first and then returns 1.
  int IsIndexedPropertyEnabled(PropertyVal_t id, unsigned short index, int* answer) override {
    // The two switches are tested before Has, which would look for them among a vector's values.
    // This one ignores the index.
    if (id == PROP_SECONDARY_ON) return *answer = secondary_on, 1;
    // A vector is on if it exists: with two vectors, indices 0 and 1 answer 1 and index 2 answers
    // 0.
    if (id == PROP_VECTOR_ON) return *answer = index < vectors.size(), 1;
    return *answer = Has(id, index), 1;
  }
  // Has no special case for the switches, so they count as set only if a vector's values list
  // them.
  int IsIndexedPropertySet(PropertyVal_t id, unsigned short index, int* answer) override {
    return *answer = Has(id, index), 1;
  }
  // Throws for a missing vector or property instead of returning the unnamed last argument, so
  // callers must ask whether the property is set first.
  double GetIndexedPropertyValue(PropertyVal_t id, unsigned short index, double) override {
    return vectors.at(index).values.at(id);
  }

 private:
  bool Has(PropertyVal_t id, unsigned short index) const {
    // The bounds test must come first: it stops the evaluation before operator[], which does not
    // check its index.
    return index < vectors.size() && vectors[index].values.contains(id);
  }
};

}  // namespace jxtest
