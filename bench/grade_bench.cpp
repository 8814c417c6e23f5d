/*
 * Times colour grading effects on one frame of noise each. A job sets up its effect, directly or
 * through TimeAdvanced or TimeLimiter, and passes it to TimeColor, which supplies the frames,
 * verifies once and times Execute. Settings therefore have to be in place before TimeColor is
 * called. The advanced correction also reads lookup tables through raw pointers, which GradeTables
 * owns.
 */
#include <cstdint>
#include <vector>

#include "bench.h"
#include "jx/grade/advanced_color_correction.h"
#include "jx/grade/channel_switch.h"
#include "jx/grade/color_correction.h"
#include "jx/grade/legalize.h"

namespace jxbench {
namespace {

/// A luma table, three channel tables and a secondary table, of the sizes that the format's paths read.
struct GradeTables {
  std::vector<uint16_t> luma, channel;
  std::vector<uint32_t> secondary = std::vector<uint32_t>(128 * 128);

  explicit GradeTables(bool eight_bit) : luma(eight_bit ? 256 : 4096), channel(8192) {
    // A slightly flattened ramp, so the table is not an identity. With 256 entries, 0 gives 2 and
    // 255 gives 225; with 4096, 0 gives 8 and 4095 gives 3847.
    for (size_t i = 0; i < luma.size(); ++i) luma[i] = uint16_t(eight_bit ? (i * 7 + 16) / 8 : (i * 15 + 128) / 16);
    // The first 2048 entries map to themselves and the rest rise at nine tenths of the slope, so
    // the last, 8191, gives 7576. The two parts meet at 2048 without a jump.
    for (size_t i = 0; i < channel.size(); ++i) channel[i] = uint16_t(i < 2048 ? i : 2048 + (i - 2048) * 9 / 10);
    for (uint32_t k = 0; k < 128; ++k) {
      // Packs three fields that do not overlap: 8 * l + 1 is at most 1017 and fits bits 0 to 9, 8
      // * k + 3 is at most 1019 and fits bits 10 to 19, and k % 3 sits above them. For k = 5 and l
      // = 2 that is 43 << 10 | 17 | 2 << 20, or 2141201.
      for (uint32_t l = 0; l < 128; ++l) secondary[128 * k + l] = (8 * k + 3) << 10 | (8 * l + 1) | (k % 3) << 20;
    }
  }

  // Hands out pointers into the vectors, so this object has to outlive the correction's use of
  // them. The three channels share one table.
  void Give(koJXAdvancedColorCorrectionImg& correction) const {
    correction.LumaLut = luma.data();
    correction.RedLut = correction.GreenLut = correction.BlueLut = channel.data();
    correction.SecondaryTable = secondary.data();
  }
};

/// Times an effect on the three colour channels of a frame of noise, which is how grading runs.
template <class Effect>
void TimeColor(Timer& timer, Effect& effect, const _hmwUID& format) {
  const Frame input = NoiseFrame(format), output = BlankFrame(format);
  jxtest::Stage(effect, {.roi = output.Bounds(), .inputs = {input}, .output = output});
  effect.SetProcessingMode(koJXModeColor);
  const bool verified = effect.Verify() == oxelSuccess;
  timer.Time([&] { return verified && effect.Execute() == oxelSuccess; });
}

// `eight_bit` must suit the format: true gives a luma table of 256 entries, and a path that
// indexes 4096 would read past its end. The tables are declared before the correction, so they are
// destroyed after it.
void TimeAdvanced(Timer& timer, const _hmwUID& format, bool eight_bit) {
  const GradeTables tables(eight_bit);
  koJXAdvancedColorCorrectionImg correction;
  tables.Give(correction);
  TimeColor(timer, correction, format);
}

const Job kAdvancedRgba8("advanced_cc_rgba8", Threads::kParallel,
                         [](Timer& timer) { TimeAdvanced(timer, OXELUID_RGBA_RAW_32, true); });
const Job kAdvancedYcc("advanced_cc_ycc422", Threads::kParallel,
                       [](Timer& timer) { TimeAdvanced(timer, OXELUID_CbYCrY_16, true); });
const Job kAdvancedFloat("advanced_cc_float", Threads::kParallel,
                         [](Timer& timer) { TimeAdvanced(timer, OXELUID_RGBA_FLOAT, false); });

// Sets only hue and saturation; the RGBA job below adds gain and brightness, so the two figures
// differ by more than the format.
const Job kColorCorrectionYcc("color_correction_ycc422", Threads::kParallel, [](Timer& timer) {
  koJXColorCorrectionImg correction;
  correction.m_dHue = 10;
  correction.m_dSaturation = 120;
  TimeColor(timer, correction, OXELUID_CbYCrY_16);
});

const Job kColorCorrectionRgba("color_correction_rgba8", Threads::kParallel, [](Timer& timer) {
  koJXColorCorrectionImg correction;
  correction.m_dHue = 10;
  correction.m_dSaturation = 120;
  correction.m_dGain = 90;
  correction.m_dBrightness = 5;
  TimeColor(timer, correction, OXELUID_RGBA_RAW_32);
});

const Job kChannelSwitch("channel_switch_hls", Threads::kParallel, [](Timer& timer) {
  koJXChannelSwitch channel_switch;
  const int sources[] = {8, 9, 10, 3};
  channel_switch.SetSourceChannels(sources);
  TimeColor(timer, channel_switch, OXELUID_RGBA_RAW_32);
});

/// Times the limiter in `mode` on a frame of noise, in processing mode 7.
void TimeLimiter(Timer& timer, uint32_t mode, const _hmwUID& format, int analysis = 0, int interpolated = 0) {
  koJXLegalizeImg limiter;
  limiter.m_nMode = mode;
  limiter.m_bAnalysis = analysis;
  limiter.m_bInterpolatedChroma = interpolated;
  TimeColor(timer, limiter, format);
}

const Job kLegalizeClip("legalize_ycc422_rgb_clip", Threads::kParallel,
                        [](Timer& timer) { TimeLimiter(timer, koJXLegalizeRGBClip, OXELUID_CbYCrY_16); });
const Job kLegalizeSafe("legalize_ycc422_safe_color", Threads::kParallel,
                        [](Timer& timer) { TimeLimiter(timer, koJXLegalizeSafeRGBAndComposite, OXELUID_CbYCrY_16); });
// The only limiter job with the analysis flag set.
const Job kLegalizeAnalysis("legalize_ycc422_analysis", Threads::kParallel, [](Timer& timer) {
  TimeLimiter(timer, koJXLegalizeSafeRGBAndComposite, OXELUID_CbYCrY_S2_14, 1);
});
const Job kLegalizeRgba("legalize_rgba8_safe_color", Threads::kParallel, [](Timer& timer) {
  TimeLimiter(timer, koJXLegalizeSafeRGBAndComposite, OXELUID_RGBA_RAW_32, 0, 1);
});
const Job kLegalizeShow("legalize_float_show_illegal", Threads::kParallel,
                        [](Timer& timer) { TimeLimiter(timer, koJXLegalizeShowIllegal, OXELUID_RGBA_FLOAT); });

}  // namespace
}  // namespace jxbench
