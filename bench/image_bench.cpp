#include "bench.h"
#include "jx/image/region_copy.h"
#include "support/frame.h"

namespace jxbench {
namespace {

const Job kCopy("copy_rgba8", Threads::kParallel, [](Timer& timer) {
  const auto source = jxtest::Frame::Noise(OXELUID_RGBA_RAW_32, kWidth, kHeight);
  const jxtest::Frame destination = source.Blank();
  timer.Time(
      [&] { return koJXCopyImage(source, destination, nullptr, nullptr, koJXModeAllChannels, 0) == oxelResultOk; });
});

}  // namespace
}  // namespace jxbench
