/*
 * Checks rectangle fills and line drawing by comparing frames or raw bytes with what a plain
 * per-pixel rule predicts. Fill values are bytes in the frame's own layout: one pixel, or one pair
 * where two pixels share chroma, then the alpha if it has its own plane. Refusals are shown by
 * result codes and by frames that stay blank. LinePixels turns a drawn line into coordinates for
 * the geometry test.
 */
#include "jx/image/region_fill.h"

#include <cmath>

#include "image/test_images.h"
#include "support/runs.h"

namespace jxtest {
namespace {

TEST(FillRegion, WritesEveryPixelOfTheRegionInEveryUnpackedFormat) {
  for (const _hmwUID& format : FrameFormats()) {
    if (oxelGetPixelSizeAlignmentFromFormat(format) != 1) continue;
    // The value is a pixel or a pair of noise, followed by its alpha.
    const int group = kojx::FindFormat(format).HasPixelPairs() ? 2 : 1;
    const Frame value = Frame::Noise(format, group, 1);
    std::vector<uint8_t> bytes(value.At<uint8_t>(0), value.At<uint8_t>(group));
    if (value.HasAlphaPlane()) bytes.insert(bytes.end(), value.AlphaAt<uint8_t>(0), value.AlphaAt<uint8_t>(1));

    for (const int width : {6, 7}) {
      for (const koJXBbox2l region : {koJXBbox2l(0, 1, width, 2), koJXBbox2l(1, 0, 4, 3), koJXBbox2l(3, 2, 1, 1)}) {
        const Frame frame = Frame::Noise(format, width, 4, 2);
        Frame expected = frame;
        expected.Paint([&](int x, int y) {
          if (!region.Contains(x, y)) return frame.Pixel(x, y);
          if (!value.HasAlphaPlane()) return value.Pixel(x % group);
          // The half of the pair follows the frame's column, not the distance from the region's
          // edge: column 3 takes the second chroma sample even where the region starts there. Both
          // halves share one alpha.
          return Samples(value.Sample(x % 2, 0, 0), value.Sample(x % 2, 0, 1), value.Alpha(0));
        });
        koJXFillRegion(frame, region, bytes.data(), koJXModeAllChannels);
        EXPECT_TRUE(SamePixels(frame, expected));
      }
    }
  }
}

TEST(FillRegion, TheModeChoosesPlanesAndFields) {
  // One pair, Cb 1, Y 2, Cr 3, Y 4, then alpha 5: column 1 reads {3, 4, 5} where everything is
  // written, and 0 where a plane or row is skipped.
  const uint8_t value[] = {1, 2, 3, 4, 5};
  const struct {
    unsigned mode;
    // Even and odd count rows here, not columns.
    Samples even_pixel, odd_pixel;
  } cases[] = {{koJXModeColor, {3, 4, 0}, {3, 4, 0}},
               {koJXModeAllChannels & ~koJXModeChannel2, {0, 0, 5}, {0, 0, 5}},
               {koJXModeAllChannels | koJXModeSkipEvenLines, {0, 0, 0}, {3, 4, 5}},
               {koJXModeAlpha | koJXModeSkipOddLines, {0, 0, 5}, {0, 0, 0}}};
  for (const auto& test : cases) {
    const Frame frame(OXELUID_CbYCrYA_24, 2, 4);
    koJXFillRegion(frame, frame.Bounds(), value, test.mode);
    for (int y = 0; y < 4; ++y)
      EXPECT_EQ(frame.Pixel(1, y), y % 2 == 0 ? test.even_pixel : test.odd_pixel) << test.mode;
  }

  const Frame interleaved(OXELUID_RGBA_RAW_32, 1, 1);
  // Channel 0 alone still writes all four samples of this pixel, while the case above without
  // channel 2 leaves the whole video plane unwritten.
  koJXFillRegion(interleaved, interleaved.Bounds(), value, koJXModeChannel0);
  EXPECT_EQ(interleaved.Pixel(0), Samples(1, 2, 3, 4));
}

TEST(FillRegion, WritesNothingThatItCannotWriteRight) {
  uint8_t value[40] = {1, 2, 3, 4};
  const Frame rgba(OXELUID_RGBA_RAW_32, 2, 2);
  // The box covers columns 1 and 2 of a frame 2 wide. It is refused, not clipped, so column 1
  // stays blank too.
  koJXFillRegion(rgba, {1, 0, 2, 1}, value, koJXModeAllChannels);
  EXPECT_EQ(rgba.Image()->FillRegion(value, 1, 0, 2, 1), oxelResultInvalidArgument);
  EXPECT_EQ(rgba, rgba.Blank());

  const Frame packed(OXELUID_MONO_10BE, 6, 2);
  koJXFillRegion(packed, packed.Bounds(), value, koJXModeAllChannels);
  EXPECT_EQ(packed.Image()->FillRegion(value, 0, 0, 3, 1), oxelResultUnexpected);
  EXPECT_EQ(packed, packed.Blank());
}

TEST(FillRegion, AColorNeedsAFormatThatHasAPacking) {
  const Frame known(OXELUID_CbYCrYA_10_6, 2, 1);
  EXPECT_EQ(kojx::FillRegionWithColor(known, known.Bounds(), {1, 1, 1, 1}, koJXModeAllChannels), oxelResultOk);
  // White in video levels: luma 940 * 64 = 60160 and chroma at the midpoint 32768, while alpha
  // takes the full 65535.
  EXPECT_EQ(known.Pixel(1), Samples(32768, 60160, 65535));

  // Half floats have no packing, nor a converter that writes them.
  const Frame unknown = Frame::Solid(OXELUID_RGBA_HALF, 1, 1, {0.5, 0.5, 0.5, 0.5});
  EXPECT_EQ(kojx::FillRegionWithColor(unknown, unknown.Bounds(), {}, koJXModeAllChannels), oxelResultFailed);
  EXPECT_EQ(unknown.Pixel(0), Samples(0.5, 0.5, 0.5, 0.5));
  EXPECT_FALSE(kojx::CanFillWithColor(OXELUID_RGBA_HALF));
}

/// The pixels that a line sets in a blank frame that is just large enough for it.
std::vector<koJXVector2l> LinePixels(int run, int rise) {
  const Frame frame(OXELUID_MONO_RAW_8_TD, run + 1, rise + 1);
  uint8_t ink = 1;
  EXPECT_EQ(frame.Image()->FillLine(&ink, 0, 0, run, rise), oxelResultOk);
  std::vector<koJXVector2l> pixels;
  for (int y = 0; y <= rise; ++y) {
    for (int x = 0; x <= run; ++x) {
      if (*frame.At<uint8_t>(x, y)) pixels.emplace_back(x, y);
    }
  }
  return pixels;
}

TEST(FillLine, SetsTheNearestPixelAtEachStep) {
  for (int run = 0; run < 24; ++run) {
    for (int rise = 0; rise < 24; ++rise) {
      const int steps = std::max(run, rise);
      const std::vector<koJXVector2l> pixels = LinePixels(run, rise);
      ASSERT_EQ(std::ssize(pixels), steps + 1) << run << " " << rise;
      // On a shallow line y must lie within 1/2 of x * rise / run. Multiplying by 2 * run keeps
      // the test in whole numbers, and a steep line gives the same with the axes exchanged. Either
      // pixel passes at a tie, so the lists below settle those.
      for (const auto [x, y] : pixels) ASSERT_LE(2 * std::abs(x * rise - y * run), steps) << run << " " << rise;
    }
  }
  // Exact ties, in the middle of a shallow line and of a steep one.
  EXPECT_EQ(LinePixels(4, 1), (std::vector<koJXVector2l>{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}));
  // Ties go to the larger y: 0.5 at x = 1 gives 1, and 1.5 at x = 3 gives 2.
  EXPECT_EQ(LinePixels(4, 2), (std::vector<koJXVector2l>{{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}));
}

TEST(FillLine, WritesOnlyTheVideoPlaneAndRefusesTheRest) {
  uint8_t memory[9] = {};
  uint8_t ink[] = {1, 2, 3};
  const auto image = EmptyImage();
  const auto first = kojx::Query<IWGImage>(image);
  image->SetPixelArray(3, 1, OXELUID_CbYCrYA_24, memory, memory + 6, 0, 0);
  // The last two arguments are the end point, so this line is the single pixel (1, 0), bytes 2 and
  // 3. The third ink byte goes unused and the alpha plane, from byte 6, stays 0.
  EXPECT_EQ(first->FillLine(ink, 1, 0, 1, 0), oxelResultOk);
  EXPECT_EQ(Samples(memory), Samples(0, 0, 1, 2, 0, 0, 0, 0, 0));
  EXPECT_EQ(first->FillLine(ink, 2, 0, 1, 0), oxelResultInvalidArgument);
  EXPECT_EQ(first->FillLine(ink, 0, 0, 3, 0), oxelResultInvalidArgument);
  first->SetPixelArray(nullptr);
  EXPECT_EQ(first->FillLine(ink, 0, 0, 1, 0), oxelResultUnexpected);

  for (const _hmwUID& format : {OXELUID_CbYCrYA_24, OXELUID_CbYCrY_V210}) {
    EXPECT_EQ(kojx::Query<IWGImage>(AllocatedImage(format, 2, 2))->FillLine(ink, 0, 0, 1, 1), oxelResultUnexpected);
  }
}

TEST(FillRegion, RunsOnTheCallingThread) {
  Frame frame(OXELUID_RGBA_RAW_32, 640, 480);
  const uint8_t value[4] = {1, 2, 3, 4};
  EXPECT_TRUE(RunsOnOneThread([&] { koJXFillRegion(frame, frame.Bounds(), value, koJXModeAllChannels); }));
  EXPECT_EQ(frame.Pixel(639, 479), Samples(1, 2, 3, 4));
}

}  // namespace
}  // namespace jxtest
