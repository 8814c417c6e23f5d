// A glow around the bright parts of an image.
#pragma once

#include "jx/base/api.h"
#include "jx/filter/blur.h"

/// Blurs the image, keeps of the blur what is bright, and screens that over the image. The Rec. 601 luma of the blurred
/// pixel sets a weight, 0 below the low threshold, full above the high one and a ramp between, scaled by the presence;
/// each colour channel G of the blur times that weight is screened over the input S: G + S (1 - G). Alpha is the
/// input's.
///
/// Formats: RGBA_RAW_32.
///
/// Threads: in parallel: the copies of the input that the blur and the glow read are made in parallel whatever the
/// interrupt, and the blur's passes and the glow's rows run in parallel unless an interrupt is set, the concurrency is
/// 1 or an input shares the output's memory, and then on the calling thread, polling the interrupt after each row of
/// the glow.
///
/// The blur is that of koJXBlurImg, with its type, degree and radius, here called the diffusion level: with a degree
/// of 0 or both radii below 1, Execute copies the input with no glow, and where the copy refuses the call, records the
/// code that Verify gives it, as koJXBlurImg does. The blur runs on the colour channels. A mask mixes the result with
/// the input, where it is 0 the input passes whole, and the channels that the mode leaves out keep the input.
///
/// Besides the codes of koJXBlurImg:
/// - oxelErrFormatNotSupported: any other format; under a mask that Verify refuses, Execute records the code that
///   Verify gives the call instead.
/// - oxelErrDegreeOutOfRange (Verify): the presence lies outside [0, 1].
/// - oxelErrThresholdOutOfRange (Verify): a threshold lies outside [0, 1].
class JX_API koJXOpticGlowImg : public kojx::Named<"koJXOpticGlowImg", koJXBlurImg> {
 public:
  koJXOpticGlowImg() { Init(); }
  koJXOpticGlowImg(const koJXOpticGlowImg&) : koJXOpticGlowImg() {}
  koJXOpticGlowImg& operator=(const koJXOpticGlowImg&) { return *this; }

  /// Diffusion level 3, presence 0.8, thresholds 0.1 and 0.9, a box blur of degree 1.
  void Init();
  void Trash() {}

  int Verify() override;
  int ProcessData() override;

  /// The radius of the blur in pixels, in both directions. The default is 3.
  void SetDiffusionLevel(double level);
  double GetDiffusionLevel() const { return GetRadiusX(); }
  /// From 0 to 1: how much of the glow is laid over the image. The default is 0.8.
  void SetDiffusionPresence(double presence) { m_dfDiffusionPresence = presence; }
  double GetDiffusionPresence() const { return m_dfDiffusionPresence; }
  /// From 0 to 1 of full scale: the blurred luma at which the glow starts, and where it is full. The defaults are 0.1
  /// and 0.9.
  void SetThresholds(double low, double high) {
    m_dfLowThreshold = low;
    m_dfHighThreshold = high;
  }
  /// Either pointer may be null.
  void GetThresholds(double* low, double* high) const;

  /// The glow over what the blur left in the output, for use during a run. OpticGlow16 does nothing.
  int OpticGlow8();
  int OpticGlow16() { return oxelSuccess; }

 protected:
  double m_dfDiffusionPresence;
  double m_dfLowThreshold;
  double m_dfHighThreshold;

 private:
  /// A copy of the input under the processed region, made in parallel, for a glow whose blur writes over its input.
  JX_LOCAL iptr<IWGImage> CopyOfSource();
};
