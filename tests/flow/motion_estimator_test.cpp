/*
 * Exercises MotionEstimator through a small subclass: taking frames in as luma, setting regions,
 * halving and doubling images, and dumping them to a file. The tests call the estimator's members
 * directly and read its images and counters. Images made with its create calls belong to the test,
 * which releases them with ojrxDeallocate, while luma and scratch images are reached through the
 * estimator and left to it. Expected values are either written out or rebuilt from the estimator's
 * own taps by a plain loop.
 */
#include "jx/flow/motion_estimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace jxtest {
namespace {

// Supplies getStatsString with an empty text and a result of 0, and fixes the last constructor
// argument to false, so a test needs to give just the size.
struct Estimator : MotionEstimator {
  Estimator(int width, int height, OF_FIELD_TYPE field = OF_FRAME) : MotionEstimator(width, height, field, false) {}
  int getStatsString(char* buffer) override {
    buffer[0] = 0;
    return 0;
  }
};

uint16_t Luma(const _IplImage* image, int x, int y) {
  // Steps by widthStep in bytes before the cast, so padded rows are read correctly. The image must
  // hold 16-bit samples and x, y must lie inside it.
  return reinterpret_cast<const uint16_t*>(image->imageData + y * image->widthStep)[x];
}

TEST(MotionEstimator, TakesFramesAsLumaAndFillsTheMargins) {
  Estimator estimator(32, 4);
  ASSERT_EQ(estimator.status, 0);
  // Everything but columns 10 and 11 stays 0, so a margin value other than 0 can have come only
  // from column 10.
  std::vector<uint8_t> frame(32 * 4 * 4, 0);
  for (int y = 0; y < 4; ++y) {
    for (int c = 0; c < 3; ++c) frame[(y * 32 + 10) * 4 + c] = 200;  // column 10 grey: luma 200 x 256
    const uint8_t pixel[4] = {10, 20, 30, 0};
    std::memcpy(&frame[(y * 32 + 11) * 4], pixel, 4);
  }
  ASSERT_EQ(estimator.setNextImage(frame.data(), OF_FRAME, 0.0), 0);
  EXPECT_EQ(Luma(estimator.lumaCurrent, 10, 1), 51200);
  // Weights of 29, 150 and 77, which sum to 256, give this value: 29 x 10 + 150 x 20 + 77 x 30 is
  // 5600.
  EXPECT_EQ(Luma(estimator.lumaCurrent, 11, 1), 5600);
  EXPECT_EQ(Luma(estimator.lumaCurrent, 3, 1), 25600);  // half the first frame's edge value
  // The first frame leaves the same margin value in the previous image as in the current one.
  EXPECT_EQ(Luma(estimator.lumaPrevious, 3, 2), 25600);
  // The same frame again brings the margin up to the full edge value, 51200, so the margin depends
  // on the call before as well as on the frame.
  ASSERT_EQ(estimator.setNextImage(frame.data(), OF_FRAME, 0.0), 0);
  EXPECT_EQ(Luma(estimator.lumaCurrent, 3, 1), 51200);
  EXPECT_EQ(estimator.frameCounter, 2);
  EXPECT_EQ(estimator.frameTiming.count, 2);
}

TEST(MotionEstimator, SetsRegionsForTwoToOneReduction) {
  Estimator estimator(8, 8);
  _IplROI roi{};
  // The bounds 3 to 10 and 5 to 6 include both ends. They are widened to begin on an even position
  // and end on an odd one: 2 to 11 is 10 wide and 4 to 7 is 4 high.
  EXPECT_EQ(estimator.setROIBounds(&roi, 3, 10, 5, 6, 0, 0, 100, 100), 0);
  EXPECT_EQ(roi.xOffset, 2);
  EXPECT_EQ(roi.yOffset, 4);
  EXPECT_EQ(roi.width, 10);
  EXPECT_EQ(roi.height, 4);
  // With 1 in place of 0 the bounds are kept as given: 3 to 10 is 8 wide and 5 to 6 is 2 high.
  EXPECT_EQ(estimator.setROIBounds(&roi, 3, 10, 5, 6, 0, 1, 100, 100), 0);
  EXPECT_EQ(roi.xOffset, 3);
  EXPECT_EQ(roi.width, 8);
  EXPECT_EQ(roi.height, 2);
}

TEST(MotionEstimator, PyramidOperationsKeepConstantsConstant) {
  Estimator estimator(8, 8);
  _IplImage* source = estimator.create16bitHeader(8, 8, 1, 0);
  _IplImage* half = estimator.create16bitHeader(4, 4, 1, 1);
  ojrxSet(source, 200 * 256);
  // The source comes first here, whereas the upsampling and fixed-point calls below take their
  // destination first. A flat image has to stay flat right up to its edges.
  EXPECT_EQ(estimator.decimateByTwo(source, half, 0), 0);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Luma(half, x, y), 200 * 256);
  }
  _IplImage* coarse = estimator.createFloatHeader(2, 2, 1, 0);
  _IplImage* fine = estimator.createFloatHeader(4, 4, 1, 1);
  ojrxSetFP(coarse, 1.0f);
  // Values double along with the size, since a displacement of one coarse sample spans two fine
  // ones; hence 2.0 throughout.
  EXPECT_EQ(estimator.multiplyAndUpsampleByTwo(fine, coarse), 0);
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(reinterpret_cast<float*>(fine->imageData)[k], 2.0f, 1e-5);
  _IplImage* values = estimator.createFloatHeader(4, 1, 1, 0);
  // The scale is 256 with limits at both ends: -1 gives 0, 0.5 gives 128, and 255.999 x 256 is
  // 65535.74, which ends as 65535. The upper limit here is 65535 and not 65280.
  const float in[4] = {-1.0f, 0.5f, 255.999f, 300.0f};
  std::memcpy(values->imageData, in, sizeof in);
  _IplImage* fixed = estimator.create16bitHeader(4, 1, 1, 1);
  EXPECT_EQ(estimator.convertFloatToFixed(fixed, values), 0);
  EXPECT_EQ(Luma(fixed, 0, 0), 0);
  EXPECT_EQ(Luma(fixed, 1, 0), 128);
  EXPECT_EQ(Luma(fixed, 2, 0), 65535);
  EXPECT_EQ(Luma(fixed, 3, 0), 65535);
  for (_IplImage* image : {source, half, coarse, fine, values, fixed}) ojrxDeallocate(image, 3);
}

TEST(MotionEstimator, DoublingAFlowInterpolatesAlongRowsThenColumns) {
  // Each destination sample from the doubling rule along the row and then down the column, a missing neighbour being
  // the last one, into a frame twice the size or one less in either direction.
  Estimator estimator(8, 8);
  _IplImage* coarse = estimator.createFloatHeader(3, 2, 1, 0);
  for (int y = 0; y < 2; ++y) {
    // The rows are 0, 1, 4 and 10, 11, 14. The uneven steps along x make a wrong neighbour or tap
    // show.
    for (int x = 0; x < 3; ++x) reinterpret_cast<float*>(coarse->imageData + y * coarse->widthStep)[x] = x * x + 10 * y;
  }
  // The taps are read from the estimator, so the test checks the rule and its order of operations
  // and not the tap values.
  const float side = estimator.upTapSide, half = estimator.upTapHalf, centre = estimator.upTapCentre;
  // Even outputs weigh a sample with its two neighbours, odd ones lie between two samples. n
  // samples give 2n outputs, or 2n - 1 without whole, when the last odd one is dropped: three give
  // 6 or 5.
  const auto doubled = [&](const std::vector<float>& line, bool whole) {
    const int n = static_cast<int>(line.size());
    const auto at = [&](int k) { return line[static_cast<size_t>(std::clamp(k, 0, n - 1))]; };
    std::vector<float> out;
    for (int j = 0; j < n; ++j) {
      out.push_back(centre * at(j) + side * (at(j - 1) + at(j + 1)));
      if (j < n - 1 || whole) out.push_back(half * (at(j) + at(j + 1)));
    }
    return out;
  };
  for (const auto& [width, height] : {std::pair{6, 4}, std::pair{5, 3}, std::pair{6, 3}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    std::vector<std::vector<float>> across;
    for (int y = 0; y < 2; ++y) {
      const float* row = reinterpret_cast<const float*>(coarse->imageData + y * coarse->widthStep);
      across.push_back(doubled({row, row + 3}, width == 6));
    }
    _IplImage* fine = estimator.createFloatHeader(width, height, 1, 1);
    ASSERT_EQ(estimator.multiplyAndUpsampleByTwo(fine, coarse), 0);
    for (int x = 0; x < width; ++x) {
      // The columns are built from rows already doubled. The order matters, as the comparison is
      // exact and rounding differs the other way round.
      const std::vector<float> column = doubled({across[0][size_t(x)], across[1][size_t(x)]}, height == 4);
      for (int y = 0; y < height; ++y) {
        EXPECT_EQ(reinterpret_cast<const float*>(fine->imageData + y * fine->widthStep)[x], column[size_t(y)])
            << x << ", " << y;
      }
    }
    ojrxDeallocate(fine, 3);
  }
  // Into the estimator's own scratch image, which holds the doubled rows: each column is doubled in place in turn, so
  // that the rule reads the outputs already written above it.
  const _IplImage& scratch = *estimator.floatA;
  // The scratch image's own size decides whether the last odd output exists in each direction.
  const bool whole_x = scratch.width == 6, whole_y = scratch.height == 4;
  std::vector<std::vector<float>> across;
  for (int y = 0; y < 2; ++y) {
    const float* row = reinterpret_cast<const float*>(coarse->imageData + y * coarse->widthStep);
    across.push_back(doubled({row, row + 3}, whole_x));
  }
  ASSERT_EQ(estimator.multiplyAndUpsampleByTwo(estimator.floatA, coarse), 0);
  for (int x = 0; x < (whole_x ? 6 : 5); ++x) {
    std::vector<float> column = {across[0][size_t(x)], across[1][size_t(x)], 0, 0};
    // This reads the column as it stands now, not a saved copy. Output 1 overwrites the second
    // input before j = 1 uses it, so output 2 is built from outputs 0 and 1.
    const auto at = [&](int k) { return column[size_t(std::clamp(k, 0, 1))]; };
    for (int j = 0; j < 2; ++j) {
      column[size_t(2 * j)] = centre * at(j) + side * (at(j - 1) + at(j + 1));
      if (j < 1 || whole_y) column[size_t(2 * j + 1)] = half * (at(j) + at(j + 1));
    }
    for (int y = 0; y < (whole_y ? 4 : 3); ++y) {
      EXPECT_EQ(reinterpret_cast<const float*>(scratch.imageData + y * scratch.widthStep)[x], column[size_t(y)])
          << x << ", " << y;
    }
  }
  ojrxDeallocate(coarse, 3);
}

TEST(MotionEstimator, DumpsHaveABigEndianHeader) {
  Estimator estimator(3, 2);
  _IplImage* image = estimator.create16bitHeader(3, 2, 1, 1);
  std::FILE* file = std::tmpfile();
  ASSERT_EQ(estimator.dumpImgFile(image, "unused", 1, nullptr, file), 0);
  EXPECT_EQ(std::ftell(file), 56);
  // A file passed in is left open at its end, so the test rewinds it to read the header and closes
  // it itself.
  std::rewind(file);
  unsigned char first[4] = {9, 9, 9, 9};
  ASSERT_EQ(std::fread(first, 1, 4, file), 4u);
  // The first word is 1 with its lowest byte last, whatever the byte order of the machine.
  EXPECT_EQ(first[3], 1);
  EXPECT_EQ(first[0], 0);
  std::fclose(file);
  // A directory and a name make the path; floats are written as big-endian words.
  char directory[] = "/tmp/jx_flow_dumpXXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  _IplImage* one = estimator.createFloatHeader(1, 1, 1, 0);
  reinterpret_cast<float*>(one->imageData)[0] = 1.0f;
  ASSERT_EQ(estimator.dumpImgFile(one, "a.raw", 0, directory, nullptr), 0);
  const std::string path = std::string(directory) + "/a.raw";
  std::FILE* written = std::fopen(path.c_str(), "rb");
  ASSERT_NE(written, nullptr);
  unsigned char bytes[32] = {};
  EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, written), 32u);
  std::fclose(written);
  EXPECT_EQ(bytes[15], 32);  // bits per sample
  EXPECT_EQ(bytes[19], 2);   // float
  // The sample follows 28 bytes of header. 1.0f is 0x3F800000, here with the highest byte first.
  EXPECT_EQ(std::vector<int>(bytes + 28, bytes + 32), (std::vector<int>{0x3F, 0x80, 0, 0}));
  // The file has to go first, since a directory can be removed only when empty.
  std::remove(path.c_str());
  std::remove(directory);
  ojrxDeallocate(one, 3);
  // A name of 300 characters is refused with -1.
  const std::string long_name(300, 'a');
  EXPECT_EQ(estimator.dumpImgFile(image, long_name.c_str(), 0, nullptr, nullptr), -1);
  ojrxDeallocate(image, 3);
}

}  // namespace
}  // namespace jxtest
