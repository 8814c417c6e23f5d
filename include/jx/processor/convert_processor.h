// The base of converters.
#pragma once

#include "jx/base/api.h"
#include "jx/maths/random.h"
#include "jx/processor/monadic_processor.h"

/// The base of one-input processors whose output has another format than their input.
///
/// It never splits an image into colour and alpha, and takes no mask. The defaults differ from the other bases': the
/// mode has all four channels, and filtering is on.
///
/// A converter whose rows run in parallel runs them in turn on the calling thread where its output lies over its
/// input's memory, so that a row that reads what another wrote gives the same bytes at any concurrency; they stay in
/// parallel where each output row lies on the line of the input row that it converts and reaches no other line, as
/// in a conversion in place.
///
/// Verify checks the placement with koJXVerifyROIAndMask, which on an output without pixel pairs (4:4:4:4, say) takes
/// regions at any column. A run that converts no row, whose region lies past the input or whose mode skips every line,
/// only fills the output region, and Execute runs it whatever the pair of formats; the converters' Verify takes it so
/// (VerifyPair). Besides the codes of koJXMonadicImgProc and that check, Verify fails with:
/// - oxelErrInPlaceNotSupported: the input is the output.
/// - oxelWarnPartialChannelMask: the mode lacks one of the four channel bits.
/// - oxelWarnMaskNotSupported: there is a mask image, or the mask rectangle does not cover the whole input.
///
/// Execute checks less, and runs such a mode and such a mask. It refuses its images (a missing input, say), its pair of
/// formats, a region that starts inside a pair or a fill of an output format that no colour fills before anything is
/// written, with the code that Verify gives the call, whatever Verify finds first (one of the warnings above, say, or
/// oxelErrInvalidYCCRegion); run as another effect's stage, with the code of what it cannot convert.
class JX_API koJXMonadicConvertProc : public kojx::Named<"koJXMonadicConvertProc", koJXMonadicImgProc> {
 public:
  koJXMonadicConvertProc();
  koJXMonadicConvertProc(const koJXMonadicConvertProc&) : koJXMonadicConvertProc() {}
  koJXMonadicConvertProc& operator=(const koJXMonadicConvertProc&) { return *this; }

  /// Also restores the mode and the filtering and dithering switches.
  void Init();

  /// Where the checks of the images refuse the call (outside another effect's stage), it records the code that Verify
  /// gives it.
  int Execute() override;
  int Verify() override = 0;
  int PrepareData() override;
  int ProcessData() override;
  int CleanData() override;

  /// Converts the processed region, which is not empty; usually with ForEachRow.
  virtual int DoEffect() = 0;

  /// What becomes of the output's alpha, in the converters that say so. The default is opaque.
  void SetAlphaMode(koJXAlphaMode mode) { m_eAlphaMode = mode; }
  koJXAlphaMode GetAlphaMode() const { return m_eAlphaMode; }

 protected:
  kojx::RowImages GetRowImages() const override;

  /// Whether the run converts any row of the input, and so calls DoEffect: a run whose region lies past the input, or
  /// whose mode skips every line, only fills, and converts no pair of formats.
  bool ConvertsAnyRow() const;

  /// Verify's answer for the pair of formats: oxelSuccess where the converter `converts` it, or where the run converts
  /// no row and so never asks; else `code`, recorded.
  int VerifyPair(bool converts, int code);

  /// For a converter whose Execute checks in CheckImages, before anything is written, the placements that Verify
  /// refuses on a 4:2:2 output for cutting its pairs: oxelSuccess, or oxelFailure with the code that Verify gives such
  /// a run recorded, which may be that of a cause that it finds first (the mode, a mask image). A converter that
  /// another part of the library runs as its stage, on regions that it places itself, passes.
  int CheckPairsAsVerifyDoes();

  /// For a converter's DoEffect that refuses the pair of formats before anything is written: records the code that
  /// Verify gives the run, which refuses it for the pair too or for a cause that it finds first (a mode without every
  /// channel, where the region lies), or `code` where Verify takes it. A converter run as another's stage records
  /// `code`. Returns oxelFailure.
  int RefusePair(int code);

  // What ExtractJumps gives for the processed region of the input and of the output. ForEachRow needs none of it.
  void* m_pInStart;
  int m_nInJump;
  void* m_pInAlphaStart;
  int m_nInAlphaJump;
  void* m_pInRowY;
  void* m_pInRowY1;
  int m_nInFieldJump;
  void* m_pOutStart;
  int m_nOutJump;
  void* m_pOutAlphaStart;
  int m_nOutAlphaJump;
  void* m_pOutRowY;
  void* m_pOutRowY1;
  int m_nOutFieldJump;

  // Regions and views are in output coordinates.
  koJXBbox2l m_oSourceRegion;         ///< The part of the output region that has input.
  koJXBbox2l m_oOutputRegion;         ///< The ROI's size at the output offset.
  koJXBbox2l m_oProcessedRegion;      ///< The source region, its height reduced to the number of rows written.
  koJXBbox2l m_oFullProcessedRegion;  ///< The same before that reduction. ForEachRow walks it.
  koJXImageHelper m_oInputView;
  koJXImageHelper m_oOutputView;

  CXNRandom<float> m_oRandom;  ///< For converters that dither.
  koJXAlphaMode m_eAlphaMode;

 private:
  JX_LOCAL void ClearJumps();
};
