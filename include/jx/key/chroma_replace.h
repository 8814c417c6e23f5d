// Recolours what a key has made transparent: chroma towards the key colour's, luma through a gain and an offset.
#pragma once

#include "jx/base/api.h"
#include "jx/key/keyer_base.h"

/// Converts each pixel of input A to YCbCr and blends it by its own alpha a, a matte that an earlier key made:
///
///     Y' = LumaGain * Y + LumaOffset (limited to the luma range)
///     Yo = Y' + a * (Y - Y'),  Cbo = Ck + a * (Cb - Ck),  Cro = Rk + a * (Cr - Rk)
///
/// where Ck and Rk are the key colour's chroma. Opaque pixels keep their colour; transparent ones take the key colour's
/// chroma. The result, back in RGB, gets input B's alpha. 8 and 16 bits work at studio levels, S2.14 and float at
/// full range, where the offset is carried over to its full-range equivalent; float results are not limited. The
/// 8-bit results wrap where the blend leaves 0 to 255 before the way back to RGB.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, RGBA_S2_14 and RGBA_FLOAT, as output and both inputs. The crop box must pass
/// Verify but does not limit the region.
///
/// Threads: in parallel unless its order could show. It cannot be interrupted.
///
/// Besides the codes of koJXKeyerBase:
/// - oxelErrFormatNotSupported: another format.
/// - oxelErrLumaParameterOutOfRange (Verify): LumaOffset outside [-1, 1] or LumaGain outside [0, 2].
/// - oxelErrColorModelMismatch (Verify): ColorSpace is neither 64 nor 512.
class JX_API koJXChromaReplace : public kojx::Named<"koJXChromaReplace", koJXKeyerBase> {
 public:
  koJXChromaReplace() { Init(); }

  /// LumaOffset 0, LumaGain 1, ColorSpace 64.
  void Init() {
    ColorSpace = 64;
    LumaOffset = 0;
    LumaGain = 1;
  }
  void Trash() {}

  /// The offset in units of full scale, [-1, 1]; the gain [0, 2].
  void SetLuma(double offset, double gain) {
    LumaOffset = offset;
    LumaGain = gain;
  }

  int Verify() override;
  int DoEffect() override;

  int ColorSpace = 64;  ///< 64 takes the Rec. 601 matrix, 512 Rec. 709, for the pixels and the key colour alike.
  double LumaOffset = 0;
  double LumaGain = 1;

 protected:
  /// Adds what DoEffect refuses, so that a refused run writes nothing.
  int CheckImages() override;
};
