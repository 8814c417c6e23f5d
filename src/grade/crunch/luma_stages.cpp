// The stages of the primary cruncher that shape the luma table, and the curves and tables they are built from.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "grade/crunch/crunch_rules.h"
#include "jx/grade/cc_cruncher.h"

using namespace kojx;
using namespace kojx::grade;

namespace {

inline bool NearZero(double value) { return value > -1e-9 && value < 1e-9; }
inline int64_t RoundAway(double value) { return RoundSaturate<int64_t>(value); }

/// The five tone controls of one correction.
struct Tone {
  // The defaults are the neutral values GenerateSetupCurve tests for, so a control that is off
  // changes nothing.
  double gamma = 1, gain = 100, setup = 0, contrast = 0, brightness = 0;
};

}  // namespace

// Fills `curve` with unrounded outputs; the caller provides room for m_nRgbLutSize entries when
// `extended`, else m_uLevelCount. The controls other than gamma reduce to one line, y = g (slope
// (x + b - mid) + mid - lo) + lo + s: brightness shifts the input, contrast pivots on mid, gain
// pivots on black and setup is added last. Gamma then bends the part of the line that lies inside
// a box.
void CCCruncher::GenerateSetupCurve(double gamma, double gain, double setup, double contrast, double brightness,
                                    double* curve, int extended) {
  const int64_t n = extended ? m_nRgbLutSize : m_uLevelCount;
  const double lo = extended ? m_uRgbBlackIndex : m_uBlackLevel;
  const double hi = extended ? m_uRgbWhiteIndex : m_uWhiteLevel;
  const double top = extended ? double(n - 1) : m_nMaxLevel;
  const double mid = double((int64_t(lo) + int64_t(hi) + 1) / 2);
  // One percent of the distance from black to white, the unit of setup and brightness. Black 16
  // and white 235 give 2.19, so a setup of 10 adds 21.9 levels.
  const double span = (hi - lo) / 100;
  const double bottom = m_nMinLevel;
  // The identity goes in first, so that neutral controls can return with a complete curve.
  for (int64_t i = 0; i < n; ++i) curve[i] = std::min(double(i), top);
  if (gamma == 1 && gain == 100 && setup == 0 && contrast == 0 && brightness == 0) return;

  const double s_offset = setup * span, b_offset = brightness * span, g = gain / 100, p = 1 / gamma;
  const auto fill = [&](double value) { std::fill_n(curve, n, value); };
  // Here the slope would be the tangent of a right angle, so the line is replaced by a step from 0
  // to top. With mid 126, span 2.19 and brightness 10 the step falls at 126 - 21.9 = 104.1, and
  // index 104 is the first to get top.
  if (NearZero(contrast - 100)) {
    const double t = double(RoundAway(mid - b_offset));
    const int64_t k = t <= bottom ? int64_t(bottom) : int64_t(std::min(t, top));
    for (int64_t i = 0; i < n; ++i) curve[i] = i < k ? 0 : top;
    return;
  }
  // Zero gain, and contrast -100 below, make the line flat. Both must leave early because the box
  // intersections further down divide by line_gain.
  if (NearZero(g)) {
    const double v = lo + s_offset;
    return fill(v <= 0 ? 0 : std::min(v, top));
  }
  if (NearZero(contrast + 100)) {
    const double v = lo + g * (mid - lo) + s_offset;
    return fill(v <= 0 ? 0 : std::min(v, top));
  }
  // Contrast 0 gives tan(45 degrees) = 1 and contrast 50 gives tan(67.5 degrees), about 2.41.
  const double slope = std::tan((100 + contrast) / 200 * 1.5707963267948966);
  const double line_gain = g * slope;
  const double line_offset = g * (b_offset * slope - mid * (slope - 1)) - (g - 1) * lo + s_offset;
  const auto line = [&](double x) { return line_gain * x + line_offset; };
  const auto limit = [](double v, double low, double high) { return v <= low ? low : std::min(v, high); };
  if (p == 1) {
    for (int64_t i = 0; i < n; ++i) curve[i] = limit(line(double(i)), bottom, top);
    return;
  }

  // The box spans a0 to a1 on both axes: black to white when extended, otherwise 0 to top. The
  // line enters it at (xs, ys) and leaves it at (xe, ye). With gain 200, black 16 and top 255 the
  // unextended line is 2x - 16: it enters at (8, 0) and, as line(255) is 494, leaves at x = 255 -
  // 239 / 2 = 135.5.
  const double a0 = extended ? lo : 0, a1 = extended ? hi : top;
  double y0 = line_offset;
  if (extended) {
    y0 = line(lo);
    y0 = y0 <= 0 ? 0 : y0 > top ? top : y0;
  }
  double xs, ys, xe, ye;
  if (y0 >= a0) {
    xs = a0;
    ys = std::min(y0, a1);
  } else {
    xs = std::min((a0 - line_offset) / line_gain, a1);
    ys = a0;
  }
  const double y1 = line(a1);
  if (y1 - a1 > 0) {
    xe = std::max(a1 - (y1 - a1) / line_gain, a0);
    ye = a1;
  } else {
    xe = a1;
    ye = std::max(y1, a0);
  }
  // A line that misses the box collapses into one corner. Half a level of width and height is
  // added there: a line wholly above a 0 to 255 box gives (0, 255) twice, which becomes (0, 254.5)
  // and (0.5, 255).
  if (xs == xe && ys == ye) {
    if (NearZero(xs - a0)) {
      xe = a0 + 0.5;
    } else if (NearZero(xs - a1)) {
      xs = a1 - 0.5;
    }
    if (NearZero(ys - a0)) {
      ye = a0 + 0.5;
    } else if (NearZero(ys - a1)) {
      ys = a1 - 0.5;
    }
  }
  // With no width there is nothing to bend, and dx would be a zero divisor below, so the curve is
  // a step at xs.
  if (xs == xe) {
    int64_t k = RoundAway(xs);
    k = k <= int64_t(a0) ? int64_t(a0) : std::min(k, int64_t(a1));
    const double low = limit(ys, a0, a1), high = limit(ye, a0, a1);
    for (int64_t i = 0; i < n; ++i) curve[i] = i < k ? low : high;
    return;
  }
  // With no height dy would be zero inside the logarithm.
  if (ys == ye) return fill(limit(ys, a0, a1));

  // The power curve is fitted through its point at half the width. That point lies at 0.5^p of the
  // height, so q comes back as p apart from rounding: gamma 2 gives a height of 0.707 and q = 0.5.
  const double xm = (xs + xe) * 0.5;
  const double ym = xs >= xm ? ys : xm >= xe ? ye : ys + (ye - ys) * std::pow((xm - xs) / (xe - xs), p);
  const double xs1 = xs / top, xe1 = xe / top, ys1 = ys / top, ye1 = ye / top, xm1 = xm / top, ym1 = ym / top;
  const double dx = xe1 - xs1, dy = ye1 - ys1;
  const double q = std::log((ym1 - ys1) / dy) / std::log((xm1 - xs1) / dx);
  const int64_t start = int64_t(xs), end = int64_t(xe);
  // Outside the box the curve goes on as straight lines through the end points, with slope q dy/dx
  // before the start and dy/dx / q after the end. These are limited to the whole level range, so
  // extended curves can pass below black and above white.
  for (int64_t i = 0; i <= start && i < n; ++i) {
    curve[i] = limit(((double(i) / top - xs1) * q * dy / dx + ys1) * top, bottom, top);
  }
  // Starting one past the truncated xs keeps the base of the power positive; a negative base with
  // a fractional exponent would give NaN.
  for (int64_t i = start + 1; i <= end && i < n; ++i) {
    curve[i] = limit((std::pow((double(i) / top - xs1) / dx, q) * dy + ys1) * top, a0, a1);
  }
  for (int64_t i = end + 1; i < n; ++i) {
    curve[i] = limit(((double(i) / top - xe1) * (dy / dx) / q + ye1) * top, bottom, top);
  }
}

// Applies the tone controls of one side to the luma table: first the three tonal ranges blended by
// weight, then the master curve on that result. The table's present entries serve as indices into
// the curves, so they must be below m_uLevelCount on entry.
void CCCruncher::CrunchHslGainGamma(SRC_PRG side) {
  CAdvCCParams* params = ParamsOf(side);
  if (!m_pLumaLut || !params || !IsOn(params, PROP_PRIMARY) || !IsOn(params, PROP_COLOR) ||
      !params->IsColorCorrectionOn()) {
    return;
  }
  const double t = m_dTime;
  using Getter = double (CAdvCCParams::*)(double);
  struct Controls {
    PropertyVal_t group;
    Getter getters[5];  // gamma, gain, setup, contrast, brightness
  };
  const Controls sets[4] = {
      {PROP_RANGE0,
       {&CAdvCCParams::GetRange0Gamma, &CAdvCCParams::GetRange0Gain, &CAdvCCParams::GetRange0Setup,
        &CAdvCCParams::GetRange0Contrast, &CAdvCCParams::GetRange0Brightness}},
      {PROP_RANGE1,
       {&CAdvCCParams::GetRange1Gamma, &CAdvCCParams::GetRange1Gain, &CAdvCCParams::GetRange1Setup,
        &CAdvCCParams::GetRange1Contrast, &CAdvCCParams::GetRange1Brightness}},
      {PROP_RANGE2,
       {&CAdvCCParams::GetRange2Gamma, &CAdvCCParams::GetRange2Gain, &CAdvCCParams::GetRange2Setup,
        &CAdvCCParams::GetRange2Contrast, &CAdvCCParams::GetRange2Brightness}},
      {PROP_MASTER,
       {&CAdvCCParams::GetMasterGamma, &CAdvCCParams::GetMasterGain, &CAdvCCParams::GetMasterSetup,
        &CAdvCCParams::GetMasterContrast, &CAdvCCParams::GetMasterBrightness}},
  };
  Tone tones[4];
  bool any[4] = {};
  for (int k = 0; k < 4; ++k) {
    if (!IsOn(params, sets[k].group)) continue;
    double* values[5] = {&tones[k].gamma, &tones[k].gain, &tones[k].setup, &tones[k].contrast, &tones[k].brightness};
    for (int c = 0; c < 5; ++c) {
      // The five control properties must directly follow their group's property, in the order of
      // the getters. A control that is on counts even if its value is neutral.
      if (!IsOn(params, static_cast<PropertyVal_t>(sets[k].group + 1 + c))) continue;
      *values[c] = (params->*sets[k].getters[c])(t);
      any[k] = true;
    }
  }
  if (!any[0] && !any[1] && !any[2] && !any[3]) return;
  m_bLumaLutSet = 1;
  const uint32_t n = m_uLevelCount;
  const auto store = [this](double v) { return uint16_t(StoreRounded(v, m_nMinLevel, m_nMaxLevel)); };
  const double* weights[3];
  WeightsOf(*this, side, weights);
  // Without weights the ranges are skipped, but the master curve below still applies.
  if ((any[0] || any[1] || any[2]) && HasWeights(weights)) {
    std::unique_ptr<double[]>* curves[3] = {&m_pHslRangeCurve0, &m_pHslRangeCurve1, &m_pHslRangeCurve2};
    for (int k = 0; k < 3; ++k) {
      if (!*curves[k]) curves[k]->reset(new double[n]());
      const Tone& tone = tones[k];
      // A range with no active control gets the identity curve, so its weight pulls the blend
      // towards no change.
      GenerateSetupCurve(tone.gamma, tone.gain, tone.setup, tone.contrast, tone.brightness, curves[k]->get(), 0);
    }
    std::vector<double> blend(n);
    for (uint32_t i = 0; i < n; ++i) {
      const TonalShare s = ShareAt(weights, i);
      const double sum = s.w0 * m_pHslRangeCurve0[i] + s.w1 * m_pHslRangeCurve1[i] + s.w2 * m_pHslRangeCurve2[i];
      // The share no range claims keeps the input level. Weights 30, 20 and 10 with curve values
      // 120, 100 and 80 at level 100 give (6400 + 40 * 100) / 100 = 104. From a sum of 100
      // upwards, dividing by the sum normalizes the weights.
      blend[i] = s.sum < 100 ? (sum + (100 - s.sum) * i) / 100 : sum / s.sum;
    }
    for (uint32_t j = 0; j < n; ++j) m_pLumaLut[j] = store(blend[m_pLumaLut[j]]);
    for (auto* curve : curves) curve->reset();
  }
  if (any[3]) {
    if (!m_pHslMasterCurve) m_pHslMasterCurve.reset(new double[n]());
    const Tone& tone = tones[3];
    GenerateSetupCurve(tone.gamma, tone.gain, tone.setup, tone.contrast, tone.brightness, m_pHslMasterCurve.get(), 0);
    for (uint32_t j = 0; j < n; ++j) m_pLumaLut[j] = store(m_pHslMasterCurve[m_pLumaLut[j]]);
    m_pHslMasterCurve.reset();
  }
}

// Folds the scale at t = max - level. `level` must not exceed max, or the unsigned subtraction
// wraps; CrunchStyle limits it beforehand.
void CCCruncher::GenerateSolarizeTable(unsigned level, unsigned short* table) {
  const unsigned max = static_cast<unsigned>(m_nMaxLevel), mid = m_uMidLevel, count = m_uLevelCount;
  const unsigned t = max - level;
  for (unsigned i = 0; i < count; ++i) {
    int64_t v;
    // A fold above mid keeps the lower part and mirrors the rest: with 256 levels, mid 128 and
    // level 55, 200 stays 200, 201 also gives 200 and 255 gives 146. Otherwise the upper part is
    // inverted and the lower part raised to meet it: level 200 gives 199 at both 55 and 56, and 0
    // at 255.
    if (t > mid) {
      v = i <= t ? int64_t{i} : 2 * int64_t{count} - 2 * int64_t{level} - 1 - i;
    } else {
      v = i <= t ? int64_t{i} + 2 * int64_t{level} - 2 * int64_t{mid} : int64_t{max} - i;
    }
    table[i] = static_cast<unsigned short>(v <= m_nMinLevel ? m_nMinLevel : std::min<int64_t>(v, max));
  }
}

// Higher levels give fewer steps; 0, 26 and anything above 26 give the identity. With max 255,
// level 20 makes 6 steps: inputs are grouped by 255 / 7 = 36 and outputs spaced by 255 / 6 = 42,
// so 100 becomes 2 * 42 = 84. The limit catches the top groups, where the product can exceed max.
void CCCruncher::GeneratePosterizeTable(unsigned level, unsigned short* table) {
  const unsigned max = static_cast<unsigned>(m_nMaxLevel);
  // Above 26 the number of steps would wrap round, and the first division would be by zero.
  const unsigned steps = level != 0 && level <= 26 ? 26 - level : 0;
  unsigned step = 1, mult = 1;
  if (steps != 0) {
    step = std::max(1u, max / (steps + 1));
    mult = max / steps;
  }
  for (unsigned i = 0; i < m_uLevelCount; ++i) {
    const int64_t v = int64_t{i / step} * mult;
    table[i] = static_cast<unsigned short>(v <= m_nMinLevel ? m_nMinLevel : std::min<int64_t>(v, max));
  }
}

void CCCruncher::CrunchStyle(SRC_PRG side) {
  CAdvCCParams* params = ParamsOf(side);
  if (!m_pLumaLut || !params || !params->IsColorCorrectionOn() || !IsOn(params, PROP_PRIMARY) ||
      !IsOn(params, PROP_MASTER) || !IsOn(params, PROP_COLOR)) {
    return;
  }
  std::vector<unsigned short> scratch;
  // Once the table has been set, the new one is built aside and looked up through the old entries;
  // generating in place would discard the earlier stages. Setting the flag here also makes
  // posterize act on the solarized result.
  const auto apply = [&](auto generate) {
    if (m_bLumaLutSet) {
      scratch.resize(m_uLevelCount);
      generate(scratch.data());
      for (uint32_t j = 0; j < m_uLevelCount; ++j) m_pLumaLut[j] = scratch[m_pLumaLut[j]];
    } else {
      generate(m_pLumaLut);
    }
    m_bLumaLutSet = 1;
  };
  if (IsOn(params, PROP_SOLARIZE)) {
    // The threshold is on a scale of 255 and is brought to the working depth: 128 with a maximum
    // of 1023 becomes 514.
    const int64_t threshold = RoundAway(params->GetSolarizeThreshold(m_dTime) * m_nMaxLevel / 255.0);
    const unsigned level = unsigned(threshold <= m_nMinLevel ? m_nMinLevel : std::min<int64_t>(threshold, m_nMaxLevel));
    apply([&](unsigned short* table) { GenerateSolarizeTable(level, table); });
  }
  if (IsOn(params, PROP_POSTERIZE)) {
    // A negative value wraps to a large unsigned number, which GeneratePosterizeTable treats as no
    // change.
    const auto level = static_cast<unsigned>(RoundAway(params->GetPosterizeLevels(m_dTime)));
    apply([&](unsigned short* table) { GeneratePosterizeTable(level, table); });
  }
}

void CCCruncher::CrunchCompositeAndLumaLevel(SRC_PRG side) {
  CAdvCCParams* params = ParamsOf(side);
  if (!m_pLumaLut || !params || !IsOn(params, PROP_LEVELS)) return;
  const auto store = [this](double v) { return uint16_t(StoreRounded(v, m_nMinLevel, m_nMaxLevel)); };
  if (IsOn(params, PROP_COMPOSITE_LEVEL) && params->IsColorCorrectionOn()) {
    const double level = params->GetCompositeLevel(m_dTime) / 100;
    // Lift is given in units of a 219-level range. Black 64 and white 940 make each unit 4 levels,
    // so a level of 90 with a lift of 5 takes 500 to 450 + 20 = 470. The casts to double keep the
    // difference signed.
    const double lift = params->GetCompositeLift(m_dTime) * (double(m_uWhiteLevel) - double(m_uBlackLevel)) / 219;
    for (uint32_t j = 0; j < m_uLevelCount; ++j) m_pLumaLut[j] = store(m_pLumaLut[j] * level + lift);
    m_bLumaLutSet = 1;
  }
  const double* table = side == SRC_SOURCE ? m_pSrcLumaLevels : m_pPrgLumaLevels;
  if (IsOn(params, PROP_LUMA_LEVELS) && params->IsColorCorrectionOn() && table) {
    // Looks up the result of the composite level, so the two blocks cannot be swapped without
    // changing the output.
    for (uint32_t j = 0; j < m_uLevelCount; ++j) m_pLumaLut[j] = store(table[m_pLumaLut[j]]);
    m_bLumaLutSet = 1;
  }
}

// Passes the luma table through the side's curve, which is indexed by the table's present values
// rather than by input level.
void CCCruncher::CrunchLumaCurve(SRC_PRG side) {
  CAdvCCParams* params = ParamsOf(side);
  const double* curve = side == SRC_SOURCE ? m_pSrcLumaCurve : m_pPrgLumaCurve;
  if (!m_pLumaLut || !params || !IsOn(params, PROP_CURVES)) return;
  if (!IsOn(params, PROP_LUMA_CURVE) || !params->IsColorCorrectionOn() || !curve) return;
  for (uint32_t j = 0; j < m_uLevelCount; ++j) {
    m_pLumaLut[j] = uint16_t(StoreRounded(curve[m_pLumaLut[j]], m_nMinLevel, m_nMaxLevel));
  }
  m_bLumaLutSet = 1;
}

void CCCruncher::CrunchInvertLuma() {
  if (!m_pLumaLut) return;
  const auto asks = [this](CAdvCCParams* params) {
    return params && IsOn(params, PROP_PRIMARY) && IsOn(params, PROP_COLOR) && params->IsColorCorrectionOn() &&
           IsOn(params, PROP_MASTER) && params->GetInvertLuma(m_dTime) != 0;
  };
  // Two inversions would cancel out, so the table changes only when exactly one side asks.
  if (asks(m_pSourceParams) == asks(m_pProgramParams)) return;
  const int sum = static_cast<uint16_t>(m_uBlackLevel + m_uWhiteLevel);
  for (uint32_t j = 0; j < m_uLevelCount; ++j) {
    // Subtracting from the sum swaps black and white: with 16 and 235, 16 becomes 235 and 60
    // becomes 191. Levels above the sum would go negative and are limited.
    m_pLumaLut[j] = uint16_t(Clamp<int64_t>(sum - int64_t{m_pLumaLut[j]}, m_nMinLevel, m_nMaxLevel));
  }
  m_bLumaLutSet = 1;
}

// Runs just the luma curves, source first, so the program curve works on the source's result.
void CCCruncher::CrunchLumaCurveOnly() {
  InitializeData();
  if (!m_pSourceParams && !m_pProgramParams) return;
  m_dTime = 0;
  const int source = GetPreviewType(SRC_SOURCE);
  // A source whose type is not 2 decides alone and ends the call. Otherwise the program's type
  // decides, so with a source present both must give 2.
  const int type = m_pSourceParams && source != 2 ? source : GetPreviewType(SRC_PROGRAM);
  if (type != 2 || !m_pLumaLut) return;
  CrunchLumaCurve(SRC_SOURCE);
  CrunchLumaCurve(SRC_PROGRAM);
}

// Follows the same preview rule as CrunchLumaCurveOnly; one of the three color tables is enough to
// go on.
void CCCruncher::CrunchRGBCurvesOnly() {
  InitializeData();
  if (!m_pSourceParams && !m_pProgramParams) return;
  m_dTime = 0;
  const int source = GetPreviewType(SRC_SOURCE);
  const int type = m_pSourceParams && source != 2 ? source : GetPreviewType(SRC_PROGRAM);
  if (type != 2 || (!m_pRedLut && !m_pGreenLut && !m_pBlueLut)) return;
  CrunchCurves(SRC_SOURCE);
  CrunchCurves(SRC_PROGRAM);
}

// Maps `value` from the input range to the output range through a power. With gamma 0.5, input 0
// to 100 and output 0 to 200, 25 gives 200 * 0.25^0.5 = 100. The early returns also cover an input
// range of zero width, which would otherwise divide by zero.
double CCCruncher::CalcGreyOut(double gamma, double in_low, double out_low, double value, double in_high,
                               double out_high) {
  if (in_low >= value) return out_low;
  if (value >= in_high) return out_high;
  return out_low + (out_high - out_low) * std::pow((value - in_low) / (in_high - in_low), gamma);
}

// The inverse of CalcGreyOut: 100 in the same ranges gives 100 * 0.5^2 = 25. A gamma of 0 is taken
// as linear, since it has no reciprocal.
double CCCruncher::CalcGreyIn(double gamma, double in_low, double out_low, double value, double in_high,
                              double out_high) {
  const double exponent = gamma == 0 ? 1 : 1 / gamma;
  if (out_low >= value) return in_low;
  if (value >= out_high) return in_high;
  return in_low + (in_high - in_low) * std::pow((value - out_low) / (out_high - out_low), exponent);
}

// Shows which range dominates each input level: maximum for range 0, mid for range 1, minimum for
// range 2. It overwrites the luma table, so earlier stages leave no trace in it.
void CCCruncher::CrunchThreeTonePreview(SRC_PRG side) {
  const double* weights[3];
  WeightsOf(*this, side, weights);
  if (m_pLumaLut && HasWeights(weights)) {
    for (uint32_t i = 0; i < m_uLevelCount; ++i) {
      // Weights are compared as whole numbers, and ties go to the lower range: 49.6 and 50.4 both
      // become 50, so range 0 wins.
      const auto w0 = Wrap<uint16_t>(RoundAway(weights[0][i]));
      const auto w1 = Wrap<uint16_t>(RoundAway(weights[1][i]));
      const auto w2 = Wrap<uint16_t>(RoundAway(weights[2][i]));
      int32_t level = m_nMinLevel;
      if (w0 >= w1 && w0 >= w2) {
        level = m_nMaxLevel;
      } else if (w1 >= w0 && w1 >= w2) {
        level = static_cast<int32_t>(m_uMidLevel);
      }
      m_pLumaLut[i] = static_cast<uint16_t>(level);
    }
    m_bLumaLutSet = 1;
  }
  if (m_pChromaMatrix) {
    // Keeping just the first and last diagonal elements removes chroma, so the tones appear as
    // greys.
    for (int i = 0; i < 16; ++i) m_pChromaMatrix[i] = i == 0 || i == 15 ? 1 : 0;
    m_bChromaMatrixSet = 1;
  }
}
