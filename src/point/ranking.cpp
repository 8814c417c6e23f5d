#include "jx/point/ranking.h"

#include "processor/masked_loop.h"

using namespace kojx::processor;

int koJXRankingProc::Verify() {
  if (koJXMultiImgPixelProc::Verify() != oxelSuccess) return oxelFailure;
  if (!IsMaskedLoopFormat(OutputFormat())) return Fail(oxelErrFormatNotSupported);
  const bool known = m_eRankingMode >= koJXRankingMinimum && m_eRankingMode <= koJXRankingMedian;
  return known ? oxelSuccess : Fail(oxelErrInvalidRankingMode);
}

int koJXRankingProc::DoEffect() {
  switch (m_eRankingMode) {
    case koJXRankingMinimum:
      return ProcessAnyFormat(CMinRankingChannelOfPixel());
    case koJXRankingMaximum:
      return ProcessAnyFormat(CMaxRankingChannelOfPixel());
    case koJXRankingMedian: {
      CMedianRankingChannelOfPixel median;
      if (!median.Reserve(m_nSlots)) return Fail(oxelErrOutOfMemory);
      return ProcessAnyFormat(median);
    }
    default:
      return Fail(oxelErrInvalidRankingMode);
  }
}
