#include "bench.h"
#include "jx/matte/generate_alpha.h"
#include "support/frame.h"

namespace jxbench {
namespace {

using jxtest::Frame;

const Job kLumaMatte("luma_matte_ycca8", Threads::kParallel, [](Timer& timer) {
  const Frame color = Frame::Noise(OXELUID_CbYCrY709A_24, kWidth, kHeight, 1);
  const Frame matte = Frame::Noise(OXELUID_CbYCrY709A_24, kWidth, kHeight, 2);
  const Frame output = color.Blank();
  koJXGenerateAlphaImg generate;
  generate.SetInputImgA(color);
  generate.SetInputImgB(matte);
  generate.SetOutputImg(output);
  generate.SetMode(koJXGenerateAlphaModeLuma);
  timer.TimeEffect(generate);
});

}  // namespace
}  // namespace jxbench
