// The bases of one-input effects whose output pixel depends only on the input pixel at the same place.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/processor/monadic_processor.h"

/// Leaves an effect only the processed region to write. The part of the output region that has no input gets the
/// default colour, and the part outside the mask rectangle gets the input. The input may be the output, at any offset.
///
/// An effect overrides DoEffect() and calls ForEachRow, or overrides DoEffect(band).
///
/// Besides the codes of koJXMonadicImgProc and koJXVerifyROIAndMask, which Verify asks with odd regions taken on a
/// 4:4:4 output, whose pixels no column cuts (OddColumnsTaken):
/// - oxelErrFormatsDiffer: the input and the output differ in format; where Verify refuses the call for a cause that it
///   finds first (a mask, or an empty region beside the output), Execute records the code that Verify gives instead.
/// - oxelErrOutOfMemory (Execute): the copy of the input that a shifted run in place needs could not be made.
/// - oxelErrFormatNotSupported: an output in which no colour can be written, where the output region needs the default
///   colour. Execute refuses it before it writes; where Verify refuses the call for a cause that it finds first, it
///   records the code that Verify gives instead.
/// - oxelErrInvalidYCCRegion (or, on a split-field output, the code of koJXVerifyROIAndMask for the image that is not
///   whole): Execute too refuses, before it writes, a 4:2:2 output whose region, mask rectangle or output offset cut
///   its pairs as Verify finds them, unless another effect runs this one as its stage on images that it places itself.
///   A split field that is not processed whole but keeps its pairs, Execute runs.
class JX_API koJXMonadicPixelProcBase : public kojx::Named<"koJXMonadicPixelProcBase", koJXMonadicImgProc> {
 public:
  koJXMonadicPixelProcBase() = default;
  koJXMonadicPixelProcBase(const koJXMonadicPixelProcBase&) : koJXMonadicPixelProcBase() {}
  koJXMonadicPixelProcBase& operator=(const koJXMonadicPixelProcBase&) { return *this; }

  void Init();

  int Verify() override;
  int PrepareData() override;
  int ProcessData() override;
  int CleanData() override;

  /// Whether threads are enabled and the effect works in bands.
  virtual int IsOptimizedForMultiCores();
  /// Computes the processed region, which is not empty. By default through DoEffect(band), in parallel if it can.
  virtual int DoEffect();
  /// Computes some rows of the processed region. An override returns oxelSuccess for an empty box, which is how it says
  /// that it may run in parallel. The default fails.
  virtual int DoEffect(const koJXBbox2l& band);
  /// Whether the output must have the input's format.
  virtual int VerifyForbidsFormatConversion() { return 1; }

 protected:
  /// Adds the mask, the layouts of input and output unless they may differ, and CheckPairsKeptTogether.
  int CheckImages() override;
  kojx::RowImages GetRowImages() const override;

  // The state of a run. Views and regions are in output coordinates.
  iptr<IWGImage> m_pBufferedInput;    ///< What a shifted run in place reads instead of its input.
  koJXImageHelper m_oInputView;       ///< The input, or its buffer.
  koJXImageHelper m_oOutputView;      ///< Its offsets are 0.
  koJXImageHelper m_oSourceView;      ///< Where the pixels that pass through come from.
  koJXVector2l m_oInputOffset;        ///< The offsets of the input view.
  koJXBbox2l m_oSourceRegion;         ///< The part of the output region that has input.
  koJXBbox2l m_oOutputRegion;         ///< The ROI's size at the output offset.
  koJXBbox2l m_oMaskedRegion;         ///< The part of the source region within the mask rectangle.
  koJXBbox2l m_oPassRegion;           ///< Outside the masked region, this gets the input. It is the source region.
  koJXBbox2l m_oProcessedRegion;      ///< What the effect computes: the masked region.
  koJXBbox2l m_oFullProcessedRegion;  ///< The same, never reduced for the field bits. ForEachRow walks it.

 private:
  JX_LOCAL void ReleaseViews();
};

/// Adds pointers and jumps that walk the processed region, and a ready-made effect: Operation8 or Operation16 on each
/// enabled channel, mixed with the input by the mask.
///
/// That effect takes RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8 and MONO_RAW_16, and fails with oxelErrFormatNotSupported on
/// any other input. It ignores the channel bits on mono images.
///
/// Threads: on the calling thread, since Operation8 and Operation16 are a derived class's own code, which need not be
/// safe on two threads. It can be interrupted.
class JX_API koJXMonadicPixelProc : public kojx::Named<"koJXMonadicPixelProc", koJXMonadicPixelProcBase> {
 public:
  koJXMonadicPixelProc() = default;
  koJXMonadicPixelProc(const koJXMonadicPixelProc&) : koJXMonadicPixelProc() {}
  koJXMonadicPixelProc& operator=(const koJXMonadicPixelProc&) { return *this; }

  void Init();

  int PrepareData() override;
  int CleanData() override;
  using koJXMonadicPixelProcBase::DoEffect;
  int DoEffect() override;

  /// The last step of PrepareData, for a region that is not empty. By default it reduces the height of
  /// m_oProcessedRegion to the number of rows that are written.
  virtual int OnAdjustProcessedRegionBbox();

  /// What the ready-made effect makes of one sample. The defaults give 0.
  virtual unsigned char Operation8(unsigned char value) const;
  virtual unsigned short Operation16(unsigned short value) const;

  /// The two halves of the ready-made effect. Each does nothing on the other's formats.
  void Process8();
  void Process16();

 protected:
  // For each plane, the first pixel of the first row that is written, and the bytes from the end of such a row to the
  // start of the next. Null and 0 where there is no such plane. ForEachRow needs none of them.
  void* m_pInStart = nullptr;
  int m_nInJump = 0;
  void* m_pInAlphaStart = nullptr;
  int m_nInAlphaJump = 0;
  void* m_pMaskStart = nullptr;
  int m_nMaskJump = 0;
  unsigned m_nMaskPixelSize = 0;
  void* m_pOutStart = nullptr;
  int m_nOutJump = 0;
  void* m_pOutAlphaStart = nullptr;
  int m_nOutAlphaJump = 0;

 private:
  template <class Sample>
  JX_LOCAL void Process(Sample (koJXMonadicPixelProc::*operation)(Sample) const);
};
