// The dissolve between two images.
#pragma once

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/processor/dyadic_pixel.h"

namespace kojx::blend {
struct BlendConstants;
}

/// The images, region and settings of one run of koJXBlendImg. It owns nothing, and is good until the run ends.
struct koJXBlendImgProcContext {
  const koJXImageHelper* imageA = nullptr;  ///< All four views take output coordinates.
  const koJXImageHelper* imageB = nullptr;
  const koJXImageHelper* outputImage = nullptr;
  bool dominantIsA = true;
  const koJXImageHelper* maskImage = nullptr;  ///< An empty view when there is no mask.
  koJXImageChannel maskChannel = koJXImageChannelMono;
  unsigned processingMode = 0;
  int processingConcurrency = 0;
  int processorGroup = 0;
  koJXBbox2l region;
  bool useSSE2 = false;
  int (*interruptFct)() = nullptr;
  double alpha = 0;
  int invertMask = 0;
  int lumaDV_1_254 = 0;
};

/// A dissolve: A + (B - A) * alpha in every sample, alpha channels included. A mask mixes that with the dominant input.
///
/// Formats:
/// - RGBA and BGRA in 8 bits, at full range and video levels, and in S2.14; RGBA_RAW_64, RGBA_FLOAT. Disabled channels
///   come from the dominant input. In BGRA_S2_14 the channel bits go by colour, not by position.
/// - MONO_RAW_8, MONO_RAW_8_TD, MONO_RAW_16, MONO_S2_14, MONO_FLOAT. The channel bits play no part.
/// - The twelve 8-bit studio-range 4:2:2 formats, CbYCrY in S2.14 and float, and the eight forms of these with an alpha
///   plane. A pair's chroma goes by the mask of its first pixel. Under a mask, the last pixel of an odd row repeats its
///   neighbour.
///
/// Threads: in parallel. Only masked 4:2:2 and mono (but for MONO_RAW_16) can be interrupted, by the function.
///
/// The mask may be the luma or the alpha of a 4:2:2 image. 8-bit luma counts from 16 to 235. SSE2 takes the whole
/// blocks of a row, and can differ by a code from the scalar arithmetic that finishes it.
///
/// Besides the codes of koJXDyadicPixelProcBase, Verify fails with:
/// - oxelErrFormatNotSupported: any other format. Execute refuses one with the code that Verify gives the call,
///   whatever Verify finds first.
/// - oxelErrMixOutOfRange: alpha is not in [0, 1], or has not been set.
/// - oxelWarnPartialChannelMask: the output is 8-bit BGRA, and only some of its colour channels are enabled.
/// - oxelErrInvalidMaskChannel: a luma option is on, and the output is none of those that it names.
class JX_API koJXBlendImg : public kojx::Named<"koJXBlendImg", koJXDyadicPixelProcBase> {
 public:
  koJXBlendImg() { Init(); }

  void Init();

  int Execute() override;
  int Verify() override;
  int DoEffect() override;
  int IsPixelMaskingSupportedForYCCFormats() override { return 1; }

  /// The weight of input B, in [0, 1]. It starts as -1 and has to be set. Returns `alpha`.
  double SetAlpha(double alpha) { return m_dfAlpha = alpha; }
  double GetAlpha() const { return m_dfAlpha; }

  /// Makes black the full value of a luma mask. For CbYCrY in 8 bits and S2.14, as whole frames. The default is 0.
  void SetInvertMask(int invert) { m_bInvertMask = invert; }
  int GetInvertMask() const { return m_bInvertMask; }

  /// Makes a luma mask count from 1 to 254. For CbYCrY_16 and CbYCrY709_16. The default is 0.
  void SetLumaDV_1_254(int on) { m_bLumaDV_1_254 = on; }
  int GetLumaDV_1_254() const { return m_bLumaDV_1_254; }

  /// During a run, moves the left edge of the processed region to the right. A negative count undoes it.
  void SetStartOffsetX(int columns);
  /// Describes the current run.
  void FillProcContext(koJXBlendImgProcContext& context) const;

  // ---- The kernels among which DoEffect chooses, for a prepared run on the formats that they name. Each returns how
  // many columns of the processed region it has done, from the left, or oxelFailure.

  int Blend();  ///< Masked mono and 4:2:2, in 8 bits, S2.14 or float.
  int BlendRgba8();
  int Blend8_RGB_NoMask();
  int Blend8_RGBA_NoMask();
  int BlendMono8_NoMask();
  int Blend8_YCC422_NoMask();
  int Blend8_NoMask_SSE2();  ///< RGBA and 4:2:2.
  int Blend8_SSE2();         ///< RGBA. Does nothing unless the mask is the alpha of four-byte pixels.
  int Blend16();             ///< RGBA and mono. Writes nothing on other formats.
  int BlendRgbaFloatNoMask();
  int BlendRgbaFloatMask();
  int BlendRgbaFloatMask_SSE2();  ///< Whole blocks of four pixels, if the mask is RGBA too.
  int BlendMonoFloat();
  int BlendS2_14();              ///< RGBA, and mono without a mask. Writes nothing on other formats.
  int BlendRgbaS214Mask_SSE2();  ///< Whole blocks of four pixels.
  int BlendYCC422Float();
  int BlendYCC422S2_14();

 protected:
  double m_dfAlpha;
  int m_bInvertMask;
  int m_bLumaDV_1_254;

 private:
  using Constants = kojx::blend::BlendConstants;
  using RowKernel = void(const kojx::Row&, const Constants&);

  JX_LOCAL Constants MakeConstants() const;
  /// Runs the first `columns` of the processed region, and returns what a kernel does.
  JX_LOCAL int RunColumns(int columns, RowKernel* kernel, const Constants& constants, const kojx::RowOptions& options);
  JX_LOCAL int RunRegion(RowKernel* kernel);
  /// With `channels` in place of the processing mode's.
  JX_LOCAL int RunRegion(RowKernel* kernel, unsigned channels);
  /// Only the whole blocks of four pixels, and only with SSE2 under a mask.
  JX_LOCAL int RunBlocks(RowKernel* kernel);
};
