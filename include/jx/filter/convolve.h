// Convolution with a kernel of the host's.
#pragma once

#include <cstddef>

#include "jx/base/api.h"
#include "jx/pixel/sample_traits.h"
#include "jx/processor/spatial_processor.h"

namespace kojx::filter {
struct ConvolveJob;
}

/// Replaces each pixel by a weighted sum of its neighbourhood.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, RGBA_S2_14, RGBA_FLOAT, MONO_RAW_8, MONO_RAW_16.
///
/// Threads: in parallel: the bordered copy of the input is made in parallel whatever the interrupt, and the rows run in
/// parallel unless an interrupt is set, the concurrency is 1 or an input shares the output's memory, and then on the
/// calling thread, polling the interrupt after each row.
///
/// Integer results are rounded and saturate. A mask mixes the result with the input. In RGBA the channels that the mode
/// leaves out get the input; mono images ignore the channel bits.
///
/// On 8-bit and 16-bit images a kernel that is the product of a row and a column runs as two passes, which is much
/// faster and may differ from one pass by a code. A kernel with a weight that is not finite takes one pass. Without an
/// offset, RGBA_RAW_32 is summed in 1.15 fixed point if the weights suit that. The cost of a pixel grows with the
/// kernel's weights in one pass, and with its two sides in two; in 1.15 fixed point, a kernel whose weights but the
/// centre's are all the same and lie in one run down each column, as a disc's do, costs its columns.
///
/// Besides the codes of koJXMonadicSpatialProc:
/// - oxelErrFormatNotSupported: any other format.
/// - oxelErrNoKernel: there is no kernel, or (the routines, for an effect built on this one) its own kernel holds fewer
///   weights than the size that the radius now gives.
/// - oxelErrOutOfMemory (Execute): there is no room for the scratch memory. Or (Verify, and Execute before anything is
///   allocated) the kernel lies far past the frame, with more than 16 weights for each pixel of the input, or more rows
///   or columns than 64 for each of the input's and 64 more, and its taps over the rows to convolve, or telling whether
///   it is a row times a column, would cost many times what the frame does.
class JX_API koJXConvolveImg : public kojx::Named<"koJXConvolveImg", koJXMonadicSpatialProc> {
 public:
  koJXConvolveImg() { Init(); }
  koJXConvolveImg(const koJXConvolveImg&) : koJXConvolveImg() {}
  koJXConvolveImg& operator=(const koJXConvolveImg&) { return *this; }

  /// No kernel, radius 0 and offset 0.
  void Init();
  /// Does nothing: the kernel is the caller's.
  void Trash() {}

  int Verify() override;
  int Execute() override;
  int DoEffect() override;

  /// Borrows the weights until Execute returns, and sets the radius. Each side of the kernel is twice the whole part of
  /// its radius, and one. The weights lie row by row, from the lowest y and x on, and are not mirrored. By default
  /// there is no kernel. The kernel must hold as many weights as its two sides give: a pointer tells no size, so
  /// nothing here can check it, and a shorter one is read past its end. The same holds once SetRadius has changed
  /// the size of a kernel set so.
  void SetKernel(float* kernel, float radius_x, float radius_y);
  void SetKernel(float* kernel, float radius) { SetKernel(kernel, radius, radius); }
  void SetKernel(float* kernel, koJXVector2f radius) { SetKernel(kernel, radius.x, radius.y); }
  float* GetKernel() const { return m_pKernel; }

  /// Added to every sum: in codes for 8-bit and 16-bit images, and with 1.0 as full scale for S2.14 and float. The
  /// default is 0.
  void SetOffset(float offset) { m_fOffset = offset; }
  float GetOffset() const { return m_fOffset; }

  /// Whether Verify accepts the output's format.
  virtual int IsFormatSupported();
  /// Whether the kernel is a row times a column: whether it has exactly one singular value above 1e-6.
  virtual int IsKernelSeparable();
  /// Writes the row and the column whose product comes closest to the kernel. Both may be negated. Returns oxelSuccess
  /// or oxelFailure.
  virtual int SeparateKernel(float* horizontal, float* vertical);

  // ---- The steps of a run, for use between PrepareData and CleanData.

  /// In the bordered copy, the bytes from the end of one row of a neighbourhood to the start of the next.
  int NextRow() const;
  /// In the bordered copy, the bytes from the start of a neighbourhood to its centre.
  int CenterPixelOffset() const;

  // ---- The routines that DoEffect chooses from. Each returns oxelSuccess or oxelFailure, and refuses a format that is
  // not its own, and with oxelErrInputHasNoPixels a bordered copy that PrepareData made for a smaller radius than the
  // present one.

  /// Applies the whole kernel, with the routine that suits the format and the weights.
  int SinglePassConvolve();
  /// In 1.15 fixed point, except for the last pixel of an odd width. For weights between -1 and 1, without an offset.
  int SinglePassConvolve_RGBA32_SSE2();
  /// RGBA_RAW_32 or MONO_RAW_8.
  int SinglePassConvolve8_Float();
  /// The same in 16.16 fixed point. DoEffect never chooses it.
  int SinglePassConvolve8_Fixed();
  int SinglePassConvolve_RGBA64();
  int SinglePassConvolve_MONO16();
  /// `Format` is koJXFormatS2_14_SSE2 or koJXFormatFloat_SSE2.
  template <class Format>
  oxelStatus SinglePassConvolve_RGBA() {
    return Format::kIsFloat ? SinglePassConvolveFloat() : SinglePassConvolveS2_14();
  }

  /// Applies a row and then a column of weights, as long as the kernel's sides, with the routine that suits.
  int DualPassConvolve(float* horizontal, float* vertical);
  /// Chooses between the next two.
  int DualPassConvolve_RGBA32(float* horizontal, float* vertical);
  /// In 1.15 fixed point. The last pixel of an odd width is computed in one pass, with the whole kernel.
  int DualPassConvolve_RGBA32_SSE2(float* horizontal, float* vertical);
  int DualPassConvolve_RGBA32_Float(float* horizontal, float* vertical);
  /// In 16.16 fixed point. DoEffect never chooses it.
  int DualPassConvolve_RGBA32_Fixed(float* horizontal, float* vertical);
  int DualPassConvolve_RGBA64(float* horizontal, float* vertical);
  int DualPassConvolve_MONO8(float* horizontal, float* vertical);
  int DualPassConvolve_MONO16(float* horizontal, float* vertical);

  /// These four do nothing.
  int SinglePassConvolve_RGBA32_MMX() { return oxelSuccess; }
  int SinglePassConvolve_RGBA32_Intrinsics() { return oxelSuccess; }
  int DualPassConvolve_RGBA32_MMX(float*, float*) { return oxelSuccess; }
  int DualPassConvolve_RGBA32_Intrinsics(float*, float*) { return oxelSuccess; }

  int PrepareData() override;

 protected:
  /// A kernel with more weights for each pixel of the input lies far past the frame.
  static constexpr double kMostWeightsPerInputPixel = 16;
  /// The most weights of a kernel that an effect builds from its radius, far past the frame.
  static constexpr double kMostBuiltWeights = 0x1p24;

  /// Whether the taps of a kernel of `weights` far past the frame cost what they may over the rows that the run
  /// blurs. True where the input has no pixels to blur.
  JX_LOCAL bool TapStepsFit(double weights);

  /// Verify without the bound on the decomposition, for a kernel that is told apart in another way.
  JX_LOCAL int VerifyAllButDecomposition();
  /// Whether DoEffect's test of the kernel for two passes, on the input's format, lies within its bound.
  JX_LOCAL bool DecompositionFits();
  /// Whether a kernel far past the frame is a row times a column that the format takes in two passes, or its taps in
  /// one pass fit TapStepsFit. It may decompose the kernel, as the run would. `own_run` where the passes would run as
  /// in this convolution's own Execute, which Verify answers for, rather than after a host's own PrepareData.
  JX_LOCAL bool OnePassFits(bool own_run = true);
  /// Whether a kernel far past the frame takes the one pass of 8-bit RGBA in Q15 whose steps count at a quarter.
  JX_LOCAL bool SumsInQ15AtAQuarter();
  /// Whether the kernel takes the one pass of 8-bit RGBA in Q15, where it is not a row times a column.
  JX_LOCAL bool SumsInQ15();
  /// Whether the kernel has more weights than kMostWeightsPerInputPixel for each pixel of the input, or more than 64
  /// rows or columns for each of the input's and one more, whose taps read the same rows or pixels again and again.
  JX_LOCAL bool LiesFarPastTheFrame() const;
  /// Whether the taps of such a kernel cost what they may in one pass.
  JX_LOCAL bool OnePassStepsFit();
  /// Whether the two passes of a row times a column, one of which has more taps than 64 for each line of the input
  /// along it, and 64 more, cost what TapStepsFit allows their taps together. `own_run` as for OnePassFits.
  JX_LOCAL bool TwoPassesFit(bool own_run);
  /// Whether the passes in Q15 of 8-bit RGBA over what they reach, with `across` and `along` taps in their factors,
  /// cost what TapStepsFit allows.
  JX_LOCAL bool FoldedQ15PassesFit(double across, double along);
  /// Whether this convolution's own run takes passes that copy what they reach of the input, where the bordered copy
  /// would hold many times its pixels: two passes, or the one pass of a kernel of one row or column. It may decompose
  /// the kernel, as the run would.
  JX_LOCAL bool CopiesOnlyWhatItsPassesReach();
  /// The same for the two passes of any run that Execute makes.
  JX_LOCAL bool TwoPassesWouldCopyWhatTheyReach();
  /// The same for the one pass of a kernel of one row, which sums its floats over each row of what it reaches, spread
  /// out along the row's line a row at a time, or of one column, which sums them over the rows of what it reaches.
  JX_LOCAL bool OneLineWouldCopyWhatItReaches();
  /// Whether an image as large as the bordered copy could be made, where the run makes none.
  JX_LOCAL bool BorderedCopyCouldBeMade() const;
  /// Whether the bordered copy, if there is one, holds the present radius around the processed region.
  JX_LOCAL bool BorderedCopyHoldsTheRadius() const;

  /// Points the kernel at weights of the effect's own, `count` of them, built for the kernel's present size, which
  /// GetKernel then gives. A routine that would read more, as the kernel's size says where they stand in for a kernel,
  /// or that runs once the radius has changed the kernel's size, larger or smaller, refuses with oxelErrNoKernel and
  /// writes nothing. A kernel that SetKernel borrows has the size that its radius says.
  /// `disc` where the weights are a disc's of the effect's own, all one share but the centre's: where the one pass of
  /// RGBA_RAW_32 with SSE2 and no offset would sum them in floats, each sample is then the exact sum of the weights
  /// times the samples, rounded as the floats are.
  JX_LOCAL void HoldKernel(float* weights, size_t count, bool disc = false);
  /// Whether there is a kernel with as many weights as its size says, as far as the convolution can tell.
  JX_LOCAL bool HasKernelOfItsSize() const;

  /// The one-input run of koJXMonadicImgProc, as this convolution's own Execute makes it, for an effect built on this
  /// one whose Execute runs it: its passes then copy only what they reach.
  JX_LOCAL int ExecuteAsOwnRun();

  float* m_pKernel;
  float m_fOffset;

 private:
  using Routine = kojx::RunStatus(const kojx::filter::ConvolveJob&);

  int SinglePassConvolveS2_14();
  int SinglePassConvolveFloat();
  JX_LOCAL int SeparateAndConvolve();
  /// These run a routine that was written for `format`: with the kernel, or with its factors.
  JX_LOCAL int Run(const _hmwUID& format, Routine* routine);
  JX_LOCAL int Run(const _hmwUID& format, Routine* routine, const float* horizontal, const float* vertical);
  JX_LOCAL int RunOnRegion(const _hmwUID& format, Routine* routine, const float* horizontal, const float* vertical);

  const float* held_kernel_ = nullptr;
  size_t held_weights_ = 0;
  koJXVector2l held_size_;
  bool held_disc_ = false;
};
