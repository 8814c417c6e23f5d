// A simple luma key of RGBA images: the luma of input A, by a gain and a brightness, becomes the alpha of input B.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/dyadic_pixel.h"

/// Writes input B (the fill) with an alpha made from the luma of input A (the key source): k = luma * gain +
/// brightness * unity, rounded and limited to [0, unity]. The colour of input B is copied unchanged.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, RGBA_S2_14 and RGBA_FLOAT, as output and both inputs. Execute also runs the
/// other four-sample RGB formats of 8 and 16 bits and S2.14, reading the first three samples as red, green and blue.
///
/// Threads: in parallel unless its order could show, and then the interrupt function is called after each row.
///
/// Besides the codes of koJXDyadicPixelProcBase:
/// - oxelErrFormatNotSupported: another format. Execute refuses one, and any call on a 4:4:4:4 output with alpha that
///   it refuses but for a want of memory, with the code that Verify gives the call, whatever Verify finds first.
/// - oxelWarnKeyerParameterOutOfRange: a parameter is out of range; from Verify also: the mode leaves a colour
///   channel out.
/// - oxelErrColorModelMismatch (Verify): m_ColorModel is neither 64 nor 512.
class JX_API koJXLumaKeyer : public kojx::Named<"koJXLumaKeyer", koJXDyadicPixelProc> {
 public:
  /// Resets the members to their defaults.
  void Init() { *this = koJXLumaKeyer(); }
  void Trash() {}

  /// In units of alpha unity, [-1, 1]. The default is 0.
  void SetBrightness(double brightness) { m_Brightness = brightness; }
  /// [0, 2]. The default, 0, gives every pixel alpha 0.
  void SetGain(double gain) { m_Gain = gain; }
  /// The alpha is at most input B's own. The default is 0.
  void SetKeepOrigAlphaFlag(int on) { m_KeepOrigAlphaFlag = on; }
  /// The key is unity less the key. The default is 0.
  void SetReverseFlag(int on) { m_ReverseFlag = on; }

  int Execute() override;
  int Verify() override;
  int DoEffect() override;

  koJXLumaKeyer& operator=(const koJXLumaKeyer& other) {
    m_ColorModel = other.m_ColorModel;
    m_Brightness = other.m_Brightness;
    m_Gain = other.m_Gain;
    m_KeepOrigAlphaFlag = other.m_KeepOrigAlphaFlag;
    m_ReverseFlag = other.m_ReverseFlag;
    return *this;
  }

  int m_ColorModel = 64;  ///< 512 takes the Rec. 709 weights, 64 the Rec. 601 ones.
  double m_Brightness = 0;
  double m_Gain = 0;
  int m_KeepOrigAlphaFlag = 0;
  int m_ReverseFlag = 0;

 protected:
  /// Adds what DoEffect refuses, so that a refused run writes nothing.
  int CheckImages() override;
};
