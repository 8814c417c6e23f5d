// Other tests trust Frame to read, write and compare samples, so its own encodings are pinned here.
#include "support/frame.h"

namespace jxtest {
namespace {

TEST(Frame, StoresSamplesInTheFormatsEncoding) {
  const struct {
    _hmwUID format;
    Samples row;
    Samples bytes;
  } cases[] = {
      {OXELUID_RGB_16BE_QTVIDEO, {0x0102, 0, 0xFFFE}, {1, 2, 0, 0, 0xFF, 0xFE}},
      {OXELUID_MONO_S2_14, {-2}, {0xFE, 0xFF}},
      {OXELUID_RGBA_HALF, {1, -0.5, 0x1p-24, 65504}, {0, 0x3C, 0, 0xB8, 1, 0, 0xFF, 0x7B}},
      {OXELUID_MONO_V210, {1023, 0, 1, 2}, {0xFF, 3, 0x10, 0, 2, 0, 0, 0}},
      {OXELUID_RGB_10BE, {1023, 0, 1}, {0xFF, 0xC0, 0, 4}},
      {OXELUID_MONO_10LE, {1023, 0, 1}, {4, 0, 0xC0, 0xFF}},
  };
  for (const auto& test : cases) {
    const Frame frame = Frame::FromRow(test.format, test.row);
    EXPECT_EQ(Samples(std::span(frame.At<uint8_t>(), test.bytes.size())), test.bytes) << FormatName(test.format);
    EXPECT_EQ(frame.Row(), test.row);
  }
}

TEST(Frame, AComparisonNamesTheFirstDifference) {
  const Frame expected = Frame::Solid(OXELUID_CbYCrYA_24, 4, 2, {1, 2, 3, 4, 5});
  Frame actual = expected;
  actual.SetPixel(3, 1, {3, 4, 7});
  EXPECT_STREQ(SamePixels(actual, expected).message(),
               "pixel (3, 1) of CbYCrYA_24 4x2 is {3, 4, 7}, expected {3, 4, 5}");
  EXPECT_FALSE(SamePixels(actual, expected, 1));
  EXPECT_TRUE(SamePixels(actual, expected, 2));
  EXPECT_TRUE(SamePixelsOutside({3, 1, 1, 1}, actual, expected));
  EXPECT_FALSE(SamePixelsInside({3, 1, 1, 1}, actual, expected));
}

TEST(Frame, NoticesAWriteToItsPadding) {
  const Frame frame(OXELUID_RGB_RAW_24, 1, 2, {.padding = 1, .misalignment = 3});
  EXPECT_TRUE(frame.PaddingIsIntact());
  *frame.At<uint8_t>(1, 1) = 0;
  EXPECT_FALSE(frame.PaddingIsIntact());
}

}  // namespace
}  // namespace jxtest
