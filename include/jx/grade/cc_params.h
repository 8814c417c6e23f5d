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
  PROP_PRIMARY = 0,  ///< The group of the whole primary correction.
  PROP_COLOR = 1,    ///< The group of the colour controls.
  PROP_MASTER = 2,   ///< The group of the master controls, 3 to 15.
  PROP_MASTER_GAMMA = 3,
  PROP_MASTER_GAIN = 4,   ///< Also the alpha gain.
  PROP_MASTER_SETUP = 5,  ///< Also the alpha offset.
  PROP_MASTER_CONTRAST = 6,
  PROP_MASTER_BRIGHTNESS = 7,
  PROP_MASTER_HUE = 8,
  PROP_MASTER_SATURATION = 9,
  PROP_MASTER_CHROMA_CONTRAST = 10,
  PROP_INVERT_CHROMA = 11,
  PROP_INVERT_LUMA = 12,
  PROP_POSTERIZE = 13,
  PROP_SOLARIZE = 14,
  PROP_CORRECTION_MODE = 15,
  /// The groups of tonal ranges 0, 1 and 2. A range's controls follow its group: + 1 gamma, + 2 gain, + 3 setup (also
  /// its alpha offset), + 4 contrast, + 5 brightness, + 6 hue, + 7 saturation, + 8 chroma contrast.
  PROP_RANGE0 = 16,
  PROP_RANGE1 = 25,
  PROP_RANGE2 = 34,
  PROP_RGB = 43,  ///< The group of the RGB controls, 44 to 58.
  PROP_RANGE0_RGB_GAMMA = 44,
  PROP_RANGE1_RGB_GAMMA = 45,
  PROP_RANGE2_RGB_GAMMA = 46,
  PROP_RGB_MASTER_GAIN = 47,
  PROP_RED_GAIN = 48,
  PROP_GREEN_GAIN = 49,
  PROP_BLUE_GAIN = 50,
  PROP_RGB_MASTER_OFFSET = 51,
  PROP_RED_OFFSET = 52,
  PROP_GREEN_OFFSET = 53,
  PROP_BLUE_OFFSET = 54,
  PROP_RGB_MASTER_GAMMA = 55,
  PROP_RED_GAMMA = 56,
  PROP_GREEN_GAMMA = 57,
  PROP_BLUE_GAMMA = 58,
  /// The clips, each a group of its low and high control: luma, chroma, red, green, blue.
  PROP_LUMA_CLIP = 59,
  PROP_LUMA_CLIP_LOW = 60,
  PROP_LUMA_CLIP_HIGH = 61,
  PROP_CHROMA_CLIP = 62,
  PROP_CHROMA_CLIP_LOW = 63,
  PROP_CHROMA_CLIP_HIGH = 64,
  PROP_RED_CLIP = 65,
  PROP_RED_CLIP_LOW = 66,
  PROP_RED_CLIP_HIGH = 67,
  PROP_GREEN_CLIP = 68,
  PROP_GREEN_CLIP_LOW = 69,
  PROP_GREEN_CLIP_HIGH = 70,
  PROP_BLUE_CLIP = 71,
  PROP_BLUE_CLIP_LOW = 72,
  PROP_BLUE_CLIP_HIGH = 73,
  /// The group of the hue offsets: tonal ranges 0, 1 and 2 and the master, each a group of two controls.
  PROP_HUE_OFFSETS = 74,
  PROP_RANGE0_HUE_OFFSET = 75,
  PROP_RANGE1_HUE_OFFSET = 78,
  PROP_RANGE2_HUE_OFFSET = 81,
  PROP_MASTER_HUE_OFFSET = 84,
  PROP_LEVELS = 87,  ///< The group of the levels, 88 to 93.
  PROP_MASTER_LEVELS = 88,
  PROP_RED_LEVELS = 89,
  PROP_GREEN_LEVELS = 90,
  PROP_BLUE_LEVELS = 91,
  PROP_COMPOSITE_LEVEL = 92,  ///< The composite level and lift.
  PROP_LUMA_LEVELS = 93,
  /// The group of the channel mixer, whose outputs are groups of four controls: 96 to 99, 101 to 104, 106 to 109.
  PROP_CHANNEL_MIXER = 94,
  PROP_MIXER_RED = 95,
  PROP_MIXER_GREEN = 100,
  PROP_MIXER_BLUE = 105,
  PROP_CURVES = 135,  ///< The group of the curves, 136 to 140.
  PROP_RED_CURVE = 136,
  PROP_GREEN_CURVE = 137,
  PROP_BLUE_CURVE = 138,
  PROP_MASTER_CURVE = 139,
  PROP_LUMA_CURVE = 140,
  PROP_ALPHA_TABLE = 141,  ///< The group of the alpha table, 142 to 145.
  PROP_ALPHA_GAIN = 142,
  PROP_ALPHA_GAMMA = 143,
  PROP_ALPHA_OFFSET = 144,
  PROP_ALPHA_CURVE = 145,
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
