/*
 * Times a solid fill and a composite over a background colour. The fill is a free function, so a
 * lambda turns its result code into success or failure; the effect goes through TimeEffect.
 */
#include "bench.h"
#include "jx/processor/fill.h"
#include "jx/processor/over_color.h"

namespace jxbench {
namespace {

const Job kFill("fill_rgba8", Threads::kParallel, [](Timer& timer) {
  const Frame frame = BlankFrame(OXELUID_RGBA_RAW_32);
  const koJXColor color(0.2, 0.4, 0.6);
  timer.Time(
      [&] { return koJXFillImageWithColor(frame, color, koJXModeAllChannels, nullptr, nullptr) == oxelResultOk; });
});

const Job kOverColor("over_color_float", Threads::kParallel, [](Timer& timer) {
  koJXImgOverColor effect;
  effect.SetBackgroundColor({0.2, 0.4, 0.6});
  effect.SetForegroundOpacity(0.5);
  timer.TimeEffect(effect, OXELUID_RGBA_FLOAT);
});

}  // namespace
}  // namespace jxbench
