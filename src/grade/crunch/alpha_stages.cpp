// The stages of the primary cruncher for alpha, and the clip bounds.
#include <algorithm>
#include <cmath>

#include "grade/crunch/crunch_rules.h"
#include "jx/grade/cc_cruncher.h"

using namespace kojx;
using namespace kojx::grade;

// Multiplies this side's gain into m_dAlphaGain, so the two sides compound: 50 and 200 percent
// give 1 * 0.5 * 2 = 1. The gain must be reset to 1 before the first side runs.
void CCCruncher::CrunchAlphaGain(SRC_PRG side) {
  CAdvCCParams* params = ParamsOf(side);
  if (params && params->IsAlphaCorrectionOn() && IsOn(params, PROP_MASTER_GAIN)) {
    m_dAlphaGain = m_dAlphaGain * params->GetAlphaGain(m_dTime) / 100;
  }
}

void CCCruncher::CrunchAlphaOffset(SRC_PRG side) {
  CAdvCCParams* params = ParamsOf(side);
  // With neither table allocated, the master offset is skipped as well.
  if ((!m_pdAlphaOffsets && !m_psAlphaOffsets) || !params || !params->IsAlphaCorrectionOn()) return;
  using Getter = double (CAdvCCParams::*)(double);
  // These ids pair with the getters by position, and the same three numbers trigger the alpha
  // offset reset in the change table of cc_cruncher.cpp.
  const int ids[3] = {19, 28, 37};
  const Getter getters[3] = {&CAdvCCParams::GetRange0AlphaOffset, &CAdvCCParams::GetRange1AlphaOffset,
                             &CAdvCCParams::GetRange2AlphaOffset};
  bool ranges[3];
  for (int k = 0; k < 3; ++k) ranges[k] = IsOn(params, PropertyVal_t(ids[k]));
  const bool base = IsOn(params, PROP_MASTER_SETUP);
  if (!ranges[0] && !ranges[1] && !ranges[2] && !base) return;
  if (base) m_dAlphaOffset = m_dAlphaOffset + params->GetAlphaOffset(m_dTime) / 100;
  // The master offset alone stays a single number and does not set the table flag.
  if (!ranges[0] && !ranges[1] && !ranges[2]) return;
  const double* weights[3];
  WeightsOf(*this, side, weights);
  if (!HasWeights(weights)) return;
  double offsets[3];
  // Percent become levels here: 10 percent with a top level of 255 is 25.5 before weighting.
  for (int k = 0; k < 3; ++k) offsets[k] = ranges[k] ? (params->*getters[k])(m_dTime)*m_nMaxLevel / 100 : 0;
  for (uint32_t i = 0; i < m_uLevelCount; ++i) {
    const TonalShare s = ShareAt(weights, i);
    double v = (offsets[0] * s.w0 + offsets[1] * s.w1 + offsets[2] * s.w2) / s.divisor;
    // Until the flag is set, the entries may be left from an earlier run and are not read;
    // afterwards the second side adds to the first. The unrounded table is the preferred source
    // when both exist.
    if (m_bAlphaOffsetsSet) v += m_pdAlphaOffsets ? m_pdAlphaOffsets[i] : m_psAlphaOffsets[i];
    if (m_pdAlphaOffsets) m_pdAlphaOffsets[i] = v;
    if (m_psAlphaOffsets) m_psAlphaOffsets[i] = RoundSaturate<int16_t>(v);
  }
  m_bAlphaOffsetsSet = 1;
}

void CCCruncher::CrunchAlphaLut(SRC_PRG side) {
  CAdvCCParams* params = ParamsOf(side);
  if (!m_pAlphaLut || !params || !IsOn(params, PROP_ALPHA_TABLE) || !params->IsAlphaCorrectionOn()) return;
  const double max = m_nMaxLevel;
  const bool gain_on = IsOn(params, PROP_ALPHA_GAIN), gamma_on = IsOn(params, PROP_ALPHA_GAMMA);
  const bool offset_on = IsOn(params, PROP_ALPHA_OFFSET);
  if (gain_on || gamma_on || offset_on) {
    const double g = (gain_on ? params->GetAlphaLutGain(m_dTime) : 100) / 100;
    const double p = 1 / (gamma_on ? params->GetAlphaLutGamma(m_dTime) : 1);
    const double o = (offset_on ? params->GetAlphaLutOffset(m_dTime) : 0) / 100;
    for (uint32_t i = 0; i < m_uLevelCount; ++i) {
      const double x = m_bAlphaLutSet ? m_pAlphaLut[i] : double(i);
      // With a top level of 255, gain 50, offset 10 and gamma 1, level 255 becomes (1 * 0.5 + 0.1)
      // * 255 = 153.
      const double r = (std::pow(x / max, p) * g + o) * max;
      m_pAlphaLut[i] = uint16_t(StoreRounded(r, 0, m_nMaxLevel));
    }
    m_bAlphaLutSet = 1;
  }
  const double* curve = side == SRC_SOURCE ? m_pSrcAlphaCurve : m_pPrgAlphaCurve;
  if (IsOn(params, PROP_ALPHA_CURVE) && curve) {
    for (uint32_t i = 0; i < m_uLevelCount; ++i) {
      // The curve takes as input the levels already written by the gain, gamma and offset above or
      // by the other side.
      const double x = m_bAlphaLutSet ? m_pAlphaLut[i] : double(i);
      m_pAlphaLut[i] = uint16_t(StoreRounded(curve[static_cast<int64_t>(x)], 0, m_nMaxLevel));
    }
    m_bAlphaLutSet = 1;
  }
}

void CCCruncher::CrunchClipValues(SRC_PRG side) {
  CAdvCCParams* params = ParamsOf(side);
  if (!params || !IsOn(params, PROP_PRIMARY) || !IsOn(params, PROP_COLOR) || !params->IsColorCorrectionOn()) return;
  if (IsOn(params, PROP_LUMA_CLIP)) {
    // A side can only narrow the range: lows of 5 and 10 percent leave 0.10.
    m_dLumaClipLow = std::max(m_dLumaClipLow, params->GetLumaClipLow(m_dTime) * 0.01);
    m_dLumaClipHigh = std::min(m_dLumaClipHigh, params->GetLumaClipHigh(m_dTime) * 0.01);
  }
  if (IsOn(params, PROP_CHROMA_CLIP)) {
    // Chroma is measured about zero, so 50 percent becomes 0 and 10 percent becomes -0.4.
    m_dChromaClipLow = std::max(m_dChromaClipLow, params->GetChromaClipLow(m_dTime) * 0.01 - 0.5);
    m_dChromaClipHigh = std::min(m_dChromaClipHigh, params->GetChromaClipHigh(m_dTime) * 0.01 - 0.5);
  }
}
