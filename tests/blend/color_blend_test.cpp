/*
 * Checks the blend of an image towards one fixed colour, given as RGB and converted to the format
 * of the image. Tinted is the path that most tests share: it connects an input, sets colour,
 * weight, mode and an optional mask, verifies, runs and returns the output. The tests pin the
 * converted colour, the rounding in SIMD blocks and in the pixels after them, and the channel
 * bits. The last two compare the refusals of Execute with those of Verify.
 */
#include "jx/blend/color_blend.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "jx/format/format_info.h"
#include "support/accepted_formats.h"
#include "support/formats.h"
#include "support/pairs_422.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

Frame Tinted(const Frame& input, const koJXColor& color, double alpha, unsigned mode = koJXModeAllChannels,
             const std::optional<Frame>& mask = {}) {
  OneInputRun<koJXColorBlendImg> blend(input, mode);
  blend.SetBlendColor(color);
  blend.SetAlpha(alpha);
  if (mask) blend.UseMask(*mask);
  blend.VerifyAndRun();
  // The colour must read back as it was given, even when parts of it are out of range and were
  // limited in the pixels.
  EXPECT_EQ(blend.GetBlendColor(), color);
  return blend.output;
}

// Gives valid settings with four different colour values, so that a mix-up of channels would show
// in the result.
void SetUpBlend(koJXColorBlendImg& blend) {
  blend.SetBlendColor({0.9, 0.2, 0.4, 0.7});
  blend.SetAlpha(0.3);
  blend.SetProcessingMode(koJXModeAllChannels);
}

TEST(ColorBlend, KeepsTheContract) { EXPECT_TRUE(KeepsContract<koJXColorBlendImg>(SetUpBlend, {.in_place = true})); }

TEST(ColorBlend, NeedsAnAlphaAndChangesNothingAtZero) {
  // An effect as constructed has no usable alpha and is refused for all formats, so the list used
  // below needs the set-up.
  EXPECT_TRUE(AcceptedFormats<koJXColorBlendImg>().empty());
  const std::vector<_hmwUID> formats = AcceptedFormats<koJXColorBlendImg>(SetUpBlend);
  EXPECT_EQ(formats.size(), 34u);
  for (const _hmwUID& format : formats) {
    const Frame input = Frame::Noise(format, 19, 2);
    EXPECT_TRUE(SamePixels(Tinted(input, {0.9, 0.2, 0.4, 0.7}, 0), input)) << FormatName(format);
  }
}

// The input is noise, so any trace of it at full weight would break the flat result. Video BGRA
// maps 0 to 16 and 1 to 235, and 1.2 goes on past that to the limit of 255. Half in 16 bits is cut
// to 32767 in RGBA but rounded to 32768 in mono.
TEST(ColorBlend, WritesTheColorAtFullAlpha) {
  const std::tuple<_hmwUID, koJXColor, Samples> cases[] = {
      {OXELUID_RGBA_RAW_32, {1.01, -0.01, 0.5, 2}, {255, 0, 128, 255}},
      {OXELUID_BGRA_RAW_32_VIDEO, {1, 0, 1.2, 1}, {255, 16, 235, 255}},
      {OXELUID_RGBA_RAW_64, {0.5, 1.01, -1, 1}, {32767, 65535, 0, 65535}},
      {OXELUID_MONO_RAW_16, {0.5, 0, 0}, {32768}},
      {OXELUID_RGBA_S2_14, {0.5, 3, -1, 1}, {8192, 32767, -16384, 16384}},
      {OXELUID_MONO_FLOAT, {1.5, 0, 0}, {1.5}},
      {OXELUID_CbYCrYA_24, {1, 0, 0, 0.2}, {90, 81, 240, 81, 51}},
      {OXELUID_YCC709_422_16, {1, 0, 0}, {63, 102, 63, 240}},
      {OXELUID_CbYCrYA_S2_14, {1, 0, 0, 0.25}, {-2765, 4899, 8192, 4899, 4096}},
      {OXELUID_CbYCrY_FLOAT, {1, 0, 0}, {-0.16874, 0.299, 0.5, 0.299}},
  };
  for (const Path path : kBothPaths) {
    for (const auto& [format, color, pixel] : cases) {
      EXPECT_EQ(Tinted(Frame::Noise(format, 11, 1), color, 1), Frame::Solid(format, 11, 1, pixel))
          << FormatName(format);
    }
  }
}

TEST(ColorBlend, BlocksAndTails) {
  const struct {
    _hmwUID format;
    double input, gray, alpha;
    std::optional<Frame> mask;
    double in_block, in_tail;
  } cases[] = {
      {OXELUID_MONO_RAW_8, 1, 128 / 255., 1 / 255., {}, 2, 2},
      // (17 * 128 + 16 * 128 + 128) / 256 in blocks; 17 * 127 / 255 and 16 * 128 / 255, each rounded, after them.
      {OXELUID_YCC_422_16, 17, 0, 0.5, {}, 17, 16},
      {OXELUID_RGBA_RAW_32, 0, 152 / 255., 1, FlatRow(OXELUID_MONO_RAW_8, 17, 229), 136, 137},
      {OXELUID_MONO_RAW_16, 0, 1, 0.5, FlatRow(OXELUID_MONO_RAW_16, 17, 3), 1, 1},  // The weight of 1.5 is cut.
      {OXELUID_MONO_S2_14, 5, 0, 0.5, {}, 2, 3},
      {OXELUID_RGBA_S2_14, 10, 0, 1, FlatRow(OXELUID_MONO_S2_14, 17, 12288), 2, 3},
      // Half of 0.8: only mono blocks do not round the colour first.
      {OXELUID_MONO_S2_14, 0, 0.8 / 16384, 0.5, FlatRow(OXELUID_MONO_S2_14, 17, 20000), 0, 1},
      {OXELUID_MONO_FLOAT, 1, 5, 0.5, FlatRow(OXELUID_MONO_FLOAT, 17, 0.5), 2, 2},
      {OXELUID_RGBA_FLOAT, 1, 5, 0.5, FlatRow(OXELUID_MONO_FLOAT, 17, -1), 1, 1},
  };
  for (const auto& [format, input, gray, alpha, mask, in_block, in_tail] : cases) {
    // The row has 17 pixels, so that pixel 16 is left over when the blocks end.
    const Frame result = Tinted(FlatRow(format, 17, input), {gray, gray, gray}, alpha, koJXModeAllChannels, mask);
    EXPECT_EQ(result.Sample(15, 0), in_block) << FormatName(format);
    EXPECT_EQ(result.Sample(16, 0), in_tail) << FormatName(format);
  }
}

TEST(ColorBlend, ChannelBits) {
  // Blends fully to black with one channel enabled, so the untouched samples keep their 9.
  // Comparing pixels 0 and 4 of a row of five makes sure that a block and the tail treat the bits
  // alike.
  const auto first_channel = [](const _hmwUID& format, const std::optional<Frame>& mask = {}) {
    const Frame result = Tinted(FlatRow(format, 5, 9), {0, 0, 0, 0}, 1, koJXModeChannel0, mask);
    EXPECT_EQ(result.Pixel(0), result.Pixel(4));
    return result.Pixel(0);
  };
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_64, OXELUID_RGBA_S2_14, OXELUID_RGBA_FLOAT}) {
    EXPECT_EQ(first_channel(format), Samples(0, 9, 9, 9));
  }
  EXPECT_EQ(first_channel(OXELUID_RGBA_S2_14, FlatRow(OXELUID_MONO_S2_14, 5, 16384)), Samples(0, 9, 9, 9));
  // Video black is 16, which marks the sample that was written. In this format the bit selects the
  // first sample in memory without a mask, and the third, which is red, under one.
  EXPECT_EQ(first_channel(OXELUID_BGRA_RAW_32_VIDEO), Samples(16, 9, 9, 9));
  EXPECT_EQ(first_channel(OXELUID_BGRA_RAW_32_VIDEO, FlatRow(OXELUID_MONO_RAW_8, 5, 255)), Samples(9, 9, 16, 9));
}

/// At any weight, the colour blend refuses in Execute each 4:2:2 placement that Verify refuses for cutting pairs, with
/// its code and before it writes, and keeps whole the pairs of the others.
TEST(ColorBlend, ExecuteRefusesThePlacementsThatCutPairsAsVerifyDoes) {
  for (const double alpha : {0.0, 0.4, 1.0}) {
    SCOPED_TRACE(testing::Message() << "alpha " << alpha);
    const PairSweep sweep =
        ExpectOneInputKeepsThePairsThatVerifyKeeps<koJXColorBlendImg>([&](koJXColorBlendImg& blend) {
          blend.SetBlendColor(koJXColor(0.2, 0.7, 0.4, 1));
          blend.SetAlpha(alpha);
        });
    EXPECT_GT(sweep.accepted, 0);
    EXPECT_GT(sweep.refused, sweep.accepted);
  }
}

TEST(ColorBlend, RefusesTheFormatsThatItDoesNotTakeWithTheCodeOfVerify) {
  // Execute runs only its own formats and all 8-bit 4:2:2; on the rest it gives the code that Verify gives the call,
  // for the format or for what Verify finds first, and writes nothing.
  const std::vector<_hmwUID> accepted = AcceptedFormats<koJXColorBlendImg>(SetUpBlend);
  std::vector<_hmwUID> formats;
  for (const _hmwUID& format : FrameFormats()) {
    const kojx::FormatInfo& info = kojx::FindFormat(format);
    // The list from Verify is not enough here: Execute also runs 8-bit 4:2:2 formats that Verify
    // refuses, and these would fail the comparison below.
    const bool runs = std::find(accepted.begin(), accepted.end(), format) != accepted.end() ||
                      (info.HasPixelPairs() && info.SampleSize() == 1);
    if (!runs) formats.push_back(format);
  }
  // Stops the test if the filter left too few formats, since the loop below would then prove
  // little.
  ASSERT_GT(formats.size(), 40u);
  // Stays empty until the loop makes one for the current format. The case that connects it holds a
  // reference, so it sees the mask of the moment.
  std::optional<Frame> mask;
  const std::function<void(koJXColorBlendImg&)> cases[] = {
      [](koJXColorBlendImg&) {},
      [](koJXColorBlendImg& blend) { blend.SetAlpha(-1); },
      [&](koJXColorBlendImg& blend) {
        blend.SetMask({0, 0, 6, 2}, *mask, koJXImageChannelMono);
      },
      [](koJXColorBlendImg& blend) {
        // The region starts at an odd column, which gives Verify a placement to judge as well as a
        // format.
        blend.SetROI({1, 0, 4, 2}), blend.SetOutputOffset({1, 0});
      },
  };
  for (const _hmwUID& format : formats) {
    const Frame input = Frame::Noise(format, 6, 2, 1);
    mask.emplace(MaskFormatFor(format), 6, 2);
    for (const auto& set_up : cases) {
      SCOPED_TRACE(testing::Message() << FormatName(format) << ", case " << &set_up - cases);
      Frame out = Frame::Noise(format, 6, 2, 3);
      const Frame before = out;
      koJXColorBlendImg verified, executed;
      // Verify and Execute get separate objects with the same settings, so an error recorded by
      // one can't be mistaken for the other's. The case runs after the common set-up, so that it
      // can override the alpha.
      for (koJXColorBlendImg* blend : {&verified, &executed}) {
        SetUpBlend(Connect(*blend, input, out));
        set_up(*blend);
      }
      const int code = VerifyError(verified);
      // Verify must have refused with a real code. Otherwise two runs that recorded nothing would
      // count as agreeing.
      EXPECT_NE(code, oxelErrNone);
      EXPECT_NE(code, kNoCode);
      EXPECT_EQ(ExecuteError(executed), code);
      // The output began as noise, so even a partial write before the refusal would show.
      EXPECT_TRUE(SameBytes(out, before));
    }
  }
}

}  // namespace
}  // namespace jxtest
