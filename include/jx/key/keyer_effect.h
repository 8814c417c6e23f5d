// How a keyer algorithm becomes an effect: a processor base runs it, and its lifecycle is forwarded to the algorithm.
#pragma once

#include <type_traits>

#include "jx/base/api.h"
#include "jx/image/processing_mode.h"
#include "jx/processor/dyadic_pixel.h"
#include "jx/processor/multi_pixel.h"
#include "jx/processor/named.h"

namespace kojx {

/// Runs PrepareData, ProcessData and CleanData of `effect` on its images as they are, without splitting an alpha
/// plane from the colour: for effects whose kernels write both in one pass. With both field bits set it succeeds at
/// once.
template <class Effect>
int ExecuteUnsplit(Effect& effect) {
  if ((effect.GetProcessingMode() & koJXModeSkipAllLines) == koJXModeSkipAllLines) return oxelSuccess;
  return effect.koJXImgProc::Execute();
}

/// Which Execute a keyer effect has.
enum class KeyerRun {
  kDyadic,  ///< ExecuteUnsplit.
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
      return ExecuteUnsplit(*this);
    } else {
      return this->koJXImgProc::Execute();
    }
  }

  int Verify() override {
    const int verified = Processor::Verify();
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
