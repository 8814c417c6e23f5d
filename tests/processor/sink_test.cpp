/*
 * Checks what a sink, an effect with an input and no output, gets to see: its rows clipped to the
 * mask rectangle, and the codes for inputs and masks that it refuses. Lister puts the samples it
 * is shown into a list, which the tests read after Execute.
 */
#include <gtest/gtest.h>

#include <vector>

#include "jx/processor/sink_processor.h"
#include "support/effect_contract.h"
#include "support/status.h"

namespace jxtest {
namespace {

/// Lists the 8-bit mono samples that it is shown, each followed by its mask sample.
class Lister : public koJXMonadicSinkPixelProc {
 public:
  int DoEffect() override {
    // Reads the first byte of the mask pixel at the view's origin, not the byte of the chosen
    // channel.
    if (m_pMask) first_mask_byte = *m_oMaskView.GetPixelPtr(0, 0);
    return ForEachRow({}, [&](const kojx::Row& row) {
      for (int x = 0; x < row.width; ++x) {
        seen.push_back(row.in[x]);
        if (row.mask) seen.push_back(row.mask.At<uint8_t>(x));
      }
    });
  }

  std::vector<int> seen;
  int first_mask_byte = -1;
};

TEST(Sink, KeepsTheContract) { EXPECT_TRUE(KeepsContract<Lister>({.formats = {OXELUID_MONO_RAW_8}})); }

TEST(Sink, SeesThePartOfTheInputWithinTheMaskRectangle) {
  const Frame in = Frame::FromRows(OXELUID_MONO_RAW_8, {{1, 2, 3}, {4, 5, 6}});
  const Frame mask = Frame::FromRow(OXELUID_RGBA_RAW_32, {10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33});
  // The rectangle is clipped to the 3 x 2 input, and the mask along with it: {-1, 1, 3, 1} loses
  // its first column, so x 0 and 1 of row 1 meet mask pixels 1 and 2, which hold 22 and 32 in
  // channel 2. A rectangle that starts at x 3 leaves nothing to see.
  const struct {
    koJXBbox2l box;
    IHMWUnknown* mask;
    Samples seen;
    int first_mask_byte;
  } cases[] = {
      {{1, 0, 9, 9}, nullptr, {2, 3, 5, 6}, -1},
      {{-1, 1, 3, 1}, mask, {4, 22, 5, 32}, 20},
      {{3, 0, 3, 1}, mask, {}, -1},
  };
  for (const auto& c : cases) {
    Lister lister;
    lister.SetInputImg(in);
    lister.SetMask(c.box, c.mask, koJXImageChannel2);
    ASSERT_TRUE(VerifiesAndExecutes(lister));
    EXPECT_EQ(Samples(lister.seen), c.seen);
    EXPECT_EQ(lister.first_mask_byte, c.first_mask_byte);
  }
}

TEST(Sink, RefusesAnInputWhosePixelsHaveNoSize) {
  const Frame in(OXELUID_MONO_RAW_8, 4, 2);
  Redescribe(in, OXELUID_CbYCrY_20);
  Lister lister;
  lister.SetInputImg(in);
  EXPECT_EQ(VerifyError(lister), oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(lister), oxelErrFormatNotSupported);
  EXPECT_TRUE(lister.seen.empty());
}

TEST(Sink, ReportsWhatIsWrongWithTheMask) {
  const Frame in(OXELUID_MONO_RAW_8, 4, 2);
  // The two codes are kept apart because Verify is the stricter: it refuses both of the 32-bit
  // masks, with which Execute runs.
  const struct {
    Frame mask;
    koJXImageChannel channel;
    int from_verify, from_execute;
  } cases[] = {
      {{OXELUID_MONO_RAW_8, 3, 2}, koJXImageChannelMono, oxelErrMaskSizeMismatch, oxelErrMaskSizeMismatch},
      {{OXELUID_BGRA_RAW_32, 4, 2}, koJXImageChannelAlpha, oxelErrMaskFormatNotSupported, oxelErrNone},
      {{OXELUID_RGBA_RAW_32, 4, 2}, koJXImageChannelMono, oxelErrInvalidMaskChannel, oxelErrNone},
      {{OXELUID_MONO_RAW_8, 4, 2}, koJXImageChannelAlpha, oxelErrInvalidMaskChannel, oxelErrInvalidMaskChannel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    Lister lister;
    lister.SetInputImg(in);
    lister.SetMask(0, 0, 4, 2, c.mask, c.channel);
    EXPECT_EQ(VerifyError(lister), c.from_verify);
    EXPECT_EQ(ExecuteError(lister), c.from_execute);
  }
}

}  // namespace
}  // namespace jxtest
