/*
 * Checks that splitting an image into fields and merging them gives back the same pixels, that
 * unusable arguments are refused, and that both calls respect the concurrency they are given.
 */
#include "jx/processor/fields.h"

#include "support/frame.h"
#include "support/runs.h"

namespace jxtest {
namespace {

using Image = iptr<IWGImage2>;

TEST(Fields, SplitTakesAlternateRowsAndMergeRestoresThem) {
  for (const _hmwUID& format : FrameFormats()) {
    for (const int height : {1, 5, 64}) {
      SCOPED_TRACE(FormatName(format) + " " + std::to_string(height));
      const Frame frame = Frame::Noise(format, 10, height);
      Image even, odd, merged;
      ASSERT_EQ(koJXSplitFields(frame, IID_IWGImage2, even.Receive(), IID_IWGImage2, odd.Receive(), 0), oxelResultOk);
      // The even field has the extra row when the height is odd: 5 rows split into 3 and 2, and a
      // height of 1 leaves an odd field of no rows.
      ASSERT_EQ(odd->GetResY(), height / 2);
      Frame expected(format, 10, (height + 1) / 2);
      expected.Paint([&](int x, int y) { return frame.Pixel(x, 2 * y); });
      EXPECT_TRUE(SamePixels(Frame::CopyOf(even), expected));

      // Merging also checks the odd field, whose pixels are not compared on their own.
      ASSERT_EQ(koJXMergeFields(even, odd, IID_IWGImage2, merged.Receive(), 0), oxelResultOk);
      EXPECT_TRUE(SamePixels(Frame::CopyOf(merged), frame));
    }
  }
}

TEST(Fields, OneFieldAloneWithContiguousAlpha) {
  const Frame frame = Frame::Noise(OXELUID_CbYCrYA_24, 2, 3);
  iptr<IWGImage> odd;
  // A null pointer for the even field asks for the odd one alone, here row 1 of three.
  ASSERT_EQ(koJXSplitFields(frame, IID_IWGImage2, nullptr, IID_IWGImage, odd.Receive(), 1), oxelResultOk);
  EXPECT_EQ(Frame::CopyOf(odd), frame.Crop({0, 1, 2, 1}));
  EXPECT_TRUE(kojx::Query<IWGImage2>(odd)->GetAttribute(koJXImageAttrContigAlpha));
}

TEST(Fields, AFailedSplitGivesNeitherField) {
  const Frame frame(OXELUID_MONO_RAW_8, 2, 2);
  Image even, odd;
  // The second identifier names no image interface, so the odd field fails, and the even one must
  // not be handed out either.
  EXPECT_LT(koJXSplitFields(frame, IID_IWGImage2, even.Receive(), OXELUID_GENERIC, odd.Receive(), 0), 0);
  EXPECT_FALSE(even || odd);
}

TEST(Fields, MergeRefusesFieldsThatDoNotBelongTogether) {
  const Frame even(OXELUID_CbYCrY_16, 4, 3);
  Image merged;
  EXPECT_EQ(koJXMergeFields(even, nullptr, IID_IWGImage2, merged.Receive(), 0), oxelResultNullPointer);
  // An even field of 3 rows belongs with an odd one of 2 or 3, so 1 and 4 miss on either side. The
  // rest differ in width or format.
  for (const Frame& odd : {Frame(even.Format(), 4, 1), Frame(even.Format(), 4, 4), Frame(even.Format(), 2, 3),
                           Frame(OXELUID_CbYCrYA_24, 4, 3), Frame(OXELUID_MONO_RAW_8, 4, 3)}) {
    EXPECT_EQ(koJXMergeFields(even, odd, IID_IWGImage2, merged.Receive(), 0), oxelResultInvalidArgument);
  }
}

TEST(Fields, SplitAndMergeShareTheirRowsUpToTheirConcurrency) {
  const Frame frame = Frame::Noise(OXELUID_RGBA_RAW_32, 640, 480);
  EXPECT_TRUE(SharesUpToItsConcurrency([&](unsigned concurrency) {
    Image even, odd, merged;
    ASSERT_EQ(koJXSplitFields(frame, IID_IWGImage2, even.Receive(), IID_IWGImage2, odd.Receive(), concurrency),
              oxelResultOk);
    ASSERT_EQ(koJXMergeFields(even, odd, IID_IWGImage2, merged.Receive(), concurrency), oxelResultOk);
  }));
}

}  // namespace
}  // namespace jxtest
