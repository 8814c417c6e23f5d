/*
 * Checks koJXCopyAlpha by its result code and by comparing each destination with a copy taken
 * before the call. The frames are noise from different seeds, so a sample that was wrongly copied
 * or wrongly kept shows up. The cases cover alpha in a plane of its own, copies within one image,
 * and alpha inside the pixels, where a run of koJXGenerateAlphaImg gives the expected frame.
 */
#include "jx/toolbox/copy_alpha.h"

#include "jx/matte/generate_alpha.h"
#include "support/counted_object.h"
#include "support/frame.h"
#include "support/runs.h"

namespace jxtest {
namespace {

const _hmwUID& kVideoWithAlpha = OXELUID_CbYCrYA_24;

TEST(CopyAlpha, DoesNothingForASourceWithoutAlpha) {
  const Frame source = Frame::Noise(OXELUID_CbYCrY_16, 8, 2, 1);
  Frame destination = Frame::Noise(kVideoWithAlpha, 8, 2, 2);
  const Frame before = destination;
  EXPECT_EQ(koJXCopyAlpha(source, destination, 0xF, nullptr, nullptr), oxelResultFalse);
  EXPECT_EQ(destination, before);
  CountedObject<IHMWUnknown> stranger;
  EXPECT_EQ(koJXCopyAlpha(&stranger, destination, 0xF, nullptr, nullptr), oxelResultNoInterface);
  EXPECT_EQ(koJXCopyAlpha(source, nullptr, 0xF, nullptr, nullptr), oxelResultNullPointer);
}

TEST(CopyAlpha, CopiesAlphaPlanesLineByLineWhereTheFieldBitsAllow) {
  const Frame source = Frame::Noise(kVideoWithAlpha, 8, 6, 1);
  for (const unsigned mode : {0xFu, 0x10Fu, 0x20Fu}) {
    SCOPED_TRACE(mode);
    // What the two have in common, from the origin.
    Frame destination = Frame::Noise(kVideoWithAlpha, 8, 4, 2);
    const Frame before = destination;
    ASSERT_EQ(koJXCopyAlpha(source, destination, mode, nullptr, nullptr), oxelResultOk);
    for (int y = 0; y < 4; ++y) {
      const bool skipped = (y % 2 == 0 && (mode & 0x100)) || (y % 2 == 1 && (mode & 0x200));
      EXPECT_EQ(destination.AlphaRow(y), (skipped ? before : source).AlphaRow(y)) << y;
      // The colour has to stay as it was on the copied lines too.
      EXPECT_EQ(destination.Row(y), before.Row(y)) << y;
    }
  }
  // A region and an offset, across formats of one alpha size.
  Frame other = Frame::Noise(OXELUID_CbYCrY709A_24, 8, 4, 3);
  const Frame before = other;
  const koJXBbox2l roi(1, 2, 4, 3);
  const koJXVector2l offset(3, 0);
  ASSERT_EQ(koJXCopyAlpha(source, other, 0xF, &roi, &offset), oxelResultOk);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 3 && x < 7 && y < 3;
      EXPECT_EQ(other.Alpha(x, y), inside ? source.Alpha(x - 2, y + 2) : before.Alpha(x, y));
    }
  }
}

TEST(CopyAlpha, WithinOneImage) {
  const Frame start = Frame::Noise(kVideoWithAlpha, 32, 12, 4);
  const koJXBbox2l roi(0, 0, 10, 10);
  // The target lies apart from the region, then overlaps it, then is the region itself.
  for (const koJXVector2l offset : {koJXVector2l(20, 0), koJXVector2l(6, 2), koJXVector2l(0, 0)}) {
    SCOPED_TRACE(offset.x);
    Frame image = start;
    ASSERT_EQ(koJXCopyAlpha(image, image, 0xF, &roi, &offset), oxelResultOk);
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 32; ++x) {
        const bool inside = roi.MovedTo(offset).Contains(x, y);
        // Expected values come from the untouched start, so an overlapping copy must not read
        // alpha that it has already replaced. With offset (6, 2), pixel (8, 4) takes the alpha of
        // (2, 2) and is itself the source for (14, 6).
        EXPECT_EQ(image.Alpha(x, y), inside ? start.Alpha(x - offset.x, y - offset.y) : start.Alpha(x, y));
      }
    }
    EXPECT_EQ(image.Row(3), start.Row(3));
  }
}

TEST(CopyAlpha, TakesTheEffectForAlphaInsidePixels) {
  const Frame source = Frame::Noise(OXELUID_RGBA_RAW_32, 6, 4, 1);
  const Frame start = Frame::Noise(OXELUID_RGBA_RAW_32, 6, 4, 2);
  Frame destination = start;
  ASSERT_EQ(koJXCopyAlpha(source, destination, 0x107, nullptr, nullptr), oxelResultOk);
  Frame by_hand = start;
  koJXGenerateAlphaImg generate;
  // The frame is both input A and the output, so the alpha of input B is written into it in place.
  Connect(generate, by_hand, source, by_hand);
  generate.SetProcessingMode(0x108);
  ASSERT_EQ(generate.Execute(), oxelSuccess);
  EXPECT_EQ(destination, by_hand);
  EXPECT_EQ(destination.Alpha(0, 1), source.Alpha(0, 1));
  EXPECT_EQ(destination.Alpha(0, 0), start.Alpha(0, 0));
  // Moved elsewhere, the alpha leaves the destination's colour where it was.
  Frame moved = start;
  const koJXBbox2l corner(0, 0, 3, 2);
  const koJXVector2l offset(3, 2);
  ASSERT_EQ(koJXCopyAlpha(source, moved, 0xF, &corner, &offset), oxelResultOk);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      const Samples was = start.Pixel(x, y);
      const double alpha = x >= 3 && y >= 2 ? source.Alpha(x - 3, y - 2) : was[3];
      EXPECT_EQ(moved.Pixel(x, y), Samples(was[0], was[1], was[2], alpha)) << x << ", " << y;
    }
  }
  // A region that leaves the images is refused by the effect.
  const koJXBbox2l outside(4, 0, 4, 4);
  EXPECT_EQ(koJXCopyAlpha(source, destination, 0xF, &outside, nullptr), oxelResultFailed);
}

}  // namespace
}  // namespace jxtest
