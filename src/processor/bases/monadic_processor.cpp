#include "jx/processor/monadic_processor.h"

#include <utility>

#include "jx/format/format_finders.h"
#include "jx/format/format_info.h"
#include "jx/format/format_predicates.h"
#include "jx/image/roi_check.h"

using namespace kojx;

int koJXMonadicImgProc::Verify() {
  if (koJXImgProc::Verify() != oxelSuccess) return oxelFailure;
  if (CheckImage(m_pInput, oxelErrNoInputImage, oxelErrInputHasNoPixels) != oxelSuccess) return oxelFailure;
  return VerifyOutputAsMask({m_pInput});
}

int koJXMonadicImgProc::VerifyPlacement(int partial_split_field, int masking_supported, int odd_roi_supported) {
  return FailIf(koJXVerifyROIAndMask(partial_split_field, &m_pInput, nullptr, 1, m_pOutput, m_pMask, m_oMaskBox, m_oROI,
                                     m_oOutputOffset, 0, masking_supported, odd_roi_supported));
}

int koJXMonadicImgProc::OddColumnsTaken() {
  return IsOddROISupportedForYCC422Formats() || !FindFormat(OutputFormat()).HasPixelPairs();
}

int koJXMonadicImgProc::CheckPairsKeptTogether(int odd_roi_supported, int masking_supported) {
  // An effect that runs this one as its stage places its images itself, as its own checks allow.
  if (RunsAsStage() || !m_pInput || !FindFormat(OutputFormat()).HasPixelPairs()) return oxelSuccess;
  const auto placement_code = [&](int partial_split_field, IWGImage* mask, int mask_taken) {
    return koJXVerifyROIAndMask(partial_split_field, &m_pInput, nullptr, 1, m_pOutput, mask, m_oMaskBox, m_oROI,
                                m_oOutputOffset, 0, mask_taken, odd_roi_supported);
  };
  // Only what Verify refuses is refused, and of that only what cuts pairs: split fields may be run in part, and a
  // split field processed whole, which Verify takes whatever the mask rectangle, runs as it did. The code is the one
  // that Verify gives the call, which for split fields says which of the images is not whole, and which its checks of
  // the images and the mask, a mask image that the effect does not take on YCbCr among them, come before.
  if (placement_code(/*partial_split_field=*/0, nullptr, 1) == oxelErrNone ||
      placement_code(/*partial_split_field=*/1, nullptr, 1) == oxelErrNone) {
    return oxelSuccess;
  }
  if (koJXMonadicImgProc::Verify() != oxelSuccess) return oxelFailure;
  return Fail(placement_code(/*partial_split_field=*/0, m_pMask, masking_supported));
}

int koJXMonadicImgProc::CheckImages() {
  // Verify checks the output, then the mask, and then where the region lies and the input.
  if (CheckImage(m_pOutput, oxelErrNoOutputImage, oxelErrOutputHasNoPixels) != oxelSuccess) return oxelFailure;
  if (CheckOutputRegion() == oxelSuccess &&
      CheckImage(m_pInput, oxelErrNoInputImage, oxelErrInputHasNoPixels) == oxelSuccess) {
    return oxelSuccess;
  }
  return RefuseAfterTheMask(oxelFailure);
}

int koJXMonadicImgProc::Execute() {
  if (HasAll(m_nProcessingMode, koJXModeSkipAllLines)) return oxelSuccess;
  const _hmwUID format = OutputFormat();
  if (!oxelIsFormatYCCA(format) || !oxelIsFormatWithSeparateAlpha(format)) return koJXImgProc::Execute();

  if (CheckImages() != oxelSuccess) return RefuseChecked();
  const SplitImages split(m_pOutput, m_pInput);
  // An input whose format has no planes to split into, where the effect converts, is no want of memory: the call
  // records the code that Verify gives it, where it refuses it with one.
  _hmwUID input_color, input_alpha;
  if (!split.IsComplete() && oxelSplitYCCAImageFormat(FormatOf(m_pInput), &input_color, &input_alpha) < 0) {
    return RefuseWithCodeOfVerify(Fail(oxelErrOutOfMemory));
  }
  const auto color_part = [&] {
    IWGImage* const whole = std::exchange(m_pInput, split.ColorOf(m_pInput));
    const int result = ExecuteInto(split.ColorOf(m_pOutput));
    m_pInput = whole;
    return result;
  };
  const auto alpha_part = [&] { return ExecuteAlphaPart(split.AlphaOf(m_pInput), split.AlphaOf(m_pOutput)); };
  return RunColorAndAlpha(split, {m_pInput}, std::cref(color_part), std::cref(alpha_part));
}

int koJXMonadicImgProc::ExecuteAlphaPart(IWGImage* input_alpha, IWGImage* output_alpha) {
  IWGImage* const whole = std::exchange(m_pInput, input_alpha);
  const int result = ExecuteIntoAlpha(output_alpha);
  m_pInput = whole;
  return result;
}
