/*
 * Holds the two inputs of an effect, checks them, and runs the effect on them. One input is
 * dominant: A, unless the caller names another. Execute passes most formats straight to the base,
 * but splits YCbCr with alpha into a colour and an alpha part. For each part WithInputs swaps the
 * part's images into the members and puts the whole ones back afterwards.
 */
#include "jx/processor/dyadic_processor.h"

#include <utility>

#include "jx/format/format_predicates.h"
#include "jx/image/roi_check.h"
#include "processor/refusal.h"

void koJXDyadicImgProc::Init() {
  m_pInputImgA = m_pInputImgB = m_pDominantInput = nullptr;
  m_InputOffset = {};
  m_bDominantInputSet = 0;
}

// Until SetDominantInput is called, the dominant input follows A, so replacing A replaces it too.
void koJXDyadicImgProc::SetInputImgA(IHMWUnknown* image) {
  m_pInputImgA = BorrowImage(image);
  if (!m_bDominantInputSet) m_pDominantInput = m_pInputImgA;
}

// Takes any image, even null, as an explicit choice; CheckInputs later refuses one that is neither
// A nor B.
void koJXDyadicImgProc::SetDominantInput(IHMWUnknown* image) {
  m_pDominantInput = BorrowImage(image);
  m_bDominantInputSet = 1;
}

int koJXDyadicImgProc::Verify() {
  if (koJXImgProc::Verify() != oxelSuccess || CheckInputs() != oxelSuccess) return oxelFailure;
  return VerifyOutputAsMask(PlacedDominant());
}

int koJXDyadicImgProc::CheckImages() {
  // Verify checks the output, then the mask, and then where the region lies and the inputs.
  if (CheckImage(m_pOutput, oxelErrNoOutputImage, oxelErrOutputHasNoPixels) != oxelSuccess) return oxelFailure;
  if (CheckOutputRegion() == oxelSuccess && CheckInputs() == oxelSuccess) return oxelSuccess;
  return RefuseAfterTheMask(oxelFailure);
}

// The order sets which code a call with several faults gets: missing images first, A before B,
// then missing pixels, then the format, then the dominant input.
int koJXDyadicImgProc::CheckInputs() {
  if (!m_pInputImgA) return Fail(oxelErrNoInputImageA);
  if (!m_pInputImgB) return Fail(oxelErrNoInputImageB);
  if (!koJXVerifyPixelArray(m_pInputImgA)) return Fail(oxelErrInputAHasNoPixels);
  if (!koJXVerifyPixelArray(m_pInputImgB)) return Fail(oxelErrInputBHasNoPixels);
  if (!kojx::HasAddressablePixels(m_pInputImgA) || !kojx::HasAddressablePixels(m_pInputImgB)) {
    return Fail(oxelErrFormatNotSupported);
  }
  if (m_pDominantInput != m_pInputImgA && m_pDominantInput != m_pInputImgB) return Fail(oxelErrInvalidDominantInput);
  return oxelSuccess;
}

// Comparing each input with the output also makes the inputs match each other.
int koJXDyadicImgProc::CheckInputLayouts() {
  if (CheckSameLayout(m_pInputImgA, m_pOutput, oxelErrFormatsDiffer) != oxelSuccess) return oxelFailure;
  return CheckSameLayout(m_pInputImgB, m_pOutput, oxelErrFormatsDiffer);
}

bool koJXDyadicImgProc::InputsHaveOutputFormat() const {
  const _hmwUID format = OutputFormat();
  return kojx::FormatOf(m_pInputImgA) == format && kojx::FormatOf(m_pInputImgB) == format;
}

int koJXDyadicImgProc::CheckOutputSplits() {
  const _hmwUID format = OutputFormat();
  // Only YCbCr with its alpha in the same plane is refused, and even that passes when all lines
  // are skipped, as nothing is then run.
  const bool splits = !oxelIsFormatYCCA(format) || oxelIsFormatWithSeparateAlpha(format) ||
                      kojx::HasAll(m_nProcessingMode, koJXModeSkipAllLines);
  return splits ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

int koJXDyadicImgProc::Execute() {
  if (kojx::HasAll(m_nProcessingMode, koJXModeSkipAllLines)) return oxelSuccess;
  if (!oxelIsFormatYCCA(OutputFormat())) return koJXImgProc::Execute();
  // Must precede the split below, which needs an alpha that can be taken apart from the colour.
  if (CheckOutputSplits() != oxelSuccess) return RefuseAsVerifyDoes(oxelErrFormatNotSupported);
  if (CheckImages() != oxelSuccess) return RefuseChecked();

  const kojx::SplitImages split(m_pOutput, m_pInputImgA, m_pInputImgB);
  const auto color_part = [&] {
    return WithInputs(split.ColorOf(m_pInputImgA), split.ColorOf(m_pInputImgB),
                      [&] { return ExecuteInto(split.ColorOf(m_pOutput)); });
  };
  const auto alpha_part = [&] {
    return ExecuteAlphaPart(split.AlphaOf(m_pInputImgA), split.AlphaOf(m_pInputImgB), split.AlphaOf(m_pOutput));
  };
  // The lambdas are passed by reference and use the local split, so both parts have to finish
  // before this call returns.
  return RunColorAndAlpha(split, PlacedDominant(), std::cref(color_part), std::cref(alpha_part));
}

int koJXDyadicImgProc::RefuseAsVerifyDoes(int code) {
  // Verify refuses such a run too, for this or for whatever it finds first.
  return kojx::processor::RefuseAsVerifyDoes(*this, Fail(code));
}

int koJXDyadicImgProc::ExecuteAlphaPart(IWGImage* alpha_a, IWGImage* alpha_b, IWGImage* alpha_output) {
  return WithInputs(alpha_a, alpha_b, [&] { return ExecuteIntoAlpha(alpha_output); });
}

int koJXDyadicImgProc::WithInputs(IWGImage* a, IWGImage* b, const std::function<int()>& run) {
  // Dominance is read while the members still hold the whole images, then carried over to the
  // matching part. The old pointers are kept in locals and put back whether the run succeeds or
  // fails.
  IWGImage* const dominant = std::exchange(m_pDominantInput, IsADominant() ? a : b);
  IWGImage* const whole_a = std::exchange(m_pInputImgA, a);
  IWGImage* const whole_b = std::exchange(m_pInputImgB, b);
  const int result = run();
  m_pDominantInput = dominant;
  m_pInputImgA = whole_a;
  m_pInputImgB = whole_b;
  return result;
}
