// Removing speckles and keeping edges.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/spatial_processor.h"

class koJXBlurImg;

/// Smooths flat areas and leaves edges sharp: it finds the edges of a grey copy with koJXRobertsImg, and blurs the
/// image (koJXBlurImg of type koJXBlurTypeFlat, degree 0.333) through the inverted edge map, so that the blur counts
/// fully where there is no edge and not at all on a strong one. A mask limits the map, and so the blur, to itself.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8, MONO_RAW_16. A mask has the image's sample size.
///
/// Threads: in parallel: the stages run one after the other, each as its own header says and each with the interrupt,
/// so that with an interrupt set the bordered copies of their inputs, the copy of the grey image and the inversion of
/// the edge map still go to several threads. A stage that fails gives the despeckle its code.
///
/// Besides the codes of koJXMonadicSpatialProc:
/// - oxelErrFormatNotSupported: any other format.
/// - oxelErrEdgeSensitivityOutOfRange (Verify): the sensitivity lies outside [0, 1].
/// - oxelErrRadiusOutOfRange (Verify): the speckle reduction lies outside [0, 2^30]. Where Execute refuses such a
///   reduction, whose blur's copy no memory holds, it records the code that Verify gives the call.
/// - oxelErrOutOfMemory: a temporary image could not be made (Execute), or the blur's neighbourhood does not fit the
///   frame, as koJXBlurImg's header bounds it (Verify, and Execute before it writes anything).
class JX_API koJXDespeckleImg : public kojx::Named<"koJXDespeckleImg", koJXMonadicSpatialProc> {
 public:
  koJXDespeckleImg() { Init(); }
  koJXDespeckleImg(const koJXDespeckleImg&) : koJXDespeckleImg() {}
  koJXDespeckleImg& operator=(const koJXDespeckleImg&) { return *this; }

  /// Sensitivity 1 and speckle reduction 1.5.
  void Init();
  void Trash() {}

  int Verify() override;
  int PrepareData() override;
  int DoEffect() override;

  /// Of the edge detector, from 0 to 1: 1 finds every edge. The default is 1.
  void SetEdgeSensitivity(double sensitivity) { m_dfEdgeSensitivity = sensitivity; }
  double GetEdgeSensitivity() const { return m_dfEdgeSensitivity; }
  /// The radius of the blur in pixels, from 0 to 2^30; below 1 nothing is blurred. The default is 1.5.
  void SetSpeckleReduction(float radius) { m_fSpeckleReduction = radius; }
  float GetSpeckleReduction() const { return m_fSpeckleReduction; }

  /// DoEffect on 8-bit and on 16-bit images. Each refuses the other's formats.
  int Despeckle8();
  int Despeckle16();

 protected:
  double m_dfEdgeSensitivity;
  float m_fSpeckleReduction;

 private:
  /// A stage's `result`, recording its code as ours.
  JX_LOCAL int FailedStage(const koJXProcessor& stage, int result);
  JX_LOCAL int Despeckle(int sample_bytes);
  /// Gives the blur that ends the run all but its mask, which the run makes.
  JX_LOCAL void SetUpBlur(koJXBlurImg& blur) const;
  /// Whether that blur takes its neighbourhood, which it refuses where it does not fit the frame.
  JX_LOCAL bool BlurFits() const;
};
