/*
 * Checks the colour correction effect on RGB and YCC frames: which formats and colour models it
 * takes, how saturation, gain, brightness, masks and tables change samples, and how the vector and
 * scalar paths compare. A test sets public members of the effect, then verifies and runs it
 * through OneInputRun or connects frames itself. Expected values are worked out by hand, or one
 * path's output serves as the reference for the other. The paths must agree except with an offset
 * table on 4:2:2 pairs, where the scalar path alone applies the mean offset.
 */
#include "jx/grade/color_correction.h"

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "grade/outside_input.h"
#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/paths.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using Offsets = std::array<int16_t, 4>;

TEST(ColorCorrection, KeepsTheContract) {
  EXPECT_TRUE(KeepsContract<koJXColorCorrectionImg>(
      [](koJXColorCorrectionImg& effect) {
        // The defaults change nothing, as DefaultsChangeNothing holds, so the contract is tried
        // with settings that do change pixels.
        effect.m_dHue = 10;
        effect.m_dSaturation = 120;
        effect.m_dBrightness = 3;
      },
      {.in_place = true, .paths_agree = true}));
}

TEST(ColorCorrection, TakesSixteenFormatsAndTheirColorModels) {
  // A set, since a format accepted under both models must count once.
  std::set<std::string> names;
  for (const oxelColorModel model : {oxelColorModelYCC, oxelColorModelYCC709}) {
    for (const _hmwUID& format : AcceptedFormats<koJXColorCorrectionImg>([&](auto& e) { e.m_eColorModel = model; })) {
      names.insert(FormatName(format));
    }
  }
  EXPECT_EQ(names.size(), 16u);
  const Frame rgba(OXELUID_RGBA_RAW_32, 2, 1), ycc601(OXELUID_CbYCrY_16, 2, 1), ycc709(OXELUID_CbYCrY709_16, 2, 1);
  const Frame ycca(OXELUID_YCCA_RAW_32, 2, 1);
  koJXColorCorrectionImg effect;
  Connect(effect, rgba, rgba);
  // RGB samples do not tell which luma matrix to use, so RGBA needs a named model and 0 is a
  // mismatch. YCC formats carry their own matrix: below, they accept 0 but refuse a model that
  // contradicts them.
  effect.m_eColorModel = oxelColorModel(0);
  EXPECT_EQ(VerifyError(effect), oxelErrColorModelMismatch);
  effect.m_eColorModel = oxelColorModelYCC709;
  EXPECT_EQ(VerifyError(effect), oxelErrNone);
  // The model is still YCC709 from the step before, which a 601 format refuses.
  Connect(effect, ycc601, ycc601);
  EXPECT_EQ(VerifyError(effect), oxelErrColorModelMismatch);
  effect.m_eColorModel = oxelColorModel(0);
  EXPECT_EQ(VerifyError(effect), oxelErrNone);
  Connect(effect, ycc709, ycc709);
  EXPECT_EQ(VerifyError(effect), oxelErrNone);
  // A host that skips Verify is refused too, with nothing written.
  Connect(effect, ycca, ycca);
  EXPECT_EQ(VerifyError(effect), oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(effect), oxelErrFormatNotSupported);
}

TEST(ColorCorrection, DefaultsChangeNothing) {
  for (const Path path : kBothPaths) {
    // Eighteen pixels leave a pair over after whole blocks of eight, so the 4:2:2 rows also pass
    // through the code that finishes a line.
    for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_64, OXELUID_CbYCrY_16, OXELUID_YCC709_422_16}) {
      const Frame in = Frame::Noise(format, 18, 3);
      OneInputRun<koJXColorCorrectionImg> effect(in);
      // The model has to fit the format or Verify refuses it. RGBA takes either one, and here gets
      // YCC.
      effect.m_eColorModel = oxelIsFormat709(format) ? oxelColorModelYCC709 : oxelColorModelYCC;
      EXPECT_TRUE(SamePixels(effect.VerifyAndRun(), in)) << FormatName(format);
    }
  }
}

TEST(ColorCorrection, NoSaturationAndHalfGainGiveTheLimitersGrey) {
  // The luma of (200, 100, 50) is 0.299 * 200 + 0.587 * 100 + 0.114 * 50, about 124, and half of
  // that is 62. Alpha stays 77 because the mode enables colour alone.
  OneInputRun<koJXColorCorrectionImg> rgba(Frame::FromRow(OXELUID_RGBA_RAW_32, {200, 100, 50, 77}), koJXModeColor);
  rgba.m_dSaturation = 0;
  rgba.m_dGain = 50;
  EXPECT_EQ(rgba.VerifyAndRun().Row(), Samples(62, 62, 62, 77));
  // With alpha enabled the gain halves it, rounding down.
  rgba.SetProcessingMode(koJXModeAllChannels);
  // Half of 77 is 38.5, which becomes 38.
  EXPECT_EQ(rgba.Run().Row(), Samples(62, 62, 62, 38));

  for (const Path path : kBothPaths) {
    OneInputRun<koJXColorCorrectionImg> ycc(Frame::Solid(OXELUID_CbYCrY_16, 10, 1, {200, 100, 30, 120}));
    ycc.m_dSaturation = 0;
    // Without saturation both chroma samples fall to their neutral 128, and the two lumas stay as
    // they were because the gain keeps its default here.
    EXPECT_EQ(ycc.VerifyAndRun().Row(), Frame::Solid(OXELUID_CbYCrY_16, 10, 1, {128, 100, 128, 120}).Row());
  }
}

TEST(ColorCorrection, BrightnessIsInPercentOfFullScale) {
  OneInputRun<koJXColorCorrectionImg> bytes(Frame::FromRow(OXELUID_RGBA_RAW_32, {100, 100, 100, 100}));
  bytes.m_dBrightness = 10;  // 25.5: colour rows round, the alpha row truncates
  EXPECT_EQ(bytes.VerifyAndRun().Row(), Samples(126, 126, 126, 125));
  OneInputRun<koJXColorCorrectionImg> words(Frame::FromRow(OXELUID_RGBA_RAW_64, {0, 1000, 65535, 0}));
  // Adds the full 65535 to every sample. The sums saturate instead of wrapping, so 1000 and 65535
  // both end at 65535, and alpha 0 rises to it too.
  words.m_dBrightness = 100;
  EXPECT_EQ(words.VerifyAndRun().Row(), Samples(65535, 65535, 65535, 65535));
}

TEST(ColorCorrection, SixteenBitMasksMixByTheRoundedShare) {
  // Only red is enabled, so green, blue and alpha must come through from the input.
  OneInputRun<koJXColorCorrectionImg> effect(Frame::FromRow(OXELUID_RGBA_RAW_64, {65535, 0, 0, 9, 65535, 0, 0, 9}),
                                             koJXModeChannel0);
  effect.m_dSaturation = 0;
  // Red's luma weight is 77/256 in fixed point: (77 * 65535 + 128) >> 8 is 19712.
  EXPECT_EQ(effect.Through(Frame::FromRow(OXELUID_MONO_RAW_16, {65535, 32768})).Row(),
            Samples(19712, 0, 0, 9, 42623, 0, 0, 9));
}

TEST(ColorCorrection, LegalClampingLimitsYccToTheVideoRange) {
  for (const Path path : kBothPaths) {
    // Luma comes first in this format. Luma is held to 16 to 235 and chroma to 16 to 240, so 250
    // and 3 become 235 and 16, while 5 and 245 become 16 and 240.
    OneInputRun<koJXColorCorrectionImg> effect(Frame::Solid(OXELUID_YCC_422_16, 10, 1, {250, 5, 3, 245}));
    effect.m_bClampToLegal = 1;
    EXPECT_EQ(effect.VerifyAndRun().Row(), Frame::Solid(OXELUID_YCC_422_16, 10, 1, {235, 16, 16, 240}).Row());
  }
}

TEST(ColorCorrection, PairsTakeTheMeanOfTheirOffsetsOnlyOnTheScalarPath) {
  // Corrected lumas 0 and 1 index entries 0 and 1; only entry 1 moves Cb.
  std::array<Offsets, 256> table = {};
  table[1] = {0, 20, 0, 0};
  for (const Path path : kBothPaths) {
    OneInputRun<koJXColorCorrectionImg> effect(Frame::Solid(OXELUID_CbYCrY_16, 10, 1, {128, 16, 128, 17}));
    effect.m_pOffsetTable = table.data();
    // Full-range Cb is -1 before the offset: (225 * (-1 + 10) + 33008) >> 8, or no offset at all.
    const int cb = path.scalar ? 136 : 128;
    const Samples row = effect.VerifyAndRun().Row();
    EXPECT_EQ(row[0], cb);
    EXPECT_EQ(row[16], cb);  // the pair after the vector block
    EXPECT_EQ(row[1], 16);
    EXPECT_EQ(row[3], 17);
  }
}

TEST(ColorCorrection, OutputTablesContinueAlongTheirEndSlopes) {
  // Four runs of 0 to 255, one after the other. Each maps a byte to itself, so a change in the
  // picture can come only from how values outside the table are treated.
  std::array<uint8_t, 1024> identity;
  for (int i = 0; i < 1024; ++i) identity[i] = uint8_t(i % 256);
  // Saturated red and green lie outside [0, 255] in RGB. A clamped table would lose them.
  const Frame in = Frame::FromRow(OXELUID_CbYCrY_16, {90, 81, 240, 81, 54, 145, 34, 145});
  OneInputRun<koJXColorCorrectionImg> effect(in);
  effect.m_pRGBALut = identity.data();
  EXPECT_TRUE(SamePixels(effect.VerifyAndRun(), in, 2));
}

TEST(ColorCorrection, VectorKernelsLeaveMultipliersBeyondSixteenBitsToTheScalarOnes) {
  const Frame in = Frame::Noise(OXELUID_CbYCrYA_24, 20, 2);
  std::vector<Frame> results;
  for (const Path path : kBothPaths) {
    OneInputRun<koJXColorCorrectionImg> effect(in);
    // Gain is in percent, so this multiplies by 200.
    effect.m_dGain = 20000;
    effect.m_dBrightness = -180;
    results.push_back(effect.VerifyAndRun());
  }
  // Equal output on both paths shows that the vector path gave way instead of cutting the
  // multiplier down to its lanes.
  EXPECT_TRUE(SamePixels(results[0], results[1]));
}

TEST(ColorCorrection, TheRgbaVectorKernelGivesTheScalarBytes) {
  // Widths either side of its blocks of four pixels, and of eight with AVX2, on misaligned lines that end in padding
  // which must stay as it is; the gain of 20000 leaves the vector kernel's lanes and so runs the scalar kernel on both
  // paths.
  const struct {
    double hue, saturation, gain, brightness;
    unsigned mode;
  } settings[] = {
      {10, 120, 90, 5, koJXModeAllChannels},
      {-170, 300, 150, -40, koJXModeColor},
      {45, 0, 50, 100, koJXModeChannel1 | koJXModeAlpha},
      {0, 1000, 400, -100, koJXModeAllChannels},
      {0, 100, 20000, -180, koJXModeAllChannels},
  };
  for (const auto& [hue, saturation, gain, brightness, mode] : settings) {
    for (const int width : {1, 3, 4, 5, 7, 8, 9, 17, 33}) {
      for (const int misalignment : {0, 4, 12}) {
        SCOPED_TRACE(testing::Message() << "hue " << hue << ", gain " << gain << ", width " << width
                                        << ", misaligned by " << misalignment);
        const Placement placement = {.padding = 32, .misalignment = misalignment};
        Frame in(OXELUID_RGBA_RAW_32, width, 3, placement);
        // The seed is the width, so a failing case gives the same noise when it is run again.
        in.FillNoise(uint32_t(width));
        std::vector<Frame> results;
        for (const Path path : kBothPaths) {
          // The output has the input's misalignment and padding, which lets PaddingIsIntact catch
          // a kernel that writes past the end of a line.
          Frame out(OXELUID_RGBA_RAW_32, width, 3, placement);
          koJXColorCorrectionImg effect;
          effect.m_dHue = hue;
          effect.m_dSaturation = saturation;
          effect.m_dGain = gain;
          effect.m_dBrightness = brightness;
          effect.SetProcessingMode(mode);
          Connect(effect, in, out);
          EXPECT_TRUE(VerifiesAndExecutes(effect));
          EXPECT_TRUE(out.PaddingIsIntact());
          results.push_back(out);
        }
        EXPECT_TRUE(SamePixels(results[0], results[1]));
      }
    }
  }
}

TEST(ColorCorrection, CorrectsASeparateAlphaPlaneWhenAlphaIsEnabled) {
  Frame in = Frame::Solid(OXELUID_CbYCrYA_24, 10, 1, {128, 100, 128, 100, 0});
  // Odd values show the rounding: 1, 3, 101 and 255 halve to 0, 1, 50 and 127, always down. Ten
  // samples also reach past a block of eight.
  in.SetAlphaRow(0, {0, 1, 2, 3, 100, 101, 254, 255, 7, 9});
  for (const Path path : kBothPaths) {
    OneInputRun<koJXColorCorrectionImg> effect(in);
    effect.m_dGain = 50;
    EXPECT_EQ(effect.VerifyAndRun().AlphaRow(), Samples(0, 0, 1, 1, 50, 50, 127, 127, 3, 4));
    // The same effect runs again with alpha disabled, and the plane must then equal the input's,
    // not the halved one.
    effect.SetProcessingMode(koJXModeColor);
    EXPECT_EQ(effect.Run().AlphaRow(), in.AlphaRow());
  }
}

TEST(ColorCorrection, RefusesAWholeFormatWithoutAKernelBeforeTheColorIsWritten) {
  // The gain makes the colour pass change samples, so colour written before the refusal would
  // show.
  ExpectAWholeFormatWithoutAKernelRefusedBeforeTheColorIsWritten<koJXColorCorrectionImg>(
      [](koJXColorCorrectionImg& effect) { effect.m_dGain = 50; });
}

TEST(ColorCorrection, ARegionOutsideTheInputGetsTheDefaultColorOrFails) {
  ExpectTheDefaultColorOutsideTheInput<koJXColorCorrectionImg>();
}

}  // namespace
}  // namespace jxtest
