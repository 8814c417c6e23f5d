#include "jx/filter/optic_glow.h"

#include <algorithm>
#include <limits>

#include "jx/format/format.h"
#include "jx/image/image_tools.h"
#include "jx/pixel/luma.h"
#include "jx/pixel/sample_mix.h"
#include "jx/processor/channels.h"
#include "jx/processor/row_runner.h"

using namespace kojx;

namespace {

struct Glow {
  int32_t low;    ///< Blurred lumas below it give no glow,
  int32_t high;   ///< and above it a full one.
  int32_t slope;  ///< 65536 / (high - low) in thresholds: the ramp between.
  uint8_t presence;
  unsigned mode;
};

uint8_t RampWeight(int64_t luma, const Glow& glow) {
  if (luma < glow.low) return 0;
  if (luma > glow.high) return 255;
  return uint8_t(Clamp<int64_t>(ShiftHalfUp(glow.slope * (luma - glow.low), 16), 0, 255));
}

/// `row.out` holds the blur, and `row.in` the source.
void GlowRow(const Row& row, const Glow& glow) {
  const uint8_t* source = row.In<uint8_t>();
  uint8_t* out = row.Out<uint8_t>();
  for (int x = 0; x < row.width; ++x, source += 4, out += 4) {
    const uint8_t mask = row.mask.AtOr<uint8_t>(x, 255);
    if (mask == 0) {
      std::copy_n(source, 4, out);
      continue;
    }
    const uint8_t weight = uint8_t(Mul8(RampWeight(Luma601(out[0], out[1], out[2]), glow), glow.presence));
    uint8_t result[4];
    for (int c = 0; c < 3; ++c) {
      const int64_t glowing = Mul8(out[c], weight);
      result[c] = uint8_t(std::min<int64_t>(255, glowing + Mul8(source[c], 255 - glowing)));
    }
    result[3] = source[3];
    for (int c = 0; c < 4; ++c) result[c] = LerpTable(source[c], result[c], mask);
    SelectChannels(glow.mode, source, result, out);
  }
}

bool IsUnitInterval(double value) { return value >= 0 && value <= 1; }

}  // namespace

void koJXOpticGlowImg::Init() {
  SetRadius(3.0f);
  SetType(koJXBlurTypeBox);
  SetDegree(1.0f);
  m_dfDiffusionPresence = 0.8;
  m_dfLowThreshold = 0.1;
  m_dfHighThreshold = 0.9;
}

void koJXOpticGlowImg::SetDiffusionLevel(double level) {
  constexpr double kLargestFloat = std::numeric_limits<float>::max();
  SetRadius(static_cast<float>(Clamp(level, -kLargestFloat, kLargestFloat)));
}

void koJXOpticGlowImg::GetThresholds(double* low, double* high) const {
  if (low) *low = m_dfLowThreshold;
  if (high) *high = m_dfHighThreshold;
}

int koJXOpticGlowImg::Verify() {
  if (VerifyAllButNeighbourhood() != oxelSuccess) return oxelFailure;
  if (OutputFormat() != OXELUID_RGBA_RAW_32) return Fail(oxelErrFormatNotSupported);
  if (!IsUnitInterval(m_dfDiffusionPresence)) return Fail(oxelErrDegreeOutOfRange);
  if (!IsUnitInterval(m_dfLowThreshold) || !IsUnitInterval(m_dfHighThreshold)) {
    return Fail(oxelErrThresholdOutOfRange);
  }
  return VerifyNeighbourhood();
}

int koJXOpticGlowImg::ProcessData() {
  // Under a mask that Verify refuses, the call gets Verify's code, as where the base's own checks refuse the mask.
  if (InputFormat() != OXELUID_RGBA_RAW_32) return RefuseAfterTheMask(Fail(oxelErrFormatNotSupported));
  // Where the blur writes over its input and reads it where it lies, the glow screens over a copy of its source.
  iptr<IWGImage> source;
  if (!m_pBorderedInput && !m_oProcessedRegion.IsEmpty() && SharesMemory(m_pInput, m_pOutput)) {
    source = CopyOfSource();
    if (!source) return Fail(oxelErrOutOfMemory);
  }
  // The blur is of the colour alone.
  const unsigned mode = m_nProcessingMode;
  m_nProcessingMode = (mode | koJXModeColor) & ~unsigned{koJXModeAlpha};
  const int blurred = koJXMonadicSpatialProc::ProcessData();
  m_nProcessingMode = mode;
  if (blurred != oxelSuccess || m_oProcessedRegion.IsEmpty()) return blurred;
  if (!source) return OpticGlow8();
  const koJXImageHelper blurred_input = m_oInputView;
  m_oInputView = koJXImageHelper(source, -m_oProcessedRegion.offset);
  const int glowed = OpticGlow8();
  m_oInputView = blurred_input;
  return glowed;
}

iptr<IWGImage> koJXOpticGlowImg::CopyOfSource() {
  iptr<IWGImage> copy = MakeImage(m_oProcessedRegion.size.x, m_oProcessedRegion.size.y, OXELUID_RGBA_RAW_32);
  if (!copy) return {};
  const koJXImageHelper view(copy, -m_oProcessedRegion.offset);
  const auto copy_row = [](const Row& row) { std::copy_n(row.in, 4 * size_t(row.width), row.out); };
  const int copied = ForEachRowOf({.region = m_oProcessedRegion, .out = &view, .in = &m_oInputView},
                                  {.parallel = true, .ignore_field_bits = true}, copy_row);
  if (copied != oxelSuccess) return {};
  return copy;
}

int koJXOpticGlowImg::OpticGlow8() {
  if (InputFormat() != OXELUID_RGBA_RAW_32) return Fail(oxelErrFormatNotSupported);
  if (m_oProcessedRegion.IsEmpty()) return oxelSuccess;
  if (!m_pInStart) return Fail(oxelErrInputHasNoPixels);
  // Equal thresholds need no slope: the ramp then meets only the low one, where it is 0.
  const Glow glow{.low = RoundSaturate<int32_t>(255 * m_dfLowThreshold),
                  .high = RoundSaturate<int32_t>(255 * m_dfHighThreshold),
                  .slope = RoundSaturate<int32_t>(65536 / (m_dfHighThreshold - m_dfLowThreshold)),
                  .presence = Saturate<uint8_t>(RoundSaturate<int32_t>(255 * m_dfDiffusionPresence)),
                  .mode = m_nProcessingMode};
  return ForEachRow({.poll = Poll::kAfterEachRow, .parallel_unless_observed = true},
                    [&](const Row& row) { GlowRow(row, glow); });
}
