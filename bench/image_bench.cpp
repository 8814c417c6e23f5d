/*
 * Times a whole-frame copy through koJXCopyImage, so the figure shows its cost beside the plain
 * memcpy that serves as the unit.
 */
#include "bench.h"
#include "jx/image/region_copy.h"

namespace jxbench {
namespace {

const Job kCopy("copy_rgba8", Threads::kParallel, [](Timer& timer) {
  const Frame source = NoiseFrame(OXELUID_RGBA_RAW_32);
  const Frame destination = source.Blank();
  timer.Time(
      [&] { return koJXCopyImage(source, destination, nullptr, nullptr, koJXModeAllChannels, 0) == oxelResultOk; });
});

}  // namespace
}  // namespace jxbench
