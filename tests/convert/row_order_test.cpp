// The conversions whose rows run one after the other unless nothing can see their order.
#include <gtest/gtest.h>

#include "jx/convert/hls_to_rgb.h"
#include "jx/convert/mono_to_color.h"
#include "jx/convert/rgba_to_alpha.h"
#include "jx/convert/rgba_to_hlsa.h"
#include "jx/convert/rgba_to_rgba.h"
#include "jx/convert/ycc_to_mono.h"
#include "support/frame.h"
#include "support/runs.h"

namespace jxtest {
namespace {

/// Runs `Effect` on many rows with an interrupt function that stops it after its first row, at the default concurrency:
/// that row alone is converted, as in a serial run from the bottom.
template <class Effect>
testing::AssertionResult StopsAfterTheFirstRow(const _hmwUID& from, const _hmwUID& to) {
  const Frame in = Frame::Noise(from, 5, 40);
  Frame converted(to, 5, 40);
  if (Connected<Effect>(in, converted).Execute() != oxelSuccess) return testing::AssertionFailure() << "no run";

  const Frame out(to, 5, 40);
  Frame expected = out;
  expected.Paste(converted.Crop({0, 0, 5, 1}), 0, 0);
  Connected<Effect> effect(in, out);
  static int polls;
  polls = 0;
  effect.SetInterruptFct([] { return int{++polls > 1}; }, nullptr);
  if (effect.Execute() != oxelSuccess) return testing::AssertionFailure() << "no interrupted run";
  return SamePixels(out, expected);
}

TEST(RowOrder, AWatchedRunIsSerial) {
  EXPECT_TRUE(StopsAfterTheFirstRow<koJXRGBA2RGBA>(OXELUID_RGB_FLOAT, OXELUID_RGBA_FLOAT));
  EXPECT_TRUE(StopsAfterTheFirstRow<koJXRGBA2RGBA>(OXELUID_RGBA_FLOAT, OXELUID_RGB_FLOAT));
  EXPECT_TRUE(StopsAfterTheFirstRow<koJXRGBA2Alpha>(OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_32));
  EXPECT_TRUE(StopsAfterTheFirstRow<koJXRGBA2HLSA>(OXELUID_RGBA_RAW_64, OXELUID_HLSA_RAW_64));
  EXPECT_TRUE(StopsAfterTheFirstRow<koJXHLSA2RGBA>(OXELUID_HLSA_RAW_32, OXELUID_RGBA_RAW_32));
  EXPECT_TRUE(StopsAfterTheFirstRow<koJXMono2RGBAorYCCA>(OXELUID_MONO_RAW_8, OXELUID_CbYCrYA_24));
  EXPECT_TRUE(StopsAfterTheFirstRow<koJXYCCA2Mono>(OXELUID_CbYCrY_16, OXELUID_MONO_FLOAT));
}

}  // namespace
}  // namespace jxtest
