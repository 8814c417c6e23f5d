// A colour-difference key of RGBA images with a linear soft edge.
#pragma once

#include "jx/base/api.h"
#include "jx/key/keyer_base.h"

/// Writes input B (the fill) with an alpha from input A (the key source): where the key channel (blue if the key
/// colour's blue exceeds both its red and its green, else green) exceeds the larger of the two other channels by more
/// than the threshold, the alpha falls linearly from unity to 0 over the softness. The crop box must pass Verify but
/// does not limit the key.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, RGBA_S2_14 and RGBA_FLOAT, as output and both inputs. Execute also runs the
/// other four-sample RGB formats of 8 and 16 bits and S2.14.
///
/// Threads: in parallel unless its order could show, and then the interrupt function is called after each row.
///
/// Besides the codes of koJXKeyerBase:
/// - oxelErrFormatNotSupported: another format.
/// - oxelWarnKeyerParameterOutOfRange (Verify): the mode leaves a channel out, as the default mode does, or a
///   parameter is out of range.
/// - oxelErrFormatNotRGB (Execute): input A is not RGB, where Verify gives no code; Verify refuses such a call, and
///   Execute records the code that it gives instead (oxelErrFormatNotSupported for a YCbCr input, say).
class JX_API koJXLinearKeyer : public kojx::Named<"koJXLinearKeyer", koJXKeyerBase> {
 public:
  void Init() { m_Softness = m_Threshold = 0; }
  void Trash() {}

  /// The width of the ramp, in units of sample unity, [0, 1]. The default is 0, a hard edge.
  void SetSoftness(double softness) { m_Softness = softness; }
  /// How far the key channel may exceed the others before the alpha falls, [-1, 1]. The default is 0.
  void SetThreshold(double threshold) { m_Threshold = threshold; }

  int Verify() override;
  int DoEffect() override;

  double m_Softness = 0;
  double m_Threshold = 0;

 protected:
  /// Adds what DoEffect refuses, so that a refused run writes nothing.
  int CheckImages() override;
};
