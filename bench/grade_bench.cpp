#include "bench.h"
#include "jx/grade/color_correction.h"

namespace jxbench {
namespace {

const Job kColorCorrectionYcc("color_correction_ycc422", Threads::kSerial, [](Timer& timer) {
  koJXColorCorrectionImg correction;
  correction.m_dHue = 10;
  correction.m_dSaturation = 120;
  timer.TimeEffect(correction, OXELUID_CbYCrY_16);
});

}  // namespace
}  // namespace jxbench
