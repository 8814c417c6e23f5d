// The host's colour-correction controls, as the parameter crunchers read them.
#pragma once

#include <cstdint>

#include "jx/base/api.h"

/// Which of the host's two parameter sets a cruncher reads. Any value but SRC_SOURCE counts as SRC_PROGRAM.
enum SRC_PRG : int32_t { SRC_SOURCE = 0, SRC_PROGRAM = 1 };

/// The identifiers of the host's controls. 0 to 145 are the controls of the primary correction and their groups, 146 to
/// 149 controls that only an incremental crunch looks at, 150 to 164 the controls of the secondary correction, whose
/// values are read per vector, and PROP_END ends a list of changed controls.
enum PropertyVal_t : int32_t {
  PROP_SECONDARY_ON = 150,  ///< Asked with index 0: the secondary correction is on.
  PROP_VECTOR_ON = 151,     ///< The vector is enabled.
  PROP_SOURCE_HUE = 154,    ///< Degrees.
  PROP_TARGET_HUE = 155,    ///< Degrees.
  PROP_WIDTH = 156,         ///< A wedge's full hue width in degrees; an ellipse's size across its chroma, in percent.
  PROP_SOURCE_SATURATION = 157,  ///< Percent.
  PROP_TARGET_SATURATION = 158,
  PROP_SATURATION_LIMIT = 159,  ///< A wedge's inner limit; an ellipse's extent along its chroma. Percent.
  PROP_SOURCE_LIGHTNESS = 160,  ///< Percent.
  PROP_TARGET_LIGHTNESS = 161,
  PROP_SOFTNESS = 162,     ///< Percent; a negative value puts the soft band inside the edge.
  PROP_LUMA_OFFSET = 163,  ///< Added to luma where the vector acts, in percent of the black-to-white span.
  PROP_AMOUNT = 164,       ///< Percent.
  PROP_END = 165,
};

/// One term of an output channel of the channel mixer. The host fills four for each output.
struct ChannelMixerEntry {
  double m_dPercent;   ///< The weight of the source, in percent.
  uint16_t m_uSource;  ///< 0 red, 1 green, 2 blue, 3 luma, 4 Cr, 5 Cb, 6 the constant 1; other values are ignored.
  uint16_t m_uPadding;
  int32_t m_bInvert;  ///< Non-zero: the source is taken as 1 minus itself.
};
static_assert(sizeof(ChannelMixerEntry) == 16);

/// A set of the host's colour-correction controls, which the host implements. Getters take the time position and
/// have no side effects. The three tests of a property return non-zero when the host answers, with the answer in
/// `*answer`, and zero to leave the answer to the cruncher.
class JX_API CAdvCCParams {
 public:
  virtual ~CAdvCCParams() = default;

  virtual int IsPropertyEnabled(PropertyVal_t id, int* answer) = 0;
  virtual unsigned short GetCorrectionMode(double time) = 0;  ///< 0 to 2.
  virtual int IsAlphaCorrectionOn() = 0;
  virtual int IsColorCorrectionOn() = 0;
  virtual unsigned short GetPreviewMode(double time) = 0;
  virtual double GetLumaClipLow(double time) = 0;
  virtual double GetLumaClipHigh(double time) = 0;
  virtual double GetChromaClipLow(double time) = 0;
  virtual double GetChromaClipHigh(double time) = 0;
  virtual double GetRedClipLow(double time) = 0;
  virtual double GetRedClipHigh(double time) = 0;
  virtual double GetGreenClipLow(double time) = 0;
  virtual double GetGreenClipHigh(double time) = 0;
  virtual double GetBlueClipLow(double time) = 0;
  virtual double GetBlueClipHigh(double time) = 0;
  virtual int GetInvertChroma(double time) = 0;
  virtual int GetInvertLuma(double time) = 0;
  virtual double GetMasterHue(double time) = 0;
  virtual double GetMasterSaturation(double time) = 0;
  virtual double GetMasterBrightness(double time) = 0;
  virtual double GetMasterContrast(double time) = 0;
  virtual double GetMasterChromaContrast(double time) = 0;
  virtual double GetMasterGain(double time) = 0;
  virtual double GetMasterGamma(double time) = 0;
  virtual double GetMasterSetup(double time) = 0;
  virtual double GetRgbMasterGamma(double time) = 0;
  virtual double GetRgbMasterGain(double time) = 0;
  virtual double GetRedGain(double time) = 0;
  virtual double GetGreenGain(double time) = 0;
  virtual double GetBlueGain(double time) = 0;
  virtual double GetRgbMasterOffset(double time) = 0;
  virtual double GetRedOffset(double time) = 0;
  virtual double GetGreenOffset(double time) = 0;
  virtual double GetBlueOffset(double time) = 0;
  virtual double GetRedGamma(double time) = 0;
  virtual double GetGreenGamma(double time) = 0;
  virtual double GetBlueGamma(double time) = 0;
  virtual double GetRange0Hue(double time) = 0;
  virtual double GetRange0Saturation(double time) = 0;
  virtual double GetRange0Brightness(double time) = 0;
  virtual double GetRange0Contrast(double time) = 0;
  virtual double GetRange0ChromaContrast(double time) = 0;
  virtual double GetRange0Gain(double time) = 0;
  virtual double GetRange0Gamma(double time) = 0;
  virtual double GetRange0RgbGamma(double time) = 0;
  virtual double GetRange0Setup(double time) = 0;
  virtual double GetRange1Hue(double time) = 0;
  virtual double GetRange1Saturation(double time) = 0;
  virtual double GetRange1Brightness(double time) = 0;
  virtual double GetRange1Contrast(double time) = 0;
  virtual double GetRange1ChromaContrast(double time) = 0;
  virtual double GetRange1Gain(double time) = 0;
  virtual double GetRange1Gamma(double time) = 0;
  virtual double GetRange1RgbGamma(double time) = 0;
  virtual double GetRange1Setup(double time) = 0;
  virtual double GetRange2Hue(double time) = 0;
  virtual double GetRange2Saturation(double time) = 0;
  virtual double GetRange2Brightness(double time) = 0;
  virtual double GetRange2Contrast(double time) = 0;
  virtual double GetRange2ChromaContrast(double time) = 0;
  virtual double GetRange2Gain(double time) = 0;
  virtual double GetRange2Gamma(double time) = 0;
  virtual double GetRange2RgbGamma(double time) = 0;
  virtual double GetRange2Setup(double time) = 0;
  virtual double GetMasterHueOffsetAngle(double time) = 0;
  virtual double GetMasterHueOffsetAmount(double time) = 0;
  virtual double GetRange0HueOffsetAngle(double time) = 0;
  virtual double GetRange0HueOffsetAmount(double time) = 0;
  virtual double GetRange1HueOffsetAngle(double time) = 0;
  virtual double GetRange1HueOffsetAmount(double time) = 0;
  virtual double GetRange2HueOffsetAngle(double time) = 0;
  virtual double GetRange2HueOffsetAmount(double time) = 0;
  virtual double GetCompositeLevel(double time) = 0;
  virtual double GetCompositeLift(double time) = 0;
  virtual unsigned short GetPreviewChannel(double time) = 0;
  virtual void GetChannelMixerRed(ChannelMixerEntry* entries, double time) = 0;  ///< Fills four entries.
  virtual void GetChannelMixerGreen(ChannelMixerEntry* entries, double time) = 0;
  virtual void GetChannelMixerBlue(ChannelMixerEntry* entries, double time) = 0;
  virtual double GetPosterizeLevels(double time) = 0;
  virtual double GetSolarizeThreshold(double time) = 0;
  virtual double GetAlphaGain(double time) = 0;
  virtual double GetAlphaOffset(double time) = 0;
  virtual double GetRange0AlphaOffset(double time) = 0;
  virtual double GetRange1AlphaOffset(double time) = 0;
  virtual double GetRange2AlphaOffset(double time) = 0;
  virtual double GetAlphaLutGain(double time) = 0;
  virtual double GetAlphaLutGamma(double time) = 0;
  virtual double GetAlphaLutOffset(double time) = 0;
  virtual unsigned short GetPreviewShowAll() = 0;
  virtual unsigned short GetNumVectors() = 0;
  virtual int IsVectorInverted(unsigned short index) = 0;
  virtual int GetVectorShape(unsigned short index) = 0;  ///< 0 a hue wedge, 1 an ellipse.
  virtual int IsIndexedPropertyEnabled(PropertyVal_t id, unsigned short index, int* answer) = 0;
  virtual double GetIndexedPropertyValue(PropertyVal_t id, unsigned short index, double time) = 0;
  virtual int IsIndexedPropertySet(PropertyVal_t id, unsigned short index, int* answer) = 0;
};
