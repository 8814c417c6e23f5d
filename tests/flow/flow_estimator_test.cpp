/*
 * Measures motion between small synthetic textures whose shift is known, then checks what is made
 * from such vectors: frames in between, a colour map and a motion blur. Frames are packed at four
 * bytes a pixel, and the flow is two float arrays, u across and v down, with one value a pixel. An
 * estimator gets its two frames either from two setNextImage calls, the earlier frame first, or as
 * arguments of generateUVmap. It keeps luma images of them, so correctUVMap and warpFlow depend on
 * an earlier generateUVmap of the same object. The rendering calls take their frames and vectors
 * as arguments, which lets those tests hand in made-up flows.
 */
#include "jx/flow/flow_estimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "jx/base/scratch.h"

namespace jxtest {
namespace {

/// A smooth BGRA texture of width x height, moved right by `shift` pixels.
std::vector<unsigned char> Texture(int width, int height, double shift) {
  std::vector<unsigned char> frame(size_t(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Reading the pattern at x - shift moves it right: what shift 0 puts at column 10 appears at
      // column 12 with a shift of 2. A fractional shift needs no interpolation, because the
      // pattern is a formula.
      const double u = x - shift;
      // The two waves add at most 100 to either side of 128, so the value stays within 28 to 228
      // and the cast to a byte cannot wrap.
      const double value = 128 + 60 * std::sin(u * 0.35) + 40 * std::cos(y * 0.3 + u * 0.1);
      for (int c = 0; c < 3; ++c) frame[(size_t(y) * width + x) * 4 + c] = static_cast<unsigned char>(value);
      frame[(size_t(y) * width + x) * 4 + 3] = 255;
    }
  }
  return frame;
}

// Averages a plane of width floats a row, leaving out margin pixels on each side. Both dimensions
// must exceed 2 * margin, or count stays 0 and the result is 0 / 0. For 64 x 48 with a margin of
// 12 it averages 40 * 24 = 960 vectors.
double MeanInside(const float* values, int width, int height, int margin) {
  double sum = 0;
  int count = 0;
  for (int y = margin; y < height - margin; ++y) {
    for (int x = margin; x < width - margin; ++x, ++count) sum += values[y * width + x];
  }
  return sum / count;
}

TEST(FlowEstimator, FindsTheShiftOfATexture) {
  constexpr int kWidth = 64, kHeight = 48;
  OpticalFlowEstimator estimator(kWidth, kHeight, OF_FRAME, true, false, nullptr);
  ASSERT_EQ(estimator.status, 0);
  OFEInput input{2, 4, 4, 4, 4};
  EXPECT_EQ(estimator.setInputParams(&input), 0);
  std::vector<unsigned char> first = Texture(kWidth, kHeight, 0), second = Texture(kWidth, kHeight, 1.5);
  kojx::AlignedBuffer<float> u(kWidth * kHeight), v(kWidth * kHeight);
  // The order of these two calls sets the sign of the flow: the earlier frame goes in first, so a
  // texture that moves right gives a positive u. The null frames passed to generateUVmap below
  // make it use these two.
  ASSERT_EQ(estimator.setNextImage(first.data(), OF_FRAME, 0.0), 0);
  ASSERT_EQ(estimator.setNextImage(second.data(), OF_FRAME, 0.0), 0);
  ASSERT_EQ(estimator.generateUVmap(u.data(), v.data(), nullptr, OF_FRAME, nullptr, OF_FRAME, 3), 0);
  // The margin of 12 keeps the mean clear of the outer columns, where texture has entered or left
  // the frame and has no counterpart, and of the border of 4 set above.
  EXPECT_NEAR(MeanInside(u.data(), kWidth, kHeight, 12), 1.5, 0.2);
  EXPECT_NEAR(MeanInside(v.data(), kWidth, kHeight, 12), 0.0, 0.2);

  OpticalFlowEstimator still(kWidth, kHeight, OF_FRAME, true, false, nullptr);  // the same frame twice: no motion
  ASSERT_EQ(still.generateUVmap(u.data(), v.data(), second.data(), OF_FRAME, second.data(), OF_FRAME, 3), 0);
  for (size_t k = 0; k < u.size(); ++k) ASSERT_EQ(u[k], 0.0f) << k;
  // One float past the start of an aligned buffer is no longer aligned, and the call refuses it
  // with -1. This is why flow arrays for generateUVmap are AlignedBuffer here and not std::vector.
  EXPECT_EQ(estimator.generateUVmap(u.data() + 1, v.data(), nullptr, OF_FRAME, nullptr, OF_FRAME, 3), -1);
}

TEST(FlowEstimator, DumpsEveryLevelUpsampledIntoAFinerOne) {
  // With the pyramid dumps on, each coarse-to-fine step writes its six images, the step into full size included.
  char directory[] = "/tmp/jx_flow_levelsXXXXXX";
  // mkdtemp replaces the six X characters in place, so directory has to be a writable array and
  // holds the real path only after this call.
  ASSERT_NE(mkdtemp(directory), nullptr);
  const std::filesystem::path before = std::filesystem::current_path();
  // The dumps are looked for in the temporary directory, yet the estimator is never told its path:
  // it writes to the working directory. That setting belongs to the whole process, so it is put
  // back right after the run, before any check.
  std::filesystem::current_path(directory);
  constexpr int kWidth = 32, kHeight = 16;
  OpticalFlowEstimator estimator(kWidth, kHeight, OF_FRAME, false, false, nullptr);
  estimator.dumpPyramid = true;
  std::vector<unsigned char> first = Texture(kWidth, kHeight, 0), second = Texture(kWidth, kHeight, 1);
  kojx::AlignedBuffer<float> u(kWidth * kHeight), v(kWidth * kHeight);
  const int result = estimator.generateUVmap(u.data(), v.data(), first.data(), OF_FRAME, second.data(), OF_FRAME, 3);
  std::filesystem::current_path(before);
  EXPECT_EQ(result, 0);
  for (const char* name : {"ASmall", "BSmall", "Usmall", "Vsmall", "Ularge", "Vlarge"}) {
    for (int depth : {0, 1}) {
      // Builds names such as OFMultiASmall0_0.raw. The names in the list differ in the case of
      // "Small" and must match exactly on a case-sensitive file system.
      const std::string file = std::string("OFMulti") + name + "0_" + std::to_string(depth) + ".raw";
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(directory) / file)) << file;
    }
  }
  // Three levels have two steps between them, numbered 0 and 1, so a file with number 2 would mean
  // one step too many.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(directory) / "OFMultiASmall0_2.raw"));
  std::filesystem::remove_all(directory);
}

TEST(FlowEstimator, CorrectsTheFlowWhereTheWarpedFramesDisagree) {
  constexpr int kWidth = 48, kHeight = 32;
  OpticalFlowEstimator estimator(kWidth, kHeight, OF_FRAME, false, false, nullptr);
  std::vector<unsigned char> first = Texture(kWidth, kHeight, 0), second = Texture(kWidth, kHeight, 1);
  kojx::AlignedBuffer<float> u(kWidth * kHeight), v(kWidth * kHeight);
  ASSERT_EQ(estimator.generateUVmap(u.data(), v.data(), first.data(), OF_FRAME, second.data(), OF_FRAME, 2), 0);
  const std::vector<float> before_v(v.begin(), v.end());
  // The width of 48 is no multiple of 7, so the spoiled vectors don't line up in columns: they
  // start at column 0 in row 0, column 1 in row 1 and column 2 in row 2.
  for (size_t k = 0; k < u.size(); ++k) u[k] += k % 7 == 0 ? 6.0f : 0.0f;  // spoil some vectors
  // Taken after the spoiling and before the correction, because correctUVMap changes u and v in
  // place and the check below needs the values it was given.
  const std::vector<float> spoiled(u.begin(), u.end());
  EXPECT_EQ(estimator.correctUVMap(u.data(), v.data()), 0);
  int halved = 0;
  for (size_t k = 0; k < u.size(); ++k) {
    // Halving a float only lowers its exponent, so exact comparison works here. Both components
    // must be halved together or both left alone; a vector with just one of them changed fails.
    const bool half = u[k] == spoiled[k] * 0.5f && v[k] == before_v[k] * 0.5f;
    EXPECT_TRUE(half || (u[k] == spoiled[k] && v[k] == before_v[k])) << k;
    // A u of 0 equals its own half and would count as corrected even if nothing had been done, so
    // only nonzero ones count. Without this count, a correctUVMap that did nothing would pass.
    halved += half && spoiled[k] != 0;
  }
  EXPECT_GT(halved, 0);

  // Along a zero flow the half-flow warp reproduces both frames, and no sample falls outside.
  ojrxSetFP(estimator.incrementU, 0);
  ojrxSetFP(estimator.incrementV, 0);
  // The luma images are still those that generateUVmap made of first and second, so this part
  // relies on that call having run on the same estimator.
  estimator.warpFlow(estimator.warpedPrevious, estimator.warpedCurrent, nullptr, nullptr, estimator.lumaPrevious,
                     estimator.lumaCurrent, estimator.incrementU, estimator.incrementV);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const auto at = [&](_IplImage* image) {
        // widthStep counts bytes, so the row offset is added to the byte pointer before the cast;
        // added afterwards, it would step twice as far. Using it also allows for padded rows.
        return reinterpret_cast<const uint16_t*>(image->imageData + y * image->widthStep)[x];
      };
      // The warp's output stops at 65280, so a luma of 65535 would come back as 65280 while lower
      // values return unchanged. min needs the explicit int because its arguments are a uint16_t
      // and an int.
      ASSERT_EQ(at(estimator.warpedPrevious), std::min<int>(at(estimator.lumaPrevious), 65280));
      ASSERT_EQ(at(estimator.warpedCurrent), std::min<int>(at(estimator.lumaCurrent), 65280));
    }
  }
}

TEST(FlowEstimator, FieldsHalfALineApartShiftTheVerticalFlow) {
  constexpr int kWidth = 24, kHeight = 12;
  const std::vector<unsigned char> frame = Texture(kWidth, kHeight, 0);
  kojx::AlignedBuffer<float> u(kWidth * kHeight), v(kWidth * kHeight);
  // Both fields get the same pixels, so nothing moves in the picture and the whole vertical flow
  // comes from the offset between the fields. Its sign depends on the field the estimator itself
  // was built for.
  for (const auto& [own, expected] : {std::pair{OF_FIELD_TWO, -0.5f}, {OF_FIELD_ONE, 0.5f}}) {
    OpticalFlowEstimator estimator(kWidth, kHeight, own, false, false, nullptr);
    std::vector<unsigned char> first = frame, second = frame;
    ASSERT_EQ(estimator.generateUVmap(u.data(), v.data(), first.data(), OF_FIELD_ONE, second.data(), OF_FIELD_TWO, 1),
              0);
    for (size_t k = 0; k < v.size(); ++k) ASSERT_EQ(v[k], expected) << k;
  }
}

TEST(FlowEstimator, HoldsTheTransferTables) {
  OpticalFlowEstimator estimator(8, 8, OF_FRAME, false, false, nullptr);
  // The two tables undo each other: linearLight turns 20 into about 17.83, which rounds to 18, and
  // encoding[18] gives 20 again.
  EXPECT_EQ(estimator.encoding[18], 20);
  EXPECT_EQ(estimator.encoding[19], 21);
  EXPECT_FLOAT_EQ(estimator.linearLight[20], 17.830065f);
  OFEInput input{1, -3, 99, 0, 0};
  estimator.setInputParams(&input);
  // Border values outside the frame are brought back into it: -3 and 99 on a frame 8 pixels wide
  // leave 0 and 8.
  EXPECT_EQ(estimator.borderLeft, 0);
  EXPECT_EQ(estimator.borderRight, 8);
  char text[256] = "x";
  EXPECT_EQ(estimator.getStatsString(text), 0);
  EXPECT_STREQ(text, "");
}

TEST(FlowEstimator, FilterDecimateKeepsAConstant) {
  std::vector<unsigned char> source(4 * 6 * 4, 77), destination(2 * 3 * 4, 0);
  // The scratch array has room for 6 source rows of 2 destination pixels with 4 channels each.
  std::vector<long> temp(6 * 2 * 4);
  filterDecimateImg(source.data(), destination.data(), temp.data(), 2, 3);
  // A constant survives only if the filter weights add up to one everywhere. In a result 2 pixels
  // wide each pixel lies at an edge, so lost weight there would show as a value below 77.
  for (unsigned char value : destination) EXPECT_EQ(value, 77);
}

TEST(FlowResampling, CopiesNearTheEndsAndBlendsInTheWindow) {
  constexpr int kWidth = 32, kHeight = 8;
  OpticalFlowEstimator estimator(kWidth, kHeight, OF_FRAME, false, false, nullptr);
  std::vector<unsigned char> a(kWidth * kHeight * 4), b(a.size()), out(a.size(), 7);
  for (size_t k = 0; k < a.size(); ++k) {
    // The colours add up to the odd number 301, so their mean of 150.5 tells rounding (151) from
    // truncation (150). The fourth bytes differ too, which shows the frame they were taken from.
    a[k] = k % 4 == 3 ? 11 : 100;
    b[k] = k % 4 == 3 ? 22 : 201;
  }
  kojx::AlignedBuffer<float> u(kWidth * kHeight), v(kWidth * kHeight);
  u.Fill(0.0f);
  v.Fill(0.0f);
  const auto render = [&](float t) {
    return estimator.warpRGBImages(out.data(), OF_FRAME, a.data(), OF_FRAME, b.data(), OF_FRAME, BLEND_BOTH, nullptr,
                                   u.data(), v.data(), t, false, false, nullptr);
  };
  const std::vector<unsigned char> before = out;  // a missing frame, output or flow array is refused untouched
  EXPECT_EQ(estimator.warpRGBImages(out.data(), OF_FRAME, a.data(), OF_FRAME, nullptr, OF_FRAME, BLEND_BOTH, nullptr,
                                    u.data(), v.data(), 0.5f, false, false, nullptr),
            -1);
  EXPECT_EQ(estimator.warpRGBImages(out.data(), OF_FRAME, a.data(), OF_FRAME, b.data(), OF_FRAME, BLEND_BOTH, nullptr,
                                    u.data(), nullptr, 0.5f, false, false, nullptr),
            -1);
  EXPECT_EQ(out, before);
  ASSERT_EQ(render(0.0005f), 0);
  EXPECT_EQ(out, a);
  ASSERT_EQ(render(1.0f), 0);
  EXPECT_EQ(out, b);
  ASSERT_EQ(render(0.5f), 0);
  const auto pixel = [&](int x, int y) {
    return std::vector<int>(&out[(y * kWidth + x) * 4], &out[(y * kWidth + x) * 4 + 4]);
  };
  // The fourth byte is not blended: a mean of 11 and 22 would be 16 or 17, but the second frame's
  // 22 comes through.
  EXPECT_EQ(pixel(15, 4), (std::vector<int>{151, 151, 151, 22}));  // inside the window: the mean, rounded half away
  EXPECT_EQ(pixel(3, 4), (std::vector<int>{150, 150, 150, 22}));   // in the margin: the truncated cross-fade
  // The copies near the ends count as well as the blend, while the two refused calls do not.
  EXPECT_EQ(estimator.resampleTiming.count, 3);

  std::fill(out.begin(), out.end(), 7);
  EXPECT_EQ(estimator.warpRGBImages(out.data(), OF_FRAME, a.data(), OF_FIELD_ONE, b.data(), OF_FIELD_TWO, BLEND_BOTH,
                                    nullptr, u.data(), v.data(), 0.5f, false, false, nullptr),
            -1);
  // Here -1 comes with a written output, unlike the refusals above, so the return value alone does
  // not tell whether out has changed. Row 4 keeps the 7 in its fourth byte, so only the colours
  // are written there.
  EXPECT_EQ(pixel(15, 0), (std::vector<int>{100, 100, 100, 11}));  // rows 0 and h - 1 from the first frame
  EXPECT_EQ(pixel(15, 4), (std::vector<int>{150, 150, 150, 7}));
}

TEST(FlowResampling, WeighsFieldsAndBlendsInLinearLight) {
  constexpr int kWidth = 32, kHeight = 8;
  OpticalFlowEstimator estimator(kWidth, kHeight, OF_FRAME, false, false, nullptr);
  std::vector<unsigned char> a(kWidth * kHeight * 4, 100), b(a.size(), 201), out(a.size(), 7);
  std::vector<float> u(kWidth * kHeight, 0.0f), v(u.size(), 0.0f);
  const auto at = [&](int x, int y) { return int(out[(y * kWidth + x) * 4]); };
  // Field two against field one, rendered as field one: B is sampled half a line off, A on its lines, so A wins.
  ASSERT_EQ(estimator.warpRGBImages(out.data(), OF_FIELD_ONE, a.data(), OF_FIELD_ONE, b.data(), OF_FIELD_TWO,
                                    BLEND_BOTH, nullptr, u.data(), v.data(), 0.5f, true, false, nullptr),
            0);
  // An even blend would give about 150; exactly 100 means that B had no share.
  EXPECT_EQ(at(15, 4), 100);
  ASSERT_EQ(estimator.warpRGBImages(out.data(), OF_FRAME, a.data(), OF_FRAME, b.data(), OF_FRAME, BLEND_BOTH, nullptr,
                                    u.data(), v.data(), 0.5f, false, true, nullptr),
            0);
  // With the second flag after the position set, the blend averages the linearLight values of the
  // two bytes. The mean is then rounded to an index into encoding, which leads back to a byte.
  const float mean = 0.5f * estimator.linearLight[100] + 0.5f * estimator.linearLight[201];
  EXPECT_EQ(at(15, 4), estimator.encoding[std::lround(mean)]);
  EXPECT_EQ(estimator.warpRGBImagesPush(out.data(), OF_FRAME, a.data(), OF_FRAME, b.data(), OF_FRAME, BLEND_BOTH,
                                        nullptr, u.data(), v.data(), 0.5f, false, false, nullptr),
            -1);
}

TEST(FlowResampling, SigmoidTablesCentreOnThePosition) {
  OpticalFlowEstimator estimator(4, 4, OF_FRAME, false, false, nullptr);
  int table[257];
  estimator.makeSigmoidTable(table, 257, 0.5f, 1.2f, 0.1f, 0.1f, 0.0001f);
  EXPECT_EQ(table[64], 0);
  EXPECT_EQ(table[96], 42);
  // The middle entry holds the position times 256: 0.5 gives 128 here, and 0.25 gives 64 below.
  // Entries 96 and 160 lie equally far from it but add up to 255, not 256, so they are no exact
  // mirror images.
  EXPECT_EQ(table[128], 128);
  EXPECT_EQ(table[160], 213);
  EXPECT_EQ(table[192], 256);
  estimator.makeSigmoidTable(table, 257, 0.25f, 1.2f, 0.1f, 0.1f, 0.0001f);
  EXPECT_EQ(table[128], 64);
  estimator.makeSigmoidTable(table, 1, 0.5, 1, 0.1, 0.1, 0.0001);  // one entry: x = 0
  EXPECT_EQ(table[0], 128);

  unsigned char pixels[2][8] = {{10, 20, 30, 0, 50, 60, 70, 0}, {90, 100, 110, 0, 130, 140, 150, 0}};
  float sample[3] = {-1, -1, -1};
  // The limits are inclusive, so the last pixel can be sampled although it has no neighbour to the
  // right or below. A position of 1.01 is already outside and gives -1.
  EXPECT_EQ(bilinInterpRGB(sample, pixels[0], 1, 1, 0, 1, 0, 1, 8, nullptr), 0);
  EXPECT_EQ(sample[0], 130);
  EXPECT_EQ(bilinInterpRGB(sample, pixels[0], 1.01f, 1, 0, 1, 0, 1, 8, nullptr), -1);
  EXPECT_EQ(bilinInterpRGB(sample, pixels[0], 0.5f, 0.5f, 0, 1, 0, 1, 8, nullptr), 0);
  // Half way between all four pixels, the third channel is (30 + 70 + 110 + 150) / 4 = 90.
  EXPECT_EQ(sample[2], 90);
}

TEST(FlowColorMap, TurnsTheHueWithTheDirection) {
  OpticalFlowEstimator estimator(2, 1, OF_FRAME, false, false, nullptr);
  float u[2] = {0, 20}, v[2] = {0, 0};
  unsigned char dst[8] = {0, 0, 0, 99, 0, 0, 0, 99};
  EXPECT_EQ(estimator.generateColorMap(dst, nullptr, u, v, 0, 10, 1, false), 0);
  // The 99s show that the fourth byte of each pixel is left as it was.
  EXPECT_EQ(std::vector<int>(dst, dst + 8), (std::vector<int>{16, 16, 16, 99, 255, 197, 235, 99}));
  estimator.generateColorMap(dst, nullptr, u, v, 10, 0, 1, true);  // the bounds in either order
  EXPECT_EQ(dst[0], 16);
  unsigned char grey[4] = {40, 80, 120, 0};
  estimator.generateColorMap(dst, grey, u, v, 5, 5, 1, true);  // no motion: the source's luma alone
  // The weights add up to 4096, so the shift by 12 divides by their sum and the added 2048 rounds
  // to nearest: 360048 >> 12 = 87. The largest weight but one goes to byte 2, as the bytes are in
  // BGR order.
  const int luma = (1225 * 120 + 2404 * 80 + 467 * 40 + 2048) >> 12;
  EXPECT_EQ(std::vector<int>(dst, dst + 3), (std::vector<int>{luma, luma, luma}));
  float w[1] = {3}, z[1] = {0};
  estimator.generateColorMap(dst, nullptr, w, z, -5, 5, 1, true);  // max - range / 2 = 0: the saturation is 56
  // Works out as 707216 >> 12 = 172, so the clamp does not come into play for this vector.
  EXPECT_EQ(dst[1], std::clamp((4096 * (16 + 175) - 1378 * 56 + 2048) >> 12, 0, 255));
}

TEST(FlowMotionBlur, MixesTheFrameWithItsTrail) {
  constexpr int kWidth = 40, kHeight = 6;
  OpticalFlowEstimator estimator(kWidth, kHeight, OF_FRAME, false, false, nullptr);
  OFEInput input{1, 0, 0, 0, 0};
  estimator.setInputParams(&input);
  std::vector<unsigned char> frame = Texture(kWidth, kHeight, 0), out(frame.size(), 5);
  estimator.setNextImage(frame.data(), OF_FRAME, 0.0);
  estimator.setNextImage(frame.data(), OF_FRAME, 0.0);
  // The two frames are identical, so these vectors are the only source of motion: a blur shows
  // that the call follows the flow it is given.
  std::vector<float> u(kWidth * kHeight, 8.0f), v(kWidth * kHeight, 0.0f);
  ASSERT_EQ(estimator.motionBlur(out.data(), frame.data(), OF_FRAME, frame.data(), OF_FRAME, u.data(), v.data(),
                                 BLUR_BOX, 4, 2, 6, 0.5f, 1.0f),
            0);
  for (size_t k = 0; k < frame.size(); ++k) {
    if (k % 4 != 3) {
      ASSERT_EQ(out[k], frame[k]) << k;  // mix 1: the frame itself
    }
  }
  ASSERT_EQ(estimator.motionBlur(out.data(), frame.data(), OF_FRAME, frame.data(), OF_FRAME, u.data(), v.data(),
                                 BLUR_BOX, 4, 2, 6, 0.5f, 0.0f),
            0);
  // Column 20 of row 0 is the middle of the 40 pixel row, far from both ends for a motion of 8
  // pixels.
  EXPECT_NE(out[4 * 20], frame[4 * 20]);  // blurred along the motion
  EXPECT_EQ(out[3], 5);                   // byte 3 is not written
  // A filter type the estimator does not know is refused and not replaced by a default.
  EXPECT_EQ(estimator.motionBlur(out.data(), frame.data(), OF_FRAME, frame.data(), OF_FRAME, u.data(), v.data(),
                                 static_cast<BlurFilterType>(9), 4, 2, 6, 0.5f, 0.0f),
            -1);
}

}  // namespace
}  // namespace jxtest
