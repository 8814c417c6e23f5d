// Edge detectors over the 3x3 neighbourhood of each pixel.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/processor/spatial_processor.h"

/// What an edge detector writes.
enum koJXEdgeDetectType : int32_t {
  koJXEdgeDetectMagnitude = 1,  ///< The strength of the edge.
  koJXEdgeDetectAngle = 2,      ///< The direction of the gradient, with a full turn as full scale.
};

/// Which neighbours a Laplace detector compares a pixel with.
enum koJXLaplaceType : int32_t {
  koJXLaplaceFourNeighbours = 1,   ///< Those at its sides, above and below.
  koJXLaplaceEightNeighbours = 2,  ///< The whole 3x3 neighbourhood.
};

// ---- Edges from the first difference

/// Finds edges from the differences of the 3x3 neighbourhood: gx, the right column's sum minus the left column's, and
/// gy, the lower line's sum minus the upper line's. Each channel is its own.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8, MONO_RAW_16, MONO_S2_14, MONO_FLOAT.
///
/// - koJXEdgeDetectMagnitude: m = |gx| + |gy| where m is above t = (1 - sensitivity) * full scale, plus bias * full
///   scale and saturated; 0 elsewhere, whatever the bias. Sensitivity exactly 0 writes 0 without looking.
/// - koJXEdgeDetectAngle: atan2(gy, gx), from 0 to 360 degrees, times full scale / 360 and rounded. A half turn comes
///   out a little short (179.99958 degrees, so 127 in 8 bits). MONO_FLOAT gets the fraction of a turn.
///
/// On MONO_S2_14 and MONO_FLOAT the samples are taken within [0, 1] first. The mask mixes the result with the input
/// pixel, and where it is 0 the whole input pixel passes. In RGBA the channels that the mode leaves out get the input;
/// mono ignores the channel bits. It runs on the calling thread, polling the interrupt after each row. The radius is
/// always 1: each run sets it again.
///
/// Besides the codes of koJXMonadicSpatialProc, from Verify:
/// - oxelErrFormatNotSupported: any other format (also from Execute).
/// - oxelErrInvalidEdgeDetectorType: the type is neither of the two.
/// - oxelErrEdgeSensitivityOutOfRange, oxelErrBiasOutOfRange: for the magnitude, either lies outside [0, 1].
class JX_API koJXRobertsImg : public kojx::Named<"koJXRobertsImg", koJXMonadicSpatialProc> {
 public:
  koJXRobertsImg() { Init(); }
  koJXRobertsImg(const koJXRobertsImg&) : koJXRobertsImg() {}
  koJXRobertsImg& operator=(const koJXRobertsImg&) { return *this; }

  /// The magnitude, sensitivity 1, bias 0 and radius 1.
  void Init();
  void Trash() {}

  int Verify() override;
  int PrepareData() override;
  int DoEffect() override;

  /// The default is koJXEdgeDetectMagnitude.
  void SetType(koJXEdgeDetectType type) { m_eType = type; }
  koJXEdgeDetectType GetType() const { return m_eType; }
  /// From 0 to 1: 1 keeps every edge, and 0 none. The default is 1.
  void SetEdgeSensitivity(double sensitivity) { m_dfEdgeSensitivity = sensitivity; }
  double GetEdgeSensitivity() const { return m_dfEdgeSensitivity; }
  /// From 0 to 1 of full scale, added to each edge that is kept. The default is 0.
  void SetBias(double bias) { m_dfBias = bias; }
  double GetBias() const { return m_dfBias; }

  // ---- The routines that DoEffect chooses from, for use during a run. Each refuses a format that is not its own.

  /// RGBA_RAW_32.
  int Roberts8();
  int RobertsAngle8();
  int ClearOutput8();
  /// RGBA_RAW_64 and MONO_RAW_16; ClearOutput16 also MONO_S2_14.
  int Roberts16();
  int RobertsAngle16();
  int ClearOutput16();

 protected:
  koJXEdgeDetectType m_eType;
  double m_dfEdgeSensitivity;
  double m_dfBias;

 private:
  enum class Output { kMagnitude, kAngle, kClear };
  JX_LOCAL int Run(Output output, bool (*serves)(const _hmwUID& format));
};

// ---- Edges from the second difference

/// Finds where a pixel stands out above its neighbours: r = 4 times the pixel minus its four side neighbours, or 8
/// times it minus all eight. Each channel is its own, and no absolute value is taken, so a pixel darker than its
/// neighbours gives 0.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8, MONO_RAW_16.
///
/// The threshold, bias, mask, channel bits and clearing are those of koJXRobertsImg's magnitude. It runs on the calling
/// thread, polling the interrupt after each row. The radius is always 1.
///
/// Besides the codes of koJXMonadicSpatialProc, from Verify:
/// - oxelErrFormatNotSupported: any other format (also from Execute).
/// - oxelErrInvalidLaplaceType: the type is neither of the two.
/// - oxelErrEdgeSensitivityOutOfRange, oxelErrBiasOutOfRange: either lies outside [0, 1].
class JX_API koJXLaplaceImg : public kojx::Named<"koJXLaplaceImg", koJXMonadicSpatialProc> {
 public:
  koJXLaplaceImg() { Init(); }
  koJXLaplaceImg(const koJXLaplaceImg&) : koJXLaplaceImg() {}
  koJXLaplaceImg& operator=(const koJXLaplaceImg&) { return *this; }

  /// Four neighbours, sensitivity 1, bias 0 and radius 1.
  void Init();
  void Trash() {}

  int Verify() override;
  int PrepareData() override;
  int DoEffect() override;

  /// The default is koJXLaplaceFourNeighbours.
  void SetType(koJXLaplaceType type) { m_eType = type; }
  koJXLaplaceType GetType() const { return m_eType; }
  /// As for koJXRobertsImg. The default is 1.
  void SetEdgeSensitivity(double sensitivity) { m_dfEdgeSensitivity = sensitivity; }
  double GetEdgeSensitivity() const { return m_dfEdgeSensitivity; }
  /// As for koJXRobertsImg. The default is 0.
  void SetBias(double bias) { m_dfBias = bias; }
  double GetBias() const { return m_dfBias; }

  // ---- The routines that DoEffect chooses from, for use during a run. Each refuses a format that is not its own.

  /// RGBA_RAW_32 and MONO_RAW_8.
  int DLaplace8();
  int SLaplace8();
  int ClearOutput8();
  /// RGBA_RAW_64 and MONO_RAW_16.
  int DLaplace16();
  int SLaplace16();
  int ClearOutput16();

 protected:
  koJXLaplaceType m_eType;
  double m_dfEdgeSensitivity;
  double m_dfBias;

 private:
  enum class Output { kFour, kEight, kClear };
  JX_LOCAL int Run(Output output, int sample_bytes);
};
