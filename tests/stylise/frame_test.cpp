#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "jx/base/interface_ptr.h"
#include "jx/image/image_tools.h"
#include "jx/maths/random.h"
#include "jx/stylise/anti_alias.h"
#include "jx/stylise/sine_table.h"
#include "jx/stylise/stylise_frame.h"
#include "stylise/stylise_test.h"
#include "support/paths.h"
#include "support/runs.h"

namespace jxtest {
namespace {

using namespace ZarnVexor;

TEST(StyliseFrame, InitDerivesTheFrameAndKeepsTheInputs) {
  const Frame frame = Video(7, 5);
  const struct {
    double aspect;
    double inverse;
  } aspects[] = {{0, 1.0}, {5e-10, 1.0}, {2.0, 0.5}, {-1e-9, -1e9}};
  for (const auto& c : aspects) {
    CommonInfo info;
    info.pixelAspect = c.aspect;
    info.marginLeft = 3.9;
    info.marginRight = -3.9;
    info.marginBottom = 0.5;
    info.marginTop = 10.0;
    EXPECT_EQ(info.Init(frame), kResultOk);
    EXPECT_DOUBLE_EQ(info.invPixelAspect, c.inverse) << c.aspect;
    EXPECT_EQ(info.width, 7);
    EXPECT_EQ(info.height, 5);
    EXPECT_EQ(info.maxX, 6);
    EXPECT_EQ(info.maxY, 4);
    EXPECT_EQ(info.marginLeftPx, 3);
    EXPECT_EQ(info.marginRightPx, -3);
    EXPECT_EQ(info.marginBottomPx, 0);
    EXPECT_EQ(info.marginTopPx, 10);
    EXPECT_EQ(info.marginLeft, 3.9);
    EXPECT_EQ(info.pixelAspect, c.aspect);
  }
  CommonInfo info;
  info.Init(frame);
  info.invPixelAspect = 0.25;
  info.marginLeft = 2;
  EXPECT_EQ(info.Init(nullptr), kResultInvalidArgument);
  EXPECT_EQ(info.width + info.height + info.maxX + info.maxY + info.marginLeftPx, 0);
  EXPECT_EQ(info.invPixelAspect, 0.25);
  EXPECT_EQ(info.marginLeft, 2);
}

TEST(StyliseFrame, PixelsAreReadWithoutAlphaAndWrittenOpaque) {
  const Frame frame = Video(3, 2);
  CommonInfo info = RecordOf(frame);
  unsigned char* const base = frame.At<unsigned char>(0, 1);  // The top row comes first.
  SetAt(frame, 2, 1, Bgra(10, 20, 30, 40));
  unsigned word;
  getPixel(base, 2, 1, word, info);
  EXPECT_EQ(word, Bgra(10, 20, 30, 40));
  unsigned char red, green, blue, alpha = 9;
  getPixel(base, 2, 1, &red, &green, &blue, &alpha, info);
  EXPECT_EQ(red + 0, 30);
  EXPECT_EQ(green + 0, 20);
  EXPECT_EQ(blue + 0, 10);
  EXPECT_EQ(alpha + 0, 0);

  putPixel(base, 1, 0, (unsigned char)1, (unsigned char)2, (unsigned char)3, (unsigned char)4, info);
  EXPECT_EQ(At(frame, 1, 0), Bgra(3, 2, 1, 255));
  putPixel(base, 0, 1, -5.0, 0.999, 255.5, 0.0, info);
  EXPECT_EQ(At(frame, 0, 1), Bgra(255, 0, 0, 255));
  putPixel(base, 0, 0, 1000.0, 254.99, std::nan(""), 7.0, info);
  EXPECT_EQ(At(frame, 0, 0), Bgra(0, 254, 255, 255));
}

TEST(StyliseFrame, PackedArithmeticRoundsEachStep) {
  unsigned char out[4];
  const auto combined = [&](double weight, uint32_t first, uint32_t second) {
    weightedRGBACombine(out, weight, first, second);
    uint32_t word;
    std::memcpy(&word, out, 4);
    return word;
  };
  EXPECT_EQ(combined(0.5, 0xC8C8C8C8, 0x64646464), 0x96969696u);  // 200 and 100 give 150.
  EXPECT_EQ(combined(1.0, 0xFFFFFFFF, 0), 0xFEFEFEFEu);           // c stops at 255.
  EXPECT_EQ(combined(7.0, 0xFFFFFFFF, 0), 0xFEFEFEFEu);
  EXPECT_EQ(combined(0.0, 0x12345678, 0x9ABCDEF0), 0x9ABCDEF0u);
  EXPECT_EQ(combined(-2.0, 0x12345678, 0x9ABCDEF0), 0x9ABCDEF0u);
  EXPECT_EQ(combined(std::nan(""), 0x12345678, 0x9ABCDEF0), 0x9ABCDEF0u);

  // Per channel (a * wa + b * wb + 128) >> 8; carries beyond a channel are cut.
  EXPECT_EQ(LinearCombine(Bgra(10, 200, 0, 255), 192, Bgra(30, 100, 255, 1), 64), Bgra(15, 175, 64, 192));
  EXPECT_EQ(LinearCombine((unsigned char)200, 192, (unsigned char)100, 64), 175);
  EXPECT_EQ(LinearCombine((unsigned char)255, 512, (unsigned char)0, 0), 254);  // 510, of which the low byte
  EXPECT_EQ(LinearCombine((unsigned char)255, 300, (unsigned char)0, 0), 43);

  // Rows by fx, then columns by fy, rounding each of the three; the byte form rounds once.
  const uint32_t corners[] = {Bgra(0, 100, 255, 0), Bgra(255, 101, 0, 0), Bgra(0, 0, 0, 255), Bgra(1, 3, 255, 255)};
  const uint32_t packed = BilinearCombine(corners[0], corners[1], corners[2], corners[3], 64, 192);
  for (int channel = 0; channel < 4; ++channel) {
    const auto c = [&](int i) { return int(Channel(corners[i], channel)); };
    const int top = (c(0) * 192 + c(1) * 64 + 128) >> 8, bottom = (c(2) * 192 + c(3) * 64 + 128) >> 8;
    EXPECT_EQ(int(Channel(packed, channel)), (top * 64 + bottom * 192 + 128) >> 8) << channel;
    EXPECT_EQ(
        BilinearCombine((unsigned char)c(0), (unsigned char)c(1), (unsigned char)c(2), (unsigned char)c(3), 64, 192),
        (64 * (192 * c(0) + 64 * c(1)) + 192 * (192 * c(2) + 64 * c(3)) + 32768) >> 16)
        << channel;
  }
}

TEST(StyliseFrame, SamplesClampIntoTheFrameAndInterpolateAlpha) {
  Frame frame = Video(4, 4);
  CommonInfo info = RecordOf(frame);
  const unsigned char* base = frame.At<unsigned char>(0, 3);
  unsigned char out[4];
  const auto sampled = [&](double x, double y) {
    sampleRGBImg(out, base, x, y, info);
    uint32_t word;
    std::memcpy(&word, out, 4);
    return word;
  };
  EXPECT_EQ(sampled(3, 3), At(frame, 3, 3));
  EXPECT_EQ(sampled(99, 1e300), At(frame, 3, 3));
  EXPECT_EQ(sampled(std::nan(""), -1), At(frame, 0, 0));
  EXPECT_EQ(sampled(-3.0, 2.5), LinearCombine(At(frame, 0, 2), 128, At(frame, 0, 3), 128));
  EXPECT_EQ(sampled(3, 1.25), LinearCombine(At(frame, 3, 1), 192, At(frame, 3, 2), 64));
  EXPECT_EQ(sampled(1.5, 3), LinearCombine(At(frame, 1, 3), 128, At(frame, 2, 3), 128));
  EXPECT_EQ(sampled(1.75, 0.5),
            BilinearCombine(At(frame, 1, 0), At(frame, 2, 0), At(frame, 1, 1), At(frame, 2, 1), 192, 128));
}

TEST(StyliseFrame, ReflectionMirrorsIntoTheActiveRegion) {
  const Frame frame = Video(40, 30);
  CommonInfo info;
  info.marginLeft = 10;
  info.marginRight = 19;  // columns 10 to 20
  info.marginTop = 2;
  info.marginBottom = 7;  // rows 2 to 22
  info.Init(frame);
  const struct {
    int x, expected;
  } columns[] = {{7, 13}, {24, 16}, {33, 13}, {15, 15}, {-1000000, 20}, {INT32_MIN, 12}};
  for (const auto& c : columns) {
    int x = c.x, y = 5;
    reflectEdgePixels(x, y, info, false, false);
    EXPECT_EQ(x, c.expected) << c.x;
    EXPECT_EQ(y, 5);
  }
  int x = 24, y = 25;
  reflectEdgePixels(x, y, info, false, true);
  EXPECT_EQ(x, 24);
  EXPECT_EQ(y, 19);
  x = -1, y = 5;
  reflectEdgePixels(x, y, info, true, false);
  EXPECT_EQ(x, -1);

  double rx = 7.5, ry = 23.5;
  reflectEdgePixels(rx, ry, info, false);
  EXPECT_EQ(rx, 12.5);
  EXPECT_EQ(ry, 20.5);
  rx = 33.25;
  reflectEdgePixels(rx, ry, info, false);
  EXPECT_EQ(rx, 13.25);

  CommonInfo plain = RecordOf(frame);
  x = -1, y = 0;
  reflectEdgePixels(x, y, plain, false, false);
  EXPECT_EQ(x, 1);
  // An active region of one column clamps into the frame.
  plain.marginLeftPx = 5;
  plain.marginRightPx = plain.maxX - 5;
  x = 50;
  reflectEdgePixels(x, y, plain, false, false);
  EXPECT_EQ(x, 39);
}

TEST(StyliseSineTable, LooksUpTheNearestOrInterpolatedEntry) {
  EXPECT_EQ(SinTabLookupFast(0), 0);
  EXPECT_EQ(CosTabLookupFast(0), 1);
  EXPECT_EQ(SinTabLookupFast(std::numbers::pi / 4), std::sin(128 * 0.006135923151542565));
  EXPECT_EQ(SinTabLookupFast(std::numbers::pi / 4), 0.7071067811865475);
  EXPECT_EQ(CosTabLookupFast(std::numbers::pi), -1);
  EXPECT_EQ(SinTabLookup(std::numbers::pi / 2), 1);
  EXPECT_EQ(SinTabLookup(2 * std::numbers::pi), 0);
  EXPECT_EQ(SinTabLookupFast(2 * std::numbers::pi), 0);
  EXPECT_NEAR(g_adfSinTable[1024], -2.449e-16, 1e-19);
  EXPECT_EQ(g_adfSinTable[1024], std::sin(6.283185307179586));
  // A position of -0.5 rounds away from zero, to entry 1023.
  EXPECT_EQ(SinTabLookupFast(-0.5 / 162.97466172610083), g_adfSinTable[1023]);
  for (const double angle : {0.3, 1.1, 2.9, 100.7}) {
    // Entry 1024 - n is the sine of another double, so the symmetry holds to the last bit or two.
    EXPECT_NEAR(SinTabLookupFast(-angle), -SinTabLookupFast(angle), 1e-15) << angle;
    double cosine, sine;
    CosAndSinTabLookupFast(angle, cosine, sine);
    EXPECT_EQ(cosine, CosTabLookupFast(angle));
    EXPECT_EQ(sine, SinTabLookupFast(angle));
    CosAndSinTabLookup(angle, cosine, sine);
    EXPECT_EQ(cosine, CosTabLookup(angle));
    EXPECT_EQ(sine, SinTabLookup(angle));
    EXPECT_NEAR(SinTabLookup(angle), std::sin(angle), 2e-5);
    EXPECT_NEAR(CosTabLookup(-angle), std::cos(angle), 2e-5);
  }
  // Halfway between entries 3 and 4.
  EXPECT_EQ(SinTabLookup(3.5 * 0.006135923151542565), g_adfSinTable[3] + 0.5 * (g_adfSinTable[4] - g_adfSinTable[3]));
}

TEST(StyliseAntiAlias, UpsamplingRepeatsAndAveragesHalvesUp) {
  const Frame in = Frame::FromRows(OXELUID_BGRA_RAW_32_VIDEO, {{10, 0, 0, 255, 13, 1, 0, 255}});
  Frame out(OXELUID_BGRA_RAW_32_VIDEO, 4, 2);
  upsampleImg(in, out);
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(Channel(At(out, 0, row), 0), 10u);
    EXPECT_EQ(Channel(At(out, 1, row), 0), 12u);
    EXPECT_EQ(Channel(At(out, 2, row), 0), 13u);
    EXPECT_EQ(Channel(At(out, 3, row), 0), 13u);
    EXPECT_EQ(Channel(At(out, 1, row), 1), 1u);
  }
  // Odd rows average the rows about them; the last repeats the one before.
  const Frame tall = Video(3, 3);
  Frame doubled(OXELUID_BGRA_RAW_32_VIDEO, 6, 6);
  upsampleImg(tall, doubled);
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ(At(doubled, x, 1), LinearCombine(At(doubled, x, 0), 128, At(doubled, x, 2), 128));
    EXPECT_EQ(At(doubled, x, 5), At(doubled, x, 4));
  }
  EXPECT_EQ(At(doubled, 4, 2), At(tall, 2, 1));
  // Too small an output is not written.
  Frame small(OXELUID_BGRA_RAW_32_VIDEO, 5, 6);
  upsampleImg(tall, small);
  EXPECT_EQ(small, small.Blank());
}

TEST(StyliseAntiAlias, DecimationKeepsFlatAndLinearPictures) {
  Frame doubled = Frame::Solid(OXELUID_BGRA_RAW_32_VIDEO, 14, 10, {77, 0, 255, 128});
  Frame out(OXELUID_BGRA_RAW_32_VIDEO, 7, 5);
  filterDecimateImg(doubled, out);
  EXPECT_EQ(out, Frame::Solid(OXELUID_BGRA_RAW_32_VIDEO, 7, 5, {77, 0, 255, 128}));
  // A ramp across stays a ramp away from the edges: 16 s(2j) + 9 (s(2j - 1) + s(2j + 1)) - s(2j - 3) - s(2j + 3).
  doubled.Paint([](int x, int) { return Samples(10 * x, 0, 0, 255); });
  filterDecimateImg(doubled, out);
  for (int j = 2; j <= 5; ++j) EXPECT_EQ(Channel(At(out, j, 2), 0), 20u * j) << j;
  // The edges: 16 s(0) + 18 s(1) - 2 s(3), and the last column 16 s(12) + 9 s(13) + 8 s(11) - s(9).
  EXPECT_EQ(Channel(At(out, 0, 2), 0), (18 * 10 - 2 * 30 + 16) >> 5);
  EXPECT_EQ(Channel(At(out, 6, 2), 0), (16 * 120 + 9 * 130 + 8 * 110 - 90 + 16) >> 5);
  // Down the rows the outer taps lie two rows out: 16 t(0) + 18 t(1) - 2 t(2) at the top, 16 t(2) + 8 t(1) + 9 t(3) -
  // t(4) next, and 16 t(8) + 18 t(7) - 2 t(6) at the bottom. Paint counts rows from the bottom.
  doubled.Paint([](int, int y) { return Samples(10 * (9 - y), 0, 0, 255); });
  filterDecimateImg(doubled, out);
  const uint32_t down[] = {(18 * 10 - 2 * 20 + 16) >> 5, (16 * 20 + 8 * 10 + 9 * 30 - 40 + 16) >> 5, 40, 60,
                           (16 * 80 + 18 * 70 - 2 * 60 + 16) >> 5};
  for (int row = 0; row < 5; ++row) EXPECT_EQ(Channel(At(out, 3, row), 0), down[row]) << row;
  // A bright column rings below zero beside it, and the bytes are clamped only at the end.
  Frame line = Frame::Solid(OXELUID_BGRA_RAW_32_VIDEO, 14, 10, {0, 0, 0, 0});
  line.Paint([](int x, int) { return Samples(x == 7 ? 255 : 0, x == 7 ? 255 : 0, 0, 0); });
  filterDecimateImg(line, out);
  for (int row = 0; row < 5; ++row) {
    EXPECT_EQ(Channel(At(out, 2, row), 0), 0u);
    EXPECT_EQ(Channel(At(out, 3, row), 0), (9 * 255 + 16) >> 5);
  }
}

TEST(StyliseAntiAlias, DecimatesTallFramesAsOnePassDownTheRows) {
  // A ramp down the rows stays a ramp in every middle row, on either side of each band of rows.
  Frame ramp(OXELUID_BGRA_RAW_32_VIDEO, 14, 106);
  ramp.Paint([](int, int y) { return Samples(105 - y, 0, 0, 255); });  // frame row r holds r
  Frame out(OXELUID_BGRA_RAW_32_VIDEO, 7, 53);
  filterDecimateImg(ramp, out);
  for (int row = 2; row <= 51; ++row) ASSERT_EQ(Channel(At(out, 3, row), 0), 2u * row) << row;
  EXPECT_EQ(Channel(At(out, 3, 52), 0), (16u * 104 + 18 * 103 - 2 * 102 + 16) >> 5);

  // One thread and many, and an output that lies over the last rows of the doubled frame, which the rows above it read.
  // The taller frame has enough bands to be split among threads (where the machine has two), so that a task starts
  // below the first band.
  for (const int height : {61, 203}) {
    const Frame tall = Video(2 * 23, 2 * height, 5);
    Frame several(OXELUID_BGRA_RAW_32_VIDEO, 23, height), serial_out = several.Blank();
    const auto run = [&] { filterDecimateImg(tall, several); };
    if (height > 61 && s_oGlobalTBBManager.GetMaxArenaConcurrency() > 1) {
      EXPECT_FALSE(RunsOnOneThread(run));
    } else {
      run();
    }
    {
      const OneThread serial;
      filterDecimateImg(tall, serial_out);
    }
    EXPECT_EQ(serial_out, several) << height;
  }
  const Frame doubled = Video(2 * 23, 2 * 61, 5);
  Frame many(OXELUID_BGRA_RAW_32_VIDEO, 23, 61);
  filterDecimateImg(doubled, many);
  const Frame work = doubled;
  void* memory = nullptr;
  work.Image2()->GetPixelArray(&memory, nullptr);
  iptr<IWGImage2> inside;
  ASSERT_EQ(koJXCreateImage(IID_IWGImage2, inside.Receive()), oxelResultOk);
  unsigned char* const last_rows = static_cast<unsigned char*>(memory) + (2 * 23 * 2 * 61 - 23 * 61) * 4;
  ASSERT_EQ(inside->SetPixelArray(23, 61, OXELUID_BGRA_RAW_32_VIDEO, last_rows, nullptr, 0, 0), oxelResultOk);
  filterDecimateImg(work, inside);
  EXPECT_EQ(Frame::CopyOf(inside.Get()), many);
}

TEST(StyliseAntiAlias, BothPathsUpsampleAlike) {
  // Widths either side of the blocks of four and eight pixels, whose last pixel is repeated.
  for (const int width : {1, 2, 4, 5, 6, 8, 9, 13, 37}) {
    for (const int height : {1, 2, 5}) {
      const Frame in = Video(width, height, uint32_t(width + height));
      Frame vector(OXELUID_BGRA_RAW_32_VIDEO, 2 * width, 2 * height), scalar = vector.Blank();
      upsampleImg(in, vector);
      const ScalarPathGuard guard;
      upsampleImg(in, scalar);
      ASSERT_EQ(vector, scalar) << width << "x" << height;
    }
  }
}

TEST(StyliseAntiAlias, BothPathsDecimateAlike) {
  // Noise rings below 0 and above 255 everywhere; odd sizes leave columns and rows to the scalar loops, and widths
  // either side of the blocks of four columns and of 32 values leave some to the blocks of two and of 16.
  for (const auto& [width, height] : {std::pair{41, 19}, {8, 6}, {3, 3}, {13, 5}, {6, 4}, {7, 3}, {12, 4}, {20, 3}}) {
    const Frame doubled = Video(2 * width, 2 * height, uint32_t(width));
    Frame vector(OXELUID_BGRA_RAW_32_VIDEO, width, height), scalar(OXELUID_BGRA_RAW_32_VIDEO, width, height);
    filterDecimateImg(doubled, vector);
    const ScalarPathGuard guard;
    filterDecimateImg(doubled, scalar);
    EXPECT_EQ(vector, scalar) << width;
  }
}

TEST(StyliseRandom, BitsAreTheStateAfterOneStep) {
  CXNRandom<double> random;
  random.SetXorshift32Seed(12345);
  bool odd = false, even = false;
  for (int i = 0; i < 64; ++i) {
    const unsigned bits = random.GetBits31();
    EXPECT_EQ(bits, random.GetXorshift32Seed() >> 1);
    (bits % 2 ? odd : even) = true;
  }
  EXPECT_TRUE(odd && even);
  CXNRandom<float> other;
  other.SetXorshift32Seed(12345);
  for (int i = 0; i < 64; ++i) other.GetBits31();
  EXPECT_EQ(other.GetXorshift32Seed(), random.GetXorshift32Seed());
}

}  // namespace
}  // namespace jxtest
