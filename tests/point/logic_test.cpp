/*
 * Checks the bitwise and min/max effects, both those that combine an image with a constant colour
 * and those that combine two images. WithConstant and OfTwo build a run, apply the colour or mode
 * and an optional mask, and return the output row for comparison with worked values. With two
 * images, the dominant input supplies the disabled channels and the part of the pixel that a mask
 * holds back. The remaining tests cover class names, accepted formats, in-place use and refusals.
 */
#include "jx/point/logic.h"

#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/runs.h"
#include "support/status.h"

// Each effect is a class of its own, which a host can forward-declare and derive from.
class koJXMonadicAndImg;
class koJXAndImg;

namespace jxtest {
namespace {

// Each call builds a fresh effect, so no colour or mask carries over from one expectation to the
// next. The mode has no default here, which makes every caller say whether alpha takes part.
template <class Effect>
Samples WithConstant(const koJXColor& color, const Frame& in, unsigned mode, const Frame* mask = nullptr) {
  OneInputRun<Effect> effect(in, mode);
  effect.SetColor(color);
  if (mask) effect.UseMask(*mask);
  return effect.Run().Row();
}

// The default mode leaves alpha disabled, so an RGBA caller that passes no mode gets alpha from
// the dominant input, which is the first image unless it is changed.
template <class Effect>
Samples OfTwo(const Frame& a, const Frame& b, unsigned mode = koJXModeColor, const Frame* mask = nullptr) {
  TwoInputRun<Effect> effect(a, b, mode);
  if (mask) effect.UseMask(*mask);
  return effect.Run().Row();
}

TEST(Logic, KeepsTheContract) {
  // The four components differ from one another, so a channel combined with its neighbour's
  // constant would give another result.
  EXPECT_TRUE(KeepsContract<koJXMonadicAndImg>([](auto& e) { e.SetColor({0.3, 0.6, 0.9, 0.5}); }, {.in_place = true}));
  EXPECT_TRUE(KeepsContract<koJXMonadicOrImg>([](auto& e) { e.SetColor({0.3, 0.6, 0.9, 0.5}); }));
  EXPECT_TRUE(KeepsContract<koJXAndImg>({.in_place = true}));
  EXPECT_TRUE(KeepsContract<koJXOrImg>());
  EXPECT_TRUE(KeepsContract<koJXXOrImg>());
  EXPECT_TRUE(KeepsContract<koJXMinImg>());
  EXPECT_TRUE(KeepsContract<koJXMaxImg>({.in_place = true}));
}

TEST(Logic, EachClassAnswersItsOwnName) {
  // A derived class that declares no name of its own answers with the name of its base.
  struct HostAnd : koJXAndImg {};
  EXPECT_STREQ(HostAnd().GetJxClassName(), "koJXAndImg");
  EXPECT_STREQ(koJXMonadicAndImg().GetActualClassName(), "koJXMonadicAndImg");
  EXPECT_STREQ(koJXMonadicOrImg().GetActualClassName(), "koJXMonadicOrImg");
  EXPECT_STREQ(koJXOrImg().GetActualClassName(), "koJXOrImg");
  EXPECT_STREQ(koJXXOrImg().GetActualClassName(), "koJXXOrImg");
  EXPECT_STREQ(koJXMinImg::m_ClassName, "koJXMinImg");
}

TEST(Logic, TakesFourFormatsEach) {
  const std::vector<_hmwUID> four = {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_64, OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_16};
  // The formats are compared as sets: both lists are ordered by name first, so the order in which
  // AcceptedFormats finds them does not matter, while an extra or missing format still fails.
  const auto sorted = [](std::vector<_hmwUID> formats) {
    std::ranges::sort(formats, [](const _hmwUID& a, const _hmwUID& b) { return FormatName(a) < FormatName(b); });
    return formats;
  };
  EXPECT_EQ(sorted(AcceptedFormats<koJXMonadicAndImg>()), sorted(four));
  EXPECT_EQ(sorted(AcceptedFormats<koJXMonadicOrImg>()), sorted(four));
  EXPECT_EQ(sorted(AcceptedFormats<koJXAndImg>()), sorted(four));
  EXPECT_EQ(sorted(AcceptedFormats<koJXXOrImg>()), sorted(four));
  EXPECT_EQ(sorted(AcceptedFormats<koJXMaxImg>()), sorted(four));
}

TEST(Logic, CombinesWithAConstantColour) {
  const Frame pixel = Frame::FromRow(OXELUID_RGBA_RAW_32, {200, 100, 50, 40});
  // A default colour has zero red, green and blue but full alpha, which is why the OR over all
  // channels below lifts alpha from 40 to 255.
  const koJXColor black;
  EXPECT_EQ(WithConstant<koJXMonadicAndImg>(black, pixel, koJXModeColor), Samples(0, 0, 0, 40));
  EXPECT_EQ(WithConstant<koJXMonadicOrImg>(black, pixel, koJXModeColor), Samples(200, 100, 50, 40));
  EXPECT_EQ(WithConstant<koJXMonadicOrImg>(black, pixel, koJXModeAllChannels), Samples(200, 100, 50, 255));
  // Components are held between 0 and 1, then scaled and rounded. Here 0.5 becomes 128, whose bit
  // 200 already has, so red stays 200; a constant of 127 would have given 255. The -1 acts as 0
  // and the 2 as 255.
  EXPECT_EQ(WithConstant<koJXMonadicOrImg>({0.5, -1, 2, 0}, pixel, koJXModeAllChannels), Samples(200, 100, 255, 40));
  // In 16 bits 0.5 scales to 32767.5 and rounds up to 32768, a single bit, so the AND with 65535
  // shows the rounded constant itself.
  EXPECT_EQ(WithConstant<koJXMonadicAndImg>({0.5, 1, 1, 1}, Frame::FromRow(OXELUID_RGBA_RAW_64, {65535, 7, 7, 7}),
                                            koJXModeAllChannels),
            Samples(32768, 7, 7, 7));
  // Mono takes the red alone, whatever the channel bits say.
  EXPECT_EQ(WithConstant<koJXMonadicAndImg>(black, Frame::FromRow(OXELUID_MONO_RAW_8, {200}), 0), Samples(0));
}

TEST(Logic, AMaskMixesTheConstantsResultWithTheInput) {
  const Frame bytes = Frame::FromRow(OXELUID_MONO_RAW_8, {128, 0, 255});
  // AND with black gives 0, so what remains is the input's share: 200 * 127 / 255 = 99.6, rounded
  // to 100. Mask 0 keeps 200 and mask 255 leaves 0.
  EXPECT_EQ(WithConstant<koJXMonadicAndImg>({}, Frame::FromRow(OXELUID_MONO_RAW_8, {200, 200, 200}), 0, &bytes),
            Samples(100, 200, 0));
  EXPECT_EQ(
      WithConstant<koJXMonadicOrImg>({1, 1, 1, 1}, Frame::FromRow(OXELUID_MONO_RAW_8, {200, 200, 200}), 0, &bytes),
      Samples(228, 200, 255));
  const Frame words = Frame::FromRow(OXELUID_MONO_RAW_16, {32768, 32768, 65534});
  // The last pixel keeps one part in 65535 of its input: 40000 / 65535 = 0.61, which rounds to 1
  // and not down to 0.
  EXPECT_EQ(WithConstant<koJXMonadicAndImg>({}, Frame::FromRow(OXELUID_MONO_RAW_16, {1000, 65535, 40000}), 0, &words),
            Samples(500, 32767, 1));
  // A disabled channel keeps its input under a partial mask, and a mask of 0 keeps the whole pixel.
  const Frame mask = Frame::FromRow(OXELUID_MONO_RAW_8, {128, 0});
  // Only channel 0 is enabled, so it alone falls to 100 in the first pixel. The 9s of the second
  // pixel would become 0 in channel 0 if the mask of 0 were not honoured.
  EXPECT_EQ(WithConstant<koJXMonadicAndImg>({}, Frame::FromRow(OXELUID_RGBA_RAW_32, {200, 200, 200, 200, 9, 9, 9, 9}),
                                            koJXModeChannel0, &mask),
            Samples(100, 200, 200, 200, 9, 9, 9, 9));
}

TEST(Logic, CombinesTwoImages) {
  const Frame a = Frame::FromRow(OXELUID_MONO_RAW_8, {0x0F}), b = Frame::FromRow(OXELUID_MONO_RAW_8, {0x3C});
  // The pair 0x0F and 0x3C has bits in common and bits of its own on each side, so AND, OR and XOR
  // give three different results. Mode 0 is enough because mono ignores the channel bits.
  EXPECT_EQ(OfTwo<koJXAndImg>(a, b, 0), Samples(0x0C));
  EXPECT_EQ(OfTwo<koJXOrImg>(a, b, 0), Samples(0x3F));
  EXPECT_EQ(OfTwo<koJXXOrImg>(a, b, 0), Samples(0x33));
  EXPECT_EQ(OfTwo<koJXMinImg>(a, b, 0), Samples(0x0F));
  EXPECT_EQ(OfTwo<koJXMaxImg>(a, b, 0), Samples(0x3C));

  // Alpha, disabled by default, comes from the dominant input.
  const Frame rgba_a = Frame::FromRow(OXELUID_RGBA_RAW_64, {0xF0F0, 1, 9, 100});
  const Frame rgba_b = Frame::FromRow(OXELUID_RGBA_RAW_64, {0x0FF0, 2, 8, 200});
  EXPECT_EQ(OfTwo<koJXXOrImg>(rgba_a, rgba_b), Samples(0xFF00, 3, 1, 100));
  // OfTwo cannot change the dominant input, so this run is built by hand. With b dominant the
  // disabled alpha becomes 200, while the minimum of the other channels does not depend on which
  // input dominates.
  TwoInputRun<koJXMinImg> min(rgba_a, rgba_b, koJXModeColor);
  min.SetDominantInput(min.b);
  EXPECT_EQ(min.Run().Row(), Samples(0x0FF0, 1, 8, 200));
}

TEST(Logic, AMaskMixesWithTheDominantInput) {
  const Frame bytes = Frame::FromRow(OXELUID_MONO_RAW_8, {128, 128, 0});
  // The second pixel mixes 100 with the maximum 200: (100 * 127 + 200 * 128) / 255 = 150.2, hence
  // 150. The third keeps 7 from the dominant input, although the maximum is 9.
  EXPECT_EQ(OfTwo<koJXMaxImg>(Frame::FromRow(OXELUID_MONO_RAW_8, {0, 100, 7}),
                              Frame::FromRow(OXELUID_MONO_RAW_8, {255, 200, 9}), 0, &bytes),
            Samples(128, 150, 7));
  const Frame words = Frame::FromRow(OXELUID_MONO_RAW_16, {32768, 32767, 1, 255, 32768});
  // For the first four pixels the input is 0 and the OR is 65535, so the output must equal the
  // mask exactly. In the last both are 65535, and the two weights, 32768 and 32767, must add up to
  // full scale for it to stay there.
  EXPECT_EQ(OfTwo<koJXOrImg>(Frame::FromRow(OXELUID_MONO_RAW_16, {0, 0, 0, 0, 65535}),
                             Frame::FromRow(OXELUID_MONO_RAW_16, {65535, 65535, 65535, 65535, 0}), 0, &words),
            Samples(32768, 32767, 1, 255, 65535));
  const Frame to_zero = Frame::FromRow(OXELUID_MONO_RAW_16, {32768});
  EXPECT_EQ(OfTwo<koJXAndImg>(Frame::FromRow(OXELUID_MONO_RAW_16, {65535}), Frame::FromRow(OXELUID_MONO_RAW_16, {0}), 0,
                              &to_zero),
            Samples(32767));
}

TEST(Logic, AndsInPlaceAsIntoAnotherImage) {
  const Frame b = Frame::Noise(OXELUID_RGBA_RAW_32, 9, 4, 2);
  Frame work = Frame::Noise(OXELUID_RGBA_RAW_32, 9, 4, 3);
  // This has to run before the in-place call, which overwrites work. The lambda returns the frame
  // by value, so the result outlives the local run that produced it.
  const Frame expected = [&] {
    TwoInputRun<koJXAndImg> apart(work, b, koJXModeColor);
    return apart.Run();
  }();
  koJXAndImg in_place;
  // The frame work is both the first input and the output, so each sample has to be read before it
  // is written.
  Connect(in_place, work, b, work);
  ASSERT_EQ(in_place.Execute(), oxelSuccess);
  EXPECT_EQ(work, expected);
}

TEST(Logic, RefusesOtherFormats) {
  for (const _hmwUID& format : {OXELUID_RGBA_FLOAT, OXELUID_BGRA_RAW_32, OXELUID_RGBA_RAW_32_VIDEO}) {
    SCOPED_TRACE(FormatName(format));
    const Frame frame(format, 2, 1);
    koJXAndImg two;
    Connect(two, frame, frame, frame);
    EXPECT_EQ(VerifyError(two), oxelErrFormatNotSupported);
    // Execute is expected to check the format by itself and to give the same code as Verify, so a
    // caller that skips Verify still gets a refusal.
    EXPECT_EQ(ExecuteError(two), oxelErrFormatNotSupported);
    koJXMonadicOrImg one;
    Connect(one, frame, frame);
    EXPECT_EQ(VerifyError(one), oxelErrFormatNotSupported);
    EXPECT_EQ(ExecuteError(one), oxelErrFormatNotSupported);
  }
}

}  // namespace
}  // namespace jxtest
