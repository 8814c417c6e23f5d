/*
 * Checks the filling of images with one colour, through the effect koJXSolidColor and through
 * koJXFillImageWithColor. The tests set a colour, a region, an excluded box and a choice of
 * channels, then compare the samples written or the code returned. In CbYCrY two neighbouring
 * pixels share a Cb and a Cr, so an edge that cuts such a pair has rules of its own. The effect
 * reports oxelErr codes, the function oxelResult codes.
 */
#include "jx/processor/solid_color.h"

#include <gtest/gtest.h>

#include <utility>

#include "jx/processor/fill.h"
#include "support/accepted_formats.h"
#include "support/colors.h"
#include "support/effect_contract.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

// The contract does not know that a region which starts within a pair changes that pair's chroma.
TEST(SolidColor, KeepsTheContract) {
  EXPECT_TRUE(KeepsContract<koJXSolidColor>({.roi = false}));
  // Pixels of these formats share no chroma, so the checks with a region stay on.
  EXPECT_TRUE(KeepsContract<koJXSolidColor>({.formats = {OXELUID_MONO_FLOAT, OXELUID_BGRA_S2_14}}));
}

TEST(SolidColor, RunsExactlyTheFormatsThatItVerifies) {
  EXPECT_EQ(CountFormatsThatRun(koJXSolidColor(), [](auto& solid, const Frame& frame) { solid.SetOutputImg(frame); }),
            22);
}

// In S2_14 the value 1 is 16384, so 0.25 gives 4096 and 0.5 gives 8192. Channel 0 means red, the
// first sample in RGBA and the third in BGRA; the samples not chosen keep their values.
TEST(SolidColor, ChannelBitsNameRedAndBlueWhereverTheyLie) {
  for (const auto& [format, expected] : {std::pair{OXELUID_RGBA_S2_14, Samples(4096, 2, 3, 8192)},
                                         std::pair{OXELUID_BGRA_S2_14, Samples(1, 2, 4096, 8192)}}) {
    const Frame frame = Frame::FromRow(format, {1, 2, 3, 4});
    koJXSolidColor solid;
    solid.SetOutputImg(frame);
    solid.m_oColor = {0.25, 1, 1, 0.5};
    solid.m_nChannelMask = koJXModeChannel0 | koJXModeAlpha;
    ASSERT_EQ(solid.Execute(), oxelSuccess);
    EXPECT_EQ(frame.Row(), expected);
  }
}

TEST(SolidColor, SharesTheChromaOfCutPairs) {
  // White is 128, 235, 128, so a shared Cb becomes (11 + 128 + 1) / 2 and a shared Cr (31 + 128 + 1) / 2.
  const struct {
    koJXBbox2l roi;
    koJXBbox2l excluded;
    Samples expected;
  } cases[] = {
      {{1, 0, 4, 1}, {}, {70, 20, 80, 235, 128, 235, 128, 235, 128, 235, 31, 40}},
      {{0, 0, 6, 1}, {1, 0, 4, 1}, {70, 235, 80, 40, 11, 20, 31, 40, 70, 20, 80, 235}},
      {{2, 0, 2, 1}, {0, 0, 6, 1}, {11, 20, 31, 40, 11, 20, 31, 40, 11, 20, 31, 40}},
  };
  // In the first case pixel 1 is filled and pixel 0 is not, so their pair gets the means 70 and
  // 80. The region ends after pixel 4, whose pair takes the new Cb of 128 in full and keeps its Cr
  // of 31. The exclusion of the second case averages at both of its ends, and the third covers the
  // region, so the row stays as it was.
  for (const auto& [roi, excluded, expected] : cases) {
    const Frame frame = Frame::Solid(OXELUID_CbYCrY_16, 6, 1, {11, 20, 31, 40});
    koJXSolidColor solid;
    solid.SetOutputImg(frame);
    solid.SetROI(roi);
    solid.m_oColor = kWhite;
    solid.m_oExcludeBox = excluded;
    ASSERT_EQ(solid.Execute(), oxelSuccess);
    EXPECT_EQ(frame.Row(), expected);
  }
}

TEST(SolidColor, VerifiesItsParameters) {
  const Frame frame(OXELUID_CbYCrYA_24, 4, 4);
  // An exclusion may reach past the output, as {2, 2, 4, 4} does in this 4 x 4 frame, but it may
  // not start before it or be five wide. An empty region passes at the origin and is refused at
  // (1, 1).
  const struct {
    koJXBbox2l roi;
    koJXBbox2l excluded;
    unsigned channels;
    int code;
  } cases[] = {
      {{0, 0, 4, 4}, {2, 2, 4, 4}, koJXModeAlpha, oxelErrNone},
      {{0, 0, 0, 0}, {}, koJXModeColor, oxelErrNone},
      {{1, 1, 0, 0}, {}, koJXModeColor, oxelErrRegionOutsideOutput},
      {{2, 0, 4, 4}, {}, koJXModeColor, oxelErrRegionOutsideOutput},
      {{0, 0, 4, 4}, {-1, 0, 2, 2}, koJXModeColor, oxelErrInvalidExcludeBox},
      {{0, 0, 4, 4}, {0, 0, 5, 2}, koJXModeColor, oxelErrInvalidExcludeBox},
      {{0, 0, 4, 4}, {}, koJXModeChannel0 | koJXModeAlpha, oxelErrInvalidChannelMask},
  };
  for (const auto& [roi, excluded, channels, code] : cases) {
    koJXSolidColor solid;
    solid.SetROI(roi);
    solid.SetOutputImg(frame);
    solid.m_oExcludeBox = excluded;
    solid.m_nChannelMask = channels;
    EXPECT_EQ(VerifyError(solid), code);
  }
}

TEST(SolidColor, RefusesAnOutputWhosePixelsHaveNoSize) {
  const Frame frame(OXELUID_RGBA_RAW_32, 4, 4);
  Redescribe(frame, OXELUID_MONO_JPEG_8);
  koJXSolidColor solid;
  solid.SetOutputImg(frame);
  EXPECT_EQ(VerifyError(solid), oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(solid), oxelErrFormatNotSupported);
}

TEST(FillImage, ClipsTheRegionAndSparesTheExclusion) {
  // The first format is filled by koJXSolidColor, the second is not.
  for (const auto& [format, one] : {std::pair{OXELUID_MONO_RAW_8, 255}, std::pair{OXELUID_MONO_RAW_16, 65535}}) {
    const Frame frame(format, 4, 2);
    // Clipped to the 4 x 2 image, the region is x 1 to 3 in both rows, and the exclusion is the
    // single pixel (2, 1).
    const koJXBbox2l region(1, -5, 10, 10), exclusion(2, 1, 1, 9);
    EXPECT_EQ(koJXFillImageWithColor(frame, kWhite, koJXModeColor, &region, &exclusion), oxelResultOk);
    EXPECT_EQ(frame, Frame::FromRows(format, {{0, one, one, one}, {0, one, 0, one}}));
  }
  EXPECT_EQ(koJXFillImageWithColor(nullptr, kWhite, koJXModeColor, nullptr, nullptr), oxelResultNullPointer);
}

TEST(FillImage, WritesTheChosenChannelsOrNothing) {
  // The colour is given without an alpha, which comes out as full. Half of 65535 is 32767.5,
  // expected as 32768 when all channels are filled and as 32767 when channel 1 and alpha are. A
  // refused pair of format and mode leaves the zeros in place.
  const struct {
    _hmwUID format;
    unsigned mode;
    int result;
    Samples first_pixel;
  } cases[] = {
      {OXELUID_BGRA_RAW_32, koJXModeAllChannels, oxelResultOk, {128, 128, 128, 255}},
      {OXELUID_RGBA_RAW_64, koJXModeAllChannels, oxelResultOk, {32768, 32768, 32768, 65535}},
      {OXELUID_RGBA_RAW_64, koJXModeChannel1 | koJXModeAlpha, oxelResultOk, {0, 32767, 0, 65535}},
      {OXELUID_CbYCrYA_24, koJXModeAlpha, oxelResultOk, {0, 0, 255}},
      {OXELUID_CbYCrYA_S2_14, koJXModeChannel1, oxelResultOk, {0, 8192, 0}},
      {OXELUID_CbYCrYA_10_6, koJXModeAlpha, oxelResultOk, {0, 0, 65535}},
      {OXELUID_BGRA_RAW_32, koJXModeColor, oxelResultFailed, {0, 0, 0, 0}},
      {OXELUID_RGB_FLOAT, koJXModeAllChannels, oxelResultOk, {0.5, 0.5, 0.5}},
      {OXELUID_RGBA_HALF, koJXModeAllChannels, oxelResultFailed, {0, 0, 0, 0}},
  };
  for (const auto& [format, mode, result, first_pixel] : cases) {
    SCOPED_TRACE(FormatName(format));
    const Frame frame(format, 2, 1);
    EXPECT_EQ(koJXFillImageWithColor(frame, {0.5, 0.5, 0.5}, mode, nullptr, nullptr), result);
    EXPECT_EQ(frame.Pixel(0), first_pixel);
  }
}

TEST(FillImageWithColor, SharesItsRowsUpToItsConcurrency) {
  Frame frame(OXELUID_RGBA_RAW_32, 640, 480);
  EXPECT_TRUE(SharesUpToItsConcurrency([&](unsigned concurrency) {
    EXPECT_EQ(koJXFillImageWithColor(frame, kWhite, koJXModeAllChannels, nullptr, nullptr, concurrency), oxelResultOk);
  }));
}

}  // namespace
}  // namespace jxtest
