// The broadcast-legal limiter: keeps a picture inside the legal RGB, luma and composite ranges, or shows where it
// leaves them, and counts what it finds.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/color/color.h"
#include "jx/processor/monadic_pixel.h"

/// The values of koJXLegalizeImg::m_nMode.
///
/// Modes 1 to 5 use the fixed legal ranges (4:2:2 luma 16 to 235 and chroma 16 to 240 in 8 bits, 0 to 1 and -0.5 to
/// 0.5 normalised; RGB 0 to full scale), ignore the channel bits and the mask, and take a 4:2:2 pair's chroma from its
/// first pixel; an odd last pixel of a 4:2:2 row keeps its value. On 8-bit RGBA, which cannot leave its range, modes 1
/// to 4 copy the input and mode 5 makes every pixel grey at half its luma, marking nothing, with alpha halved too where
/// the processing mode enables it. On S2.14 and float RGBA, mode 1 clamps alpha as well, and modes 4 and 5 do not
/// write it: the output's alpha stays as it was.
///
/// Modes 6 to 8 use the limits that SetSafeColorParams derives and m_fRGBMin to m_fRGBMax, and fill an odd last 4:2:2
/// pixel from its neighbour. On RGBA they work in Rec. 601, read the input as full range (0 to 255 is 0 to 1), keep
/// the channels that the processing mode disables (alpha, by default) and mix the result in by the mask: with the
/// default limits mode 7 copies RGBA, and modes 6 and 8 change only colours saturated beyond the composite window. Set
/// m_fRGBMin and m_fRGBMax (16 / 255 and 235 / 255, say) for RGB to stay within video levels.
enum koJXLegalizeMode : uint32_t {
  koJXLegalizeRGBClip = 1,              ///< Each pixel to RGB, clamped, and back.
  koJXLegalizeGainReduction = 2,        ///< A pair's RGB scaled down until it fits; 8-bit formats only.
  koJXLegalizeSaturationReduction = 3,  ///< A pair's chroma scaled down until its RGB fits; 8-bit formats only.
  koJXLegalizeLumaAndSaturation = 4,    ///< Luma pulled in by m_dfLevel percent, then chroma scaled to fit.
  /// A legal pixel grey at half its luma; one whose RGB passes full scale red, one whose RGB falls below 0 green (each
  /// the grey plus twice the excess), and one whose luma or chroma leaves the legal YCbCr range pure blue.
  koJXLegalizeShowIllegal = 5,
  koJXLegalizeSafeComposite = 6,        ///< Luma range and composite amplitude.
  koJXLegalizeSafeRGB = 7,              ///< The RGB range m_fRGBMin to m_fRGBMax.
  koJXLegalizeSafeRGBAndComposite = 8,  ///< Mode 6, then mode 7.
  koJXLegalizeBypass = 9,               ///< The input, copied, with the default colour outside it.
};

/// Brings a picture inside the ranges a broadcast chain accepts, in one of the nine koJXLegalizeMode modes.
///
/// Composite units: a pixel of luma Y (0 to 1) and chroma Cb, Cr (-0.5 to 0.5) has scaled luma
/// e = Y * m_fLumaScale + m_fLumaOffset, which puts the composite window at -128 to 128, and chroma amplitude
/// a = sqrt((Cb * m_fCbScale)^2 + (Cr * m_fCrScale)^2). It is composite-legal when |e| + a <= 128. The full correction
/// takes half of any excess from luma and half from chroma.
///
/// Formats: the 8-bit 4:2:2 formats, Rec. 601 and Rec. 709, in both byte orders, split fields included, and
/// CbYCrYA_24, CbYCrY709A_24, YCCA_24 and YCC709A_24, whose alpha plane is copied unchanged in every mode;
/// CbYCrY_S2_14, CbYCrY709_S2_14, CbYCrY_FLOAT and CbYCrY709_FLOAT; RGBA_RAW_32, RGBA_S2_14 and RGBA_FLOAT.
///
/// Threads: in parallel; modes 9 and (on 8-bit RGBA) 5 run one nested effect. No run polls the interrupt.
///
/// Besides the codes of koJXMonadicPixelProcBase:
/// - oxelErrFormatNotSupported: any other format, or modes 2 and 3 on a format that is not 8-bit.
/// - oxelErrInvalidMode: m_nMode outside 1 to 9.
/// - oxelErrLevelOutOfRange (Verify): m_dfLevel outside 0 to 100.
/// - oxelErrOutOfMemory (Execute): a working row could not be allocated.
/// - Execute: a failed conversion of mode 5 on 4:2:2, its result as the code; a nested effect that fails (the copy of
///   mode 9, the colour correction of mode 5 on 8-bit RGBA), -1, or oxelErrOutOfMemory when memory ran out.
class JX_API koJXLegalizeImg : public kojx::Named<"koJXLegalizeImg", koJXMonadicPixelProcBase> {
 public:
  /// The violations of one kind that the analysis has seen, over the object's life.
  struct koJXSCLAnalysisLimit {
    uint32_t m_nMaxRun;        ///< The longest run of flagged pixels on one line.
    uint32_t m_nCount;         ///< Flagged pixels.
    uint32_t m_nLongRunCount;  ///< Flagged pixels counted once their colour group reached a run of four in the pair.
  };

  /// Bits of a violation word, one per pixel. Bit k counts in m_aAnalysis[k].
  enum Violation : uint32_t {
    kRedBelow = 0x1,
    kRedAbove = 0x2,
    kGreenBelow = 0x4,
    kGreenAbove = 0x8,
    kBlueBelow = 0x10,
    kBlueAbove = 0x20,
    kLumaBelow = 0x40,
    kLumaAbove = 0x80,
    kCompositeBelow = 0x100,  ///< The scaled luma e is 0 or less.
    kCompositeAbove = 0x200,
  };

  koJXLegalizeImg() { Init(); }

  /// Restores the defaults of the parameters; the counters keep their values.
  void Init();
  void Trash() {}

  int Verify() override;
  using koJXMonadicPixelProcBase::DoEffect;
  int DoEffect() override;
  int DoEffect(const koJXBbox2l& band) override;
  /// Copies the alpha plane of a 4:2:2 format, with the default colour's alpha outside the input: it is never
  /// legalised, in any mode.
  int ExecuteAlphaPart(IWGImage* input_alpha, IWGImage* output_alpha) override;

  /// Derives the seven composite fields. `set_up` non-zero means a 7.5 IRE set-up; `luma_min` and `luma_max` bound
  /// normalised luma; `composite_min` and `composite_max` bound the composite window in IRE. A window narrower than 3
  /// IRE is widened once by 3. Nothing is checked: a reversed window gives negative scales.
  void SetSafeColorParams(int set_up, double luma_min, double luma_max, double composite_min, double composite_max);
  /// Four scales and four offsets (destination = source * scale + offset) between the codes of a 4:2:2 format and
  /// normalised float: `eight_bit` non-zero for 8-bit codes, else S2.14; `to_float` non-zero towards float. Luma's pair
  /// is at index 1 for Cb-first formats and 0 otherwise, chroma's at the other; 2 and 3 repeat 0 and 1.
  void InitScalesAndOffsets(const _hmwUID& format, int eight_bit, int to_float, float* scales, float* offsets);
  /// Writes the report of the counters into `buffer`, which must hold 403 bytes, and returns its length. A fresh
  /// object's report is 102 characters. It reads, for example,
  ///
  ///     SCL: R(0: 0 0 | 12: 6 14) G(0: 0 0 | 0: 0 0) B(0: 0 0 | 0: 0 0)
  ///         Y(0: 0 0 | 0: 0 0) YC(0: 2 2 | 0: 0 0)
  ///
  /// in two lines, the second begun by a tab and both ended by a new line: a group "long: run count" for each
  /// violation, below the limit left of the bar and above it on the right, of R, G and B, of Y the luma range and of
  /// YC the composite window. The three are a record's m_nLongRunCount, m_nMaxRun and m_nCount, printed as signed.
  int GetAnalysisStats(char* buffer);

  // ---- Line operations on float 4:2:2 lines (Cb, Y0, Cr, Y1 a pair; Y 0 to 1, chroma -0.5 to 0.5), float 4:4:4 lines
  // (Cb, Y, Cr and a float never written, a pixel) and float RGBA lines. `count` is in pixels, and 4:2:2 lines are
  // worked in whole pairs. Violation words may be null; with them, the composite lines flag and clamp luma but correct
  // nothing. Destinations may be sources.

  /// Flags the luma range and the composite window, clamps luma and corrects the composite excess. With
  /// m_bInterpolatedChroma it also corrects the second pixel of each pair as a decoder rebuilds it.
  void ProcessYCC422_CompositeLimit_Line(float* source, float* destination, int count, uint32_t* words);
  /// The same for every pixel of a 4:4:4 line.
  void ProcessYCCA444_CompositeLimit_Line(float* source, float* destination, int count, uint32_t* words);
  /// Converts the pairs to RGB in `work` (4 floats a pixel), flags and clamps R, G and B, and converts back: a pair's
  /// chroma comes from its first pixel. `is709_in` and `is709_out` choose the matrices; null `work` does nothing.
  void ProcessYCC422_RGBLimit_Line(float* source, float* destination, int count, uint32_t* words, int is709_in,
                                   int is709_out, float* work);
  /// Flags and clamps R, G and B of an RGBA line; alpha is not touched.
  void ProcessRGBALimit_Line(float* source, float* destination, int count, uint32_t* words);
  /// Adds the words of a line to m_aAnalysis and, unless `destination` is null, writes the analysis picture: a pair
  /// takes the marker colour of the first group (R, G, B, luma, composite) that reached a run of four, else the source
  /// at a third of its level. Safe to call from several threads at once.
  void GenerateAnalysisImageLine(float* source, float* destination, int count, uint32_t* words);
  /// One step of the analysis: counts `word` in `record` if it has `bit`, else ends the run.
  static void CheckAnalysisLimit(uint32_t word, uint32_t bit, int& reached, uint32_t& run, koJXSCLAnalysisLimit* record,
                                 uint32_t threshold);
  /// The composite test of one pixel: sets `*above` or `*below` on a violation and, if `correct`, corrects it.
  void SCLCompositeClip(float* luma, float* cb, float* cr, int correct, int* above, int* below);
  /// The same test, correcting only luma, by the same amount as the full correction.
  void SCLCompositeYOnlyClip(float* luma, float* cb, float* cr, int* above, int* below);
  /// Mode 2 on an 8-bit 4:2:2 line. The tables are 16.16 fixed point, entry 4i + j the weight of input i in output j
  /// and 12 to 14 the offsets: video codes to RGB 0 to 255, and back. `cb_first` non-zero for Cb Y0 Cr Y1 order.
  void ProcessYCC422_AdjustGain_Line(uint8_t* source, uint8_t* destination, int count, const int* to_rgb,
                                     const int* to_video, int cb_first);
  /// Mode 3 on an 8-bit 4:2:2 line, with the matrices of `model`.
  void ProcessYCC422_AdjustSaturation_Line(uint8_t* source, uint8_t* destination, int count, oxelColorModel model,
                                           int cb_first);

  // ---- Parameters, written by the host.

  uint32_t m_nMode = koJXLegalizeRGBClip;  ///< A koJXLegalizeMode, 1 to 9.
  double m_dfLevel = 50.0;                 ///< Percent, 0 to 100: the share of each excess that mode 4 takes from luma.
  // Derived by SetSafeColorParams; the defaults are those of a 7.5 IRE set-up and a window of -19.5 to 109.5 IRE.
  float m_fLumaScale = 183.5658f;
  float m_fInvLumaScale = 0.0054f;  ///< Turns composite units back into luma; not quite 1 / m_fLumaScale by default.
  float m_fLumaOffset = -74.4186f;
  float m_fCbScale = 160.0732f;
  float m_fCrScale = 225.777f;
  float m_fLumaMin = 0.0f;  ///< Normalised luma.
  float m_fLumaMax = 1.0f;
  /// Counters of the analysis, record k for violation bit 1 << k. They start at zero and add up over every run of the
  /// object; Init does not clear them.
  koJXSCLAnalysisLimit m_aAnalysis[10] = {};
  float m_fRGBMin = 0.0f;  ///< The RGB range of modes 7 and 8, 1 being full scale.
  float m_fRGBMax = 1.0f;
  /// Non-zero: modes 6 to 8 also allow for the chroma that a 4:2:2 decoder interpolates. The default is 0.
  int m_bInterpolatedChroma = 0;
  /// Non-zero: modes 6 to 8 count violations into m_aAnalysis and write the analysis picture instead of the limited
  /// one. A pair of pixels there takes the colour of the first group, in the order R, G, B, luma, composite, in which
  /// a run of four or more flagged pixels along the line reaches this pair: red, green or blue for that component
  /// outside m_fRGBMin to m_fRGBMax, white for luma outside m_fLumaMin to m_fLumaMax, yellow for a composite excess.
  /// Every other pair shows the source at a third of its level. The default is 0.
  int m_bAnalysis = 0;

 private:
  template <class Sample>
  JX_LOCAL int ProcessYCC422(const koJXBbox2l& band, oxelColorModel model, int cb_first);
  template <class Sample>
  JX_LOCAL int ProcessYCC422_SafeColorLimiter(const koJXBbox2l& band);
  template <class Sample>
  JX_LOCAL void ProcessYCC422_AdjustLuminanceSaturation_Line(const Sample* source, Sample* destination, int count,
                                                             oxelColorModel model, int cb_first);
  template <class Sample>
  JX_LOCAL int ProcessRGBA(const koJXBbox2l& band);
  template <class Sample>
  JX_LOCAL int ProcessRGBA_SafeColorLimiter(const koJXBbox2l& band);

  /// Mode 9, and mode 5 on 8-bit RGBA: one nested effect over the whole region.
  JX_LOCAL bool RunsNestedEffect() const;
  JX_LOCAL int RunNestedEffect();
  /// Runs `body` for each row of `band` that the field bits leave, last row first.
  template <class Body>
  JX_LOCAL void ForEachBandRow(const koJXBbox2l& band, Body&& body) const;
  /// The analysis of one line into a band's own records.
  JX_LOCAL void AnalyseLine(const float* source, float* destination, int count, const uint32_t* words,
                            koJXSCLAnalysisLimit* records) const;
  /// Adds a band's records to m_aAnalysis; several threads may do so at once.
  JX_LOCAL void MergeAnalysis(const koJXSCLAnalysisLimit* records);
  JX_LOCAL void CompositeClip(float& luma, float& cb, float& cr, bool correct, bool luma_only, int& above,
                              int& below) const;
};
