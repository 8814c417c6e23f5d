#include "jx/motion_blur/image_motion_blur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/paths.h"
#include "support/refusal_codes.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using V3 = CXNVector3<float>;

void Translate(koJXImageMotionBlur& blur, float x, int steps) {
  blur.m_nBlurType = 1;
  blur.m_vTranslation = V3(x, 0, 0);
  blur.m_nSteps = steps;
}

TEST(ImageMotionBlur, KeepsTheContract) {
  EXPECT_TRUE(KeepsContract<koJXImageMotionBlur>());
  EXPECT_TRUE(KeepsContract<koJXImageMotionBlur>(
      [](koJXImageMotionBlur& blur) {
        Translate(blur, 3, 4);
        blur.m_vRotation = V3(0, 0, 20);
        blur.m_nBorderMode = 2;
      },
      {.paths_agree = true}));
  // A translation along the rows, whose pixels take their left neighbour's walk.
  EXPECT_TRUE(KeepsContract<koJXImageMotionBlur>([](koJXImageMotionBlur& blur) { Translate(blur, 5, 6); }));
}

TEST(ImageMotionBlur, EveryByteComesBackFromAStillRun) {
  std::vector<double> bytes;
  for (int v = 0; v < 256; ++v) bytes.push_back(v);
  const Frame in = Frame::FromRow(OXELUID_MONO_RAW_8, bytes);
  OneInputRun<koJXImageMotionBlur> blur(in);
  Translate(blur, 0, 4);
  blur.m_vScaling = V3(1.0005f, 1, 1);  // Within 0.001 of 1: no scaling.
  EXPECT_EQ(blur.VerifyAndRun(), in);
}

TEST(ImageMotionBlur, ATranslationAveragesAlongThePath) {
  // Columns x to x - 4 weigh 1/8, 1/4, 1/4, 1/4 and 1/8: the path runs from x + 0.5 to x - 3.5.
  std::vector<double> row;
  for (int x = 0; x < 9; ++x) row.push_back(x * x);
  OneInputRun<koJXImageMotionBlur> blur(Frame::FromRow(OXELUID_MONO_FLOAT, row));
  Translate(blur, 4, 4);
  const Frame& out = blur.VerifyAndRun();
  EXPECT_FLOAT_EQ(out.Sample(6, 0), 36 / 8.0 + (25 + 16 + 9) / 4.0 + 4 / 8.0);
  // On one channel, the part of the path outside the picture is lost.
  EXPECT_FLOAT_EQ(out.Sample(1, 0), 1 / 8.0);

  // On four channels it takes the border: here the nearest pixel. Alpha is not blurred by default.
  OneInputRun<koJXImageMotionBlur> rgba(Frame::FromRow(OXELUID_RGBA_FLOAT, {8, 0, 0, 1, 16, 0, 0, 2}));
  Translate(rgba, 4, 4);
  rgba.m_nBorderMode = 1;
  EXPECT_EQ(rgba.VerifyAndRun().Pixel(1), Samples(16 * 0.125 + 8 * 0.875, 0, 0, 2));
}

TEST(ImageMotionBlur, NeighboursThatShareAWalkGetThePixelsOfTheirOwn) {
  // Along an axis, a pixel takes its neighbour's walk one column on; the result must be that of its own walk.
  // Also steps that scale or shear either axis, oblique walks, and positions that are not finite.
  struct Motion {
    V3 translation;
    V3 scaling{1, 1, 1};
    CXNVector2<float> shear{0, 0};
  };
  const Motion motions[] = {{V3(10.3f, 0, 0)},
                            {V3(0, -6.7f, 0)},
                            {V3(5.5f, 0.0004f, 0)},
                            {V3(2.5f, 1.3f, 0)},
                            {V3(-3, 0, 0), V3(1, 1.5f, 1)},
                            {V3(), V3(1.5f, 1, 1)},
                            {V3(), V3(1, 1, 1), CXNVector2<float>(0.3f, 0)},
                            {V3(), V3(1, 1, 1), CXNVector2<float>(0, 0.3f)},
                            {V3(2, NAN, 0)},
                            {V3(2, INFINITY, 0)},
                            {V3(NAN, 0, 0)}};
  for (const Motion& motion : motions) {
    OneInputRun<koJXImageMotionBlur> blur(Frame::Noise(OXELUID_MONO_FLOAT, 23, 7));
    blur.m_nBlurType = 1;
    blur.m_vTranslation = motion.translation;
    blur.m_vScaling = motion.scaling;
    blur.m_vShear = motion.shear;
    blur.m_nSteps = 5;
    const Frame& out = blur.VerifyAndRun();
    ASSERT_EQ(blur.SetTransformData(), 1);
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 23; ++x) {
        float path[12];
        blur.CalculateTrajectory(x + 0.5f, y + 0.5f, path);
        std::vector<int> columns(64), rows(64);
        std::vector<float> lengths(64);
        int entries = 0;
        float total = 0;
        blur.FindPixelsOnTrajectory(6, path, nullptr, entries, columns.data(), rows.data(), lengths.data(), total);
        float expected = 0;
        for (int k = 0; k < entries; ++k) {
          if (columns[k] >= 0 && columns[k] < 23 && rows[k] >= 0 && rows[k] < 7) {
            expected += lengths[k] / total * float(blur.input.Sample(columns[k], rows[k]));
          }
        }
        // A path that crosses no cell, as one through positions that are not finite, leaves its pixel as it is.
        if (entries == 0) expected = float(blur.input.Sample(x, y));
        EXPECT_EQ(float(out.Sample(x, y)), expected) << &motion - motions << ": " << x << ", " << y;
      }
    }
  }
  // On four channels, walks moved into the border and out of it, by each border mode, and runs of neighbours inside
  // that are gathered together.
  constexpr int kWidth = 29;
  for (const int mode : {0, 1, 2, 3}) {
    for (const float shift : {-4.0f, 3.0f}) {
      OneInputRun<koJXImageMotionBlur> blur(Frame::Noise(OXELUID_RGBA_FLOAT, kWidth, 3));
      blur.m_nBlurType = 1;
      blur.m_vTranslation = V3(shift, 0, 0);
      blur.m_nSteps = 4;
      blur.m_nBorderMode = mode;
      blur.m_fBorderColor[1] = 0.25f;
      const Frame& out = blur.VerifyAndRun();
      ASSERT_EQ(blur.SetTransformData(), 1);
      std::vector<float> picture;
      for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          for (int q = 0; q < 4; ++q) picture.push_back(float(blur.input.Sample(x, y, q)));
        }
      }
      for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          float path[10];
          blur.CalculateTrajectory(x + 0.5f, y + 0.5f, path);
          std::vector<int> columns(64), rows(64);
          std::vector<float> lengths(64);
          int entries = 0;
          float total = 0;
          blur.FindPixelsOnTrajectory(5, path, nullptr, entries, columns.data(), rows.data(), lengths.data(), total);
          float expected[3] = {};
          for (int k = 0; k < entries; ++k) {
            float color[4];
            if (columns[k] >= 0 && columns[k] < kWidth && rows[k] >= 0 && rows[k] < 3) {
              std::copy_n(&picture[4 * (rows[k] * kWidth + columns[k])], 4, color);
            } else {
              blur.FindColorOutPixel(columns[k], rows[k], picture.data(), color[0], color[1], color[2], color[3]);
            }
            for (int q = 0; q < 3; ++q) expected[q] += lengths[k] / total * color[q];
          }
          for (int q = 0; q < 3; ++q)
            EXPECT_EQ(float(out.Sample(x, y, q)), expected[q]) << mode << ": " << x << ", " << y;
        }
      }
    }
  }
}

TEST(ImageMotionBlur, ABrightBorderSaturates) {
  // Wide enough for whole blocks of samples, and a tail, on both paths.
  for (const int width : {1, 13}) {
    std::vector<Frame> outputs;
    for (const Path path : kBothPaths) {
      OneInputRun<koJXImageMotionBlur> blur(Frame::FromRow(OXELUID_RGBA_RAW_32, Samples::Repeated(0, 4 * width)));
      Translate(blur, 8, 2);
      const float bright[4] = {5, -5, NAN, 0};
      std::copy_n(bright, 4, blur.m_fBorderColor);
      blur.m_bBlurChannel[3] = 1;
      outputs.push_back(blur.VerifyAndRun());
      for (int x = 0; x < std::min(width, 4); ++x) EXPECT_EQ(outputs.back().Pixel(x), Samples(255, 0, 0, 0)) << x;
    }
    EXPECT_EQ(outputs[0], outputs[1]) << width;
  }
}

TEST(ImageMotionBlur, RoundsHalvesAwayFromZeroOnBothPaths) {
  // A border blurred into a black picture gives each pixel a share of it. On the float picture, which the blur
  // computes as it does the 8-bit one, a border is sought that makes some pixel's value times 219 exactly an even
  // number and a half: both paths must round it up, where a rounding of ties to even would take it down.
  constexpr int kWidth = 20;
  const auto blurred = [](const _hmwUID& format, float border) {
    OneInputRun<koJXImageMotionBlur> blur(Frame::FromRow(format, Samples::Repeated(0, 4 * kWidth)));
    Translate(blur, 100, 2);
    blur.m_fBorderColor[0] = border;
    return blur.VerifyAndRun();
  };
  const auto product = [&](int x, float border) {
    return float(blurred(OXELUID_RGBA_FLOAT, border).Sample(x, 0, 0)) * 219.0f;
  };
  for (int x = 0; x < kWidth; ++x) {
    // Near the border that takes the pixel to the even number and a half nearest to its value at 0.5.
    const float guess = product(x, 0.5f), tie = 2 * std::floor(guess / 2) + 0.5f;
    float border = 0.5f * tie / guess;
    for (int i = 0; i < 64; ++i) border = std::nextafter(border, 0.0f);
    for (int i = 0; i < 128; ++i, border = std::nextafter(border, 1.0f)) {
      if (product(x, border) != tie) continue;
      for (const Path path : kBothPaths) {
        EXPECT_EQ(blurred(OXELUID_RGBA_RAW_32, border).Sample(x, 0, 0), int(tie) + 1) << x;
      }
      return;
    }
  }
  FAIL() << "no border gives a half";
}

TEST(ImageMotionBlur, RunsOfNeighboursGetTheSamePixelsOnEveryPath) {
  // Neighbours that share a walk are gathered in blocks of eight, and of sixteen with AVX2, where all their cells lie
  // inside; the rest one by one. Widths that end the row inside a block, walks that leave the picture, far and in
  // both directions, and walks that are never shared, by each border mode and by sets of blurred channels that tell
  // every lane apart.
  struct Motion {
    V3 translation;
    int steps = 16;
    int border = 0;
    unsigned channels = 7;  ///< Bit q: channel q is blurred.
    V3 rotation;
    float acceleration = 0;
  };
  const Motion motions[] = {
      {V3(16, 0, 0)},
      {V3(-16, 0, 0), 16, 1, 15},
      {V3(5.5f, 0, 0), 7, 2, 10},
      {V3(-0.75f, 0, 0), 3, 3, 15},
      {V3(3, -2, 0), 16, 1, 5},
      {V3(0, 9, 0), 16, 2, 15},
      {V3(200, 0, 0), 16, 0, 15},
      {V3(-5000, 0, 0), 4, 1, 9},
      {V3(4, 0, 0), 16, 2, 7, V3(0, 0, 30)},
      {V3(2, 1, 0), 16, 1, 15, V3(0, 40, 0)},
      {V3(-12, 0, 0), 16, 0, 6, V3(), 2},
  };
  for (const Motion& motion : motions) {
    for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_RGBA_S2_14, OXELUID_RGBA_FLOAT}) {
      for (const int width : {7, 8, 15, 16, 17, 31, 33, 41}) {
        const Frame in = Frame::Noise(format, width, 3, width);
        const auto blurred = [&](Path::Kind kind, bool avx2_off) {
          const Path path(kind);
          const Avx2OffGuard off(avx2_off);
          OneInputRun<koJXImageMotionBlur> blur(in);
          blur.m_nBlurType = 1;
          blur.m_vTranslation = motion.translation;
          blur.m_vRotation = motion.rotation;
          blur.m_nSteps = motion.steps;
          blur.m_nBorderMode = motion.border;
          blur.m_fBorderColor[0] = 0.75f;
          for (int q = 0; q < 4; ++q) blur.m_bBlurChannel[q] = motion.channels >> q & 1;
          blur.m_fAcceleration = motion.acceleration;
          return blur.VerifyAndRun();
        };
        const Frame scalar = blurred(Path::kScalar, false);
        EXPECT_EQ(blurred(Path::kSse2, true), scalar) << &motion - motions << ", width " << width;
        EXPECT_EQ(blurred(Path::kSse2, false), scalar) << &motion - motions << ", width " << width;
      }
    }
  }
}

TEST(ImageMotionBlur, OneStepOrAConstantMonoPictureIsCopied) {
  const Frame noise = Frame::Noise(OXELUID_RGBA_S2_14, 5, 3);
  OneInputRun<koJXImageMotionBlur> blur(noise);
  Translate(blur, 3, 1);
  blur.m_bBlurChannel[3] = 1;
  EXPECT_EQ(blur.VerifyAndRun(), noise);

  const Frame flat = Frame::Solid(OXELUID_MONO_S2_14, 5, 3, {1000});
  OneInputRun<koJXImageMotionBlur> mono(flat);
  Translate(mono, 3, 4);
  EXPECT_EQ(mono.VerifyAndRun(), flat);
  EXPECT_FALSE(mono.m_pStepMatrices2D);
}

TEST(ImageMotionBlur, TrajectoriesMovePixels) {
  OneInputRun<koJXImageMotionBlur> blur(Frame::FromRow(OXELUID_MONO_FLOAT, {1, 2, 3, 4}));
  blur.m_nWidth = 4;
  blur.m_nHeight = 1;
  blur.m_nTrajectoryStride = 2;
  // Pixel 0 takes pixel 2; 1 goes outside; 2 runs from 0.5 to 3.5; 3 asks for more points than were copied.
  const int counts[] = {1, 1, 2, 2};
  const float points[] = {2.5f, 0.5f, 0, 0, -3, 0.5f, 0, 0, 0.5f, 0.5f, 3.5f, 0.5f};
  ASSERT_EQ(blur.SetTrajectory(counts, points), oxelSuccess);
  EXPECT_EQ(blur.m_nBlurType, 2);
  EXPECT_EQ(blur.m_nTrajectoryPoints, 6);
  EXPECT_EQ(blur.VerifyAndRun().Row(), Samples(3, 0, 1 / 6.0 + 2 / 3.0 + 1 + 4 / 6.0, 4));
  // The trajectories are used up.
  EXPECT_FALSE(blur.m_pTrajectoryPoints);
  EXPECT_EQ(blur.Run().Row(), Samples(1, 2, 3, 4));
}

TEST(ImageMotionBlur, TrajectoriesGiveTheSameOnOneThreadAsOnMany) {
  constexpr int kWidth = 23, kHeight = 57, kStride = 3;
  std::vector<int> counts(kWidth * kHeight);
  std::vector<float> points(2 * kStride * counts.size());
  uint32_t state = 7;
  const auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8; };
  for (size_t i = 0; i < counts.size(); ++i) {
    counts[i] = int(next() % (kStride + 1));
    for (int k = 0; k < 2 * kStride; ++k) points[2 * kStride * i + k] = float(next() % 3000) / 50.0f - 5.0f;
  }
  std::vector<Frame> outputs;
  for (const unsigned concurrency : {1u, 4u}) {
    OneInputRun<koJXImageMotionBlur> blur(Frame::Noise(OXELUID_RGBA_RAW_32, kWidth, kHeight));
    blur.m_nWidth = kWidth;
    blur.m_nHeight = kHeight;
    blur.m_nTrajectoryStride = kStride;
    ASSERT_EQ(blur.SetTrajectory(counts.data(), points.data()), oxelSuccess);
    blur.SetProcessingConcurrency(concurrency);
    outputs.push_back(blur.VerifyAndRun());
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_NE(outputs[0], Frame::Noise(OXELUID_RGBA_RAW_32, kWidth, kHeight));
}

TEST(ImageMotionBlur, WhatLiesBeyondTheInputReadsAsZero) {
  // The region starts at input column 1, so output column 3 would be input column 4.
  OneInputRun<koJXImageMotionBlur> blur(Frame::FromRow(OXELUID_MONO_FLOAT, {1, 2, 3, 4}));
  blur.SetROI({1, 0, 3, 1});
  blur.m_nWidth = 4;
  blur.m_nHeight = 1;
  blur.m_nTrajectoryStride = 1;
  const int counts[] = {1, 1, 1, 1};
  const float points[] = {0.5f, 0.5f, 2.5f, 0.5f, 3.5f, 0.5f, 0.5f, 0.5f};
  ASSERT_EQ(blur.SetTrajectory(counts, points), oxelSuccess);
  EXPECT_EQ(blur.VerifyAndRun().Row(), Samples(2, 4, 0, 0));
}

TEST(ImageMotionBlur, ReportsWhatIsWrong) {
  EXPECT_EQ(AcceptedFormats<koJXImageMotionBlur>().size(), 6u);
  const Frame rgba(OXELUID_RGBA_RAW_32, 3, 2), wide(OXELUID_RGBA_RAW_32, 4, 2), yuv(OXELUID_CbYCrY_16, 4, 2);
  koJXImageMotionBlur blur;
  EXPECT_EQ(VerifyError(Connect(blur, yuv, yuv)), oxelErrFormatNotSupported);
  EXPECT_EQ(VerifyError(Connect(blur, rgba, wide)), oxelErrImageSizesDiffer);
  EXPECT_EQ(ExecuteError(blur), oxelErrImageSizesDiffer);
  Connect(blur, rgba, rgba);
  for (float size : {0.0f, -1.0f, NAN}) {
    blur.m_fPixelHeight = size;
    EXPECT_EQ(VerifyError(blur), oxelErrParameterOutOfRange);
    EXPECT_EQ(ExecuteError(blur), oxelErrParameterOutOfRange);
  }
}

// ---- The parameters

TEST(ImageMotionBlur, SettersClampAndTheProjectionFollowsTheSize) {
  koJXImageMotionBlur blur;
  const struct {
    float speed, acceleration, stored_speed, stored_acceleration;
  } cases[] = {{1, -3, 3, -3}, {1, 0.05f, 1, 0}, {0, 25, 0, 10}, {2, -12, 12, -10}};
  for (const auto& test : cases) {
    blur.SetAccelerationParameters(test.speed, test.acceleration);
    EXPECT_EQ(blur.m_fInitialSpeed, test.stored_speed);
    EXPECT_EQ(blur.m_fAcceleration, test.stored_acceleration);
  }
  blur.m_nWidth = 1920;
  blur.m_nHeight = 1080;
  blur.SetScaling(V3(0.1f, 1, 7));
  EXPECT_EQ(blur.m_vScaling, V3(0.2f, 1, 5));
  EXPECT_EQ(blur.m_vScalingCenter, V3(960, 540, 0));

  blur.CalculateDefaultProjectionParameters();
  EXPECT_FLOAT_EQ(blur.m_fEyeDistance, 550.72681f);
  EXPECT_FLOAT_EQ(blur.m_fImagePlaneZ, -550.72681f);
  EXPECT_EQ(blur.m_vScalingCenter[2], blur.m_fImagePlaneZ);
  CXNMatrix3<float> unit;
  unit.Unit();
  for (const float x : {0.5f, 1.5f, 959.5f, 1919.5f}) {
    for (const float y : {0.5f, 540.5f, 1079.5f}) {
      float mapped_x, mapped_y;
      blur.TransformPointIn3D(x, y, mapped_x, mapped_y, unit, V3());
      EXPECT_EQ(mapped_x, x);
      EXPECT_EQ(mapped_y, y);
    }
  }

  EXPECT_EQ(blur.Is2D(), 0);  // Scaling along z.
  blur.m_vScaling = V3(2, 2, 1);
  EXPECT_EQ(blur.Is2D(), 1);
  blur.m_vRotation = V3(0, 0, 30);
  EXPECT_EQ(blur.Is2D(), 1);
  blur.m_vTranslation = V3(0, 0, 0.002f);
  EXPECT_EQ(blur.Is2D(), 0);
}

TEST(ImageMotionBlur, StepsRunBackwardsOverTheExposure) {
  koJXImageMotionBlur blur;
  blur.m_nSteps = 2;
  blur.m_bIs2D = 1;
  blur.m_vScaling = V3(4, 4, 1);
  ASSERT_EQ(blur.SetTransformData(), 1);
  EXPECT_NEAR(blur.m_pStepMatrices2D[0](0, 0), 0.70710677f, 1e-7);
  EXPECT_NEAR(blur.m_pStepMatrices2D[1](1, 1), 0.5f, 1e-7);
  EXPECT_EQ(blur.m_pStepTranslations2D[1], CXNVector2<float>());

  // A quarter turn about (1, 0) with a translation: the last step takes (2, 0) to (1, -1), then back by (3, 0).
  blur.m_vScaling = V3(1, 1, 1);
  blur.m_vRotation = V3(0, 0, 90);
  blur.m_vRotationCenter = V3(1, 0, 0);
  blur.m_vTranslation = V3(6, 0, 0);
  ASSERT_EQ(blur.SetTransformData(), 1);
  float path[6];
  blur.CalculateTrajectory(2, 0, path);
  EXPECT_NEAR(path[4], 1 - 6, 1e-5);
  EXPECT_NEAR(path[5], -1, 1e-5);

  blur.m_vTranslation = V3();
  blur.m_vRotation = V3(0, 0, 0.4f);  // Not a turn.
  EXPECT_EQ(blur.SetTransformData(), 0);
}

// ---- The cell walk

struct Walk {
  std::vector<int> columns, rows;
  std::vector<float> lengths;
  float total = 0;
};

Walk WalkOf(const koJXImageMotionBlur& blur, std::vector<float> points, const float* weights = nullptr) {
  Walk walk;
  walk.columns.resize(64);
  walk.rows.resize(64);
  walk.lengths.resize(64);
  int entries = 0;
  blur.FindPixelsOnTrajectory(points.size() / 2, points.data(), weights, entries, walk.columns.data(), walk.rows.data(),
                              walk.lengths.data(), walk.total);
  walk.columns.resize(entries);
  walk.rows.resize(entries);
  walk.lengths.resize(entries);
  return walk;
}

TEST(ImageMotionBlur, TheWalkMeasuresThePathInEachCell) {
  koJXImageMotionBlur blur;
  const Walk oblique = WalkOf(blur, {0.5f, 0.5f, 2.5f, 1.5f});
  EXPECT_EQ(oblique.columns, (std::vector<int>{0, 1, 1, 2}));
  EXPECT_EQ(oblique.rows, (std::vector<int>{0, 0, 1, 1}));
  for (float length : oblique.lengths) EXPECT_FLOAT_EQ(length, std::sqrt(0.3125f));
  std::vector<float> weights(4);
  blur.CalculateWeights(4, oblique.total, oblique.lengths.data(), weights.data());
  for (float weight : weights) EXPECT_FLOAT_EQ(weight, 0.25f);

  const Walk straight = WalkOf(blur, {0.5f, 0.5f, 3.5f, 0.5f});
  EXPECT_EQ(straight.columns, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(straight.lengths, (std::vector<float>{0.5f, 1, 1, 0.5f}));

  // Through a grid corner: the two cells that touch it only at the corner get nothing.
  EXPECT_EQ(WalkOf(blur, {0.5f, 0.5f, 1.5f, 1.5f}).columns, (std::vector<int>{0, 1}));
  // Two segments: the cell where they meet gets one entry from each.
  const float halves[] = {2, 0.5f};
  const Walk bent = WalkOf(blur, {0.5f, 0.5f, 1.5f, 0.5f, 1.5f, 1.5f}, halves);
  EXPECT_EQ(bent.columns, (std::vector<int>{0, 1, 1, 1}));
  EXPECT_EQ(bent.lengths, (std::vector<float>{1, 1, 0.25f, 0.25f}));

  // A step of 0.001 across a column line stays oblique, and ends.
  const Walk steep = WalkOf(blur, {0.9995f, 0.5f, 1.0005f, 3.5f});
  EXPECT_NEAR(steep.total, 3, 1e-3);
  // A point that is not finite gives no entry.
  EXPECT_TRUE(WalkOf(blur, {0.5f, 0.5f, NAN, 2}).columns.empty());
}

TEST(ImageMotionBlur, AccelerationWeighsTheTimeSpentOnEachStep) {
  koJXImageMotionBlur blur;
  blur.m_nSteps = 4;
  blur.SetAccelerationParameters(1, 1);
  float weights[4];
  blur.CalculateAcceleratedWeights(weights);
  const float expected[] = {0.3214928f, 0.2630396f, 0.2225720f, 0.1928957f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(weights[i], expected[i]);
  const float path[] = {0, 0, 3, 4, 3, 4.0001f, 3, 5};
  EXPECT_FLOAT_EQ(blur.EstimateTrajectoryLength(4, path), 5 + (5 - 4.0001f));  // The middle segment counts as 0.
}

TEST(ImageMotionBlur, CellsOutsideThePicture) {
  koJXImageMotionBlur blur;
  blur.m_nWidth = 4;
  blur.m_nHeight = 3;
  const struct {
    int column, row, location, nearest_column, nearest_row, mirrored_column, mirrored_row;
  } cases[] = {
      {1, 1, 0, 1, 1, 1, 1},   {-1, 1, 1, 0, 1, 1, 1}, {4, 2, 2, 3, 2, 3, 2},
      {0, 3, 3, 0, 2, 0, 2},   {2, -1, 4, 2, 0, 2, 1}, {-2, 5, 5, 0, 2, 2, 0},
      {-9, -9, 6, 0, 0, 3, 2}, {9, 3, 7, 3, 2, 0, 2},  {5, -2, 8, 3, 0, 2, 2},
  };
  std::vector<float> picture(4 * 12);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = float(i);
  float c[4];
  for (const auto& test : cases) {
    EXPECT_EQ(blur.FindPointLocation(test.column, test.row), test.location);
    int column, row;
    blur.FindClosestInsideIndex(test.column, test.row, column, row);
    EXPECT_EQ(column, test.nearest_column);
    EXPECT_EQ(row, test.nearest_row);
    blur.FindMirrowInsideIndex(test.column, test.row, column, row);
    EXPECT_EQ(column, test.mirrored_column);
    EXPECT_EQ(row, test.mirrored_row);
    // The colour that the blur gathers there: the pixel found by each mode, all four channels.
    for (const int mode : {1, 2}) {
      blur.m_nBorderMode = mode;
      blur.FindColorOutPixel(test.column, test.row, picture.data(), c[0], c[1], c[2], c[3]);
      const int at = mode == 1 ? 4 * (4 * test.nearest_row + test.nearest_column)
                               : 4 * (4 * test.mirrored_row + test.mirrored_column);
      EXPECT_EQ(Samples(c[0], c[1], c[2], c[3]), Samples(at, at + 1, at + 2, at + 3)) << mode << ": " << &test - cases;
    }
  }
  blur.m_nBorderMode = 5;
  blur.FindColorOutPixel(-1, 0, picture.data(), c[0], c[1], c[2], c[3]);
  EXPECT_EQ(c[3], 0);

  EXPECT_EQ(blur.AreInNeighborPixels(1, 2, 5, 5), 1);
  EXPECT_EQ(blur.AreInNeighborPixels(1, 2, 5, 6), 0);
  EXPECT_EQ(blur.AreInNeighborPixels(1, 1, 5, 5), 0);
}

TEST(ImageMotionBlur, RefusesWithTheCodeOfVerify) {
  // The run checks the formats before the mask and the region, which Verify checks first; an empty region it runs
  // in any format.
  using Cases = RefusalCases<koJXImageMotionBlur>;
  const std::vector<Cases::SetUp> set_ups = Cases::EverySetUp();
  const auto blur = [] {
    auto effect = std::make_unique<koJXImageMotionBlur>();
    Translate(*effect, 2, 3);
    return effect;
  };
  const RefusalTally other_format = ExpectExecuteRefusesWithTheCodeOfVerify<koJXImageMotionBlur>({
      .formats = {OXELUID_RGBA_RAW_32, OXELUID_MONO_S2_14},
      .makes = {blur},
      .set_ups = set_ups,
      .connect = [](koJXImageMotionBlur& effect, const RefusalFrames& f,
                    IHMWUnknown* out) { Connect(effect, f.other_depth, out); },
      .every_call_refused = true,
  });
  const RefusalTally unsupported = ExpectExecuteRefusesWithTheCodeOfVerify<koJXImageMotionBlur>({
      .formats = {OXELUID_CbYCrY_16, OXELUID_RGBA_10_6},
      .makes = {blur},
      .set_ups = set_ups,
      .connect = [](koJXImageMotionBlur& effect, const RefusalFrames& f,
                    IHMWUnknown* out) { Connect(effect, f.a, out); },
  });
  EXPECT_GT(other_format.before_the_format + unsupported.before_the_format, 10);
}

}  // namespace
}  // namespace jxtest
