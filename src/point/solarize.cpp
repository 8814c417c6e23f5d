/*
 * Moves samples toward their complement by the strength m_dfAlpha, either component by component
 * or on hue, lightness and saturation. Execute hands two cases to other stages: strength 0 becomes
 * a copy, and full strength on components an inversion. For the rest, DoEffect picks a loop by
 * sample size and mode, and that loop runs one curve, built once from the strength, over rows that
 * may run in parallel. Two sets of bits decide what changes: m_nProcessingMode and
 * m_nProcessedChannels.
 */
#include "jx/point/solarize.h"

#include <array>
#include <type_traits>

#include "jx/base/rounding.h"
#include "jx/color/color.h"
#include "jx/point/invert.h"
#include "jx/processor/copy_image.h"
#include "processor/masked_loop.h"
#include "processor/stage_settings.h"

using namespace kojx;
using namespace kojx::processor;

namespace {

/// v * (1 - 2 * strength) + full scale * strength, truncated: from v toward its complement.
template <class Sample>
struct Curve {
  double slope;
  double offset;

  // With a full scale of 255, strength 0.75 gives slope -0.5 and offset 191.25, so 200 becomes 91
  // and 0 becomes 191. At 0.5 the slope is 0 and every sample lands on 127; at 1 the curve is 255
  // - v.
  explicit Curve(double strength) : slope(1 - 2 * strength), offset(koJXFormat<Sample>::kMax * strength) {}
  Sample operator()(Sample value) const { return TruncSaturate<Sample>(value * slope + offset); }
};

template <class Sample, int kChannels>
void ComponentsRow(const Row& row, const Curve<Sample>& curve, unsigned changed) {
  const Sample* in = row.In<Sample>();
  RunMaskedLoop(row, kChannels, changed, in, [&](ptrdiff_t index, int) { return curve(in[index]); });
}

/// The colour's four samples, packed and unpacked through koJXColor in one model or another.
template <class Sample>
struct ColorPacking {
  static void Set(koJXColor& color, const Sample* samples, oxelColorModel model) {
    if constexpr (std::is_same_v<Sample, uint8_t>) {
      color.SetColorAs32(samples, model);
    } else {
      color.SetColorAs64(samples, model);
    }
  }
  static void Get(const koJXColor& color, Sample* samples, oxelColorModel model) {
    if constexpr (std::is_same_v<Sample, uint8_t>) {
      color.GetColorAs32(samples, model);
    } else {
      color.GetColorAs64(samples, model);
    }
  }
};

}  // namespace

void koJXSolarizeImg::Init() {
  m_dfAlpha = 0.75;
  m_nMode = kComponents;
  m_nProcessedChannels = 0xF;
}

int koJXSolarizeImg::Verify() {
  if (koJXMonadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  if (!IsMaskedLoopFormat(OutputFormat())) return Fail(oxelErrFormatNotSupported);
  // Written as a negated range test so that a NaN strength is refused too.
  if (!(m_dfAlpha >= 0 && m_dfAlpha <= 1)) return Fail(oxelErrMixOutOfRange);
  if (m_nMode > kHueLightnessSaturation) return Fail(oxelErrSettingOutOfRange);
  // A format has one sample size, so one of the two terms is 0 and the sum is its channel count.
  // Mono has no hue or saturation to work on.
  const bool mono = MaskedLoopChannels<uint8_t>(OutputFormat()) + MaskedLoopChannels<uint16_t>(OutputFormat()) == 1;
  if (m_nMode == kHueLightnessSaturation && mono) return Fail(oxelErrSettingOutOfRange);
  // Zero is accepted as a choice of no component; a value whose bits all lie outside the known
  // channels is refused.
  const bool no_channel = m_nProcessedChannels != 0 && !HasAny(m_nProcessedChannels, koJXModeAllChannels);
  return no_channel ? Fail(oxelWarnPartialChannelMask) : oxelSuccess;
}

int koJXSolarizeImg::Execute() {
  // A stage that stands for the run refuses before it writes, with the code that its own Verify gives; the call
  // records the one that this effect's Verify gives it, but for a want of memory.
  const auto refused = [this](const koJXProcessor& stage) {
    Fail(stage.GetLastError().GetErrorCode());
    return RefuseChecked();
  };
  // At strength 0 the curve is the identity, so a copy gives the result without the rounding of a
  // trip through HLS. The copy takes the whole processing mode, since processed and unprocessed
  // channels alike keep their input values.
  if (m_dfAlpha == 0) {
    if (m_pInput == m_pOutput) return oxelSuccess;
    koJXCopyImg copy;
    processor::AimStage(*this, copy, m_pInput, m_pOutput, m_nProcessingMode);
    copy.SetInterruptFct(m_pfnInterrupt, m_pnInterrupt);
    copy.SetMask(m_oMaskBox, m_pMask, m_eMaskChannel);
    copy.SetDefaultColor(m_oDefaultColor);
    return copy.Execute() == oxelSuccess ? oxelSuccess : refused(copy);
  }
  // Only on components is full strength a plain inversion; in the HLS mode it turns the hue as
  // well. The inversion gets the same intersection of channel bits that Components uses.
  if (m_dfAlpha == 1 && m_nMode == kComponents) {
    koJXInvertImg invert;
    processor::AimStage(*this, invert, m_pInput, m_pOutput, m_nProcessingMode & m_nProcessedChannels);
    invert.SetMask(m_oMaskBox, m_pMask, m_eMaskChannel);
    invert.SetInterruptFct(m_pfnInterrupt, m_pnInterrupt);
    invert.SetDefaultColor(m_oDefaultColor);
    return invert.Execute() == oxelSuccess ? oxelSuccess : refused(invert);
  }
  return koJXMonadicPixelProc::Execute();
}

int koJXSolarizeImg::DoEffect() {
  const _hmwUID format = InputFormat();
  const int channels = MaskedLoopChannels<uint8_t>(format) + MaskedLoopChannels<uint16_t>(format);
  if (channels == 0) return Fail(oxelErrFormatNotSupported);
  if (channels == 4 && m_nMode > kHueLightnessSaturation) return Fail(oxelErrSettingOutOfRange);
  // Mono takes the component path whatever the mode says.
  const bool hls = channels == 4 && m_nMode == kHueLightnessSaturation;
  if (MaskedLoopChannels<uint8_t>(format)) {
    hls ? ProcessHLSA8() : ProcessRGBA8();
  } else {
    hls ? ProcessHLSA16() : ProcessRGBA16();
  }
  return oxelSuccess;
}

void koJXSolarizeImg::ProcessRGBA8() { Components<uint8_t>(); }
void koJXSolarizeImg::ProcessRGBA16() { Components<uint16_t>(); }
void koJXSolarizeImg::ProcessHLSA8() { HueLightnessSaturation<uint8_t>(); }
void koJXSolarizeImg::ProcessHLSA16() { HueLightnessSaturation<uint16_t>(); }

template <class Sample>
void koJXSolarizeImg::Components() {
  const int channels = MaskedLoopChannels<Sample>(InputFormat());
  // The sample size may not match the format when a Process method is called directly; then
  // nothing is written.
  if (channels == 0) return;
  const Curve<Sample> curve(m_dfAlpha);
  // A channel changes only if both masks have its bit.
  const unsigned changed = m_nProcessingMode & m_nProcessedChannels;
  const auto solarize = channels == 4 ? ComponentsRow<Sample, 4> : ComponentsRow<Sample, 1>;
  ForEachRow({.parallel_unless_observed = true}, [&](const Row& row) { solarize(row, curve, changed); });
}

template <class Sample>
void koJXSolarizeImg::HueLightnessSaturation() {
  if (MaskedLoopChannels<Sample>(InputFormat()) != 4) return;
  using Packing = ColorPacking<Sample>;
  constexpr double kMax = koJXFormat<Sample>::kMax;
  const Curve<Sample> curve(m_dfAlpha);
  // The hue is mixed in sample units, so the strength becomes a sample-sized weight: 0.75 of 255
  // is 191.
  const Sample strength = RoundSaturate<Sample>(kMax * m_dfAlpha);
  const unsigned processed = m_nProcessedChannels;
  // The mode's bits choose the components written; alpha is written only when it is processed too.
  const unsigned written = (m_nProcessingMode & koJXModeColor) | (m_nProcessingMode & processed & koJXModeAlpha);

  ForEachRow({.parallel_unless_observed = true}, [&](const Row& row) {
    const Sample* in = row.In<Sample>();
    // One colour object for each row: every pixel overwrites it, so rows running at once must not
    // share it.
    koJXColor color;
    RunMaskedPixels(row, 4, written, in, [&](int x, Sample* result) {
      const Sample* pixel = in + ptrdiff_t{x} * 4;
      Packing::Set(color, pixel, oxelColorModelRGB);
      double hue = 0, saturation = 0;
      color.GetColorAsHLSA(&hue, nullptr, &saturation, nullptr);
      std::array<Sample, 4> hlsa;
      Packing::Get(color, hlsa.data(), oxelColorModelHLS);
      // Grey is left out because the curve would lift its saturation from 0 to 191 at strength
      // 0.75, and colour it with a hue that means nothing. Its lightness is still treated below.
      if (saturation != 0) {
        if (HasAny(processed, koJXModeChannel0)) {
          // Half a turn on, less a turn past the top: (hue + 0.5) - 1 can differ from hue - 0.5 in the last bit.
          double opposite = hue + 0.5;
          // Keeps the hue within one turn: 0.75 goes to 1.25 and then to 0.25.
          if (opposite >= 1) opposite -= 1;
          hlsa[0] = MixByMask<Mix::kTable>(hlsa[0], RoundSaturate<Sample>(kMax * opposite), strength);
        }
        if (HasAny(processed, koJXModeChannel2)) hlsa[2] = curve(hlsa[2]);
      }
      if (HasAny(processed, koJXModeChannel1)) hlsa[1] = curve(hlsa[1]);
      // Alpha comes from the input pixel, not from the packed colour. It is computed for each
      // pixel, but `written` holds its bit only when alpha is to change.
      const Sample alpha = curve(pixel[3]);
      Packing::Set(color, hlsa.data(), oxelColorModelHLS);
      Packing::Get(color, result, oxelColorModelRGB);
      // Must follow the Get above, which fills all four samples of the result.
      result[3] = alpha;
    });
  });
}
