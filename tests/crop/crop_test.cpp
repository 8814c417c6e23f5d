/*
 * Tests the effect that keeps a box of the image and paints the rest in a default colour. Cropped
 * verifies and runs it on one input, optionally with a mask, and ErrorOfBox only verifies a box.
 * Expected samples cover channel selection, offsets, mask weights and shared chroma.
 */
#include "jx/crop/crop.h"

#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

constexpr koJXColor kPaint = {1, 0.5, 0, 1};

Frame Cropped(const Frame& in, const koJXBbox2l& box, unsigned mode, const koJXColor& color = kPaint,
              const Frame* mask = nullptr) {
  OneInputRun<koJXCropImg> crop(in, mode);
  crop.SetCropBox(box);
  crop.SetDefaultColor(color);
  if (mask) crop.UseMask(*mask);
  return crop.VerifyAndRun();
}

int ErrorOfBox(const Frame& frame, const koJXBbox2l& box) {
  koJXCropImg effect;
  Connect(effect, frame, frame);
  effect.SetCropBox(box);
  return VerifyError(effect);
}

TEST(Crop, KeepsTheContract) {
  EXPECT_TRUE(KeepsContract<koJXCropImg>(
      [](koJXCropImg& effect, const Scene& scene) {
        // Leaves a column to paint on either side and the top row; the box overhangs the bottom by
        // one row.
        effect.SetCropBox({1, 1, scene.size.x - 2, scene.size.y});
      },
      {.in_place = true}));
}

TEST(Crop, PaintsTheEnabledChannelsOutsideTheBox) {
  const Frame in = Frame::Solid(OXELUID_BGRA_RAW_32, 3, 3, {1, 2, 3, 4});
  // Only red and green are enabled, so blue 1 and alpha 4 survive outside the box. The box's
  // height of 9 is clipped to the 2 rows left.
  Frame expected = Frame::Solid(in.Format(), 3, 3, {1, 128, 255, 4});
  expected.Fill({1, 2, 3, 4}, {1, 1, 1, 2});
  EXPECT_EQ(Cropped(in, {1, 1, 1, 9}, koJXModeChannel0 | koJXModeChannel1), expected);
}

TEST(Crop, TheBoxIsInInputCoordinates) {
  const Frame in = Frame::FromRow(OXELUID_MONO_RAW_8, {1, 2, 3, 4, 5});
  const Frame out = in.Blank();
  koJXCropImg effect;
  Connect(effect, in, out);
  effect.SetROI({2, 0, 3, 1});
  effect.SetOutputOffset({1, 0});
  effect.SetCropBox({3, 0, 1, 1});
  effect.SetDefaultColor({0.5, 0, 0});
  ASSERT_EQ(effect.Execute(), oxelSuccess);
  // Input pixels 2 to 4 land on output 1 to 3, so the box at input 3 keeps output pixel 2.
  EXPECT_EQ(out.Row(), Samples(0, 127, 4, 127, 0));
}

TEST(Crop, AMaskWeightsThePaint) {
  const Frame bytes = Frame::FromRow(OXELUID_MONO_RAW_8, {0, 255, 128, 255});
  // Mask 128 moves the third pixel from 1 towards 255 by 128/255, giving 128; the second lies in
  // the box and ignores its mask.
  EXPECT_EQ(Cropped(Frame::Solid(bytes.Format(), 4, 1, {1}), {1, 0, 1, 1}, koJXModeColor, kPaint, &bytes).Row(),
            Samples(1, 1, 128, 255));
  // Signed mask values are clamped to 0..16384: -100 paints nothing, 4096 a quarter, 30000 fully.
  const Frame words = Frame::FromRow(OXELUID_MONO_S2_14, {-100, 4096, 30000});
  EXPECT_EQ(Cropped(Frame(OXELUID_RGBA_S2_14, 3, 1), {}, koJXModeColor, kPaint, &words).Row(),
            Samples(0, 0, 0, 0, 4096, 2048, 0, 0, 16384, 8192, 0, 0));
}

TEST(Crop, APairThatIsCutAveragesItsChroma) {
  const koJXColor black(0, 0, 0, 0.2);
  Frame in = Frame::Solid(OXELUID_CbYCrYA_24, 7, 1, {201, 90, 21, 91, 200});
  const Frame cut = Cropped(in, {1, 0, 4, 1}, koJXModeAllChannels, black);
  // Pixel 0 is painted and pixel 1 kept, so their Cb is the mean of 128 and 201, rounded up to
  // 165. Alpha is per pixel and is not averaged.
  EXPECT_EQ(cut.Row(), Samples(165, 16, 75, 91, 201, 90, 21, 91, 165, 90, 75, 16, 128, 16));
  EXPECT_EQ(cut.AlphaRow(), Samples(51, 200, 200, 200, 200, 51, 51));

  in = Frame::Solid(OXELUID_YCC_422_16, 5, 1, {90, 201, 91, 21});
  EXPECT_EQ(Cropped(in, {3, 0, 2, 1}, koJXModeColor, black).Row(), Samples(16, 128, 16, 128, 16, 165, 91, 75, 90, 201));
}

TEST(Crop, VerifyChecksTheFormatAndTheBox) {
  EXPECT_EQ(AcceptedFormats<koJXCropImg>([](koJXCropImg& crop) { crop.SetCropBox({}); }).size(), 35u);
  EXPECT_EQ(ErrorOfBox(Frame(OXELUID_RGBA_RAW_64, 4, 4), {}), oxelErrFormatNotSupported);

  const Frame frame(OXELUID_RGBA_RAW_32, 4, 4);
  // A box may run past the right and bottom edges, and its offset may equal the frame's size.
  EXPECT_EQ(ErrorOfBox(frame, {3, 4, 4, 5}), oxelErrNone);
  for (const koJXBbox2l& box : {koJXBbox2l(-1, 0, 1, 1), {0, -1, 1, 1}, {0, 0, 5, 1}, {0, 5, 1, 1}}) {
    EXPECT_EQ(ErrorOfBox(frame, box), oxelErrCropTooLarge);
  }
}

}  // namespace
}  // namespace jxtest
