/*
 * Checks the effect that writes a one-channel image into one channel, or all four, of a
 * four-channel image. The output is also an input in effect, since samples outside the chosen
 * channel must survive; the tests therefore start from a filled output and compare whole rows.
 * Refusals are checked through Verify, through Execute without a prior Verify, and through the
 * calls that handle a single sample size.
 */
#include "jx/point/insert_channel.h"

#include <string>

#include "support/effect_contract.h"
#include "support/formats.h"
#include "support/frame.h"
#include "support/over_input.h"
#include "support/refusal_codes.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

Samples Insert(const Frame& mono, const Frame& into, koJXImageChannel channel) {
  // The effect writes into its output, so it gets a copy and the caller's frame can serve again.
  const Frame out = into;
  koJXInsertChannel effect;
  Connect(effect, mono, out);
  effect.SetChannel(channel);
  EXPECT_TRUE(VerifiesAndExecutes(effect));
  return out.Row();
}

TEST(InsertChannel, KeepsTheContract) {
  EXPECT_TRUE(KeepsContract<koJXInsertChannel>([](auto& e) { e.SetChannel(koJXImageChannelAll); }));
  EXPECT_TRUE(KeepsContract<koJXInsertChannel>([](auto& e) { e.SetChannel(koJXImageChannel2); }));
}

TEST(InsertChannel, WritesOneChannelOrAllFour) {
  const Frame mono = Frame::FromRow(OXELUID_MONO_RAW_8, {7, 9});
  const Frame rgba = Frame::FromRow(OXELUID_RGBA_RAW_32, {1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(Insert(mono, rgba, koJXImageChannel0), Samples(7, 2, 3, 4, 9, 6, 7, 8));
  EXPECT_EQ(Insert(mono, rgba, koJXImageChannelAlpha), Samples(1, 2, 3, 7, 5, 6, 7, 9));
  // BGRA keeps red third and blue first.
  const Frame bgra = Frame::FromRow(OXELUID_BGRA_RAW_32, {1, 2, 3, 4, 5, 6, 7, 8});
  // The channel is chosen by colour and not by position in memory: channel 0 is red and lands in
  // the third byte.
  EXPECT_EQ(Insert(mono, bgra, koJXImageChannel0), Samples(1, 2, 7, 4, 5, 6, 9, 8));
  EXPECT_EQ(Insert(mono, bgra, koJXImageChannel2), Samples(7, 2, 3, 4, 9, 6, 7, 8));
  // Padded rows each start at their own first pixel.
  const Frame words = Frame::FromRows(OXELUID_MONO_RAW_16, {{1}, {2}});
  Frame padded(OXELUID_RGBA_RAW_64, 1, 2, {.padding = 6});
  koJXInsertChannel all;
  Connect(all, words, padded);
  all.SetChannel(koJXImageChannelAll);
  ASSERT_TRUE(VerifiesAndExecutes(all));
  // The second row must hold its own sample, 2; stepping by the pixel size alone would start it
  // inside the padding.
  EXPECT_EQ(padded.Row(1), Samples(2, 2, 2, 2));
  // Floats go bit for bit.
  EXPECT_EQ(Insert(Frame::FromRow(OXELUID_MONO_FLOAT, {-2.5}), Frame(OXELUID_RGBA_FLOAT, 1, 1), koJXImageChannel1),
            Samples(0, -2.5, 0, 0));
}

TEST(InsertChannel, ReportsWhatIsWrong) {
  const Frame bytes(OXELUID_MONO_RAW_8, 2, 1), rgba(OXELUID_RGBA_RAW_32, 2, 1), deep(OXELUID_RGBA_RAW_64, 2, 1);
  const Frame rgb(OXELUID_RGB_RAW_24, 2, 1);
  koJXInsertChannel effect;
  // No channel, two channels at once, and a bit beyond the four channels. Either a single channel
  // or all four is accepted.
  for (const int channel : {0, 3, 16}) {
    Connect(effect, bytes, rgba);
    effect.SetChannel(koJXImageChannel(channel));
    EXPECT_EQ(VerifyError(effect), oxelErrInvalidChannel) << channel;
  }
  // A valid channel again, so that the codes below come from the frames and not from the 16 left
  // by the loop.
  effect.SetChannel(koJXImageChannel0);
  Connect(effect, bytes, deep);
  EXPECT_EQ(VerifyError(effect), oxelErrFormatNotSupported);
  Connect(effect, rgba, rgba);
  // The frame is not a one-channel input either, so sharing input and output is reported before
  // the input's format.
  EXPECT_EQ(VerifyError(effect), oxelErrInPlaceNotSupported);
  Connect(effect, deep, rgba);
  EXPECT_EQ(VerifyError(effect), oxelErrFormatNotRGB);
  // Three samples a pixel would be overrun: refused by Verify and by a run without it.
  Connect(effect, bytes, rgb);
  EXPECT_EQ(VerifyError(effect), oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(effect), oxelErrFormatNotSupported);
  Connect(effect, bytes, rgba);
  effect.SetProcessingMode(koJXModeColor);
  // A mode that leaves out alpha gives a warning code, on a pair of formats that is otherwise
  // accepted.
  EXPECT_EQ(VerifyError(effect), oxelWarnPartialChannelMask);
}

TEST(InsertChannel, TheCallsForOneSampleSizeRunTheEffectsOwnRows) {
  // A host's DoEffect that hands the run to the call for its sample size.
  struct BySize : koJXInsertChannel {
    int size = 1;
    // Bypasses the choice of sample size by format, so each call has to check for itself that the
    // frames suit its size.
    int DoEffect() override { return size == 1 ? InsertChannel8() : InsertChannel16(); }
  };
  const Frame bytes = Frame::FromRow(OXELUID_MONO_RAW_8, {7, 9});
  const Frame words = Frame::FromRow(OXELUID_MONO_RAW_16, {7, 9});
  const Frame rgba = Frame::FromRow(OXELUID_RGBA_RAW_32, {1, 2, 3, 4, 5, 6, 7, 8});
  const Frame deep = Frame::FromRow(OXELUID_RGBA_RAW_64, {1, 2, 3, 4, 5, 6, 7, 8});
  // A wrong size for a matching pair is an unsupported format. An input with more than one channel
  // gets its own code, even where the size would suit the output.
  const struct {
    const Frame& in;
    const Frame& into;
    int size;
    int code;
  } cases[] = {{bytes, rgba, 1, oxelErrNone},
               {words, deep, 2, oxelErrNone},
               {bytes, rgba, 2, oxelErrFormatNotSupported},
               {words, deep, 1, oxelErrFormatNotSupported},
               {deep, rgba, 1, oxelErrFormatNotRGB},
               {rgba, deep, 2, oxelErrFormatNotRGB}};
  for (const auto& c : cases) {
    SCOPED_TRACE(FormatName(c.in.Format()) + " to " + FormatName(c.into.Format()) + " by " + std::to_string(c.size));
    // A fresh copy for each case, so samples written by one case cannot satisfy the next.
    const Frame out = c.into;
    BySize effect;
    effect.size = c.size;
    Connect(effect, c.in, out);
    EXPECT_EQ(ExecuteError(effect), c.code);
    // No channel was set, so the expected row also fixes channel 0 as the default. After a refusal
    // the row must equal the one it started from.
    EXPECT_EQ(out.Row(), c.code == oxelErrNone ? Samples(7, 2, 3, 4, 9, 6, 7, 8) : c.into.Row());
  }
}

TEST(InsertChannel, ARunOverItsInputGivesTheBytesOfOneThread) {
  // The output is the wider format here: both rows take 160 bytes, but each input byte leads to a
  // four-byte pixel. Writing pixel 1 touches bytes 4 to 7, which hold input samples not yet read,
  // so a plain forward pass over shared memory would destroy its own input.
  EXPECT_TRUE(
      OverItsInputGivesOneThreadsBytes<koJXInsertChannel>({OXELUID_MONO_RAW_8, 160}, {OXELUID_RGBA_RAW_32, 40}));
}

TEST(InsertChannel, RefusesThePairWithTheCodeOfVerify) {
  // Execute runs a mask and a mode without every channel, which Verify refuses first: a refusal of the input or the
  // pair records Verify's code, and writes nothing.
  using Cases = RefusalCases<koJXInsertChannel>;
  const RefusalTally tally = ExpectExecuteRefusesWithTheCodeOfVerify<koJXInsertChannel>({
      .formats = {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8, OXELUID_RGBA_FLOAT, OXELUID_CbYCrY_16},
      .makes = {[] { return std::make_unique<koJXInsertChannel>(); }},
      .set_ups = {Cases::AsConnected, Cases::UnderTheMask, Cases::UnderAMaskOfAnotherDepth, Cases::OnAlphaAlone},
      .connect = [](koJXInsertChannel& effect, const RefusalFrames& f, IHMWUnknown* out) { Connect(effect, f.a, out); },
      .every_call_refused = true,
  });
  // A lower bound, so that the test fails if the table of cases stops producing these refusals.
  EXPECT_GT(tally.before_the_format, 8);
}

}  // namespace
}  // namespace jxtest
