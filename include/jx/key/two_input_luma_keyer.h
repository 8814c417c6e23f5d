// Keys one 8-bit 4:2:2 picture over another by its luma.
#pragma once

#include "jx/base/api.h"
#include "jx/key/keyer_base.h"

/// Lays input A (the foreground, and the key source) over input B (the background) by a key from A's luma: the luma,
/// after a gain and brightness and an optional reversal, ramps linearly from 0 at the low clip to 255 at the high clip.
/// Or it shows that key as a grey picture. Unlike a composite's, input A is the front here. Only the crop box is keyed;
/// outside it the output is input B, or black in matte mode, so the default box, which is empty, gives input B alone.
/// Both chroma samples of a pair follow its first pixel's key, and the mix divides by 256. With an odd width, the last
/// pixel is written only in rows outside the crop box.
///
/// Formats: YCC_422_16, YCC709_422_16, CbYCrY_16, CbYCrY709_16 and their split-field forms (_SF_NTSC, _SF_PAL,
/// _SF_EVEN, _SF_ODD, _SF_TFL, _SF_TFF), as output and both inputs. The channel bits are not read.
///
/// Threads: in parallel unless its order could show. It cannot be interrupted.
///
/// Besides the codes of koJXKeyerBase:
/// - oxelErrFormatNotSupported: another format.
/// - oxelWarnKeyerParameterOutOfRange: a parameter out of range.
class JX_API koJX2InputLumaKeyer : public kojx::Named<"koJX2InputLumaKeyer", koJXKeyerBase> {
 public:
  void Init();
  void Trash() {}

  /// The low clip, as a fraction of the luma range 16 to 235: [0, 1], at most the high clip. The default is 0.
  void SetLumaClip(double clip) { m_LumaClip = clip; }
  /// The high clip: [0, 1]. The default is 1.
  void SetLumaGain(double gain) { m_LumaGain = gain; }
  /// Added to the luma, in units of the luma range: [-1, 1]. The default is 0.
  void SetBrightness(double brightness) { m_Brightness = brightness; }
  /// Multiplies the luma above black: [0, 2]. The default, 0, makes every luma black, so the output is input B.
  void SetGain(double gain) { m_Gain = gain; }
  /// Shows the key as grey, 16 to 235. The default is 0.
  void SetOutputMatteFlag(int on) { m_OutputMatteFlag = on; }
  /// Mirrors the adjusted luma within the video range. The default is 0.
  void SetReverseFlag(int on) { m_ReverseFlag = on; }

  int Verify() override;
  int DoEffect() override;

  /// The keying pass alone, for a run whose PrepareData has been called, in the sample order Cb, Y0, Cr, Y1 when
  /// `alternate_order` is not 0, else Y0, Cb, Y1, Cr. It does not test the format.
  void LumaKeyYCC422_8(int alternate_order);

  double m_LumaClip = 0;
  double m_LumaGain = 1;
  double m_Brightness = 0;
  double m_Gain = 0;
  int m_OutputMatteFlag = 0;
  int m_ReverseFlag = 0;

 protected:
  /// Adds what DoEffect refuses, so that a refused run writes nothing.
  int CheckImages() override;

 private:
  /// What Verify asks of the parameters, which Execute asks too.
  JX_LOCAL bool ParametersInRange() const;
};
