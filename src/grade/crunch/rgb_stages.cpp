// The stages of the primary cruncher that shape the red, green and blue tables.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "grade/crunch/crunch_rules.h"
#include "jx/color/color.h"
#include "jx/grade/cc_cruncher.h"

using namespace kojx;
using namespace kojx::grade;

namespace {

// Index 0 is red, 1 green and 2 blue in both arrays. The pointers lead into the cruncher, so a
// write through them changes its own tables and flags; a table pointer may be null, a flag pointer
// is not.
struct ChannelTables {
  uint16_t* tables[3];
  int32_t* flags[3];
};

ChannelTables TablesOf(CCCruncher& c) {
  return {{c.m_pRedLut, c.m_pGreenLut, c.m_pBlueLut}, {&c.m_bRedLutSet, &c.m_bGreenLutSet, &c.m_bBlueLutSet}};
}

// The stages call this first and return without touching a flag when there is no red, green or
// blue table to shape.
bool AnyTable(const CCCruncher& c) { return c.m_pRedLut || c.m_pGreenLut || c.m_pBlueLut; }

/// Maps every entry of a table through a host table of extended indices.
void MapThrough(const CCCruncher& c, uint16_t* table, const double* through) {
  // An entry is itself an index, so this composes the earlier stages with the new one: if table[7]
  // is 40 and through[40] is 52, table[7] becomes 52. The limits passed to StoreRounded keep
  // entries below the table size, which the next lookup depends on. The host table must reach as
  // far as the largest entry.
  for (int32_t j = 0; j < c.m_nRgbLutSize; ++j)
    table[j] = uint16_t(StoreRounded(through[table[j]], 0, c.m_nRgbLutSize - 1));
}

/// The levels or the curves of a set: its group, its four controls and its four tables (red, green, blue, master).
void MapThroughHostTables(CCCruncher& c, CAdvCCParams* params, PropertyVal_t group, const PropertyVal_t (&ids)[4],
                          const double* const (&host)[4]) {
  // The group must be enabled and colour correction on before a single control is asked for.
  if (!AnyTable(c) || !params || !c.IsParameterEnabled(params, group) || !params->IsColorCorrectionOn()) return;
  ChannelTables t = TablesOf(c);
  for (int k = 0; k < 3; ++k) {
    // A channel takes part when it has a table, the host gave one and its own control is enabled.
    // Otherwise its entries and its flag stay as they were.
    if (t.tables[k] && host[k] && c.IsParameterEnabled(params, ids[k])) {
      MapThrough(c, t.tables[k], host[k]);
      *t.flags[k] = 1;
    }
  }
  // The master table runs after the channel tables and reads their results. If red maps 10 to 20
  // and master maps 20 to 35, entry 10 ends at 35; the other order would look up master at 10
  // instead.
  if (host[3] && c.IsParameterEnabled(params, ids[3])) {
    for (int k = 0; k < 3; ++k) {
      if (!t.tables[k]) continue;
      MapThrough(c, t.tables[k], host[3]);
      *t.flags[k] = 1;
    }
  }
}

}  // namespace

// Picks the four host tables of one side and leaves the work to MapThroughHostTables. The order of
// the tables must match the order of the property ids, with the master last, because the two lists
// are paired by index.
void CCCruncher::CrunchLevels(SRC_PRG side) {
  const bool source = side == SRC_SOURCE;
  const double* const host[4] = {
      source ? m_pSrcRedLevels : m_pPrgRedLevels, source ? m_pSrcGreenLevels : m_pPrgGreenLevels,
      source ? m_pSrcBlueLevels : m_pPrgBlueLevels, source ? m_pSrcMasterLevels : m_pPrgMasterLevels};
  MapThroughHostTables(*this, ParamsOf(side), PROP_LEVELS,
                       {PROP_RED_LEVELS, PROP_GREEN_LEVELS, PROP_BLUE_LEVELS, PROP_MASTER_LEVELS}, host);
}

// Works as CrunchLevels does, with the curve tables and their own property group. Both stages
// rewrite the same entries, so the one called second maps the results of the first.
void CCCruncher::CrunchCurves(SRC_PRG side) {
  const bool source = side == SRC_SOURCE;
  const double* const host[4] = {source ? m_pSrcRedCurve : m_pPrgRedCurve, source ? m_pSrcGreenCurve : m_pPrgGreenCurve,
                                 source ? m_pSrcBlueCurve : m_pPrgBlueCurve,
                                 source ? m_pSrcMasterCurve : m_pPrgMasterCurve};
  MapThroughHostTables(*this, ParamsOf(side), PROP_CURVES,
                       {PROP_RED_CURVE, PROP_GREEN_CURVE, PROP_BLUE_CURVE, PROP_MASTER_CURVE}, host);
}

// Limits the entries of each channel to a low and a high index derived from percentages of the
// range between black and white.
void CCCruncher::CrunchRGBClipValues(SRC_PRG side) {
  CAdvCCParams* params = ParamsOf(side);
  if (!AnyTable(*this) || !params || !params->IsColorCorrectionOn()) return;
  const PropertyVal_t ids[3] = {PROP_RED_CLIP, PROP_GREEN_CLIP, PROP_BLUE_CLIP};
  bool on[3];
  for (int k = 0; k < 3; ++k) on[k] = IsOn(params, ids[k]);
  if (!on[0] && !on[1] && !on[2]) return;
  // Index steps per percent. With black at 64 and white at 940 this is 8.76, so a low clip of 10
  // gives 64 + round(87.6) = 152.
  const double span = (double(m_uRgbWhiteIndex) - double(m_uRgbBlackIndex)) * 0.01;
  const int64_t top = Wrap<uint16_t>(m_nRgbLutSize - 1);
  using Getter = double (CAdvCCParams::*)(double);
  const Getter lows[3] = {&CAdvCCParams::GetRedClipLow, &CAdvCCParams::GetGreenClipLow, &CAdvCCParams::GetBlueClipLow};
  const Getter highs[3] = {&CAdvCCParams::GetRedClipHigh, &CAdvCCParams::GetGreenClipHigh,
                           &CAdvCCParams::GetBlueClipHigh};
  ChannelTables t = TablesOf(*this);
  for (int k = 0; k < 3; ++k) {
    if (!t.tables[k]) continue;
    // A channel whose clip is off keeps the full range 0 to top, so the loop below leaves its
    // in-range entries alone, and its flag is not set.
    int64_t low = 0, high = top;
    if (on[k]) {
      // Both limits stay within the table.
      low = Clamp<int64_t>(m_uRgbBlackIndex + RoundSaturate<int64_t>((params->*lows[k])(m_dTime)*span), 0, top);
      high = Clamp<int64_t>(m_uRgbBlackIndex + RoundSaturate<int64_t>((params->*highs[k])(m_dTime)*span), 0, top);
      *t.flags[k] = 1;
    }
    for (int32_t j = 0; j < m_nRgbLutSize; ++j) {
      const int64_t v = t.tables[k][j];
      // The low limit is tested first and wins if the limits cross. With low 600 and high 400, an
      // entry of 500 becomes 600 and one of 700 becomes 400.
      t.tables[k][j] = uint16_t(v <= low ? low : std::min(v, high));
    }
  }
}

namespace {

/// The range gammas: each level's entry mixed with its ranges' gamma curves; between levels the mean of results.
struct RangeGammaWalk {
  // One gamma curve per tonal range, borrowed from the cruncher. They must outlive the walk.
  const double* curves[3];
  double Base(const uint16_t* table, int64_t index) const { return table[index]; }
  // The entry is truncated to index the curves, so it must lie inside them. The free share keeps
  // the entry as it is: with free 0.5, w0 0.5, divisor 1, entry 100 and curves[0][100] at 140, the
  // result is 120.
  double Value(const TonalShare& s, double entry) const {
    const auto v = static_cast<int64_t>(entry);
    return (entry * s.free + curves[0][v] * s.w0 + curves[1][v] * s.w1 + curves[2][v] * s.w2) / s.divisor;
  }
  // Value already returns a finished entry, so the base is ignored here, unlike in HueOffsetWalk.
  static double Apply(double, double quantity) { return quantity; }
  static double Mean(double previous, double current) { return previous + (current - previous) * 0.5; }
};

/// The hue offsets: each level's offset added to the entry; between levels the entry plus the mean of offsets.
struct HueOffsetWalk {
  // Offsets in index steps for one colour channel, weighted by the ranges' shares; the master
  // offset is added in full whatever the shares are.
  double range[3];
  double master;
  bool from_entries;
  // Before a table has been set its contents mean nothing yet, so the index itself serves as the
  // base, which amounts to an identity table.
  double Base(const uint16_t* table, int64_t index) const { return from_entries ? table[index] : double(index); }
  // Returns an offset rather than an entry; Apply adds it to the base afterwards. The free share
  // adds nothing, so a level outside the ranges moves by the master offset alone.
  double Value(const TonalShare& s, double) const {
    return (range[0] * s.w0 + range[1] * s.w1 + range[2] * s.w2) / s.divisor + master;
  }
  static double Apply(double base, double offset) { return base + offset; }
  static double Mean(double previous, double current) { return (previous + current) * 0.5; }
};

/// The colour of a hue offset: hue in degrees, amount in percent, at lightness 0.5.
koJXColor OffsetColor(double angle, double amount) {
  koJXColor color;
  // Subtracting the floor brings the hue into one turn for negative angles too: -90 degrees gives
  // -0.25 + 1 = 0.75. An amount of 0 gives mid grey, which the callers turn into no offset.
  const double hue = angle / 360 - std::floor(angle / 360), lightness = 0.5, saturation = amount / 100;
  color.SetColorAsHLSANoClamp(&hue, &lightness, &saturation, nullptr);
  return color;
}

}  // namespace

// Applies the range gammas first, then the red, green and blue setup curves, and the master curve
// last. The stages compose through the table entries, so changing this order changes the result.
void CCCruncher::CrunchRGBOffsetGainGamma(SRC_PRG side) {
  CAdvCCParams* params = ParamsOf(side);
  if (!AnyTable(*this) || !params || !IsOn(params, PROP_RGB) || !params->IsColorCorrectionOn()) return;
  const double t = m_dTime;
  // Reads a control at the current time, or gives the value that leaves the curve unchanged when
  // the control is off: gamma 1, gain 100, offset 0.
  const auto value = [&](PropertyVal_t id, double (CAdvCCParams::*getter)(double), double neutral) {
    return IsOn(params, id) ? (params->*getter)(t) : neutral;
  };
  // A negative table size counts as zero, so the allocations below cannot get a huge unsigned
  // length.
  const size_t size = static_cast<size_t>(std::max(m_nRgbLutSize, 0));
  ChannelTables tables = TablesOf(*this);
  const auto map = [&](uint16_t* table, const double* curve) {
    for (size_t j = 0; j < size; ++j) table[j] = uint16_t(StoreRounded(curve[table[j]], 0, m_nRgbLutSize - 1));
  };

  if (IsOn(params, PROP_RANGE0_RGB_GAMMA) || IsOn(params, PROP_RANGE1_RGB_GAMMA) ||
      IsOn(params, PROP_RANGE2_RGB_GAMMA)) {
    using Getter = double (CAdvCCParams::*)(double);
    const Getter gammas[3] = {&CAdvCCParams::GetRange0RgbGamma, &CAdvCCParams::GetRange1RgbGamma,
                              &CAdvCCParams::GetRange2RgbGamma};
    std::unique_ptr<double[]>* curves[3] = {&m_pRangeGammaCurve0, &m_pRangeGammaCurve1, &m_pRangeGammaCurve2};
    for (int k = 0; k < 3; ++k) {
      if (!*curves[k]) curves[k]->reset(new double[size]());
      // The id is found by adding k to the first one, so the three range gamma ids must stay
      // consecutive and in range order.
      GenerateSetupCurve(value(PropertyVal_t(PROP_RANGE0_RGB_GAMMA + k), gammas[k], 1), 100, 0, 0, 0, curves[k]->get(),
                         1);
    }
    const double* weights[3];
    WeightsOf(*this, side, weights);
    // Without weights the range gammas are skipped, but the setup curves further down still run.
    if (HasWeights(weights)) {
      const RangeGammaWalk walk = {{m_pRangeGammaCurve0.get(), m_pRangeGammaCurve1.get(), m_pRangeGammaCurve2.get()}};
      for (int k = 0; k < 3; ++k) {
        if (!tables.tables[k]) continue;
        WalkExtended(*this, weights, tables.tables[k], walk);
        *tables.flags[k] = 1;
      }
    }
    // The walk holds raw pointers to these curves, so they may be released only after the three
    // channels are done.
    for (auto* curve : curves) curve->reset();
  }

  struct Channel {
    PropertyVal_t gain, offset, gamma;
    double (CAdvCCParams::*get_gain)(double);
    double (CAdvCCParams::*get_offset)(double);
    double (CAdvCCParams::*get_gamma)(double);
    std::unique_ptr<double[]>* curve;
  };
  // Entries 0 to 2 line up with the table indices and entry 3 is the master. The loop relies on
  // both facts.
  const Channel channels[4] = {
      {PROP_RED_GAIN, PROP_RED_OFFSET, PROP_RED_GAMMA, &CAdvCCParams::GetRedGain, &CAdvCCParams::GetRedOffset,
       &CAdvCCParams::GetRedGamma, &m_pRedSetupCurve},
      {PROP_GREEN_GAIN, PROP_GREEN_OFFSET, PROP_GREEN_GAMMA, &CAdvCCParams::GetGreenGain, &CAdvCCParams::GetGreenOffset,
       &CAdvCCParams::GetGreenGamma, &m_pGreenSetupCurve},
      {PROP_BLUE_GAIN, PROP_BLUE_OFFSET, PROP_BLUE_GAMMA, &CAdvCCParams::GetBlueGain, &CAdvCCParams::GetBlueOffset,
       &CAdvCCParams::GetBlueGamma, &m_pBlueSetupCurve},
      {PROP_RGB_MASTER_GAIN, PROP_RGB_MASTER_OFFSET, PROP_RGB_MASTER_GAMMA, &CAdvCCParams::GetRgbMasterGain,
       &CAdvCCParams::GetRgbMasterOffset, &CAdvCCParams::GetRgbMasterGamma, &m_pMasterSetupCurve},
  };
  for (int k = 0; k < 4; ++k) {
    const Channel& c = channels[k];
    const bool on = IsOn(params, c.gain) || IsOn(params, c.offset) || IsOn(params, c.gamma);
    // A colour channel without a table needs no curve. The master has no table of its own and is
    // tried against the three of them.
    if (!on || (k < 3 && !tables.tables[k])) continue;
    if (!*c.curve) c.curve->reset(new double[size]());
    GenerateSetupCurve(value(c.gamma, c.get_gamma, 1), value(c.gain, c.get_gain, 100), value(c.offset, c.get_offset, 0),
                       0, 0, c.curve->get(), 1);
    for (int channel = 0; channel < 3; ++channel) {
      // For k below 3 this lets through the matching channel alone; for the master, k = 3, it lets
      // through each channel that has a table.
      if (!tables.tables[channel] || (k < 3 && channel != k)) continue;
      map(tables.tables[channel], c.curve->get());
      *tables.flags[channel] = 1;
    }
    c.curve->reset();
  }
}

// Shifts the red, green and blue tables by the hue offsets, either evenly for the master alone or
// by tonal range. CrunchHueOffsets turns the same controls into chroma offsets instead.
void CCCruncher::CrunchHueOffsetsInRGB(SRC_PRG side) {
  CAdvCCParams* params = ParamsOf(side);
  if (!AnyTable(*this) || !params || !params->IsColorCorrectionOn() || !IsOn(params, PROP_PRIMARY) ||
      !IsOn(params, PROP_HUE_OFFSETS)) {
    return;
  }
  const bool master = IsOn(params, PROP_MASTER_HUE_OFFSET);
  const PropertyVal_t range_ids[3] = {PROP_RANGE0_HUE_OFFSET, PROP_RANGE1_HUE_OFFSET, PROP_RANGE2_HUE_OFFSET};
  bool ranges[3];
  for (int k = 0; k < 3; ++k) ranges[k] = IsOn(params, range_ids[k]);
  if (!master && !ranges[0] && !ranges[1] && !ranges[2]) return;
  // Read before the flags are raised at the end. One set table is enough to make the three
  // channels start from their entries.
  const bool from_entries = m_bRedLutSet || m_bGreenLutSet || m_bBlueLutSet;
  const double span = double(m_uRgbWhiteIndex) - double(m_uRgbBlackIndex);
  const double t = m_dTime;
  // A component of 0.5 is neutral. With a span of 876, a red of 0.75 gives an offset of 0.25 * 876
  // = 219 index steps.
  const auto offsets = [span](const koJXColor& color) {
    return std::array<double, 3>{(color.m_dfRed - 0.5) * span, (color.m_dfGreen - 0.5) * span,
                                 (color.m_dfBlue - 0.5) * span};
  };
  std::array<double, 3> master_offsets = {0, 0, 0};
  if (master) {
    master_offsets = offsets(OffsetColor(params->GetMasterHueOffsetAngle(t), params->GetMasterHueOffsetAmount(t)));
  }
  ChannelTables tables = TablesOf(*this);
  const int64_t top = m_nRgbLutSize - 1;
  // The master offset is the same at all levels, so this path needs no tonal weights.
  if (!ranges[0] && !ranges[1] && !ranges[2]) {
    for (int k = 0; k < 3; ++k) {
      uint16_t* table = tables.tables[k];
      if (!table) continue;
      for (int64_t j = 0; j <= top; ++j) {
        const double base = from_entries ? table[j] : double(j);
        table[j] = uint16_t(StoreRounded(base + master_offsets[k], 0, top));
      }
    }
  } else {
    using Getter = double (CAdvCCParams::*)(double);
    const Getter angles[3] = {&CAdvCCParams::GetRange0HueOffsetAngle, &CAdvCCParams::GetRange1HueOffsetAngle,
                              &CAdvCCParams::GetRange2HueOffsetAngle};
    const Getter amounts[3] = {&CAdvCCParams::GetRange0HueOffsetAmount, &CAdvCCParams::GetRange1HueOffsetAmount,
                               &CAdvCCParams::GetRange2HueOffsetAmount};
    std::array<double, 3> range_offsets[3] = {};
    for (int k = 0; k < 3; ++k) {
      // A range that is off uses amount 0, so its share pulls the weighted offset towards zero
      // instead of dropping out of the mean.
      range_offsets[k] = ranges[k] ? offsets(OffsetColor((params->*angles[k])(t), (params->*amounts[k])(t)))
                                   : offsets(OffsetColor(0, 0));
    }
    const double* weights[3];
    WeightsOf(*this, side, weights);
    if (!HasWeights(weights)) return;
    for (int k = 0; k < 3; ++k) {
      if (!tables.tables[k]) continue;
      const HueOffsetWalk walk = {
          {range_offsets[0][k], range_offsets[1][k], range_offsets[2][k]}, master_offsets[k], from_entries};
      WalkExtended(*this, weights, tables.tables[k], walk);
    }
  }
  for (int k = 0; k < 3; ++k) {
    if (tables.tables[k]) *tables.flags[k] = 1;
  }
}

// Adds the hue offsets up as Cb and Cr: the master into two totals, the ranges into a pair per
// level. Repeated calls accumulate, so both sides can contribute.
void CCCruncher::CrunchHueOffsets(SRC_PRG side) {
  CAdvCCParams* params = ParamsOf(side);
  if (!params || !params->IsColorCorrectionOn() || !IsOn(params, PROP_PRIMARY) || !IsOn(params, PROP_HUE_OFFSETS)) {
    return;
  }
  const bool master = IsOn(params, PROP_MASTER_HUE_OFFSET);
  const PropertyVal_t range_ids[3] = {PROP_RANGE0_HUE_OFFSET, PROP_RANGE1_HUE_OFFSET, PROP_RANGE2_HUE_OFFSET};
  bool ranges[3];
  for (int k = 0; k < 3; ++k) ranges[k] = IsOn(params, range_ids[k]);
  const bool any_range = ranges[0] || ranges[1] || ranges[2];
  if (!master && !any_range) return;
  const double t = m_dTime;
  // Uses the chroma rows of the RGB to YCC matrix, row 1 for Cb and row 2 for Cr.
  const auto chroma = [this](const koJXColor& color, int row) {
    return m_oRgbToYcc(row, 0) * color.m_dfRed + m_oRgbToYcc(row, 1) * color.m_dfGreen +
           m_oRgbToYcc(row, 2) * color.m_dfBlue;
  };
  if (master) {
    const koJXColor color = OffsetColor(params->GetMasterHueOffsetAngle(t), params->GetMasterHueOffsetAmount(t));
    m_dMasterCbOffset += chroma(color, 1);
    m_dMasterCrOffset += chroma(color, 2);
  }
  // The master totals are already updated here, so they hold even when the per-level part is
  // skipped.
  if (!any_range || !m_pChromaOffsets) return;
  const double* weights[3];
  WeightsOf(*this, side, weights);
  if (!HasWeights(weights)) return;
  using Getter = double (CAdvCCParams::*)(double);
  const Getter angles[3] = {&CAdvCCParams::GetRange0HueOffsetAngle, &CAdvCCParams::GetRange1HueOffsetAngle,
                            &CAdvCCParams::GetRange2HueOffsetAngle};
  const Getter amounts[3] = {&CAdvCCParams::GetRange0HueOffsetAmount, &CAdvCCParams::GetRange1HueOffsetAmount,
                             &CAdvCCParams::GetRange2HueOffsetAmount};
  double cb[3], cr[3];
  for (int k = 0; k < 3; ++k) {
    const koJXColor color =
        ranges[k] ? OffsetColor((params->*angles[k])(t), (params->*amounts[k])(t)) : OffsetColor(0, 0);
    cb[k] = chroma(color, 1);
    cr[k] = chroma(color, 2);
  }
  for (uint32_t i = 0; i < m_uLevelCount; ++i) {
    const TonalShare s = ShareAt(weights, i);
    double pair_cb = (cb[0] * s.w0 + cb[1] * s.w1 + cb[2] * s.w2) / s.divisor;
    double pair_cr = (cr[0] * s.w0 + cr[1] * s.w1 + cr[2] * s.w2) / s.divisor;
    // The first pass overwrites the buffer and later passes add to it, so it needs no clearing
    // beforehand. Cb sits at 2 * i and Cr at 2 * i + 1.
    if (m_bChromaOffsetsSet) {
      pair_cb += m_pChromaOffsets[2 * i];
      pair_cr += m_pChromaOffsets[2 * i + 1];
    }
    m_pChromaOffsets[2 * i] = pair_cb;
    m_pChromaOffsets[2 * i + 1] = pair_cr;
  }
  // Raised after the loop; raised inside it, the later levels of a first pass would add to
  // contents that were not yet written.
  m_bChromaOffsetsSet = 1;
}
