/*
 * Mirrors small frames top to bottom, left to right or both ways, and compares the results with
 * hand-worked rows or with an expectation painted pixel by pixel. Simple cases go through the
 * one-call function by way of a shared helper. Those that need a mask, a line shift or an error
 * code connect an effect object to its frames, set its modes and then execute or verify it. The
 * later tests hold Verify and Execute to the same refusals, since a caller may run an effect
 * without verifying it first.
 */
#include "jx/transform/flip_flop.h"

#include "support/counted_object.h"
#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/pairs_422.h"
#include "support/refusal_codes.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

// Runs the one-call form over the whole image into a blank frame of the input's format. A failed
// call is recorded but does not stop the test, so the frame comes back either way and the caller's
// comparison runs as well.
Frame Mirrored(const Frame& in, koJXFlipFlopMode mode, unsigned channels = koJXModeAllChannels) {
  Frame out = in.Blank();
  EXPECT_EQ(koJXFlipFlopImage(in, out, mode, nullptr, nullptr, channels), oxelResultOk);
  return out;
}

TEST(FlipFlop, KeepsTheContract) {
  std::vector<_hmwUID> maskable = SupportedFormats<koJXFlipFlopImg>(),
                       packed = {OXELUID_RGB_10LE, OXELUID_RGB_10BE_VIDEO};
  // The contract is checked in two groups because packed 10-bit RGB cannot be mirrored under a
  // mask. Its formats leave this list, and two of them are checked below with masks turned off.
  std::erase_if(maskable, oxelIsFormatRGB10);
  for (const koJXFlipFlopMode mode : {koJXFlipFlopModeFlip, koJXFlipFlopModeBoth}) {
    const auto set_up = [&](koJXFlipFlopImg& effect) {
      effect.m_nFlipFlopMode = mode;
      effect.SetProcessingMode(koJXModeAllChannels);
    };
    EXPECT_TRUE(KeepsContract<koJXFlipFlopImg>(set_up, {.formats = maskable, .in_place = true, .paths_agree = true}));
    EXPECT_TRUE(KeepsContract<koJXFlipFlopImg>(set_up, {.formats = packed, .mask = false, .in_place = true}));
  }
}

TEST(FlipFlop, MovesEveryPixelToItsMirrorImage) {
  // Pins the number of supported formats, so that adding or dropping one shows up here rather than
  // silently changing what the loop covers.
  EXPECT_EQ(SupportedFormats<koJXFlipFlopImg>().size(), 37u);
  for (const _hmwUID& format : SupportedFormats<koJXFlipFlopImg>()) {
    SCOPED_TRACE(FormatName(format));
    const Frame in = Frame::Noise(format, 38, 4);
    Frame expected = in.Blank();
    // The frame is 38 by 4, so row y comes from row 3 - y, and further down column x comes from
    // column 37 - x.
    expected.Paint([&](int x, int y) { return in.Pixel(x, 3 - y); });
    EXPECT_TRUE(SamePixels(Mirrored(in, koJXFlipFlopModeFlip), expected));
    // Mirroring left to right can give 4:2:2 chroma new values at its new sites, as the next test
    // works out, so YCC formats are compared pixel for pixel only when flipped top to bottom.
    if (oxelIsFormatYCC(format)) continue;
    expected.Paint([&](int x, int y) { return in.Pixel(37 - x, y); });
    EXPECT_TRUE(SamePixels(Mirrored(in, koJXFlipFlopModeFlop), expected));
    expected.Paint([&](int x, int y) { return in.Pixel(37 - x, 3 - y); });
    EXPECT_TRUE(SamePixels(Mirrored(in, koJXFlipFlopModeBoth), expected));
  }
}

TEST(FlipFlop, ChromaMovesToItsNewSites) {
  // Chroma sits on pixels 0 and 2. Mirrored, output pixel 2 shows source pixel 1, halfway between
  // them, so Cb is (10 + 21) / 2 = 15.5, rounded up to 16, and Cr is (100 + 200) / 2 = 150. Output
  // pixel 0 shows source pixel 3, which has no pair to its right, and keeps 21 and 200. Luma and
  // alpha simply reverse.
  const Frame even = Frame::FromRow(OXELUID_CbYCrYA_24, {10, 1, 100, 2, 21, 3, 200, 4}, {5, 6, 7, 8});
  EXPECT_EQ(Mirrored(even, koJXFlipFlopModeFlop),
            Frame::FromRow(even.Format(), {21, 4, 200, 3, 16, 2, 150, 1}, {8, 7, 6, 5}));
  // With five pixels an even column lands on an even column, so chroma needs no averaging: the
  // middle pair keeps 20 and 200. Source pixel 4 carries Cb 30 but no Cr, so the first output pair
  // takes the 200 of the pair beside it.
  const Frame odd = Frame::FromRow(OXELUID_CbYCrY_S2_14, {10, 1, 100, 2, 20, 3, 200, 4, 30, 5});
  EXPECT_EQ(Mirrored(odd, koJXFlipFlopModeFlop).Row(), Samples(30, 5, 200, 4, 20, 3, 200, 2, 0, 0));

  for (const _hmwUID& format : {OXELUID_CbYCrY_16, OXELUID_YCC_422_16}) {
    const Frame in = Frame::Noise(format, 40, 2);
    const Frame vector = Mirrored(in, koJXFlipFlopModeFlop);
    // The first result must be made before this guard exists and the second while it lives, or
    // both would take the same path and the comparison would prove nothing.
    const ScalarPathGuard guard;
    EXPECT_EQ(vector, Mirrored(in, koJXFlipFlopModeFlop));
  }
}

TEST(FlipFlop, ASubclassCanChooseItsOwnPass) {
  struct BlueFirst : koJXFlipFlopImg {
    int DoEffect() override {
      // The override picks the pixel layout itself instead of leaving it to the frame's format. In
      // this layout channel 0 is the third byte, so on an RGBA frame 3 and 7 change places and the
      // other bytes stay.
      return DoFlipFlopOperationWithMask<koJXFormat4Channel<koJXFormatUByte_SSE2>>(nullptr, 1);
    }
  } effect;
  const Frame frame = Frame::FromRow(OXELUID_RGBA_RAW_32, {1, 2, 3, 4, 5, 6, 7, 8});
  Connect(effect, frame, frame);
  effect.SetProcessingMode(koJXModeChannel0);
  effect.m_nFlipFlopMode = koJXFlipFlopModeFlop;
  ASSERT_EQ(effect.Execute(), oxelSuccess);
  EXPECT_EQ(frame.Row(), Samples(1, 2, 7, 4, 5, 6, 3, 8));
  EXPECT_EQ(effect.DoFlopLineYCC422Simd(frame.At<uint8_t>(), frame.At<uint8_t>(), 1), -1) << "too narrow";
}

TEST(FlipFlop, TheLineShiftAppliesToEvenHeights) {
  // Rows start as their own numbers. For four rows a plain flip reads row 3 - y; shift 1 reads one
  // row earlier, giving 2, 1, 0, -1, and shift 2 one row later, giving 4, 3, 2, 1. Rows outside
  // the image are held to its edge, hence 0 and 3. With three rows the shift has no effect.
  const struct {
    int shift;
    Samples rows;
  } cases[] = {{1, {2, 1, 0, 0}}, {2, {3, 3, 2, 1}}, {1, {2, 1, 0}}};
  for (const auto& [shift, rows] : cases) {
    Frame frame(OXELUID_MONO_RAW_8, 1, int(rows.size()));
    frame.Paint([](int, int y) { return Samples(y); });
    koJXFlipFlopImg effect;
    Connect(effect, frame, frame);
    effect.m_nFieldLineShift = shift;
    ASSERT_EQ(effect.Execute(), oxelSuccess);
    for (int y = 0; y < frame.Height(); ++y) EXPECT_EQ(frame.Sample(0, y), rows[y]);
  }
}

TEST(FlipFlop, ARegionShowsTheMirrorOfTheWholeImageEvenInPlace) {
  const Frame frame = Frame::FromRow(OXELUID_MONO_RAW_8, {1, 2, 3, 4, 5});
  // The whole row mirrored is 5, 4, 3, 2, 1. The region takes its first three pixels and the
  // offset puts them at columns 1 to 3, leaving columns 0 and 4 alone. Source and destination
  // overlap: column 2 receives the 4, yet its old 3 is still needed for column 3.
  const koJXBbox2l roi(0, 0, 3, 1);
  const koJXVector2l offset(1, 0);
  ASSERT_EQ(koJXFlipFlopImage(frame, frame, koJXFlipFlopModeFlop, &roi, &offset, koJXModeColor), oxelResultOk);
  EXPECT_EQ(frame.Row(), Samples(1, 5, 4, 3, 5));
}

TEST(FlipFlop, ChannelBitsAndMasksSelectWhatIsMirrored) {
  const Samples row = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(Mirrored(Frame::FromRow(OXELUID_RGBA_RAW_64, row), koJXFlipFlopModeFlop, koJXModeColor).Row(),
            Samples(5, 6, 7, 4, 1, 2, 3, 8));
  // Channel 0 is red, the third sample in BGRA order, so only 3 and 7 change places.
  EXPECT_EQ(Mirrored(Frame::FromRow(OXELUID_BGRA_RAW_32, row), koJXFlipFlopModeFlop, koJXModeChannel0).Row(),
            Samples(1, 2, 7, 4, 5, 6, 3, 8));
  EXPECT_EQ(Mirrored(Frame::FromRow(OXELUID_RGB_10LE, {1, 2, 3, 4, 5, 6}), koJXFlipFlopModeFlop, koJXModeColor).Row(),
            Samples(4, 5, 6, 1, 2, 3));

  // The mask blends the mirrored row 255, 20, 10, 0 over the input. 128 gives 255 * 128 / 255 =
  // 128 at the left and 255 * 127 / 255 = 127 at the right, 0 keeps the input's 10, and 255 takes
  // the mirrored 10.
  const Frame in = Frame::FromRow(OXELUID_MONO_RAW_8, {0, 10, 20, 255}), out = in.Blank();
  const Frame mask = Frame::FromRow(OXELUID_MONO_RAW_8, {128, 0, 255, 128});
  koJXFlipFlopImg effect;
  Connect(effect, in, out);
  effect.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
  effect.m_nFlipFlopMode = koJXFlipFlopModeFlop;
  ASSERT_EQ(effect.Execute(), oxelSuccess);
  EXPECT_EQ(out.Row(), Samples(128, 10, 10, 127));
}

TEST(FlipFlop, TheDefaultModeMirrorsAllButAlphaAtEveryDepth) {
  for (const _hmwUID& format : {OXELUID_BGRA_RAW_32, OXELUID_RGBA_S2_14, OXELUID_RGBA_FLOAT}) {
    for (const koJXFlipFlopMode mode : {koJXFlipFlopModeFlip, koJXFlipFlopModeBoth}) {
      const Frame in = Frame::Noise(format, 11, 2), all = Mirrored(in, mode);
      Frame expected = in.Blank();
      // Colour comes from the frame mirrored with all its channels, alpha from the input at the
      // same, unmirrored place.
      expected.Paint([&](int x, int y) {
        const Samples color = all.Pixel(x, y);
        return Samples(color[0], color[1], color[2], in.Alpha(x, y));
      });
      EXPECT_TRUE(SamePixels(Mirrored(in, mode, koJXModeColor), expected));
    }
  }
}

TEST(FlipFlop, ReportsWhatIsWrong) {
  const Frame packed(OXELUID_RGB_10BE, 4, 2), ycc(OXELUID_CbYCrY_16, 4, 2);
  koJXFlipFlopImg effect;
  Connect(effect, packed, packed);
  effect.SetProcessingMode(koJXModeChannel0);
  EXPECT_EQ(ExecuteError(effect), oxelErrFormatNotSupported);
  // Channel 0 is still selected from the step above, yet the bad line shift is what Verify has to
  // report.
  effect.m_nFieldLineShift = 3;
  EXPECT_EQ(VerifyError(effect), oxelErrInvalidMode);

  CountedObject<IHMWUnknown> no_image;
  EXPECT_EQ(koJXFlipFlopImage(ycc, &no_image, koJXFlipFlopModeFlip, nullptr, nullptr, koJXModeAllChannels),
            oxelResultNoInterface);
  EXPECT_EQ(koJXFlipFlopImage(nullptr, ycc, koJXFlipFlopModeFlip, nullptr, nullptr, koJXModeAllChannels),
            oxelResultNullPointer);
  EXPECT_EQ(koJXFlipFlopImage(ycc, ycc, koJXFlipFlopMode(3), nullptr, nullptr, koJXModeAllChannels), oxelResultFailed);
}

// Packed 10-bit RGB is mirrored only whole and unmasked: Verify refuses what the run refuses, with the run's code, and
// takes what it runs, a mode that skips every row among them. A float mask is the one that Verify takes there.
TEST(FlipFlop, VerifyRefusesThePackedRgbThatTheRunCannotMirror) {
  struct Case {
    const char* what;
    unsigned mode;
    bool masked;
    int code;  ///< Of Verify and Execute alike.
  };
  const Case cases[] = {
      {"all colour channels", koJXModeColor, false, oxelErrNone},
      {"and alpha", koJXModeAllChannels, false, oxelErrNone},
      {"red alone", koJXModeChannel0, false, oxelErrFormatNotSupported},
      {"green and blue on the even rows", koJXModeChannel1 | koJXModeChannel2 | koJXModeSkipOddLines, false,
       oxelErrFormatNotSupported},
      {"masked", koJXModeColor, true, oxelErrFormatNotSupported},
      {"red alone, every row skipped", koJXModeChannel0 | koJXModeSkipAllLines, false, oxelErrNone},
      {"masked, every row skipped", koJXModeColor | koJXModeSkipAllLines, true, oxelErrNone},
  };
  for (const _hmwUID& format : {OXELUID_RGB_10BE, OXELUID_RGB_10LE, OXELUID_RGB_10BE_VIDEO, OXELUID_RGB_10LE_VIDEO}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << FormatName(format) << ", " << c.what);
      const Frame in = Frame::Noise(format, 6, 4), out = in.Blank(), mask = Frame::Noise(OXELUID_MONO_FLOAT, 6, 4);
      // Each call gets a new effect, so neither Verify nor Execute sees state left behind by the
      // other.
      const auto make = [&] {
        auto effect = std::make_unique<koJXFlipFlopImg>();
        Connect(*effect, in, out);
        effect->SetProcessingMode(c.mode);
        effect->m_nFlipFlopMode = koJXFlipFlopModeFlop;
        if (c.masked) effect->SetMask(mask.Bounds(), mask, koJXImageChannelMono);
        return effect;
      };
      EXPECT_EQ(VerifyError(*make()), c.code);
      EXPECT_EQ(ExecuteError(*make()), c.code);
      if (c.code != oxelErrNone) {
        // A refusal has to come before the first write, so the output is still blank.
        EXPECT_EQ(out, in.Blank());
      }
    }
  }
}

TEST(FlipFlop, TheOneCallFormStaysInsideImagesOfAnyFormat) {
  for (const _hmwUID& format : FrameFormats()) {
    const Frame in = Frame::Noise(format, 10, 3), out = in.Blank();
    for (const unsigned channels : {koJXModeColor, koJXModeAllChannels}) {
      for (const koJXFlipFlopMode mode : {koJXFlipFlopModeFlip, koJXFlipFlopModeBoth}) {
        const int result = koJXFlipFlopImage(in, out, mode, nullptr, nullptr, channels);
        // Either the call reports failure or the noise has visibly reached the output; success
        // with a blank output does not pass.
        EXPECT_TRUE(result == oxelResultFailed || !(out == in.Blank())) << FormatName(format);
      }
    }
  }
}

/// In each of its modes the flip refuses in Execute each 4:2:2 placement that Verify refuses for cutting pairs, with
/// its code and before it writes, and keeps whole the pairs of the others.
TEST(FlipFlop, ExecuteRefusesThePlacementsThatCutPairsAsVerifyDoes) {
  for (const koJXFlipFlopMode mode : {koJXFlipFlopModeFlip, koJXFlipFlopModeFlop, koJXFlipFlopModeBoth}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    const PairSweep sweep = ExpectOneInputKeepsThePairsThatVerifyKeeps<koJXFlipFlopImg>(
        [&](koJXFlipFlopImg& flip) { flip.m_nFlipFlopMode = mode; });
    // These counts keep the sweep from passing without testing anything: some placements must be
    // accepted, and more must be refused.
    EXPECT_GT(sweep.accepted, 0);
    EXPECT_GT(sweep.refused, sweep.accepted);
  }
}

TEST(FlipFlop, RefusesWithTheCodeOfVerify) {
  // The run checks the formats, and on packed 10-bit RGB the mask and the channels, before the mask and the region,
  // which Verify checks first.
  using Cases = RefusalCases<koJXFlipFlopImg>;
  const std::vector<Cases::SetUp> set_ups = Cases::EverySetUp();
  const auto flop = [] {
    auto effect = std::make_unique<koJXFlipFlopImg>();
    effect->m_nFlipFlopMode = koJXFlipFlopModeFlop;
    return effect;
  };
  // The input's depth differs from the output's, so every call is to be refused, whatever else the
  // set-up gets wrong.
  const RefusalTally other_format = ExpectExecuteRefusesWithTheCodeOfVerify<koJXFlipFlopImg>({
      .formats = {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_16},
      .makes = {flop},
      .set_ups = set_ups,
      .connect = [](koJXFlipFlopImg& effect, const RefusalFrames& f,
                    IHMWUnknown* out) { Connect(effect, f.other_depth, out); },
      .every_call_refused = true,
  });
  // Packed 10-bit RGB under a mask or without every colour channel, which Verify and Execute refuse.
  const RefusalTally packed = ExpectExecuteRefusesWithTheCodeOfVerify<koJXFlipFlopImg>({
      .formats = {OXELUID_RGB_10BE, OXELUID_RGB_10LE_VIDEO},
      .makes = {flop},
      .set_ups = {Cases::AsConnected, Cases::UnderTheMask, Cases::OverARegionOffTheFrames,
                  Cases::OverAnEmptyRegionBesideTheOutput, Cases::UnderAPackedMask},
      .connect = [](koJXFlipFlopImg& effect, const RefusalFrames& f, IHMWUnknown* out) { Connect(effect, f.a, out); },
  });
  // Makes sure the two runs really met the differing order of checks described above, more than
  // ten times between them.
  EXPECT_GT(other_format.before_the_format + packed.before_the_format, 10);
}

}  // namespace
}  // namespace jxtest
