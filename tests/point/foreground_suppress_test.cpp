/*
 * Checks the effect that limits one colour channel by another wherever a mask is set. The key type
 * picks the channel to limit, and the mask acts as a switch, not as a weight.
 */
#include "jx/point/foreground_suppress.h"

#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

TEST(ForegroundSuppress, KeepsTheContract) {
  EXPECT_TRUE(KeepsContract<koJXFGSurpress>([](koJXFGSurpress& effect) { effect.SetKeyType(koJXModeChannel1); },
                                            {.formats = {OXELUID_RGBA_RAW_32}, .needs_mask = true, .in_place = true}));
}

TEST(ForegroundSuppress, LimitsTheKeyChannelInMarkedPixels) {
  // The first two pixels are equal, so the zero in the mask alone keeps the second unchanged. The
  // third is marked but already within both limits: 220 is below 250, and 200 below 220.
  const Frame in = Frame::FromRow(OXELUID_RGBA_RAW_32, {10, 60, 200, 9, 10, 60, 200, 9, 250, 220, 200, 9});
  const Frame mask = Frame::FromRow(OXELUID_MONO_RAW_8, {1, 0, 255});
  // Type 2 lowers green from 60 to red's 10, and type 4 lowers blue from 200 to green's 60. Type 3
  // changes nothing.
  const std::pair<int, Samples> cases[] = {{2, {10, 10, 200, 9}}, {4, {10, 60, 60, 9}}, {3, {10, 60, 200, 9}}};
  for (const auto& [key_type, first_pixel] : cases) {
    const Frame out = in.Blank();
    koJXFGSurpress effect;
    Connect(effect, in, out);
    effect.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
    effect.SetKeyType(key_type);
    ASSERT_EQ(effect.Execute(), oxelSuccess);
    Frame expected = in;
    expected.SetPixel(0, 0, first_pixel);
    EXPECT_EQ(out, expected);
  }
}

TEST(ForegroundSuppress, ReportsWhatIsWrong) {
  // No mask is set in these cases. The float format is still reported as unsupported, so the
  // format is checked before the missing mask.
  const struct {
    _hmwUID format;
    int verify, execute;
  } cases[] = {{OXELUID_RGBA_RAW_32, oxelErrMaskRequired, oxelErrMaskRequired},
               {OXELUID_MONO_RAW_8, oxelErrNone, kNoCode},
               {OXELUID_RGBA_FLOAT, oxelErrFormatNotSupported, oxelErrFormatNotSupported}};
  for (const auto& c : cases) {
    const Frame frame(c.format, 2, 2);
    koJXFGSurpress effect;
    Connect(effect, frame, frame);
    EXPECT_EQ(ExecuteError(effect), c.execute);
    EXPECT_EQ(VerifyError(effect), c.verify);
  }
}

}  // namespace
}  // namespace jxtest
