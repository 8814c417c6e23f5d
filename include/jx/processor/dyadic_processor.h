// The base of processors with two inputs.
#pragma once

#include <functional>

#include "jx/base/api.h"
#include "jx/processor/image_processor.h"

/// The base of every processor with two inputs, A and B.
///
/// The ROI and the mask rectangle are in the coordinates of input A, in which input B lies at the input offset. One of
/// the two is the dominant input: its pixels pass to the output wherever the effect computes nothing.
///
/// A YCbCr output with alpha is processed in two runs, one on the 4:2:2 colour and one on the alpha plane as a mono
/// image. Whichever of the two the mode leaves out is copied from the dominant input. A call that the run on the alpha
/// refuses before it writes is refused before the colour is written.
///
/// Verify checks the mask before the region and the inputs: a call that Execute refuses for where its region lies or
/// for an input, under a mask that Verify refuses, gets the code that Verify gives it.
///
/// Besides the codes of koJXImgProc:
/// - oxelErrNoInputImageA, oxelErrNoInputImageB, oxelErrInputAHasNoPixels, oxelErrInputBHasNoPixels: an input is
///   missing, or has no pixels.
/// - oxelErrInvalidDominantInput: the dominant input is neither A nor B.
/// - oxelErrOutputIsMask (Verify): the output is also the mask, and the run is not in place on the dominant input or
///   writes the mask's channel.
/// - oxelErrFormatNotSupported (Execute, and the pixel bases' Verify): a YCbCr output with alpha in each pixel
///   (4:4:4:4), which the two runs cannot take apart, with the code that Verify gives the call, whatever Verify finds
///   first.
/// - oxelErrOutOfMemory (Execute): the images could not be split into colour and alpha.
class JX_API koJXDyadicImgProc : public kojx::Named<"koJXDyadicImgProc", koJXImgProc> {
 public:
  koJXDyadicImgProc() = default;
  koJXDyadicImgProc(const koJXDyadicImgProc&) : koJXDyadicImgProc() {}
  koJXDyadicImgProc& operator=(const koJXDyadicImgProc&) { return *this; }

  void Init();

  /// With both field bits set there is nothing to do, and it succeeds at once.
  int Execute() override;
  int Verify() override = 0;

  /// Until SetDominantInput is called, this also makes the image the dominant input.
  void SetInputImgA(IHMWUnknown* image);
  void SetInputImgB(IHMWUnknown* image) { m_pInputImgB = BorrowImage(image); }

  /// Input A or input B.
  void SetDominantInput(IHMWUnknown* image);

  /// Where pixel (0, 0) of input B lies on input A. The default is (0, 0).
  void SetInputOffset(const koJXVector2l& offset) { m_InputOffset = offset; }
  const koJXVector2l& GetInputOffset() const { return m_InputOffset; }

  /// The second of the two runs. By default it is the same effect again.
  virtual int ExecuteAlphaPart(IWGImage* alpha_a, IWGImage* alpha_b, IWGImage* alpha_output);

 protected:
  /// Also true when A and B are one image.
  bool IsADominant() const { return m_pDominantInput == m_pInputImgA; }
  kojx::PlacedImage PlacedA() const { return {m_pInputImgA}; }
  kojx::PlacedImage PlacedB() const { return {m_pInputImgB, m_InputOffset}; }
  kojx::PlacedImage PlacedDominant() const { return IsADominant() ? PlacedA() : PlacedB(); }
  kojx::PlacedImage PlacedOther() const { return IsADominant() ? PlacedB() : PlacedA(); }
  bool InputsHaveOutputFormat() const;

  /// Adds the inputs to the base's checks.
  int CheckImages() override;
  /// That both inputs are there and have pixels, and that one of them is the dominant input.
  int CheckInputs();
  /// That both inputs have the output's layout. Records oxelErrFormatsDiffer.
  int CheckInputLayouts();
  /// That Execute can run a YCbCr output with alpha as its two runs, which need the alpha in a plane of its own.
  /// Records oxelErrFormatNotSupported for a 4:4:4:4 output. Both field bits run nothing, and pass.
  int CheckOutputSplits();
  /// Fails with the code of Verify, which refuses the call too, or else with `code`.
  JX_LOCAL int RefuseAsVerifyDoes(int code);

  IWGImage* m_pInputImgA = nullptr;
  IWGImage* m_pInputImgB = nullptr;
  IWGImage* m_pDominantInput = nullptr;
  koJXVector2l m_InputOffset;
  int m_bDominantInputSet = 0;

 private:
  /// Calls `run` while `a` and `b` stand in for the inputs.
  JX_LOCAL int WithInputs(IWGImage* a, IWGImage* b, const std::function<int()>& run);
};
