/*
 * Tests two ways of reading one pixel: koJXGetPixelValue, which turns a format's components into a
 * colour, and GetPixel, which samples at fractional positions in the image's own format. Frames
 * are built from literal samples in memory order, so the expected colours also pin down each
 * format's component order. For chroma pairs and bilinear samples the expected values include the
 * rounding.
 */
#include "jx/image/pixel_value.h"

#include <cmath>

#include "image/test_images.h"
#include "support/colors.h"

namespace jxtest {
namespace {

koJXColor ValueAt(const Frame& frame, int x) {
  koJXColor color;
  EXPECT_EQ(koJXGetPixelValue(frame, x, 0, color), oxelResultOk);
  return color;
}

// Takes Y first, whereas the frames' rows keep their format's own order, such as Cb, Y, Cr, alpha.
koJXColor FromYcc(std::array<uint8_t, 4> y_cb_cr_alpha) {
  koJXColor color;
  color.SetColorAs32(y_cb_cr_alpha.data(), oxelColorModelYCC);
  return color;
}

TEST(PixelValue, FollowsTheFormatsComponentOrder) {
  // Full scale is 255 for bytes and 16384 for S2_14, so 51 gives 0.2 and 4096 gives 0.25. Formats
  // without alpha read as opaque.
  const std::pair<Frame, Samples> cases[] = {
      {Frame::FromRow(OXELUID_RGBA_RAW_32, {255, 51, 0, 102}), {1, 0.2, 0, 0.4}},
      {Frame::FromRow(OXELUID_BGR_RAW_24, {0, 51, 255}), {1, 0.2, 0, 1}},
      {Frame::FromRow(OXELUID_BGRA_S2_14, {0, 4096, 16384, 8192}), {1, 0.25, 0, 0.5}},
      {Frame::FromRow(OXELUID_RGB_S2_14, {16384, 4096, 0}), {1, 0.25, 0, 1}},
      {Frame::FromRow(OXELUID_RGB_FLOAT, {1, 0.25, 0}), {1, 0.25, 0, 1}},
      {Frame::FromRow(OXELUID_CbYCrA_8_4444, {100, 120, 140, 51}), Components(FromYcc({120, 100, 140, 51}))},
      {Frame::FromRow(OXELUID_YCCA_RAW_32, {120, 100, 140, 51}), Components(FromYcc({120, 100, 140, 51}))},
  };
  for (const auto& [frame, expected] : cases) {
    EXPECT_TRUE(Near(Components(ValueAt(frame, 0)), expected, 1e-6)) << FormatName(frame.Format());
  }
}

TEST(PixelValue, TheSecondPixelOfAPairTakesTheMeanChroma) {
  // Pixel 1 averages its pair's chroma with the next pair's: Cb (110 + 113) / 2 = 111.5 rounds to
  // 112, and Cr is 145. The fifth pixel has a Cb but no Cr, so pixel 3 keeps Cr 150 and pixel 4
  // borrows it. With no pair to borrow from, as in the one-pixel row below, Cr is the neutral 128.
  const Frame odd =
      Frame::FromRow(OXELUID_CbYCrYA_24, {110, 101, 140, 102, 113, 103, 150, 104, 120, 105}, {1, 2, 3, 4, 5});
  EXPECT_EQ(ValueAt(odd, 0), FromYcc({101, 110, 140, 1}));
  EXPECT_EQ(ValueAt(odd, 1), FromYcc({102, 112, 145, 2}));
  EXPECT_EQ(ValueAt(odd, 3), FromYcc({104, 117, 150, 4}));
  EXPECT_EQ(ValueAt(odd, 4), FromYcc({105, 120, 150, 5}));
  EXPECT_EQ(ValueAt(Frame::FromRow(OXELUID_YCC_422_16, {101, 110, 102, 140}), 1), FromYcc({102, 110, 140, 255}));
  EXPECT_EQ(ValueAt(Frame::FromRow(OXELUID_CbYCrY_16, {110, 101}), 0), FromYcc({101, 110, 128, 255}));
}

TEST(PixelValue, RefusesWhatItCannotRead) {
  koJXColor color;
  for (const _hmwUID& format : {OXELUID_MONO_RAW_8, OXELUID_HLSA_RAW_32, OXELUID_RGBA_HALF, OXELUID_RGB_RAW_INDEX_8,
                                OXELUID_RGBA_16, OXELUID_CbYCrY_V210}) {
    const Frame frame(format, 2, 1);
    EXPECT_EQ(koJXGetPixelValue(frame, 0, 0, color), oxelResultInvalidArgument) << FormatName(format);
  }
  const Frame frame(OXELUID_RGBA_RAW_32, 2, 1);
  EXPECT_EQ(koJXGetPixelValue(frame, 2, 0, color), oxelResultInvalidArgument);
  EXPECT_EQ(koJXGetPixelValue(frame, 0, -1, color), oxelResultInvalidArgument);
  EXPECT_EQ(koJXGetPixelValue(EmptyImage(), 0, 0, color), oxelResultNullPointer);
}

TEST(GetPixel, SamplesBilinearlyAndRepeatsTheEdge) {
  // Halves round up: (0, 0.25) gives 10 * 0.75 + 1000 * 0.25 = 257.5, hence 258. Past the last
  // pixel's position the edge repeats, so x = 1.75 still gives 11, but x = 2, the width, is
  // refused.
  const Frame frame = Frame::FromRows(OXELUID_MONO_RAW_16, {{10, 11}, {1000, 65535}});
  const struct {
    float x, y;
    uint16_t expected;
  } cases[] = {{1, 1, 65535}, {0.5f, 0, 11}, {0, 0.25f, 258}, {0.5f, 0.5f, 16639}, {1.75f, 0, 11}, {0, 1.5f, 1000}};
  uint16_t sample = 0;
  for (const auto& test : cases) {
    EXPECT_EQ(frame.Image()->GetPixel(&sample, test.x, test.y), oxelResultOk);
    EXPECT_EQ(sample, test.expected) << test.x << " " << test.y;
  }
  EXPECT_EQ(frame.Image()->GetPixel(&sample, 2, 0), oxelResultInvalidArgument);
  // NaN compares false with everything, so a range check that only looks for values too low or too
  // high would let it through.
  EXPECT_EQ(frame.Image()->GetPixel(&sample, 0, NAN), oxelResultInvalidArgument);
  frame.Image()->SetPixelArray(nullptr);
  EXPECT_EQ(frame.Image()->GetPixel(&sample, 0, 0), oxelResultUnexpected);

  uint8_t pixel[4] = {};
  // Each byte is blended by itself, alpha included: 255 * 0.75 = 191.25 gives 191.
  Frame::FromRow(OXELUID_DIB_RAW_32, {0, 10, 20, 255, 4, 10, 0, 0}).Image()->GetPixel(pixel, 0.25f, 0);
  EXPECT_EQ(Samples(pixel), Samples(1, 10, 15, 191));
  EXPECT_EQ(Frame(OXELUID_CbYCrY_16, 2, 1).Image()->GetPixel(pixel, 0, 0), oxelResultFailed);
}

}  // namespace
}  // namespace jxtest
