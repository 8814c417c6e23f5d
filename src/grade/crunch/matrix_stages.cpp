// The stages of the primary cruncher that build matrices: hue and saturation of chroma, per level and for the whole
// picture, chroma inversion, the composite level, the channel mixer and the channel preview.
#include <cmath>
#include <numbers>

#include "grade/color_matrices.h"
#include "grade/crunch/crunch_rules.h"
#include "jx/grade/cc_cruncher.h"

using namespace kojx;
using namespace kojx::grade;

namespace {

inline bool NearZero(double value) { return value > -1e-9 && value < 1e-9; }

/// Scales chroma by `saturation` after turning it by -`degrees`: Cb' = s (Cb cos a + Cr sin a), Cr' = s (Cr cos a - Cb
/// sin a).
oxelMatrix3D HueSaturation(double degrees, double saturation) {
  oxelMatrix3D factor;
  factor.Scale(1, saturation, saturation);
  // Both chroma axes are scaled equally, so the scaling and the turn could change places without
  // altering the result.
  factor.RotateXAxis(-degrees * std::numbers::pi / 180);
  return factor;
}

// Writes 16 doubles for a 4 by 4 matrix. CrunchHueSatHMS reads them back with the same three
// layout flags; changing them in one place alone would transpose the stored matrices.
void StoreColumns(const oxelMatrix& matrix, double* out) {
  matrix.StoreElems(out, OXEL_MATRIX_STORE_BY_COLUMNS, OXEL_MATRIX_ROWS_FIRST_TO_LAST,
                    OXEL_MATRIX_COLUMNS_FIRST_TO_LAST);
}

}  // namespace

// Turns a contrast of -100 to 100 into a chroma factor: -100 gives 0, 0 gives 1 and 50 gives about
// 2.41. The tangent grows without bound near 100, so from about 98.7 upwards the factor stays at
// 100.
double CCCruncher::Contrast2Slope(double contrast) {
  if (NearZero(contrast - 100)) return 100;
  if (NearZero(contrast)) return 1;
  if (NearZero(contrast + 100)) return 0;
  return std::min(std::tan((contrast + 100) / 200 * std::numbers::pi / 2), 100.0);
}

// Builds one hue and saturation matrix per level from the three tonal ranges and combines it with
// what is already stored. m_pHueSatMatrices must hold 16 doubles for each of the m_uLevelCount
// levels.
void CCCruncher::CrunchHueSatHMS(SRC_PRG side) {
  CAdvCCParams* params = ParamsOf(side);
  if (!m_pHueSatMatrices || !params || !IsOn(params, PROP_PRIMARY) || !IsOn(params, PROP_COLOR) ||
      !params->IsColorCorrectionOn()) {
    return;
  }
  using Getter = double (CAdvCCParams::*)(double);
  const PropertyVal_t groups[3] = {PROP_RANGE0, PROP_RANGE1, PROP_RANGE2};
  const Getter hues[3] = {&CAdvCCParams::GetRange0Hue, &CAdvCCParams::GetRange1Hue, &CAdvCCParams::GetRange2Hue};
  const Getter saturations[3] = {&CAdvCCParams::GetRange0Saturation, &CAdvCCParams::GetRange1Saturation,
                                 &CAdvCCParams::GetRange2Saturation};
  const Getter contrasts[3] = {&CAdvCCParams::GetRange0ChromaContrast, &CAdvCCParams::GetRange1ChromaContrast,
                               &CAdvCCParams::GetRange2ChromaContrast};
  double hue[3] = {0, 0, 0}, saturation[3] = {1, 1, 1};
  bool any = false;
  for (int k = 0; k < 3; ++k) {
    if (!IsOn(params, groups[k])) continue;
    // Hue, saturation and chroma contrast are found at offsets 6, 7 and 8 from the group's
    // property, so that numbering must hold.
    const bool hue_on = IsOn(params, PropertyVal_t(groups[k] + 6));
    const bool saturation_on = IsOn(params, PropertyVal_t(groups[k] + 7));
    const bool contrast_on = IsOn(params, PropertyVal_t(groups[k] + 8));
    any |= hue_on || saturation_on || contrast_on;
    if (hue_on) hue[k] = (params->*hues[k])(m_dTime);
    // Saturation becomes a factor, with 1 when its control is off, so that chroma contrast can
    // multiply it either way.
    saturation[k] = (saturation_on ? (params->*saturations[k])(m_dTime) : 100) / 100;
    if (contrast_on) saturation[k] *= Contrast2Slope((params->*contrasts[k])(m_dTime));
  }
  if (!any) return;
  const double* weights[3];
  WeightsOf(*this, side, weights);
  if (!HasWeights(weights)) return;
  for (uint32_t i = 0; i < m_uLevelCount; ++i) {
    const TonalShare s = ShareAt(weights, i);
    // The unclaimed share counts as hue 0 and saturation 1. If range 0 has weight 50, hue 20 and
    // saturation 2 and the others have no weight, the level turns by 20 * 50 / 100 = 10 degrees
    // and scales by (100 + 50) / 100 = 1.5. Weights of 80 and 80 are divided by 160 instead.
    const double level_hue = (hue[0] * s.w0 + hue[1] * s.w1 + hue[2] * s.w2) / s.divisor;
    const double level_saturation =
        (saturation[0] * s.w0 + saturation[1] * s.w1 + saturation[2] * s.w2 + s.free) / s.divisor;
    oxelMatrix3D matrix = HueSaturation(level_hue, level_saturation);
    double* stored = m_pHueSatMatrices + 16 * size_t{i};
    // The stored matrices are read only once an earlier pass has set them; the new correction then
    // acts after the stored one.
    if (m_bHueSatMatricesSet) {
      matrix.PostMultiply(oxelMatrix(stored, 4, 4, OXEL_MATRIX_STORE_BY_COLUMNS, OXEL_MATRIX_ROWS_FIRST_TO_LAST,
                                     OXEL_MATRIX_COLUMNS_FIRST_TO_LAST));
    }
    if (IsFourByFour(matrix)) StoreColumns(matrix, stored);
  }
  m_bHueSatMatricesSet = 1;
}

// Adds the side's master hue and saturation to `target`, multiplying on the left so that they act
// after what it already holds. If no control is on, `target` is left as it was.
void CCCruncher::CrunchHueSatMaster(SRC_PRG side, oxelMatrix3D& target) {
  CAdvCCParams* params = ParamsOf(side);
  if (!params || !IsOn(params, PROP_PRIMARY) || !IsOn(params, PROP_COLOR) || !params->IsColorCorrectionOn() ||
      !IsOn(params, PROP_MASTER)) {
    return;
  }
  const bool hue_on = IsOn(params, PROP_MASTER_HUE), saturation_on = IsOn(params, PROP_MASTER_SATURATION);
  const bool contrast_on = IsOn(params, PROP_MASTER_CHROMA_CONTRAST);
  if (!hue_on && !saturation_on && !contrast_on) return;
  const double theta = hue_on ? params->GetMasterHue(m_dTime) : 0;
  double s = saturation_on ? params->GetMasterSaturation(m_dTime) / 100 : 1;
  // Chroma contrast is a further factor on saturation: 50 percent saturation with contrast 50
  // gives 0.5 * 2.41, about 1.21.
  if (contrast_on) s *= Contrast2Slope(params->GetMasterChromaContrast(m_dTime));
  target.PreMultiply(HueSaturation(theta, s));
}

void CCCruncher::CrunchInvertChroma(oxelMatrix3D& target) {
  const auto asks = [this](CAdvCCParams* params) {
    return params && IsOn(params, PROP_PRIMARY) && IsOn(params, PROP_COLOR) && params->IsColorCorrectionOn() &&
           IsOn(params, PROP_MASTER) && params->GetInvertChroma(m_dTime) != 0;
  };
  // As with luma, inversion by both sides cancels out.
  if (asks(m_pSourceParams) == asks(m_pProgramParams)) return;
  oxelMatrix3D factor;
  // Negating both chroma axes and leaving the first axis alone gives each color its opposite hue.
  factor.Scale(1, -1, -1);
  target.PreMultiply(factor);
}

// Scales chroma by the percentage that CrunchCompositeAndLumaLevel applies to luma, under the same
// switches. Lift is an offset on luma and has no part here.
void CCCruncher::CrunchCompositeLevelForChroma(SRC_PRG side, oxelMatrix3D& target) {
  CAdvCCParams* params = ParamsOf(side);
  if (!params || !IsOn(params, PROP_LEVELS)) return;
  if (!IsOn(params, PROP_COMPOSITE_LEVEL) || !params->IsColorCorrectionOn()) return;
  const double level = params->GetCompositeLevel(m_dTime) / 100;
  oxelMatrix3D factor;
  factor.Scale(1, level, level);
  target.PreMultiply(factor);
}

// Builds the mixer as a matrix whose rows are the outputs and whose fourth column is a constant,
// then applies it after `target`. Entries are summed, so naming a source twice adds its
// percentages.
void CCCruncher::CalculateChannelsMatrix(SRC_PRG side, oxelMatrix3D& target) {
  CAdvCCParams* params = ParamsOf(side);
  if (!params || !IsOn(params, PROP_CHANNEL_MIXER)) return;
  oxelMatrix3D m;
  m.SetToZero();
  m(3, 3) = 1;
  using Filler = void (CAdvCCParams::*)(ChannelMixerEntry*, double);
  const Filler fillers[3] = {&CAdvCCParams::GetChannelMixerRed, &CAdvCCParams::GetChannelMixerGreen,
                             &CAdvCCParams::GetChannelMixerBlue};
  ChannelMixerEntry entries[4] = {};
  for (int out = 0; out < 3; ++out) {
    (params->*fillers[out])(entries, m_dTime);
    for (const ChannelMixerEntry& entry : entries) {
      const double v = entry.m_dPercent / 100;
      const bool inverted = entry.m_bInvert != 0;
      if (entry.m_uSource <= 2) {
        // Inversion means v * (1 - x), hence the negated coefficient and the constant v: 50
        // percent inverted gives 0.5 - 0.5x, which is 0.5 at x = 0 and 0 at x = 1.
        m(out, entry.m_uSource) += inverted ? -v : v;
        if (inverted) m(out, 3) += v;
      } else if (entry.m_uSource <= 5) {
        // Sources 3, 4 and 5 are rows 0, 2 and 1 of m_oRgbToYcc, so 4 and 5 are crossed. The row's
        // coefficients are spread over the red, green and blue inputs.
        const int row = entry.m_uSource == 3 ? 0 : entry.m_uSource == 5 ? 1 : 2;
        for (int k = 0; k < 3; ++k) m(out, k) += (inverted ? -v : v) * m_oRgbToYcc(row, k);
        if (inverted) m(out, 3) += v;
      } else if (entry.m_uSource == 6) {
        // Source 6 reads no input and adds a constant; higher numbers add nothing.
        m(out, 3) += inverted ? -v : v;
      }
    }
  }
  const PropertyVal_t outputs[3] = {PROP_MIXER_RED, PROP_MIXER_GREEN, PROP_MIXER_BLUE};
  for (int out = 0; out < 3; ++out) {
    // An output that is switched off passes its own channel through, replacing whatever its
    // entries put in the row.
    if (IsOn(params, outputs[out])) continue;
    for (int k = 0; k < 4; ++k) m(out, k) = k == out ? 1 : 0;
  }
  target.PreMultiply(m);
}

// Shows one channel as grey by copying its column into all three output rows. It replaces
// m_pChannelMatrix rather than combining with it.
void CCCruncher::CrunchChannelPreview(SRC_PRG side) {
  CAdvCCParams* params = ParamsOf(side);
  if (!m_pChannelMatrix || !params) return;
  const unsigned short channel = params->GetPreviewChannel(m_dTime);
  oxelMatrix3D m;
  // Channels 0 to 2 are shown before the mixer and 4 to 6 after it. Channel 5 is thus the mixed
  // green, or the plain green when the mixer is off.
  if (channel > 2 && IsOn(params, PROP_CHANNEL_MIXER)) CalculateChannelsMatrix(side, m);
  oxelMatrix3D selection;
  selection.SetToZero();
  selection(3, 3) = 1;
  const int column = channel == 0 || channel == 4   ? 0
                     : channel == 1 || channel == 5 ? 1
                     : channel == 2 || channel == 6 ? 2
                                                    : -1;
  // Other channel numbers, such as 3, leave the three rows zero and give a black picture.
  if (column >= 0) {
    for (int row = 0; row < 3; ++row) selection(row, column) = 1;
  }
  // The selection has to act after the mixer, so it multiplies on the left.
  m.PreMultiply(selection);
  if (!IsFourByFour(m)) return;
  StoreColumns(m, m_pChannelMatrix);
  m_bChannelMatrixSet = 1;
}
