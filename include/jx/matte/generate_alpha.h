// A new alpha from the channels of two images.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/format/format_enums.h"
#include "jx/processor/dyadic_pixel.h"

/// Where a new alpha comes from. `a` and `b` are the alphas of inputs A and B. Integer results saturate at the limits
/// of their type, which for S2.14 lie beyond 0 and 1; float results are not limited.
enum koJXGenerateAlphaMode : int32_t {
  koJXGenerateAlphaModeRed = 0,  ///< The red of input B.
  koJXGenerateAlphaModeGreen = 1,
  koJXGenerateAlphaModeBlue = 2,
  koJXGenerateAlphaModeAlpha = 3,         ///< b.
  koJXGenerateAlphaModeLuma = 4,          ///< The luma of input B, expanded to full range if it is at video levels.
  koJXGenerateAlphaModeOr = 5,            ///< Bit by bit, in S2.14 too. In float, the maximum.
  koJXGenerateAlphaModeXor = 6,           ///< Likewise. In float, the difference.
  koJXGenerateAlphaModeDiff = 7,          ///< |a - b|.
  koJXGenerateAlphaModeAnd = 8,           ///< Bit by bit, in S2.14 too. In float, the minimum.
  koJXGenerateAlphaModeMin = 9,           ///< The smaller of a and b.
  koJXGenerateAlphaModeMax = 10,          ///< The larger.
  koJXGenerateAlphaModeAdd = 11,          ///< a + b.
  koJXGenerateAlphaModeAddNoClip = 12,    ///< a + (1 - a) * b.
  koJXGenerateAlphaModeMult = 13,         ///< a * b.
  koJXGenerateAlphaModeLumaDV1_254 = 14,  ///< The luma of input B, with 1 as 0 and 254 as 255. 8-bit YCbCr only.
  koJXGenerateAlphaModeInvMult = 15,      ///< a + b - a * b.
};

/// Gives the colour of input A a new alpha: a channel of input B, or a combination of the two inputs' alphas.
///
/// The processing mode starts as koJXModeAlpha, which leaves the output with the dominant input's colour.
///
/// Formats:
/// - RGBA_RAW_32, BGRA_RAW_32_VIDEO, RGBA_RAW_64, RGBA_S2_14, RGBA_FLOAT. Disabled channels come from the dominant
///   input, and a mask mixes the result with it. The modes go by colour, the channel bits by position.
/// - CbYCrYA in 8 bits, S2.14 and float, Rec. 601 and 709. In 8 bits, SSE2 takes whole blocks of 16 pixels, where luma
///   and the three products can differ by a code from the rest of the row.
/// - CbYCrY likewise. With no alpha to write, only the colour is copied.
///
/// Threads: in parallel, and it cannot be interrupted.
///
/// Besides the codes of koJXDyadicPixelProcBase:
/// - oxelErrFormatNotSupported (Verify): any other format. Execute also runs the other orders and levels of these; it
///   refuses, before anything is written, a separate alpha plane that it has no kernel for, where alpha is to be
///   written.
/// - oxelErrColorModelMismatch (Verify): the mode is one of luma, and the colour model does not suit the output.
/// - oxelErrInvalidMode: the mode is unknown or does not suit the output (Execute: and alpha is to be written).
///
/// Where Execute's checks of the images, the copy of the colour into an output without alpha, or the want of a kernel
/// for an alpha plane refuse a call that Verify refuses, the call records the code that Verify gives it, whatever
/// Verify finds first (a mask, say), but for a want of memory.
class JX_API koJXGenerateAlphaImg : public kojx::Named<"koJXGenerateAlphaImg", koJXDyadicPixelProc> {
 public:
  koJXGenerateAlphaImg() { Init(); }

  /// Restores the three parameters and the processing mode.
  void Init();

  int Verify() override;
  int Execute() override;
  /// Writes an RGBA output. Fails without a code for any other.
  int DoEffect() override;
  /// Works on the whole images, not on the planes that it is given: a matte needs the colour of input B.
  int ExecuteAlphaPart(IWGImage* alpha_a, IWGImage* alpha_b, IWGImage* alpha_output) override;
  /// Writes the alpha plane of a prepared run.
  int ProcessAlphaOfYCCA();

  /// True when only alpha is enabled and input A is both dominant and the output, so that no pair has to be written.
  int IsOddROISupportedForYCC422Formats() override;

  /// The default is koJXGenerateAlphaModeAlpha.
  void SetMode(koJXGenerateAlphaMode mode) { m_eMode = mode; }
  koJXGenerateAlphaMode GetMode() const { return m_eMode; }

  /// Writes one minus the new alpha. The default is 0.
  void SetInvert(int invert) { m_bInvert = invert; }
  int GetInvert() const { return m_bInvert; }

  /// Whose weights make luma of RGB: oxelColorModelYCC or oxelColorModelYCC709. A YCbCr output takes its own model or
  /// the default, oxelColorModelNone.
  void SetColorModel(oxelColorModel model) { m_eColorModel = model; }
  oxelColorModel GetColorModel() const { return m_eColorModel; }

  koJXGenerateAlphaMode m_eMode;
  int m_bInvert;
  oxelColorModel m_eColorModel;

 protected:
  /// Adds the mode, if alpha is to be written.
  int CheckImages() override;

 private:
  JX_LOCAL int CopyColor();
  JX_LOCAL bool OverwritesColorOfInput() const;
  JX_LOCAL int ExecuteFromCopy();
  JX_LOCAL int ExecuteInParts();
  JX_LOCAL bool OutputApart() const;
  JX_LOCAL int ExecuteTried();
  JX_LOCAL bool AlphaPartFindsNoKernel();
  /// Whether the run on the alpha plane, which follows the colour's, would be refused for want of a kernel.
  JX_LOCAL bool AlphaPartIsRefused();
};
