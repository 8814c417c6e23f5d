// A chroma key of 8-bit 4:2:2 video by a wedge about the key colour's hue, with spill suppression.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/color/color.h"
#include "jx/key/keyer_base.h"

namespace kojx::key {
struct ChromaKeyerVectors;
}

/// Lays input A (the foreground) over input B (the background) inside the crop box by a key from the chroma of each
/// pair, the wedge of the RGB chroma keyer. Unlike a composite's, input A is the front here. The key k runs from 0
/// (background) to 256 (foreground):
///
///     k ~ 256 * clamp((100 * (1 - G * (X - 0.4 * KeyLift * 256 / 255 - |Z| / t)) - low) / (high - low), 0, 1)
///
/// with G = 8 * KeyGain + 1, t = tan((KeyAngleTolerance + 1) * pi / 360), X and Z the chroma along and across the key
/// hue (divided by 127.5), and low and high the key matte map in percent. The second pixel of a pair keys the mean of
/// its pair's chroma and the next pair's, where a whole pair follows in the row. Outside the crop box the output is
/// input B; the default crop box keys nothing.
///
/// Formats, as output and both inputs: YCC_422_16, YCC709_422_16, CbYCrY_16, CbYCrY709_16 and their split-field forms.
///
/// Threads: in parallel unless its order could show; on the calling thread the interrupt is polled after each row, on
/// the SSE2 path its function alone.
///
/// Besides the codes of koJXKeyerBase:
/// - oxelErrFormatNotSupported: another format.
/// - oxelErrKeyerParameterOutOfRange: a tolerance outside [0, 360], a lift or gain outside [0, 1], or a
///   matte map outside [0, 100] or not rising; the spill's only with ApplySpill.
class JX_API koJXChromaKeyerYUV : public kojx::Named<"koJXChromaKeyerYUV", koJXKeyerBase> {
 public:
  /// The integer form of one wedge.
  struct WedgeCoefficients {
    int32_t w_cb, w_cr, w_y;  ///< Weights of Cb, Cr and the distance across the hue, within 16 bits.
    int32_t c0;               ///< The constant, with the rounding of K >> 8.
    int32_t k_max;            ///< The key's ceiling: 256 for every setting that Verify passes.
  };
  /// Everything that a run derives from the parameters.
  struct Coefficients {
    int32_t y_cb, y_cr, y0;  ///< The distance across the hue, in half-codes: (y0 + yCb Cb + yCr Cr + 128) >> 8.
    WedgeCoefficients key, spill;
    int32_t replace_cb, replace_cr;  ///< SpillReplaceColor's chroma codes.
    int32_t luma_gain;               ///< At scale 256.
    int32_t luma_offset;             ///< In codes.
  };

  koJXChromaKeyerYUV() { Init(); }

  /// Restores every default but SpillReplaceColor.
  void Init();
  void Trash() {}

  /// Non-zero writes the key as grey, luma 16 to 236 with neutral chroma, and black outside the crop box. The default
  /// is 0.
  void SetOutputMatte(int on) { OutputMatte = on; }
  /// In percent, [0, 100], low below high. The defaults are 0 and 100.
  void SetKeyMatteMap(double low, double high) {
    KeyMatteMapLow = low;
    KeyMatteMapHigh = high;
  }
  /// In degrees, [0, 360]; the wedge opens this plus one degree. The default is 0.
  void SetKeyAngleTolerance(double degrees) { KeyAngleTolerance = degrees; }
  /// Both [0, 1]. The defaults are 0.
  void SetKeyLiftAndGain(double lift, double gain) {
    KeyLift = lift;
    KeyGain = gain;
  }
  /// Non-zero suppresses spill: a second wedge with the spill parameters gives a spill matte q, and where it falls
  /// below 256 the foreground's chroma moves towards SpillReplaceColor's and its luma towards
  /// SpillLumaGain * Y + SpillLumaOffset before compositing. The default is 0.
  void SetApplySpill(int on) { ApplySpill = on; }
  /// The colour whose chroma replaces spill. The default is (0, 0, 0, 1). The spill is written to the pair's bytes, so
  /// a chroma beyond the byte range (a colour outside [0, 1]) wraps.
  void SetSpillReplaceColor(koJXColor& color) { SpillReplaceColor = color; }
  /// The luma of spill becomes gain * Y + offset, the offset in units of full scale. The defaults are 1 and 0.
  void SetSpillLumaGainAndOffset(double gain, double offset) {
    SpillLumaGain = gain;
    SpillLumaOffset = offset;
  }
  /// The spill wedge's opening, as for the key; checked only with ApplySpill. The default is 0.
  void SetSpillAngleTolerance(double degrees) { SpillAngleTolerance = degrees; }
  /// The spill wedge's lift and gain, as for the key; checked only with ApplySpill. The defaults are 0.
  void SetSpillLiftAndGain(double lift, double gain) {
    SpillLift = lift;
    SpillGain = gain;
  }
  /// The spill matte map, as for the key; checked only with ApplySpill. The defaults are 0 and 100.
  void SetSpillMatteMap(double low, double high) {
    SpillMatteMapLow = low;
    SpillMatteMapHigh = high;
  }
  /// Writes 0.4 * lift and 8 * gain + 1, the apex offset and the slope of a wedge.
  static void RemapLiftAndGain(double lift, double gain, double* lift_out, double* gain_out) {
    if (lift_out) *lift_out = 0.4 * lift;
    if (gain_out) *gain_out = 8 * gain + 1;
  }

  int Verify() override;
  int DoEffect() override;

  /// The coefficients of a run, with the Rec. 709 matrix if `is709`.
  Coefficients ComputeCoefficients(bool is709) const;
  /// The rows, for input of the Rec. 709 matrix if `is709` and in the order Cb Y0 Cr Y1 if `alternate`. Returns 1.
  int ChromaKeyYCC422(int is709, int alternate);
  /// The same with the middle of each keyed row four pairs at a time; it never writes the matte. It can differ from
  /// the rows above by a few codes, and gives the same below sixteen keyed pixels. It polls only the interrupt
  /// function. Returns 1.
  int ChromaKeyYCC422_SSE2(int is709, int alternate);
  /// Does nothing and returns 1.
  int ChromaKeyYCC422_MMX(int, int) { return 1; }

  int OutputMatte = 0;
  double KeyMatteMapLow = 0;
  double KeyMatteMapHigh = 100;
  double KeyAngleTolerance = 0;
  double KeyLift = 0;
  double KeyGain = 0;
  int ApplySpill = 0;
  koJXColor SpillReplaceColor{0, 0, 0, 1};
  double SpillLumaGain = 1;
  double SpillLumaOffset = 0;
  double SpillAngleTolerance = 0;
  double SpillLift = 0;
  double SpillGain = 0;
  double SpillMatteMapLow = 0;
  double SpillMatteMapHigh = 100;

 protected:
  /// Adds what DoEffect refuses, so that a refused run writes nothing.
  int CheckImages() override;

 private:
  /// The rows, with the vector body where `vectors` is given.
  JX_LOCAL void KeyRows(const Coefficients& coefficients, bool alternate, bool function_poll,
                        const kojx::key::ChromaKeyerVectors* vectors);
  /// What Verify asks of the parameters, which Execute asks too.
  JX_LOCAL bool ParametersInRange() const;
};
