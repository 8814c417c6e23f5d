// The bases of two-input effects whose output pixel depends only on the two input pixels at the same place.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/dyadic_processor.h"

/// Leaves an effect only the processed region to write: where both inputs have pixels, within the mask rectangle. The
/// rest of the output region gets the dominant input where that has pixels, and the default colour where it has none.
/// Either input may be the output, at any offset.
///
/// An effect overrides DoEffect and calls ForEachRow, whose rows have input A as `in` and input B as `in_b`.
///
/// Besides the codes of koJXDyadicImgProc and koJXVerifyROIAndMask:
/// - oxelErrFormatsDiffer: the inputs and the output are not all of one format; where Verify refuses the call for a
///   cause that it finds first (a mask, or an empty region beside the output), Execute records the code that Verify
///   gives instead.
/// - oxelErrOutOfMemory (Execute): the copy of an input that a shifted run in place needs could not be made.
/// - oxelErrFormatNotSupported: an output in which no colour can be written, where the output region needs the default
///   colour. Execute refuses it before it writes; where Verify refuses the call for a cause that it finds first, it
///   records the code that Verify gives instead.
/// - oxelErrInvalidYCCRegion (or, on a split-field output, the code of koJXVerifyROIAndMask for the image that is not
///   whole): Execute too refuses, before it writes, a 4:2:2 output whose regions or inputs cut its pairs as Verify
///   finds them, unless another effect runs this one as its stage on images that it places itself, and with the code
///   that Verify gives the call, which for a mask image that the effect does not take on YCbCr is
///   oxelWarnMaskNotSupported. A split field that is not processed whole but keeps its pairs, Execute runs.
class JX_API koJXDyadicPixelProcBase : public kojx::Named<"koJXDyadicPixelProcBaseBase", koJXDyadicImgProc> {
 public:
  koJXDyadicPixelProcBase() = default;
  koJXDyadicPixelProcBase(const koJXDyadicPixelProcBase&) : koJXDyadicPixelProcBase() {}
  koJXDyadicPixelProcBase& operator=(const koJXDyadicPixelProcBase&) { return *this; }

  void Init();

  int Verify() override;
  int PrepareData() override;
  int ProcessData() override;
  int CleanData() override;

  /// Computes the processed region, which is not empty.
  virtual int DoEffect() = 0;

 protected:
  /// Verify for an effect whose Execute runs its images whole, as the keyers of one pass do, rather than through the
  /// base's two runs of a YCbCr output with alpha: all of Verify but CheckOutputSplits.
  int VerifyWholeRun();
  /// Execute for such an effect: with both field bits set it succeeds at once; otherwise it runs koJXImgProc::Execute
  /// on the images as they are. Where that refuses a 4:4:4:4 output with alpha for any cause but a want of memory, and
  /// Verify refuses the call with a code, the call records Verify's code, whatever Verify finds first.
  int ExecuteWholeRun();
  /// Adds the layouts of the three images, the mask and, on an output of pixel pairs, CheckPairsKeptTogether.
  int CheckImages() override;
  /// oxelErrInvalidYCCRegion where Verify refuses the regions or inputs for cutting 4:2:2 pairs, as PlacementCode
  /// leaves its code, or the code of a check that Verify makes first: of the mask's format, say, or
  /// oxelWarnMaskNotSupported for a mask image that the effect does not take on YCbCr. The rows pair the pixels from
  /// the first column of their region and read each input's chroma sample where the output has its own, so an input at
  /// an odd column would give Cr for Cb, and a region from an odd column would pair each pixel with the next pair's and
  /// write half a pair at either end.
  int CheckPairsKeptTogether();
  kojx::RowImages GetRowImages() const override;
  /// The regions that a run would have with the present settings.
  kojx::RegionPlan PlanRun() const;

  // The state of a run. Views and regions are in output coordinates.
  iptr<IWGImage> m_pBufferA;          ///< What a shifted run in place reads instead of input A.
  iptr<IWGImage> m_pBufferB;          ///< Likewise for input B.
  koJXImageHelper m_oHelperA;         ///< Input A, or its buffer.
  koJXImageHelper m_oHelperB;         ///< Input B, or its buffer.
  koJXImageHelper m_oHelperOutput;    ///< Its offsets are 0.
  koJXImageHelper m_oHelperDominant;  ///< The same as the dominant one of the first two.
  koJXVector2l m_OffsetA;             ///< The offsets of m_oHelperA.
  koJXVector2l m_OffsetB;             ///< The offsets of m_oHelperB.
  koJXBbox2l m_DominantRegion;        ///< The part of the output region where the dominant input has pixels.
  koJXBbox2l m_OutputRegion;          ///< The ROI's size at the output offset.
  koJXBbox2l m_CommonRegion;          ///< Where both have pixels, within the mask rectangle. ForEachRow walks it.
  koJXBbox2l m_CopyRegion;            ///< Outside the common region, this gets the dominant input.
  koJXBbox2l m_ProcessedRegion;       ///< The common region, unless a derived class reduces it for the field bits.

 private:
  JX_LOCAL void ReleaseViews();
};

/// Adds pointers and jumps that walk the processed region, and a ready-made effect: Operation8 or Operation16 on each
/// enabled channel, mixed with the dominant input by the mask. Disabled channels come from the dominant input.
///
/// That effect takes RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8 and MONO_RAW_16, and fails with oxelErrFormatNotSupported on
/// any other input. It ignores the channel bits on mono images.
///
/// Threads: on the calling thread, since Operation8 and Operation16 are a derived class's own code, which need not be
/// safe on two threads. It cannot be interrupted.
class JX_API koJXDyadicPixelProc : public kojx::Named<"koJXDyadicPixelProc", koJXDyadicPixelProcBase> {
 public:
  koJXDyadicPixelProc() = default;
  koJXDyadicPixelProc(const koJXDyadicPixelProc&) : koJXDyadicPixelProc() {}
  koJXDyadicPixelProc& operator=(const koJXDyadicPixelProc&) { return *this; }

  void Init();

  int PrepareData() override;
  int CleanData() override;
  int DoEffect() override;

  /// The last step of PrepareData, for a region that is not empty. By default it reduces the height of
  /// m_ProcessedRegion to the number of rows that are written.
  virtual int OnAdjustProcessedRegionBbox();

  /// What the ready-made effect makes of a sample of A and one of B. The defaults give 0.
  virtual unsigned char Operation8(unsigned char a, unsigned char b) const;
  virtual unsigned short Operation16(unsigned short a, unsigned short b) const;

  /// The two halves of the ready-made effect. Each does nothing on the other's formats.
  void Process8();
  void Process16();

 protected:
  // For each plane, the first pixel of the first row that is written, and the bytes from the end of such a row to the
  // start of the next. Null and 0 where there is no such plane. ForEachRow needs none of them.
  void* m_pRowA = nullptr;
  int m_JumpA = 0;
  void* m_pAlphaRowA = nullptr;
  int m_AlphaJumpA = 0;
  void* m_pRowB = nullptr;
  int m_JumpB = 0;
  void* m_pAlphaRowB = nullptr;
  int m_AlphaJumpB = 0;
  void* m_pRowMask = nullptr;
  int m_JumpMask = 0;
  unsigned m_MaskStep = 0;
  void* m_pRowOutput = nullptr;
  int m_JumpOutput = 0;
  void* m_pAlphaRowOutput = nullptr;
  int m_AlphaJumpOutput = 0;

  koJXBbox2l m_UnadjustedRegion;  ///< m_ProcessedRegion before it was reduced for the field bits.

 private:
  template <class Sample>
  JX_LOCAL void Process(Sample (koJXDyadicPixelProc::*operation)(Sample, Sample) const);
};
