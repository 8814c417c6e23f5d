/*
 * Times a dissolve at an alpha of 0.3, with the same settings in two pixel formats, so that their
 * figures can be compared.
 */
#include "bench.h"
#include "jx/blend/blend.h"

namespace jxbench {
namespace {

auto TimeDissolve(const _hmwUID& format) {
  // Copies the format, because the lambda outlives this call.
  return [=](Timer& timer) {
    koJXBlendImg blend;
    blend.SetAlpha(0.3);
    timer.TimeEffect(blend, format);
  };
}

const Job kDissolve("dissolve_rgba8", Threads::kParallel, TimeDissolve(OXELUID_RGBA_RAW_32));
const Job kDissolveYcc("dissolve_ycc422", Threads::kParallel, TimeDissolve(OXELUID_CbYCrY709_16));

}  // namespace
}  // namespace jxbench
