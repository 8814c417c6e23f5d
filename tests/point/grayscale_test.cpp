/*
 * Checks the effect that replaces red, green and blue by their weighted sum, with alpha kept and
 * an optional mask that mixes the gray with the input.
 */
#include "jx/point/grayscale.h"

#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

Samples Gray(const Frame& in, const Frame* mask = nullptr) {
  OneInputRun<koJXGrayscaleImg> grayscale(in, koJXModeColor);
  if (mask) grayscale.UseMask(*mask);
  return grayscale.Run().Row();
}

TEST(Grayscale, KeepsTheContract) { EXPECT_TRUE(KeepsContract<koJXGrayscaleImg>({.in_place = true})); }

TEST(Grayscale, WeighsThePrimariesAndKeepsAlpha) {
  // 255 times the weights 0.299, 0.587 and 0.114 gives 76, 150 and 29, which add up to 255, so
  // white stays white.
  EXPECT_EQ(Gray(Frame::FromRow(OXELUID_RGBA_RAW_32, {255, 0, 0, 200, 0, 255, 0, 10, 0, 0, 255, 0})),
            Samples(76, 76, 76, 200, 150, 150, 150, 10, 29, 29, 29, 0));
  EXPECT_EQ(Gray(Frame::FromRow(OXELUID_RGBA_RAW_64, {65535, 65535, 65535, 0})), Samples(65535, 65535, 65535, 0));
}

TEST(Grayscale, AMaskMixesTheGrayWithTheInput) {
  // At 128 / 255 red goes from 255 towards 76 and ends at 165, while green and blue rise from 0 to
  // 38.
  const Frame bytes = Frame::FromRow(OXELUID_MONO_RAW_8, {128, 0});
  EXPECT_EQ(Gray(Frame::Solid(OXELUID_RGBA_RAW_32, 2, 1, {255, 0, 0, 7}), &bytes),
            Samples(165, 38, 38, 7, 255, 0, 0, 7));
  // 13107 is a fifth of 65535: the gray is 19595, so red loses 9188 and the others gain 3919.
  const Frame words = Frame::FromRow(OXELUID_MONO_RAW_16, {13107});
  EXPECT_EQ(Gray(Frame::FromRow(OXELUID_RGBA_RAW_64, {65535, 0, 0, 7}), &words), Samples(56347, 3919, 3919, 7));
}

TEST(Grayscale, ReportsWhatIsWrong) {
  const Frame rgba(OXELUID_RGBA_RAW_32, 2, 1), mono(OXELUID_MONO_RAW_8, 2, 1);
  koJXGrayscaleImg effect;
  Connect(effect, rgba, rgba);
  effect.SetProcessingMode(koJXModeAllChannels & ~koJXModeChannel2);
  EXPECT_EQ(VerifyError(effect), oxelWarnPartialChannelMask);
  Connect(effect, mono, mono);
  EXPECT_EQ(ExecuteError(effect), oxelErrFormatNotSupported);
}

}  // namespace
}  // namespace jxtest
