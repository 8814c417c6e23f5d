/*
 * Checks the 16-bit luma helpers of ZarnOpticalFlow and the luma conversion of ZarnRansacTracker
 * through Frame objects. Frame numbers its rows from the bottom while these helpers count from the
 * top, so FromTop and TopRow turn the order on the way in and out. Outputs are filled with a
 * marker first where a test has to show which samples are written. Status codes are compared along
 * with the samples, since refusing bad arguments is part of the behaviour tested.
 */
#include <algorithm>
#include <vector>

#include "jx/flow/field_flow.h"
#include "jx/format/format_uids.h"
#include "support/frame.h"

namespace jxtest {
namespace {

/// A 16-bit luma frame from its rows, the top one first.
Frame FromTop(const std::vector<Samples>& rows_from_top) {
  // FromRows takes the bottom row first, so the list is reversed; without this a vertical shift
  // would seem to go the wrong way.
  std::vector<Samples> rows(rows_from_top.rbegin(), rows_from_top.rend());
  return Frame::FromRows(OXELUID_MONO_RAW_16_TD, rows);
}

/// Row r from the top.
Samples TopRow(const Frame& frame, int r) { return frame.Row(frame.Height() - 1 - r); }

TEST(Luma16Helpers, BilinInterpUSSamplesFromTheTop) {
  const Frame frame = FromTop({{256, 512}, {768, 1024}});
  float value = -1;
  EXPECT_EQ(ZarnOpticalFlow::BilinInterpUS(frame, 0.5f, 0.5f, value), oxelResultOk);
  EXPECT_EQ(value, 2.5f);
  EXPECT_EQ(ZarnOpticalFlow::BilinInterpUS(frame, 1, 1, value), oxelResultOk);
  EXPECT_EQ(value, 4.0f);
  // x = 1.5 lies past the last column, 1. The call fails and also sets value to 0, so the 4 from
  // the call before does not linger.
  EXPECT_EQ(ZarnOpticalFlow::BilinInterpUS(frame, 1.5f, 0, value), oxelResultFailed);
  EXPECT_EQ(value, 0.0f);
  EXPECT_EQ(ZarnOpticalFlow::BilinInterpUS(nullptr, 0, 0, value), oxelResultNullPointer);
}

TEST(Luma16Helpers, WarpAffineWithTheIdentityCopiesAllButTheLastColumnAndRow) {
  const Frame source = FromTop({{100, 65535, 7}, {300, 400, 8}, {9, 9, 9}});
  Frame out = Frame::Solid(OXELUID_MONO_RAW_16_TD, 3, 3, {5});
  const float identity[6] = {1, 0, 0, 0, 1, 0};
  ASSERT_EQ(ZarnOpticalFlow::WarpAffine(source, identity, koJXBbox2l(0, 0, 3, 3), out), oxelResultOk);
  // The marker 5 is gone from the last column and row, so they are written as 0 and not skipped.
  // 65535 is limited to 65280.
  EXPECT_EQ(TopRow(out, 0), Samples(100, 65280, 0));
  EXPECT_EQ(TopRow(out, 1), Samples(300, 400, 0));
  EXPECT_EQ(TopRow(out, 2), Samples(0, 0, 0));
  // A region from x = 1 that is 3 wide ends at 4 in a frame of 3 and is refused, while an empty
  // one inside the frame succeeds.
  EXPECT_EQ(ZarnOpticalFlow::WarpAffine(source, identity, koJXBbox2l(1, 1, 3, 2), out), oxelResultInvalidArgument);
  EXPECT_EQ(ZarnOpticalFlow::WarpAffine(source, identity, koJXBbox2l(1, 1, 0, 2), out), oxelResultOk);
}

TEST(Luma16Helpers, WarpAffineAgreesWithThePointSampler) {
  // Regions either side of the four- and eight-pixel steps, on padded and misaligned lines; a half-pixel shift puts
  // samples on the rounding's ties, whole pixels put them on the region's last column and row, and noise of every
  // 16-bit code goes above the 8-bit white.
  struct Case {
    int width, height;
    koJXBbox2l roi;
    float matrix[6];
  };
  const Case cases[] = {
      {37, 23, {2, 1, 33, 20}, {0.98f, -0.17f, 3.5f, 0.17f, 0.98f, -2.25f}},
      {9, 5, {0, 0, 9, 5}, {1, 0, 0.5f, 0, 1, 0.5f}},
      {12, 6, {1, 2, 10, 3}, {1, 0, -0.5f, 0, 1, 0}},
      {13, 4, {0, 0, 13, 4}, {0.5f, 0.25f, 1.75f, -0.25f, 0.5f, 1.5f}},
      {16, 3, {3, 0, 7, 3}, {1.5f, 0, -4, 0, 1, 0.25f}},
      {2, 2, {0, 0, 2, 2}, {1, 0, 0.5f, 0, 1, 0.5f}},
      {26, 7, {1, 0, 24, 7}, {0.97f, 0.24f, -1.25f, -0.24f, 0.97f, 3.5f}},
      {19, 9, {2, 1, 17, 8}, {1, 0, 0.5f, 0, 1, 0.5f}},
      {40, 5, {0, 0, 40, 5}, {-1, 0, 38.5f, 0, 1, 0.25f}},
      {16, 6, {0, 0, 16, 6}, {1, 0, 0, 0, 1, 0}},
      {21, 9, {3, 1, 16, 8}, {1, 0, 1, 0, 1, 1}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.width);
    const Placement placement = {.padding = 6, .misalignment = 2};
    Frame source(OXELUID_MONO_RAW_16_TD, test.width, test.height, placement);
    source.FillNoise(uint32_t(test.width));
    Frame out(OXELUID_MONO_RAW_16_TD, test.width, test.height, placement);
    out.Fill({3});
    const float* turn = test.matrix;
    const koJXBbox2l& roi = test.roi;
    ASSERT_EQ(ZarnOpticalFlow::WarpAffine(source, turn, roi, out), oxelResultOk);
    EXPECT_TRUE(out.PaddingIsIntact());
    for (int r = 0; r < test.height; ++r) {
      const Samples row = TopRow(out, r);
      for (int x = 0; x < test.width; ++x) {
        if (!roi.Contains(x, r)) {
          ASSERT_EQ(row[x], 3) << x << ", " << r;
          continue;
        }
        // The matrix takes an output position straight to its source position, without being
        // inverted as in ojrxWarpAffine.
        const float sx = turn[0] * x + turn[1] * r + turn[2], sy = turn[3] * x + turn[4] * r + turn[5];
        float value = 0;
        // The region bounds the source as well as the output, less its last column and row. With a
        // 2 x 2 region and a half-pixel shift, output 0, 0 reads from 0.5, 0.5 and the other three
        // are 0.
        const bool inside = sx >= roi.offset.x && sx < roi.EndX() - 1 && sy >= roi.offset.y && sy < roi.EndY() - 1;
        // The sampler answers on the 8-bit scale, so its value is held to 0 to 255, multiplied by
        // 256 and rounded with halves going up. The largest result is thus 65280.
        const double expected = inside && ZarnOpticalFlow::BilinInterpUS(source, sx, sy, value) == oxelResultOk
                                    ? double(int(double(std::clamp(value, 0.0f, 255.0f) * 256.0f) + 0.5))
                                    : 0.0;
        ASSERT_EQ(row[x], expected) << x << ", " << r;
      }
    }
  }
}

TEST(Luma16Helpers, ConvolveSep2DFiltersOneDirectionWithTheNearestSample) {
  const Frame source = FromTop({{4, 8, 12, 16}, {40, 80, 120, 160}});
  Frame out = Frame::Solid(OXELUID_MONO_RAW_16_TD, 4, 2, {1});
  // The third entry is the outer tap, the fourth the centre and the last the shift, so 1, 2, 1
  // shifted by 2 keeps a flat row as it is.
  ZarnOpticalFlow::KernelInfo three{3, 1, 1, 2, 0, 0, 0, 2};
  // With both kernels given, the first acts alone, along the row.
  ASSERT_EQ(ZarnOpticalFlow::ConvolveSep2D(source, &three, &three, 0, koJXBbox2l(0, 0, 4, 2), out), oxelResultOk);
  EXPECT_EQ(TopRow(out, 0), Samples(5, 8, 12, 15));  // (2 x 4 + (4 + 8)) >> 2, then 8, 12, (2 x 16 + 12 + 16) >> 2
  // The region covers columns 1 and 2, so the 5 and 15 at the sides are left over from the call
  // before.
  ASSERT_EQ(ZarnOpticalFlow::ConvolveSep2D(source, nullptr, &three, 0, koJXBbox2l(1, 0, 2, 2), out), oxelResultOk);
  EXPECT_EQ(TopRow(out, 0), Samples(5, 26, 39, 15));  // (2 x 8 + 8 + 80) >> 2, (2 x 12 + 12 + 120) >> 2
  EXPECT_EQ(ZarnOpticalFlow::ConvolveSep2D(source, nullptr, nullptr, 0, koJXBbox2l(0, 0, 4, 2), out),
            oxelResultInvalidArgument);
  const Frame bytes(OXELUID_MONO_RAW_8, 4, 2);
  EXPECT_EQ(ZarnOpticalFlow::ConvolveSep2D(bytes, &three, nullptr, 0, koJXBbox2l(0, 0, 4, 2), out),
            oxelResultInvalidArgument);
}

TEST(Luma16Helpers, ConvolveSep2DClampsToTheRegionAndWrapsLikeThirtyTwoBits) {
  const Frame source = FromTop({{4, 8, 12, 16, 20}});
  // The centre is 4, then 2, then 1 outermost, with no shift, so a flat row would come out ten
  // times as large.
  ZarnOpticalFlow::KernelInfo five{5, 1, 1, 2, 4, 0, 0, 0};
  const struct {
    int roi_edge;
    Samples expected;
  } cases[] = {
      {0, Samples(1, 84, 120, 156, 1)},  // 4 x 8 + 2 x (4 + 12) + (4 + 16): the image's first sample stands in
      {1, Samples(1, 96, 120, 144, 1)},  // 4 x 8 + 2 x (8 + 12) + (8 + 16): the region's first sample stands in
  };
  for (const auto& c : cases) {
    Frame out = Frame::Solid(OXELUID_MONO_RAW_16_TD, 5, 1, {1});
    ASSERT_EQ(ZarnOpticalFlow::ConvolveSep2D(source, &five, nullptr, c.roi_edge, koJXBbox2l(1, 0, 3, 1), out),
              oxelResultOk);
    // Columns 0 and 4 lie outside the region and keep the marker 1. The middle output is 120
    // either way, since the outer pairs 4 + 20 and 8 + 16 are equal.
    EXPECT_EQ(TopRow(out, 0), c.expected) << c.roi_edge;
  }
  // 5 x 2^30 wraps to 2^30 in 32 bits; a shift of 62 acts as 30.
  ZarnOpticalFlow::KernelInfo wide{3, 1, 0, 0x40000000, 0, 0, 0, 62};
  const Frame fives = FromTop({{5, 5, 5}});
  Frame out = Frame::Solid(OXELUID_MONO_RAW_16_TD, 3, 1, {9});
  ASSERT_EQ(ZarnOpticalFlow::ConvolveSep2D(fives, &wide, nullptr, 0, koJXBbox2l(0, 0, 3, 1), out), oxelResultOk);
  EXPECT_EQ(TopRow(out, 0), Samples(1, 1, 1));
}

TEST(Luma16Helpers, ConvertToLuma601KeepsTheVideoLevels) {
  // The first pixel has a fourth byte of 0 and still gives 235, so alpha plays no part and the
  // video range is not stretched. The second is red at 100 alone: 0.299 x 100 is 29.9.
  const Frame video = Frame::FromRow(OXELUID_BGRA_RAW_32_VIDEO, {235, 235, 235, 0, 0, 0, 100, 255});
  Frame luma(OXELUID_MONO_FLOAT, 2, 1);
  ASSERT_EQ(ZarnRansacTracker::ConvertToLuma601(video, luma), oxelResultOk);
  EXPECT_TRUE(Near(luma.Row(), Samples(235, 29.9), 1e-4));
  // One output column for a two-column source is refused.
  Frame small(OXELUID_MONO_FLOAT, 1, 1);
  EXPECT_EQ(ZarnRansacTracker::ConvertToLuma601(video, small), oxelResultInvalidArgument);
}

}  // namespace
}  // namespace jxtest
