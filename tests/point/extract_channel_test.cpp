/*
 * Checks the effect that copies one channel of a four-channel image into a one-channel image.
 * Verify and Execute are compared throughout: Execute must refuse unsuitable formats by itself,
 * with the code Verify gives and without touching the output, yet it still runs some settings that
 * Verify rejects. Tests that walk over FrameFormats let Verify decide which pairs count.
 */
#include "jx/point/extract_channel.h"

#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/over_input.h"
#include "support/refusal_codes.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

TEST(ExtractChannel, KeepsTheContract) { EXPECT_TRUE(KeepsContract<koJXExtractChannel>()); }

TEST(ExtractChannel, CopiesEachChannelOfSixPairsOfFormats) {
  int pairs = 0;
  for (const _hmwUID& from : FrameFormats()) {
    const Frame in = Frame::Noise(from, 6, 2, 1, NoiseRange::kWide);
    for (const _hmwUID& to : FrameFormats()) {
      const Frame out(to, 6, 2);
      koJXExtractChannel effect;
      Connect(effect, in, out);
      // Unsupported pairs are skipped silently, so the count of six at the end is what catches a
      // pair that was lost or added.
      if (effect.Verify() != oxelSuccess) continue;
      ++pairs;
      // The output is not cleared between channels. A run that skipped a pixel would leave the
      // previous channel's sample there and fail the comparison.
      for (int index = 0; index < 4; ++index) {
        effect.SetChannel(koJXImageChannel(1 << index));
        ASSERT_EQ(effect.Execute(), oxelSuccess);
        Frame expected = out.Blank();
        expected.Paint([&](int x, int y) { return Samples(in.Sample(x, y, index)); });
        EXPECT_EQ(out, expected) << FormatName(from);
      }
    }
  }
  EXPECT_EQ(pairs, 6);
}

TEST(ExtractChannel, ExecuteRefusesTheOutputsThatVerifyRefusesBeforeItWrites) {
  // Outputs whose pixels have the size of the channel's samples but hold another kind of sample: 16-bit codes as S2.14,
  // floats as 32-bit integers or 8-bit RGBA, S2.14 as unsigned 16 bits, and 4:2:2 or indexed pixels.
  for (const _hmwUID& from : {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_64, OXELUID_RGBA_S2_14, OXELUID_RGBA_FLOAT}) {
    const Frame in = Frame::Noise(from, 6, 2);
    for (const _hmwUID& to : FrameFormats()) {
      SCOPED_TRACE(FormatName(from) + " to " + FormatName(to));
      const Frame out(to, 6, 2);
      const int verified = VerifyError(Connected<koJXExtractChannel>(in, out));
      if (verified == oxelErrNone) continue;
      // A second, freshly connected effect is used, so Execute cannot lean on anything the earlier
      // Verify call left behind.
      EXPECT_EQ(ExecuteError(Connected<koJXExtractChannel>(in, out)), verified);
      EXPECT_EQ(out, out.Blank());
    }
  }
}

TEST(ExtractChannel, ReportsWhatIsWrong) {
  const Frame rgba = Frame::FromRow(OXELUID_RGBA_RAW_64, {1, 2, 3, 4});
  const Frame words(OXELUID_MONO_RAW_16, 1, 1), bytes(OXELUID_MONO_RAW_8, 1, 1);
  koJXExtractChannel effect;
  Connect(effect, rgba, words);
  // 6 sets the bits of two channels, which Verify rejects. Execute still succeeds and copies the
  // first channel, hence the 1.
  effect.SetChannel(koJXImageChannel(6));
  EXPECT_EQ(VerifyError(effect), oxelErrInvalidChannel);
  ASSERT_EQ(effect.Execute(), oxelSuccess);
  EXPECT_EQ(words.Row(), Samples(1));

  effect.SetOutputImg(bytes);
  // The channel is still 6, so the pair of formats is checked before the channel.
  EXPECT_EQ(VerifyError(effect), oxelErrFormatNotSupported);
  EXPECT_EQ(effect.Execute(), oxelFailure);
  effect.SetInputImg(words);
  // A one-channel input is reported ahead of the output, which is still the 8-bit frame.
  EXPECT_EQ(VerifyError(effect), oxelErrFormatNotRGB);
}

TEST(ExtractChannel, ARunOverItsInputGivesTheBytesOfOneThread) {
  // 40 pixels of four bytes and 160 of one byte both take 160 bytes.
  EXPECT_TRUE(
      OverItsInputGivesOneThreadsBytes<koJXExtractChannel>({OXELUID_RGBA_RAW_32, 40}, {OXELUID_MONO_RAW_8, 160}));
}

TEST(ExtractChannel, RefusesThePairWithTheCodeOfVerify) {
  // Execute runs a mask and a mode without every channel, which Verify refuses first: a refusal of the input or the
  // pair records Verify's code, and writes nothing.
  using Cases = RefusalCases<koJXExtractChannel>;
  const RefusalTally tally = ExpectExecuteRefusesWithTheCodeOfVerify<koJXExtractChannel>({
      .formats = {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8, OXELUID_RGBA_FLOAT, OXELUID_CbYCrY_16},
      .makes = {[] { return std::make_unique<koJXExtractChannel>(); }},
      .set_ups = {Cases::AsConnected, Cases::UnderTheMask, Cases::UnderAMaskOfAnotherDepth, Cases::OnAlphaAlone},
      .connect = [](koJXExtractChannel& effect, const RefusalFrames& f,
                    IHMWUnknown* out) { Connect(effect, f.a, out); },
      .every_call_refused = true,
  });
  // Requires more than eight such cases, so the test cannot pass on an almost empty tally.
  EXPECT_GT(tally.before_the_format, 8);
}

}  // namespace
}  // namespace jxtest
