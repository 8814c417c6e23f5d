/*
 * Tests the calls that create images, make child windows, split colour from alpha and verify
 * planes, masks and regions of interest. Images are mostly built as frames, and results are
 * compared as pixels or attributes as well as result codes. Where a failing call must clear its
 * output, the pointer starts out non-null, so that a null afterwards proves the call wrote it. The
 * region checks all go through one helper, which builds its images from a struct whose defaults
 * describe a call that passes, so that each case names only what it changes.
 */
#include "image/test_images.h"
#include "jx/image/region_copy.h"
#include "jx/image/roi_check.h"

namespace jxtest {
namespace {

using kojx::Query;

TEST(CreateImage, TheSinglePointerInterfaceGetsAContiguousAlphaPlane) {
  for (const _hmwUID& iid : {IID_IWGImage, IID_IWGImage2}) {
    iptr<IHMWUnknown> image;
    ASSERT_EQ(koJXCreateAndAllocImage(nullptr, iid, 4, 2, OXELUID_CbYCrYA_24, image.Receive()), oxelResultOk);
    EXPECT_EQ(Query<IWGImage2>(image)->GetAttribute(koJXImageAttrContigAlpha), iid == IID_IWGImage);
  }
  NotAnImage outer;
  // Starts as its own address, which is never null, so the check below shows that the refused call
  // cleared it.
  void* out = &out;
  EXPECT_EQ(koJXCreateAndAllocImage(&outer, IID_IWGImage, 4, 2, OXELUID_MONO_RAW_8, &out), oxelResultNoAggregation);
  EXPECT_EQ(out, nullptr);
  EXPECT_FALSE(kojx::MakeImage(-1, 1, OXELUID_MONO_RAW_8));
}

TEST(ChildImage, IsAWindowOnItsParentInEveryFormat) {
  // Column 6 and width 6 are multiples of both 2 and 3, so the window cuts neither a chroma pair
  // nor a word of three packed codes, and every format accepts it.
  const koJXBbox2l region(6, 1, 6, 2);
  for (const _hmwUID& format : FrameFormats()) {
    Frame parent(format, 18, 4, {.padding = 4});
    parent.FillNoise();
    iptr<IWGImage2> child;
    ASSERT_EQ(koJXCreateChildImage(parent, IID_IWGImage2, region, child.Receive()), oxelResultOk);
    EXPECT_TRUE(SamePixels(Frame::CopyOf(child), parent.Crop(region)));
  }
}

TEST(ChildImage, ACopyIntoAPackedChildStaysInItsParentsLine) {
  const Frame source = Frame::Noise(OXELUID_MONO_10LE, 9, 1);
  // Three 10-bit pixels share a word, so a child can start only at x = 0, 3 or 6. The copy's
  // result is not checked, because the child may have been refused. What matters is that row 0
  // stays blank when the child lies on row 1.
  for (int x = 0; x < 9; ++x) {
    const Frame parent(OXELUID_MONO_10LE, 9, 2);
    iptr<IWGImage2> child;
    const int result = koJXCreateChildImage(parent, IID_IWGImage2, {x, 1, 9 - x, 1}, child.Receive());
    EXPECT_EQ(result, x % 3 == 0 ? oxelResultOk : oxelResultInvalidArgument);
    koJXCopyImage(source, child, nullptr, nullptr, koJXModeAllChannels, 0);
    EXPECT_EQ(parent.Row(0), parent.Blank().Row(0));
  }
}

TEST(ChildImage, TakesItsShareOfTheBounds) {
  const Frame parent(OXELUID_RGBA_RAW_32, 8, 4);
  parent.Image2()->SetPos(1, 2);
  parent.Image2()->SetSize(4, 1);
  parent.Image2()->SetAttribute(koJXImageAttrPremultiplied, 1);
  iptr<IWGImage2> child;
  ASSERT_EQ(koJXCreateChildImage(parent, IID_IWGImage2, {2, 1, 4, 2}, child.Receive()), oxelResultOk);
  EXPECT_EQ(child->GetAttribute(koJXImageAttrPremultiplied), 1);

  // The parent's 8 x 4 pixels span 4 x 1 units, so a pixel is 0.5 wide and 0.25 high. The child at
  // (2, 1) therefore starts at 1 + 2 * 0.5 = 2 and 2 + 1 * 0.25 = 2.25, and its 4 x 2 pixels span
  // 2 x 0.5. A position 0.00009 off still counts as equal, a size 0.0002 off does not, and the
  // differing pixel format plays no part.
  const Frame expected(OXELUID_MONO_RAW_8, 4, 2);
  expected.Image2()->SetPos(2.00009, 2.25);
  expected.Image2()->SetSize(2, 0.5);
  EXPECT_EQ(IsOfSameBoundsAndRes(child, expected), 1);
  expected.Image2()->SetSize(2, 0.5002);
  EXPECT_EQ(IsOfSameBoundsAndRes(child, expected), 0);
  EXPECT_EQ(IsOfSameBoundsAndRes(child, nullptr), 0);

  // Columns 5 to 8 need a width of 9, one more than the parent has.
  EXPECT_EQ(koJXCreateChildImage(parent, IID_IWGImage2, {5, 0, 4, 1}, child.Receive()), oxelResultInvalidArgument);
  EXPECT_EQ(koJXCreateChildImage(parent, CLSID_OXELImage, {0, 0, 1, 1}, child.Receive()), oxelResultUnexpected);
  EXPECT_FALSE(child);
}

TEST(SplitImage, GivesAnImageOnEachPlane) {
  Frame frame(OXELUID_CbYCrYA_S2_14, 2, 2, {.padding = 6});
  frame.FillNoise();
  iptr<IWGImage> color, alpha;
  ASSERT_EQ(koJXSplitYCCAImage(frame, IID_IWGImage, color.Receive(), IID_IWGImage, alpha.Receive()), oxelResultOk);
  EXPECT_EQ(Frame::CopyOf(color).Format(), OXELUID_CbYCrY_S2_14);
  EXPECT_EQ(Frame::CopyOf(alpha).Format(), OXELUID_MONO_S2_14);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(Frame::CopyOf(color).Row(y), frame.Row(y));
    EXPECT_EQ(Frame::CopyOf(alpha).Row(y), frame.AlphaRow(y));
  }
  EXPECT_EQ(koJXSplitYCCAImage(frame, IID_IWGImage, nullptr, IID_IWGImage, nullptr), oxelResultOk);
}

TEST(SplitImage, AFailureLeavesBothPointersNull) {
  const Frame planar(OXELUID_CbYCrYA_24, 2, 2);
  const Frame interleaved(OXELUID_CbYCrA_8_4444, 2, 2);
  // The last case can fail only over the alpha interface, since the colour one is valid, and even
  // then the colour pointer must come back null.
  const struct {
    IHMWUnknown* image;
    _hmwUID alpha_iid;
    int result;
  } cases[] = {{nullptr, IID_IWGImage, oxelResultNullPointer},
               {interleaved, IID_IWGImage, oxelResultFailed},
               {planar, CLSID_OXELImage, oxelResultNoInterface}};
  for (const auto& test : cases) {
    void* color = &color;
    void* alpha = &alpha;
    EXPECT_EQ(koJXSplitYCCAImage(test.image, IID_IWGImage, &color, test.alpha_iid, &alpha), test.result);
    EXPECT_EQ(color, nullptr);
    EXPECT_EQ(alpha, nullptr);
  }
}

TEST(VerifyPixelArray, WantsEveryPlane) {
  unsigned char memory[8];
  const auto image = EmptyImage();
  EXPECT_EQ(koJXVerifyPixelArray(nullptr), 0);
  EXPECT_EQ(koJXVerifyPixelArray(image), 0);
  image->SetPixelArray(2, 1, OXELUID_CbYCrYA_24, memory, nullptr, 0, 0);
  EXPECT_EQ(koJXVerifyPixelArray(image), 0);
  // Two pixels take 4 bytes of video and 2 of alpha, so alpha at byte 6 ends exactly with the
  // 8-byte array.
  image->SetPixelArray(2, 1, OXELUID_CbYCrYA_24, memory, memory + 6, 0, 0);
  EXPECT_EQ(koJXVerifyPixelArray(image), 1);
}

// The width of 21 is odd on purpose: the last pixel has no partner, so a region may end there but
// at no other odd column.
struct Placed {
  _hmwUID format = OXELUID_CbYCrY_16;
  int input_width = 21;
  koJXVector2l input_offset;
  koJXBbox2l mask_box = {0, 0, INT32_MAX, INT32_MAX};
  koJXBbox2l roi = {0, 0, 21, 4};
  koJXVector2l output_offset;
  bool masked = false;
  bool partial_split_field = false;
  bool odd_roi_supported = false;
};

// The output is 21 x 4 whatever the input's width, and a masked case passes the input itself as
// the mask.
int Check(const Placed& placed) {
  const Frame input(placed.format, placed.input_width, 4);
  const Frame output(placed.format, 21, 4);
  IWGImage* const inputs[] = {input};
  return koJXVerifyROIAndMask(placed.partial_split_field, inputs, &placed.input_offset, 1, output,
                              placed.masked ? input.Image() : nullptr, placed.mask_box, placed.roi,
                              placed.output_offset, 0, false, placed.odd_roi_supported);
}

TEST(VerifyROIAndMask, KeepsPairsTogether) {
  EXPECT_EQ(Check({}), oxelErrNone);
  EXPECT_EQ(Check({.roi = {10, 0, 11, 4}, .output_offset = {10, 0}}), oxelErrNone);
  EXPECT_EQ(Check({.input_offset = {1, 0}, .roi = {1, 0, 10, 4}}), oxelErrNone);
  EXPECT_EQ(Check({.roi = {1, 0, 10, 4}, .odd_roi_supported = true}), oxelErrNone);
  EXPECT_EQ(Check({.format = OXELUID_RGB_RAW_24, .roi = {1, 0, 9, 4}, .masked = true}), oxelErrNone);
  EXPECT_EQ(Check({.masked = true}), oxelWarnMaskNotSupported);

  // Each case splits a chroma pair. A region of 11 columns from 10 reaches the input's edge at 21,
  // but written at output column 0 it ends at 11, inside a pair. An input 7 wide is refused even
  // though the mask box ends at the even column 4.
  const Placed refused[] = {
      {.roi = {1, 0, 10, 4}},
      {.roi = {10, 0, 11, 4}},
      {.roi = {0, 0, 10, 4}, .output_offset = {1, 0}},
      {.mask_box = {3, 0, 4, 4}},
      {.mask_box = {2, 0, 3, 4}},
      {.input_width = 7, .mask_box = {0, 0, 4, 4}},
      {.input_width = 8, .roi = {0, 0, 11, 4}},
  };
  for (const Placed& placed : refused) EXPECT_EQ(Check(placed), oxelErrInvalidYCCRegion) << &placed - refused;
}

TEST(VerifyROIAndMask, WantsSplitFieldsWhole) {
  const _hmwUID& fields = OXELUID_CbYCrY_16_SF_TFF;
  EXPECT_EQ(Check({.format = fields}), oxelErrNone);
  EXPECT_EQ(Check({.format = fields, .roi = {0, 0, 10, 4}}), oxelErrInvalidYCCRegion);
  EXPECT_EQ(Check({.format = fields, .roi = {0, 0, 10, 4}, .partial_split_field = true}), oxelErrNone);
  // This input has both a wrong width and an offset, and the size error is the one reported. The
  // next case keeps the width of 21 to get the offset error.
  EXPECT_EQ(Check({.format = fields, .input_width = 22, .input_offset = {2, 0}}), oxelErrInvalidYCCInputSize);
  EXPECT_EQ(Check({.format = fields, .input_offset = {2, 0}}), oxelErrInvalidYCCInputOffset);
}

}  // namespace
}  // namespace jxtest
