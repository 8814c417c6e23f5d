// A linear colour-difference key for blue and green screens on RGBA.
#pragma once

#include "jx/base/api.h"
#include "jx/key/keyer_base.h"

/// Writes input B (the fill) with an alpha pulled from input A (the key source) by a colour difference:
///
///     alpha = 1 + C0 * C1 * P - C0 * min(K, Kk) + C2 * T, limited to [0, 1],
///
/// where K is the key channel, P the reference channel and T the third, all as fractions of full scale, and Kk the key
/// colour's key channel. A key colour whose blue is below its green keys a green backing (K green, P red, T blue); any
/// other keys a blue one (K blue, P green, T red). The colour of input B is copied unchanged. Integer formats take
/// the weights in fixed point, float the formula in double.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, RGBA_S2_14 and RGBA_FLOAT, as output and both inputs. The crop box must pass
/// Verify but does not limit the keyed region.
///
/// Threads: in parallel unless its order could show, and then the interrupt function is called after each row.
///
/// Besides the codes of koJXKeyerBase:
/// - oxelErrFormatNotRGB: another format. Execute refuses one with the code that Verify gives the call, whatever Verify
///   finds first.
class JX_API koJXBlueGreenKeyer : public kojx::Named<"koJXBlueGreenKeyer", koJXKeyerBase> {
 public:
  koJXBlueGreenKeyer() { Init(); }

  /// Sets C0, C1 and C2 to 0.
  void Init() { C0 = C1 = C2 = 0; }
  void Trash() {}

  /// The gain of the key channel. Unchecked; the default is 0.
  void SetC0(double value) { C0 = value; }
  /// The weight of the reference channel, on top of C0. Unchecked; the default is 0.
  void SetC1(double value) { C1 = value; }
  /// The weight of the third channel. Unchecked; the default is 0.
  void SetC2(double value) { C2 = value; }
  /// Non-zero keeps the output alpha at or below input B's. The default is 0.
  void SetKeepOrigAlphaFlag(int on) { KeepOrigAlphaFlag = on; }

  int Execute() override;
  int Verify() override;
  int DoEffect() override;

  double C0 = 0;
  double C1 = 0;
  double C2 = 0;
  int KeepOrigAlphaFlag = 0;

 protected:
  /// Adds what DoEffect refuses, so that a refused run writes nothing.
  int CheckImages() override;
};
