// A chroma key of RGBA images by the hue of each pixel in the CbCr plane, with a map of what it keys.
#pragma once

#include "jx/base/api.h"
#include "jx/key/keyer_base.h"

/// Writes input B (the fill) with an alpha pulled from input A (the key source) by a wedge in the chroma plane around
/// the key colour's hue h. With a pixel's chroma (Cb', Cr') scaled as 8-bit video chroma about 127.5 divided by 127.5:
///
///     X = cos h * Cb' + sin h * Cr',  Z = -sin h * Cb' + cos h * Cr'
///     E = (X - 0.4 * Lift - |Z| / tan((AngleTolerance + 1) * pi / 360)) * (8 * Gain + 1), limited to [0, 1]
///     alpha = 1 - E
///
/// so the wedge opens AngleTolerance + 1 degrees, its apex moves out along the hue by Lift, and Gain steepens the fall
/// inside it. A key colour whose chroma lies within 0.01 of grey keys nothing. With KeepOrigAlphaFlag the alpha is at
/// most input B's.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, RGBA_S2_14 and RGBA_FLOAT, as output and both inputs. The crop box must pass
/// Verify but does not limit the keyed region.
///
/// Threads: in parallel unless its order could show, and then the interrupt function is called after each row.
///
/// Besides the codes of koJXKeyerBase:
/// - oxelErrFormatNotSupported: another format.
/// - oxelErrKeyerParameterOutOfRange (Verify): AngleTolerance outside [0, 360], or Lift or Gain outside [0, 1].
/// - oxelErrColorModelMismatch (Verify): ColorSpace is neither 64 nor 512.
class JX_API koJXChromaKeyer : public kojx::Named<"koJXChromaKeyer", koJXKeyerBase> {
 public:
  koJXChromaKeyer() { Init(); }

  /// Resets the members to their defaults.
  void Init() {
    ColorSpace = 64;
    OutputChromaMap = KeepOrigAlphaFlag = 0;
    AngleTolerance = Lift = Gain = 0;
  }
  void Trash() {}

  /// In degrees, [0, 360]. The default is 0.
  void SetAngleTolerance(double degrees) { AngleTolerance = degrees; }
  /// Both [0, 1]. The defaults are 0.
  void SetLiftAndGain(double lift, double gain) {
    Lift = lift;
    Gain = gain;
  }
  /// Non-zero draws the chroma map instead of keying: the chroma plane over the whole output image, Cb growing with x
  /// and Cr with y, grey 1 - E where the wedge keys, elsewhere the colour of that chroma at the key colour's luma, the
  /// axes in blue and the key colour's own chroma in red (only where a pixel falls within 0.001 of it). The inputs are
  /// not read. The default is 0.
  void SetOutputChromaMap(int on) { OutputChromaMap = on; }
  /// Non-zero keeps the output alpha at or below input B's. The default is 0.
  void SetKeepOrigAlphaFlag(int on) { KeepOrigAlphaFlag = on; }

  int Verify() override;
  int DoEffect() override;

  int ColorSpace = 64;  ///< 64 takes the Rec. 601 matrix, 512 Rec. 709, for the key colour and the pixels alike.
  int OutputChromaMap = 0;
  int KeepOrigAlphaFlag = 0;
  double AngleTolerance = 0;
  double Lift = 0;
  double Gain = 0;

 protected:
  /// Adds what DoEffect refuses, so that a refused run writes nothing.
  int CheckImages() override;
};
