// How a keyer algorithm becomes an effect: a processor base runs it, and its lifecycle is forwarded to the algorithm.
#pragma once

#include <functional>
#include <type_traits>

#include "jx/base/api.h"
#include "jx/base/error_codes.h"
#include "jx/image/roi_check.h"
#include "jx/processor/dyadic_pixel.h"
#include "jx/processor/multi_pixel.h"
#include "jx/processor/named.h"

namespace kojx {

/// Gives what `run`, the Execute of `keyer` onto `output`, gives; but where that refuses the call for a format that the
/// rows do not take (with `format_code`), for tables that they cannot key with (oxelErrInvalidLUT) or for a 4:4:4:4
/// output with alpha, and Verify refuses the call with a code, the call records Verify's code, whatever Verify finds
/// first. The keyers of one, two and three inputs, the spill correction and the spectra plot run their Execute through
/// it.
JX_API int ExecuteKeyer(koJXProcessor& keyer, IWGImage* output, const std::function<int()>& run,
                        int format_code = oxelErrFormatNotSupported);

/// Which Execute a keyer effect has.
enum class KeyerRun {
  kDyadic,  ///< koJXDyadicPixelProcBase::ExecuteWholeRun, for kernels that write colour and alpha in one pass.
  kPlain,   ///< koJXImgProc::Execute, for effects of three inputs.
};

/// A keyer effect: `Algorithm` (a class on koJXKeyBase) beside `Processor` (koJXDyadicPixelProcBase or
/// koJXMultiImgPixelProc). Verify is the processor's, then the algorithm's KeyerVerify of the output; PrepareData the
/// processor's, then KeyerPrepareData; CleanData the processor's, then the algorithm's Clean. The class adds DoEffect,
/// after which the output's premultiplied and filled-alpha attributes are cleared.
template <ClassName kName, class Algorithm, class Processor, KeyerRun kRun = KeyerRun::kDyadic>
class JX_API KeyerEffect : public Named<kName, Algorithm, Processor> {
  using Base = Named<kName, Algorithm, Processor>;

 public:
  using Base::GetActualClassName;
  using Base::m_ClassName;

  int Execute() override {
    if constexpr (kRun == KeyerRun::kDyadic) {
      return ExecuteKeyer(*this, this->m_pOutput, [this] { return this->ExecuteWholeRun(); });
    } else {
      return ExecuteKeyer(*this, this->m_pOutput, [this] { return this->koJXImgProc::Execute(); });
    }
  }

  int Verify() override {
    int verified = oxelSuccess;
    if constexpr (kDyadicBase && kRun == KeyerRun::kDyadic) {
      verified = this->VerifyWholeRun();
    } else {
      verified = Processor::Verify();
    }
    if (verified != oxelSuccess) return verified;
    return this->KeyerVerify(this->m_pOutput);
  }

  int PrepareData() override {
    const int prepared = Processor::PrepareData();
    if (prepared != oxelSuccess) return prepared;
    this->use_sse2_ = this->m_bUseSSE2 != 0;
    return this->KeyerPrepareData(OutputView(), ProcessedRegion(), this->m_oROI, this->m_oOutputOffset);
  }

  int ProcessData() override {
    const bool keys = !ProcessedRegion().IsEmpty();
    const int processed = Processor::ProcessData();
    if (keys && this->m_pOutput) {
      this->m_pOutput->SetAttributes(koJXImageAttrPremultiplied, 0);
      this->m_pOutput->SetAttributes(koJXImageAttrFilledAlpha, 0);
    }
    return processed;
  }

  int CleanData() override {
    const int cleaned = Processor::CleanData();
    if (cleaned != oxelSuccess) return cleaned;
    return this->Clean();
  }

 protected:
  static constexpr bool kDyadicBase = std::is_base_of_v<koJXDyadicPixelProcBase, Processor>;

  /// The processor's view of the output, whose offsets are 0.
  koJXImageHelper& OutputView() {
    if constexpr (kDyadicBase) {
      return this->m_oHelperOutput;
    } else {
      return this->m_oOutputView;
    }
  }
  /// oxelErrInvalidYCCRegion where Verify refuses the regions or inputs for cutting 4:2:2 pairs, as PlacementCode
  /// leaves its code, or the code of a check that Verify makes first: of the mask's format, say, or
  /// oxelWarnMaskNotSupported for a mask image that the keyer does not take on YCbCr. The rows pair the pixels from the
  /// first column of their region and read each input's chroma sample where the output has its own, so an input at an
  /// odd column would give Cr for Cb, and a region from an odd column one pair's key to the next pair. On an output of
  /// pixel pairs, the base of two inputs asks it already, before the keyer's own checks.
  int CheckPairsKeptTogether() {
    if constexpr (kDyadicBase) {
      return Processor::CheckPairsKeptTogether();
    } else {
      const koJXVector2l* offsets = this->m_bOffsetsGiven ? &this->m_pOffsets[this->m_nFillInBefore] : nullptr;
      const auto placement_code = [&](int partial_split_field, IWGImage* mask, int mask_taken) {
        return this->PlacementCode(koJXVerifyROIAndMask(
            partial_split_field, this->m_ppInputs.data(), offsets, this->m_nInputs, this->m_pOutput, mask,
            this->m_oMaskBox, this->m_oROI, this->m_oOutputOffset, this->DominantInputIndex(), mask_taken,
            /*odd_roi_supported=*/0));
      };
      const int cut = placement_code(/*partial_split_field=*/1, nullptr, 1);
      if (cut == oxelErrNone) return oxelSuccess;
      if (this->koJXMultiImgProc::Verify() != oxelSuccess) return oxelFailure;
      const int verified =
          placement_code(/*partial_split_field=*/0, this->m_pMask, this->IsPixelMaskingSupportedForYCCFormats());
      return this->Fail(verified != oxelErrNone ? verified : cut);
    }
  }

  /// The region that DoEffect computes, in output coordinates.
  const koJXBbox2l& ProcessedRegion() const {
    if constexpr (kDyadicBase) {
      return this->m_ProcessedRegion;
    } else {
      return this->m_oEffectRegion;
    }
  }
};

}  // namespace kojx
