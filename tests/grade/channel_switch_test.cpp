/*
 * Runs the channel switch effect on small RGBA frames and compares its output with bytes worked
 * out by hand, or the vector path with the scalar one. The effect takes one source number for each
 * output channel: 0 to 3 read the input's channels, 4 to 7 their inverses, 8 to 10 hue, lightness
 * and saturation, 11 gives 0 and 12 gives 255. The tests of exact bytes build their run through
 * Switched, while the kernel test connects frames itself to control width, alignment and padding.
 * Bad formats and source numbers must fail in Verify and in Execute alike.
 */
#include "jx/grade/channel_switch.h"

#include <array>
#include <vector>

#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/paths.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

// Sets the sources while it is built, so that a test can build, verify and run the effect in one
// expression. The samples form one row, four to a pixel.
struct Switched : OneInputRun<koJXChannelSwitch> {
  Switched(const Samples& pixels, std::array<int, 4> sources, unsigned mode = koJXModeAllChannels)
      : OneInputRun(Frame::FromRow(OXELUID_RGBA_RAW_32, pixels), mode) {
    SetSourceChannels(sources.data());
  }
};

TEST(ChannelSwitch, KeepsTheContract) {
  EXPECT_TRUE(KeepsContract<koJXChannelSwitch>(
      [](koJXChannelSwitch& effect) {
        const int sources[] = {8, 9, 6, 12};
        effect.SetSourceChannels(sources);
      },
      {.in_place = true}));
}

// Lightness is the middle of the largest and smallest sample, rounded up: (255 + 0) / 2 gives 128.
// A full turn of hue spans the byte range, so green lies at 85 and blue at 170. Greys have no hue
// or saturation and give 0 for both. Source 3 carries the numbers 1 to 7 through alpha, which
// shows that pixels keep their order.
TEST(ChannelSwitch, GivesHueLightnessAndSaturationAsBytes) {
  // Orange, red, green, blue, grey, black, white.
  Switched hls({255, 128, 0, 1, 255, 0, 0, 2, 0, 255, 0, 3, 0, 0, 255, 4, 90, 90, 90, 5, 0, 0, 0, 6, 255, 255, 255, 7},
               {8, 9, 10, 3});
  EXPECT_EQ(hls.VerifyAndRun().Row(), Samples(21, 128, 255, 1, 0, 128, 255, 2, 85, 128, 255, 3, 170, 128, 255, 4, 0, 90,
                                              0, 5, 0, 0, 0, 6, 0, 255, 0, 7));
}

TEST(ChannelSwitch, TakesInputsInversesAndConstants) {
  const Samples pixel = {10, 20, 30, 40};
  EXPECT_EQ(Switched(pixel, {2, 1, 0, 3}).VerifyAndRun().Row(), Samples(30, 20, 10, 40));
  EXPECT_EQ(Switched(pixel, {3, 3, 3, 12}).VerifyAndRun().Row(), Samples(40, 40, 40, 255));
  // The inverse is 255 minus the sample: 10, 20 and 40 give 245, 235 and 215.
  EXPECT_EQ(Switched(pixel, {4, 5, 7, 11}).VerifyAndRun().Row(), Samples(245, 235, 215, 0));
  // Alpha is not enabled by default, so its source is neither used nor checked.
  EXPECT_EQ(Switched(pixel, {0, 1, 2, 99}, koJXModeColor).VerifyAndRun().Row(), pixel);
}

TEST(ChannelSwitch, AMaskMixesWithTheInput) {
  // The switch alone would give (255, 255, 255, 0). At mask 128, red is 200 * 127 / 255, about
  // 100, plus 128, and alpha is 50 * 127 / 255, about 25.
  Switched effect({200, 0, 0, 50, 200, 0, 0, 50, 200, 0, 0, 50}, {12, 12, 12, 11});
  // 0 keeps the whole pixel; 255 gives the switch; between, two look-ups in oxelNormMult.
  EXPECT_EQ(effect.Through(Frame::FromRow(OXELUID_MONO_RAW_8, {0, 255, 128})).Row(),
            Samples(200, 0, 0, 50, 255, 255, 255, 0, 228, 128, 128, 25));
}

TEST(ChannelSwitch, TheVectorKernelGivesTheScalarBytes) {
  // Widths either side of its blocks of eight and of sixteen pixels, on misaligned lines that end in padding which must
  // stay as it is, with and without a mask.
  const struct {
    std::array<int, 4> sources;
    unsigned mode;
  } cases[] = {
      {{8, 9, 10, 3}, koJXModeAllChannels}, {{10, 8, 9, 12}, koJXModeAllChannels},
      {{4, 5, 6, 7}, koJXModeAllChannels},  {{3, 11, 0, 9}, koJXModeChannel1 | koJXModeAlpha},
      {{2, 1, 0, 8}, koJXModeColor},
  };
  for (const auto& [sources, mode] : cases) {
    for (const int width : {1, 7, 8, 9, 15, 16, 17, 24, 25, 33}) {
      for (const int misalignment : {0, 4, 12}) {
        for (const bool masked : {false, true}) {
          SCOPED_TRACE(testing::Message()
                       << "sources " << sources[0] << ' ' << sources[1] << ' ' << sources[2] << ' ' << sources[3]
                       << ", width " << width << ", misaligned by " << misalignment << (masked ? ", masked" : ""));
          const Placement placement = {.padding = 32, .misalignment = misalignment};
          // Input and output share one placement, so both are misaligned alike.
          Frame in(OXELUID_RGBA_RAW_32, width, 3, placement);
          in.FillNoise(uint32_t(width));
          const Frame mask = Frame::Noise(OXELUID_MONO_RAW_8, width, 3, 7);
          std::vector<Frame> results;
          for (const Path path : kBothPaths) {
            Frame out(OXELUID_RGBA_RAW_32, width, 3, placement);
            // A new effect and output for each path keep the first run from hiding a difference in
            // the second.
            koJXChannelSwitch effect;
            effect.SetSourceChannels(sources.data());
            effect.SetProcessingMode(mode);
            Connect(effect, in, out);
            if (masked) effect.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
            EXPECT_TRUE(VerifiesAndExecutes(effect));
            EXPECT_TRUE(out.PaddingIsIntact());
            results.push_back(out);
          }
          EXPECT_TRUE(SamePixels(results[0], results[1]));
        }
      }
    }
  }
}

TEST(ChannelSwitch, RefusesOtherFormatsAndSourcesBeyondTwelve) {
  EXPECT_EQ(AcceptedFormats<koJXChannelSwitch>(), std::vector<_hmwUID>{OXELUID_RGBA_RAW_32});
  const Frame deep = Frame::Noise(OXELUID_RGBA_RAW_64, 3, 2), before = deep;
  koJXChannelSwitch effect;
  // Connected in place, so a write before the refusal would show up against the copy in before.
  Connect(effect, deep, deep);
  EXPECT_EQ(VerifyError(effect), oxelErrGradeFormatNotSupported);
  EXPECT_EQ(ExecuteError(effect), oxelErrGradeFormatNotSupported);
  EXPECT_TRUE(SamePixels(deep, before));

  // 13 is the first number past the last valid source. The output still holds its initial zeros
  // afterwards, so the refusal comes before any write.
  Switched beyond({1, 2, 3, 4}, {0, 13, 2, 3});
  EXPECT_EQ(VerifyError(beyond), oxelErrInvalidChannel);
  EXPECT_EQ(ExecuteError(beyond), oxelErrInvalidChannel);
  EXPECT_EQ(beyond.output.Row(), Samples(0, 0, 0, 0));
}

}  // namespace
}  // namespace jxtest
