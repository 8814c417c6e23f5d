/*
 * Checks that colour is rescaled from one alpha to another. The first input supplies the old
 * alpha, the second supplies the colour and the new alpha, and the result is the colour times the
 * new alpha over the old one, limited to the range of the type.
 */
#include "jx/blend/adjust_premultiply.h"

#include "support/accepted_formats.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using Adjust = TwoInputRun<koJXAdjustPremultImg>;

TEST(AdjustPremultiply, KeepsTheContractOnThreeFormats) {
  EXPECT_EQ(AcceptedFormats<koJXAdjustPremultImg>().size(), 3u);
  EXPECT_TRUE(KeepsContract<koJXAdjustPremultImg>({.noise = NoiseRange::kWide, .in_place = true}));
}

// In 8 bits, 200 * 128 / 255 = 100.4 gives 100, and 200 * 255 / 128 = 398 saturates at 255. An old
// alpha of 0 leaves the second input's pixel as it is.
TEST(AdjustPremultiply, ScalesColorByTheRatioOfAlphas) {
  const struct {
    _hmwUID format;
    double old_alpha;
    Samples b, result;
  } cases[] = {
      {OXELUID_RGBA_RAW_32, 255, {200, 0, 255, 128}, {100, 0, 128, 128}},
      {OXELUID_RGBA_RAW_32, 128, {200, 64, 0, 255}, {255, 128, 0, 255}},
      {OXELUID_RGBA_RAW_32, 0, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {OXELUID_RGBA_RAW_64, 1, {65535, 1, 0, 65535}, {65535, 65535, 0, 65535}},
      {OXELUID_RGBA_S2_14, 16384, {101, -100, 0, 8192}, {51, -51, 0, 8192}},  // -50 less a half, rounded down.
      {OXELUID_RGBA_S2_14, 1, {-32768, 32767, 0, -32768}, {32767, -32768, 0, -32768}},
      {OXELUID_RGBA_FLOAT, 0.25, {1, -0.5, 0, 0.5}, {2, -1, 0, 0.5}},
  };
  for (const auto& [format, old_alpha, b, result] : cases) {
    EXPECT_EQ(Adjust(FlatRow(format, 1, old_alpha), Frame::FromRow(format, b)).Run().Row(), result);
  }
}

// The unmasked colour is 100 * 100 / 200 = 50. A mask of 51 weighs 0.2, so colour becomes 200 *
// 0.8 + 50 * 0.2 = 170, while alpha, which this mode leaves out, keeps the first input's 200.
TEST(AdjustPremultiply, MaskAndChannelsFallBackOnTheDominantInput) {
  Adjust adjust(FlatRow(OXELUID_RGBA_RAW_32, 2, 200), FlatRow(OXELUID_RGBA_RAW_32, 2, 100), koJXModeColor);
  EXPECT_EQ(adjust.Through(Frame::FromRow(OXELUID_MONO_RAW_8, {0, 51})).Row(),
            Samples(200, 200, 200, 200, 170, 170, 170, 200));
}

TEST(AdjustPremultiply, ExecuteRefusesWhatIsNotRgba) {
  // The rows refuse mono as not RGB, and Execute then records Verify's code.
  for (const auto& [format, code] :
       {std::pair(OXELUID_MONO_RAW_8, oxelErrFormatNotSupported), {OXELUID_RGB_RAW_24, oxelErrFormatNotSupported}}) {
    Adjust adjust(FlatRow(format, 2, 1), FlatRow(format, 2, 2));
    EXPECT_EQ(ExecuteError(adjust), code);
  }
}

}  // namespace
}  // namespace jxtest
