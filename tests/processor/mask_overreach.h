// Masks that the rows of a run would read past: what a base's PrepareData, which a host may call without Execute's
// checks, must refuse.
#pragma once

#include <gtest/gtest.h>

#include "jx/image/image_tools.h"
#include "support/frame.h"
#include "support/status.h"

namespace jxtest {

/// For each mono 8-bit mask that the rows of a 4 x 3 run would read beyond (a channel that it lacks, a size smaller
/// than the region, samples narrower than the run's), PrepareData refuses with the code that Verify gives and writes
/// nothing; a mask that no row reads passes. `connect(effect, input, output)` connects the images; the mask lies under
/// (0, 0, 4, 3).
template <class Effect, class Connect>
void ExpectPrepareDataRefusesMasksReadPast(const Connect& connect) {
  const struct {
    _hmwUID format;
    koJXVector2l mask_size;
    koJXImageChannel channel;
  } cases[] = {
      {OXELUID_MONO_RAW_8, {4, 3}, koJXImageChannel1},
      {OXELUID_MONO_RAW_8, {4, 3}, koJXImageChannelAlpha},
      {OXELUID_MONO_RAW_8, {2, 1}, koJXImageChannelMono},
      {OXELUID_MONO_RAW_16, {4, 3}, koJXImageChannelMono},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    const Frame in = Frame::Noise(c.format, 4, 3);
    Frame out = in.Blank();
    const Frame mask = Frame::Solid(OXELUID_MONO_RAW_8, c.mask_size.x, c.mask_size.y, {200});
    Effect effect;
    connect(effect, in, out);
    effect.SetMask({0, 0, 4, 3}, mask, c.channel);
    const int from_verify = VerifyError(effect);
    ASSERT_NE(from_verify, oxelErrNone);
    const int prepared = effect.PrepareData();
    if (prepared == oxelSuccess) effect.ProcessData();
    const int from_prepare = ErrorOf(effect, prepared);
    effect.CleanData();
    EXPECT_EQ(from_prepare, from_verify);
    EXPECT_EQ(out, in.Blank());
  }

  // A mask without pixels, whose rectangle misses the region, is read by no row: the run passes the input through.
  const Frame in = Frame::Noise(OXELUID_MONO_RAW_8, 4, 3);
  Frame out = in.Blank();
  iptr<IWGImage> hollow;
  koJXCreateImage(IID_IWGImage, hollow.Receive());
  Effect effect;
  connect(effect, in, out);
  effect.SetMask({8, 0, 4, 3}, hollow, koJXImageChannelMono);
  ASSERT_EQ(effect.PrepareData(), oxelSuccess);
  EXPECT_EQ(effect.ProcessData(), oxelSuccess);
  effect.CleanData();
  EXPECT_EQ(out, in);
}

}  // namespace jxtest
