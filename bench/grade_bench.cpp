#include "bench.h"
#include "jx/grade/channel_switch.h"
#include "jx/grade/color_correction.h"

namespace jxbench {
namespace {

const Job kColorCorrectionYcc("color_correction_ycc422", Threads::kSerial, [](Timer& timer) {
  koJXColorCorrectionImg correction;
  correction.m_dHue = 10;
  correction.m_dSaturation = 120;
  timer.TimeEffect(correction, OXELUID_CbYCrY_16);
});

const Job kChannelSwitch("channel_switch_hls", Threads::kSerial, [](Timer& timer) {
  koJXChannelSwitch channel_switch;
  const int sources[] = {8, 9, 10, 3};
  channel_switch.SetSourceChannels(sources);
  timer.TimeEffect(channel_switch, OXELUID_RGBA_RAW_32);
});

}  // namespace
}  // namespace jxbench
