#include "bench.h"
#include "jx/processor/fill.h"
#include "jx/processor/over_color.h"
#include "support/frame.h"

namespace jxbench {
namespace {

using jxtest::Frame;

const Job kFill("fill_rgba8", Threads::kParallel, [](Timer& timer) {
  const Frame frame(OXELUID_RGBA_RAW_32, kWidth, kHeight);
  const koJXColor color(0.2, 0.4, 0.6);
  timer.Time(
      [&] { return koJXFillImageWithColor(frame, color, koJXModeAllChannels, nullptr, nullptr) == oxelResultOk; });
});

const Job kOverColor("over_color_float", Threads::kSerial, [](Timer& timer) {
  const Frame input = Frame::Noise(OXELUID_RGBA_FLOAT, kWidth, kHeight);
  const Frame output = input.Blank();
  koJXImgOverColor effect;
  effect.SetInputImg(input);
  effect.SetOutputImg(output);
  effect.SetBackgroundColor({0.2, 0.4, 0.6});
  effect.SetForegroundOpacity(0.5);
  timer.TimeEffect(effect);
});

}  // namespace
}  // namespace jxbench
