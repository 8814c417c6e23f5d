/*
 * Times alpha generation in luma mode, with TimeEffect running the configured effect on a YCbCr
 * format with alpha.
 */
#include "bench.h"
#include "jx/matte/generate_alpha.h"

namespace jxbench {
namespace {

const Job kLumaMatte("luma_matte_ycca8", Threads::kParallel, [](Timer& timer) {
  koJXGenerateAlphaImg generate;
  generate.SetMode(koJXGenerateAlphaModeLuma);
  timer.TimeEffect(generate, OXELUID_CbYCrY709A_24);
});

}  // namespace
}  // namespace jxbench
