/*
 * Runs koJX2InputLumaKeyer on pairs of frames and checks how the luma of input A decides, pair by
 * pair, between A and B. The key ramps between two clip levels, can be reversed, can be written
 * out as a matte, and applies inside the crop box; outside it B shows. Expected mixes come from
 * the integer formula in Mix, and split-field images are compared with ordinary frames holding the
 * same rows.
 */
#include "jx/key/two_input_luma_keyer.h"

#include <vector>

#include "support/accepted_formats.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using Keyer = TwoInputRun<koJX2InputLumaKeyer>;

// The key rises from 0 at luma 0.2 to full at 0.8, so SetLumaGain gives the upper end of the ramp,
// not a factor. SetGain(1) is needed too: without it a new keyer shows B even inside the box.
void CoverFrame(koJX2InputLumaKeyer& keyer, const Scene& scene) {
  keyer.SetCropBox({0, 0, scene.size.x, scene.size.y});
  keyer.SetGain(1);
  keyer.SetLumaClip(0.2);
  keyer.SetLumaGain(0.8);
}

TEST(TwoInputLumaKeyer, KeepsTheContractOnTwelveFormats) {
  EXPECT_EQ(AcceptedFormats<koJX2InputLumaKeyer>().size(), 12u);
  EXPECT_TRUE(KeepsContract<koJX2InputLumaKeyer>(CoverFrame));
  EXPECT_TRUE(KeepsContract<koJX2InputLumaKeyer>([](koJX2InputLumaKeyer& keyer, const Scene& scene) {
    CoverFrame(keyer, scene);
    keyer.SetOutputMatteFlag(1);
    keyer.SetReverseFlag(1);
  }));
}

// At key 255 this gives a * 255 >> 8, one less than any nonzero `a`, so fully keyed pairs are
// expected as plain copies instead. Mix(100, 60, 175) is 22300 >> 8 = 87.
int Mix(int a, int b, int key) { return (a * key + b * (255 - key)) >> 8; }

// In these formats a pixel has two samples, its luma and one chroma, so the box is half as wide as
// the row has samples.
Keyer PairKeyer(const Samples& a, const Samples& b, const _hmwUID& format = OXELUID_CbYCrY_16) {
  Keyer keyer(Frame::FromRow(format, a), Frame::FromRow(format, b));
  keyer.SetCropBox({0, 0, int(a.size() / 2), 1});
  keyer.SetGain(1);
  keyer.SetLumaClip(0.2);
  keyer.SetLumaGain(0.8);
  return keyer;
}

TEST(TwoInputLumaKeyer, RampsBetweenTheClips) {
  // Luma 150 is (150 - 16) / 219 = 0.612 of the range, and (0.612 - 0.2) / 0.6 = 0.686, or 175 of
  // 255.
  Keyer keyer =
      PairKeyer({100, 150, 200, 100, 128, 50, 128, 50, 128, 200, 128, 200}, {60, 16, 70, 16, 1, 2, 3, 4, 5, 6, 7, 8});
  // Luma 150 keys 175 and luma 100 keys 77; both chroma samples follow the first; a pair at 50 shows B, at 200 A.
  EXPECT_EQ(keyer.VerifyAndRun().Row(),
            Samples(Mix(100, 60, 175), 107, Mix(200, 70, 175), Mix(100, 16, 77), 1, 2, 3, 4, 128, 200, 128, 200));
  keyer.SetOutputMatteFlag(1);
  // The matte is written in video range with neutral chroma: key 175 becomes 16 + 175 * 219 / 255
  // = 166, and keys 0 and 255 become 16 and 235.
  EXPECT_EQ(keyer.Run().Row(), Samples(128, 166, 128, 82, 128, 16, 128, 16, 128, 235, 128, 235));
}

TEST(TwoInputLumaKeyer, ReversesTheLuma) {
  Keyer keyer = PairKeyer({128, 235, 128, 235}, {1, 2, 3, 4});
  EXPECT_EQ(keyer.Run().Row(), Samples(128, 235, 128, 235));
  keyer.SetReverseFlag(1);
  EXPECT_EQ(keyer.Run().Row(), Samples(1, 2, 3, 4));
}

TEST(TwoInputLumaKeyer, KeysOnlyTheCropBox) {
  const Frame a = Frame::Solid(OXELUID_YCC_422_16, 32, 8, {235, 128, 235, 128});
  const Frame b = Frame::Solid(OXELUID_YCC_422_16, 32, 8, {40, 100, 40, 150});
  Keyer keyer(a, b);
  keyer.SetGain(1);
  keyer.SetCropBox({8, 2, 16, 4});
  const Frame& out = keyer.VerifyAndRun();
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 32; ++x) {
      const bool inside = y >= 2 && y < 6 && x >= 8 && x < 24;
      EXPECT_EQ(out.Pixel(x, y), (inside ? a : b).Pixel(x, y)) << x << ", " << y;
    }
  }
  keyer.SetOutputMatteFlag(1);
  // Outside the box the matte is black, matching the B shown there in a normal run.
  EXPECT_EQ(keyer.Run().Pixel(0, 0), Samples(16, 128));
  EXPECT_EQ(keyer.output.Pixel(8, 2), Samples(235, 128));
}

TEST(TwoInputLumaKeyer, AFreshKeyerShowsInputB) {
  const Frame a = Frame::Noise(OXELUID_CbYCrY_16_SF_TFF, 6, 4, 1), b = Frame::Noise(OXELUID_CbYCrY_16_SF_TFF, 6, 4, 2);
  Keyer keyer(a, b);
  EXPECT_EQ(keyer.VerifyAndRun(), b);
  keyer.SetCropBox({0, 0, 6, 4});
  EXPECT_EQ(keyer.VerifyAndRun(), b);
}

TEST(TwoInputLumaKeyer, RefusesBadSettings) {
  const Frame frame(OXELUID_CbYCrY_16, 4, 2), alpha(OXELUID_CbYCrYA_24, 4, 2);
  Keyer keyer(frame, frame);
  keyer.SetLumaClip(0.6);
  keyer.SetLumaGain(0.5);
  // The upper end 0.5 lies below the clip 0.6, which leaves no rising ramp.
  EXPECT_EQ(VerifyError(keyer), oxelWarnKeyerParameterOutOfRange);
  Keyer other(alpha, alpha);
  EXPECT_EQ(VerifyError(other), oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(other), oxelErrFormatNotSupported);
}

}  // namespace
}  // namespace jxtest

namespace jxtest {
namespace {

TEST(TwoInputLumaKeyer, KeysSplitFieldImagesRowByRowAsFrames) {
  // The same picture as a split-field image and as a frame keys the same, crop box and all.
  const auto frame_of = [](const Frame& split) {
    std::vector<Samples> rows;
    for (int y = 0; y < split.Height(); ++y) rows.push_back(split.Row(y));
    return Frame::FromRows(OXELUID_CbYCrY_16, rows);
  };
  for (const _hmwUID& format : {OXELUID_CbYCrY_16_SF_TFF, OXELUID_CbYCrY_16_SF_TFL}) {
    // Nine rows split into fields of unequal height and the box starts on row 1, so a row taken
    // from the wrong field would show.
    const Frame a = Frame::Noise(format, 12, 9, 3), b = Frame::Noise(format, 12, 9, 4);
    Keyer split(a, b), whole(frame_of(a), frame_of(b));
    for (koJX2InputLumaKeyer* keyer :
         {static_cast<koJX2InputLumaKeyer*>(&split), static_cast<koJX2InputLumaKeyer*>(&whole)}) {
      keyer->SetCropBox({2, 1, 8, 5});
      keyer->SetGain(1);
      keyer->SetLumaClip(0.2);
      keyer->SetLumaGain(0.8);
    }
    split.Run();
    whole.Run();
    for (int y = 0; y < 9; ++y) EXPECT_EQ(split.output.Row(y), whole.output.Row(y)) << FormatName(format) << " " << y;
  }
}

}  // namespace
}  // namespace jxtest
