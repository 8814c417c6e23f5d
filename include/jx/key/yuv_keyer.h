// A colour-difference keyer for blue and green screens on 8-bit 4:2:2 video and 8-bit RGBA.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/color/color.h"
#include "jx/key/keyer_base.h"

/// Lays input A (the key source and foreground) over input B (the background) by a matte from a weighted colour
/// difference: the key value K = 255 + k1 * k2 * P + k3 * Q - k1 * min(S, Sk), where S is the screen channel (blue or
/// green, whichever dominates the key colour), P the balance channel, Q the third, and Sk the key colour's screen
/// channel. The matte is 0 at and below 255 * low clip, 255 at and above 255 * high clip, linear between. Spill
/// suppression pulls the chroma of pixels whose screen channel rises above the others towards the spill colour. Unlike
/// a composite's, input A is the front here, and the dominant input by default.
///
/// Formats, as output and both inputs:
/// - RGBA_RAW_32, under colour model 64 or 512. The whole processed region is keyed and the output is opaque; with
///   m_OutputMatteFlag it is the matte as grey. A key colour with equal green and blue keys blue.
/// - YCC_422_16, YCC709_422_16, CbYCrY_16, CbYCrY709_16 and their split-field forms, under a colour model of their
///   matrix, or 0. Only the crop box is keyed; outside it the output is input B, so the default box, which is empty,
///   gives input B alone. Equal green and blue key green. m_OutputMatteFlag writes no matte here: it only makes a run
///   take the scalar path, which can round otherwise than the SSE2 one.
///
/// Threads: in parallel unless its order could show. It cannot be interrupted.
///
/// Besides the codes of koJXKeyerBase:
/// - oxelErrFormatNotSupported: another format.
/// - oxelErrColorModelMismatch (Verify): the colour model does not fit the format.
class JX_API koJXYUVKeyer : public kojx::Named<"koJXYUVKeyer", koJXKeyerBase> {
 public:
  /// The fixed-point form of the parameters that the 4:2:2 passes work from. Weights are scaled by 512, constants are
  /// in 8-bit levels.
  struct koJXYuvKeyerCoefficients {
    int16_t m_KeyY, m_KeyCb, m_KeyCr, m_KeyConst;  ///< The key sum, 255 included in its constant.
    int16_t m_ScreenY, m_ScreenCb, m_ScreenCr, m_ScreenConst;
    int16_t m_RedCr, m_RedConst;
    int16_t m_PartnerCb, m_PartnerCr, m_PartnerConst;  ///< The channel that spill is measured against.
    int16_t m_KeyScreen;                               ///< Sk.
    int16_t m_ScreenWeight;                            ///< -4096 * k1.
    int16_t m_SpillThresholdQ;
    int16_t m_SpillSoftnessQ;  ///< Rescaled by 256 / 255.
    int16_t m_SpillLumaOffsetQ;
    int16_t m_SpillLumaGainQ;  ///< Scaled by 128.
    int16_t m_ClipLowQ;
    int16_t m_ClipSlope8;  ///< 256 / (high - low), for the blocks of the SSE2 path.
    int16_t m_ClipHighQ;
    int32_t m_ClipSlope;   ///< 65536 / (high - low).
    int32_t m_ClipOffset;  ///< -65536 * 255 * low / (high - low).
  };

  koJXYUVKeyer();

  /// Resets the parameters of this class, but not m_SpillLumaGain; the spill colour becomes the default colour.
  void Init();
  void Trash() {}

  /// k1, the gain of the difference; k2, the weight of the balance channel relative to k1; k3, the weight of the
  /// third. Unchecked; the defaults are 0.
  void SetCoefficients(double k1, double k2, double k3);
  void GetCoefficients(double* k1, double* k2, double* k3) const;
  /// Key values, as fractions of 255. Unchecked; the defaults are 0 and 1. On 4:2:2, a low clip not below the high one
  /// stands for (0, 1).
  void SetClipValues(double low, double high);
  void GetClipValues(double* low, double* high) const;
  /// Non-zero writes the matte as grey on RGBA, and keeps 4:2:2 off the SSE2 path. The default is 0.
  void SetOutputMatteFlag(int on) { m_OutputMatteFlag = on; }
  /// The default is 1.
  void SetApplySpillCorrectionFlag(int on) { m_ApplySpillCorrection = on; }
  /// The colour whose chroma spill is pulled to. The default is the default colour at construction.
  void SetSpillColor(const koJXColor& color) { m_SpillColor = color; }
  /// In fractions of 255, stored as 8-bit levels. The defaults are 0 and 20 / 255.
  void SetSpillThresholdAndSoftness(double threshold, double softness);
  /// The gain first: the luma of spill pixels on 4:2:2 becomes luma * gain + offset * 255. The defaults are 1 and 0.
  void SetSpillLuminanceOffsetAndGain(double gain, double offset);

  int Verify() override;
  int DoEffect() override;

  /// Fills `coefficients` from the members, with the Rec. 709 matrix if `is709`, else Rec. 601.
  void ComputeKeyingCoefficients(int is709, koJXYuvKeyerCoefficients& coefficients);

  oxelColorModel m_ColorModel = oxelColorModelYCC;  ///< 0, 64 or 512; see the formats.
  double m_Coefficient1 = 0;
  double m_Coefficient2 = 0;
  double m_Coefficient3 = 0;
  double m_ClipLow = 0;
  double m_ClipHigh = 1;
  int m_OutputMatteFlag = 0;
  double m_SpillLumaGain = 1;
  koJXColor m_SpillColor;
  int m_SpillLumaOffset = 0;  ///< In 8-bit levels.
  int m_SpillThreshold = 0;   ///< In 8-bit levels.
  int m_SpillSoftness = 20;   ///< In 8-bit levels.
  int m_ApplySpillCorrection = 1;

 protected:
  /// Adds what DoEffect refuses, so that a refused run writes nothing.
  int CheckImages() override;

 private:
  JX_LOCAL void YCC422Key8_SSE2(int is709, int alternate);
  JX_LOCAL void YCC422Key8_CPP(int is709, int alternate);
  JX_LOCAL void RGBKey8();
  /// Keys one pair of A over one of B. With `average_next` the second pixel's chroma is the mean with A's next pair.
  JX_LOCAL static void KeySpillAndComposite(int average_next, const koJXYuvKeyerCoefficients& c, int apply_spill,
                                            unsigned y0_index, unsigned cb_index, unsigned y1_index, unsigned cr_index,
                                            const unsigned char* spill_color, const unsigned char* key_pair,
                                            const unsigned char* background_pair, unsigned char* out_pair);
  /// The 4:2:2 pass, with `middle` keying the middle of a keyed row.
  template <class Middle>
  JX_LOCAL void KeyPairRows(int is709, int alternate, const Middle& middle);
};
