// Edge detectors over the 3x3 neighbourhood of each pixel.
// Threads: in parallel, each effect of this header: the bordered copy whatever the interrupt, and the rows unless an
// interrupt is set, the concurrency is 1 or an input shares the output's memory, and then on the calling thread,
// polling the interrupt after each row.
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

namespace kojx {

namespace filter {
struct EdgeDetectorRun;
struct CompassStepRun;
}  // namespace filter

/// What the 3x3 detectors share: a type of `Type`, the sensitivity and bias of the magnitude, and a radius of 1 that
/// each run sets again.
template <class Type>
class EdgeDetector : public koJXMonadicSpatialProc {
 public:
  EdgeDetector() { Init(); }
  EdgeDetector(const EdgeDetector&) : EdgeDetector() {}
  EdgeDetector& operator=(const EdgeDetector&) { return *this; }

  /// Type 1, sensitivity 1, bias 0 and radius 1.
  void Init() {
    m_eType = Type(1);
    m_dfEdgeSensitivity = 1;
    m_dfBias = 0;
    SetRadius(1.0f);
  }
  void Trash() {}

  int PrepareData() override {
    SetRadius(1.0f);
    return koJXMonadicSpatialProc::PrepareData();
  }

  /// The default is the first of the type's values.
  void SetType(Type type) { m_eType = type; }
  Type GetType() const { return m_eType; }
  /// From 0 to 1: 1 keeps every edge, and 0 none. The default is 1.
  void SetEdgeSensitivity(double sensitivity) { m_dfEdgeSensitivity = sensitivity; }
  double GetEdgeSensitivity() const { return m_dfEdgeSensitivity; }
  /// From 0 to 1 of full scale, added to each edge that is kept. The default is 0.
  void SetBias(double bias) { m_dfBias = bias; }
  double GetBias() const { return m_dfBias; }

 protected:
  Type m_eType;
  double m_dfEdgeSensitivity;
  double m_dfBias;

 private:
  friend struct kojx::filter::EdgeDetectorRun;
};

}  // namespace kojx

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
/// mono ignores the channel bits. The radius is always 1: each run sets it again.
///
/// Besides the codes of koJXMonadicSpatialProc, from Verify:
/// - oxelErrFormatNotSupported: any other format (also from Execute).
/// - oxelErrInvalidEdgeDetectorType: the type is neither of the two.
/// - oxelErrEdgeSensitivityOutOfRange, oxelErrBiasOutOfRange: for the magnitude, either lies outside [0, 1].
///
/// The type's default is koJXEdgeDetectMagnitude; see kojx::EdgeDetector for the other parameters.
class JX_API koJXRobertsImg : public kojx::Named<"koJXRobertsImg", kojx::EdgeDetector<koJXEdgeDetectType>> {
 public:
  int Verify() override;
  int DoEffect() override;

  // ---- The routines that DoEffect chooses from, for use during a run. Each refuses a format that is not its own.

  /// RGBA_RAW_32.
  int Roberts8();
  int RobertsAngle8();
  int ClearOutput8();
  /// RGBA_RAW_64 and MONO_RAW_16; ClearOutput16 also MONO_S2_14.
  int Roberts16();
  int RobertsAngle16();
  int ClearOutput16();

 private:
  enum class Output { kMagnitude, kAngle, kClear };
  JX_LOCAL int Run(Output output, bool (*serves)(const _hmwUID& format));
};

/// Finds edges as koJXRobertsImg does, with the middle sample of each side weighing a half (halved and rounded down)
/// and gy the upper line's sum minus the lower line's, so that a brighter area above an edge points at 90 degrees.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8, MONO_RAW_16.
///
/// The threshold, bias, angle, mask, channel bits and clearing are those of koJXRobertsImg; the mask mixes bytes by two
/// look-ups in oxelNormMult. An 8-bit magnitude is at most 764 before it saturates. The radius is always 1: each run
/// sets it again.
///
/// Besides the codes of koJXMonadicSpatialProc, from Verify:
/// - oxelErrFormatNotSupported: any other format (also from Execute).
/// - oxelErrInvalidEdgeDetectorType: the type is neither of the two.
/// - oxelErrEdgeSensitivityOutOfRange, oxelErrBiasOutOfRange: for the magnitude, either lies outside [0, 1].
///
/// The type's default is koJXEdgeDetectMagnitude; see kojx::EdgeDetector for the other parameters.
class JX_API koJXSobelImg : public kojx::Named<"koJXSobelImg", kojx::EdgeDetector<koJXEdgeDetectType>> {
 public:
  int Verify() override;
  int DoEffect() override;

  // ---- The routines that DoEffect chooses from, for use during a run. Each refuses a format that is not its own.

  /// RGBA_RAW_32 and MONO_RAW_8.
  int Sobel8();
  int SobelAngle8();
  int ClearOutput8();
  /// RGBA_RAW_64 and MONO_RAW_16.
  int Sobel16();
  int SobelAngle16();
  int ClearOutput16();

 private:
  enum class Output { kMagnitude, kAngle, kClear };
  JX_LOCAL int Run(Output output, int sample_bytes);
};

// ---- Edges from the second difference

/// Finds where a pixel stands out above its neighbours: r = 4 times the pixel minus its four side neighbours, or 8
/// times it minus all eight. Each channel is its own, and no absolute value is taken, so a pixel darker than its
/// neighbours gives 0.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8, MONO_RAW_16.
///
/// The threshold, bias, mask, channel bits and clearing are those of koJXRobertsImg's magnitude. The radius is always
/// 1: each run sets it again.
///
/// Besides the codes of koJXMonadicSpatialProc, from Verify:
/// - oxelErrFormatNotSupported: any other format (also from Execute).
/// - oxelErrInvalidLaplaceType: the type is neither of the two.
/// - oxelErrEdgeSensitivityOutOfRange, oxelErrBiasOutOfRange: either lies outside [0, 1].
///
/// The type's default is koJXLaplaceFourNeighbours; see kojx::EdgeDetector for the other parameters.
class JX_API koJXLaplaceImg : public kojx::Named<"koJXLaplaceImg", kojx::EdgeDetector<koJXLaplaceType>> {
 public:
  int Verify() override;
  int DoEffect() override;

  // ---- The routines that DoEffect chooses from, for use during a run. Each refuses a format that is not its own.

  /// RGBA_RAW_32 and MONO_RAW_8.
  int DLaplace8();
  int SLaplace8();
  int ClearOutput8();
  /// RGBA_RAW_64 and MONO_RAW_16.
  int DLaplace16();
  int SLaplace16();
  int ClearOutput16();

 private:
  enum class Output { kFour, kEight, kClear };
  JX_LOCAL int Run(Output output, int sample_bytes);
};

// ---- Edges towards compass directions

/// The compass directions of koJXGradientImg and koJXEmbossImg, as bits of a direction word. North is up.
enum : unsigned {
  koJXDirectionE = 0x01,
  koJXDirectionNE = 0x02,
  koJXDirectionN = 0x04,
  koJXDirectionNW = 0x08,
  koJXDirectionW = 0x10,
  koJXDirectionSW = 0x20,
  koJXDirectionS = 0x40,
  koJXDirectionSE = 0x80,
  koJXDirectionAll = 0xFF,
};

/// Marks where the brightness rises towards the chosen compass directions. For each direction the response g is the
/// three samples of the 3x3 neighbourhood on the side it points to, minus the three on the other side; where g is above
/// t = (1 - sensitivity) * full scale it gives g + bias * full scale, saturated, and elsewhere 0. Each channel gets the
/// largest response of the directions.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8, MONO_RAW_16.
///
/// A mask mixes each response with the input pixel before the largest is taken; where it is 0 the whole input pixel
/// passes. In RGBA the channels that the mode leaves out get the input; mono ignores the channel bits. Sensitivity
/// exactly 0 writes 0. It may run in place. The radius is always 1.
///
/// Besides the codes of koJXMonadicSpatialProc:
/// - oxelErrFormatNotSupported: any other format.
/// - oxelErrInvalidDirection (Verify): the direction word is 0 or above koJXDirectionAll.
/// - oxelErrEdgeSensitivityOutOfRange, oxelErrBiasOutOfRange (Verify): either lies outside [0, 1].
class JX_API koJXGradientImg : public kojx::Named<"koJXGradientImg", koJXMonadicSpatialProc> {
 public:
  koJXGradientImg() { Init(); }
  koJXGradientImg(const koJXGradientImg&) : koJXGradientImg() {}
  koJXGradientImg& operator=(const koJXGradientImg&) { return *this; }

  /// East, sensitivity 1, bias 0 and radius 1.
  void Init();
  void Trash() {}

  int Verify() override;
  int PrepareData() override;
  int DoEffect() override;

  /// A set of koJXDirection... bits; a run looks at the low eight. The default is koJXDirectionE.
  void SetDirection(unsigned directions) { m_nDirection = directions; }
  unsigned GetDirection() const { return m_nDirection; }
  /// From 0 to 1: 1 keeps every rise, and 0 none. The default is 1.
  void SetEdgeSensitivity(double sensitivity) { m_dfEdgeSensitivity = sensitivity; }
  double GetEdgeSensitivity() const { return m_dfEdgeSensitivity; }
  /// From 0 to 1 of full scale, added to each response that is kept. The default is 0.
  void SetBias(double bias) { m_dfBias = bias; }
  double GetBias() const { return m_dfBias; }

  // ---- The steps of DoEffect, for use during a run: the output that no direction has raised yet, and the largest of
  // it and one direction's response. The 8-bit ones take RGBA_RAW_32 and MONO_RAW_8, the 16-bit ones RGBA_RAW_64 and
  // MONO_RAW_16; each refuses another format.

  int PrepareOutput8();
  int PrepareOutput16();
  int GradientE8();
  int GradientNE8();
  int GradientN8();
  int GradientNW8();
  int GradientW8();
  int GradientSW8();
  int GradientS8();
  int GradientSE8();
  int GradientE16();
  int GradientNE16();
  int GradientN16();
  int GradientNW16();
  int GradientW16();
  int GradientSW16();
  int GradientS16();
  int GradientSE16();

 protected:
  unsigned m_nDirection;
  double m_dfEdgeSensitivity;
  double m_dfBias;

 private:
  /// `prepare` clears the output first; `directions` then raise it.
  JX_LOCAL int Run(bool prepare, unsigned directions, int sample_bytes);
  friend struct kojx::filter::CompassStepRun;
};

/// Gives the image relief: for each chosen direction, each sample plus the response of koJXGradientImg, saturated. Flat
/// areas keep their value. Each channel gets the largest of the directions. There is no threshold and no bias.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8, MONO_RAW_16.
///
/// The mask, channel bits and radius are as for koJXGradientImg.
///
/// Besides the codes of koJXMonadicSpatialProc:
/// - oxelErrFormatNotSupported: any other format.
/// - oxelErrInvalidDirection (Verify): the direction word is 0 or above koJXDirectionAll.
class JX_API koJXEmbossImg : public kojx::Named<"koJXEmbossImg", koJXMonadicSpatialProc> {
 public:
  koJXEmbossImg() { Init(); }
  koJXEmbossImg(const koJXEmbossImg&) : koJXEmbossImg() {}
  koJXEmbossImg& operator=(const koJXEmbossImg&) { return *this; }

  /// East and radius 1.
  void Init();
  void Trash() {}

  int Verify() override;
  int PrepareData() override;
  int DoEffect() override;

  /// A set of koJXDirection... bits; a run looks at the low eight. The default is koJXDirectionE.
  void SetDirection(unsigned directions) { m_nDirection = directions; }
  unsigned GetDirection() const { return m_nDirection; }

  // ---- The steps of DoEffect, as for koJXGradientImg.

  int PrepareOutput8();
  int PrepareOutput16();
  int EmbossE8();
  int EmbossNE8();
  int EmbossN8();
  int EmbossNW8();
  int EmbossW8();
  int EmbossSW8();
  int EmbossS8();
  int EmbossSE8();
  int EmbossE16();
  int EmbossNE16();
  int EmbossN16();
  int EmbossNW16();
  int EmbossW16();
  int EmbossSW16();
  int EmbossS16();
  int EmbossSE16();

 protected:
  unsigned m_nDirection;

 private:
  JX_LOCAL int Run(bool prepare, unsigned directions, int sample_bytes);
  friend struct kojx::filter::CompassStepRun;
};
