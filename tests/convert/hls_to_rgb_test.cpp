/*
 * Runs the HLS to RGB effect on single pixels with known colours at both depths, then checks which
 * format pairs it refuses and with which code, ending with the sweep over frame formats.
 */
#include "jx/convert/hls_to_rgb.h"

#include "convert/converter_runs.h"
#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

TEST(HlsToRgb, KeepsTheContract) { EXPECT_TRUE(KeepsContract<koJXHLSA2RGBA>()); }

// Samples are hue, lightness, saturation and alpha, with hue a fraction of the full code: 85 of
// 255 is a third, pure green. At full saturation lightness 127 spans 0 to 254, and 128 spans 1 to
// 255. Without saturation the hue has no effect.
TEST(HlsToRgb, KnownColors) {
  const struct {
    _hmwUID from, to;
    Samples hlsa, rgba;
  } cases[] = {
      {OXELUID_HLSA_RAW_32, OXELUID_RGBA_RAW_32, {0, 128, 255, 77}, {255, 1, 1, 77}},
      {OXELUID_HLSA_RAW_32, OXELUID_RGBA_RAW_32, {85, 127, 255, 255}, {0, 254, 0, 255}},
      {OXELUID_HLSA_RAW_32, OXELUID_RGBA_RAW_32, {200, 51, 0, 200}, {51, 51, 51, 200}},
      {OXELUID_HLSA_RAW_64, OXELUID_RGBA_RAW_64, {43690, 10000, 65535, 5}, {0, 0, 20000, 5}},
  };
  for (const auto& c : cases) {
    const Frame in = Frame::FromRow(c.from, c.hlsa), out(c.to, 1, 1);
    koJXHLSA2RGBA effect;
    Connect(effect, in, out);
    ASSERT_EQ(effect.Execute(), oxelSuccess);
    EXPECT_EQ(out.Row(), c.rgba);
  }
}

TEST(HlsToRgb, RefusesOtherPairs) {
  const Frame hls(OXELUID_HLSA_RAW_64, 1, 1), bytes(OXELUID_RGBA_RAW_32, 1, 1), words(OXELUID_RGBA_RAW_64, 1, 1);
  koJXHLSA2RGBA effect;
  Connect(effect, hls, bytes);
  EXPECT_EQ(ExecuteError(effect), oxelErrFormatNotSupported);
  EXPECT_EQ(effect.Verify(), oxelFailure);
  // The output stays connected, so just the input changes, and with it the code: a depth mismatch
  // is unsupported, an input that is not HLS is refused.
  effect.SetInputImg(words);
  EXPECT_EQ(VerifyError(effect), oxelErrFormatRefused);
  EXPECT_EQ(ExecuteError(effect), oxelErrFormatRefused);
  ExpectExecuteToRefuseOnlyWhatVerifyRefuses<koJXHLSA2RGBA>();
}

}  // namespace
}  // namespace jxtest
